// A file already open in a program of many documents is not opened a second
// time: opening it again brings the window of the document that holds it
// forward, so that two documents never save over each other's file.
#include "open_documents.h"

#include "mfc/mdi.h"

#include <filesystem>

namespace kvfx {

namespace {

// Only a template of many documents can hold a file twice; the one document
// of a single-document template is read again in place, as before.
std::vector<CDocument*> documentsOf(CDocTemplate* t)
{
    if (auto* multi = dynamic_cast<CMultiDocTemplate*>(t)) return multi->GetDocuments();
    return {};
}

bool sameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    if (a.empty() || b.empty()) return false;
    if (fs::path(a).lexically_normal() == fs::path(b).lexically_normal()) return true;
    // A link or another spelling of the same file.
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

} // namespace

CDocument* activateOpenDocument(const std::vector<CDocTemplate*>& templates, LPCSTR path)
{
    if (!path || !*path) return nullptr;
    const std::string wanted(path);
    for (CDocTemplate* t : templates) {
        if (!t) continue;
        for (CDocument* doc : documentsOf(t)) {
            if (!doc || !sameFile(wanted, std::string(static_cast<LPCSTR>(doc->GetPathName())))) continue;
            if (!doc->GetViews().empty())
                if (CFrameWnd* frame = doc->GetViews().front()->GetParentFrame()) {
                    // An MDI child comes up in its main frame, which comes forward too.
                    if (CFrameWnd* main = frame->GetParentFrame()) main->ActivateFrame();
                    frame->ActivateFrame();
                }
            return doc;
        }
    }
    return nullptr;
}

} // namespace kvfx
