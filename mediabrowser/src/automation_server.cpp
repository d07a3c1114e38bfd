// The browser's automation class (see automation_server.h).
#include "automation_server.h"

#include "mfc/app.h"

namespace kme {

const CLSID CLSID_KMExplorerDocument = {0xA94874E5, 0x9F2D, 0x11CF, {0x85, 0x89, 0xC7, 0x2B, 0x78, 0x34, 0x73, 0x1F}};

CCmdTarget* CKMETemplateServer::OnCreateObject()
{
    if (!m_pDocTemplate) return nullptr;
    // A new document's one reference is the maker's, which the class object
    // hands on to the client; the one document reused needs one more.
    const bool reused = m_pDocTemplate->GetFirstDocument() != nullptr;
    CDocument* doc = m_pDocTemplate->OpenDocumentFile(nullptr, FALSE);
    if (!doc) return nullptr;
    if (reused) doc->ExternalAddRef();
    return doc;
}

} // namespace kme
