// The vector route of an export (AI, EPS, PDF, DXF, PLT, HGL): the drawing
// as a placeable Windows metafile in a private temporary folder, translated
// by the outside export library into the target's format. The library comes
// from the suite's module folder only, and is loaded only once the metafile
// exists; the translation writes beside the target, which it replaces whole.
#include "export_internal.h"

#include "filter_internal.h"
#include "kmf/interfaces/filters.h"
#include "win/module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kmf::exchange {

namespace {

// A folder of its own (0700) in the system's temporary folder, holding the
// one temporary metafile; both go when it goes out of scope.
class PrivateMetafile {
public:
    PrivateMetafile()
    {
        const char* base = std::getenv("TMPDIR");
        std::string folder = std::string(base && *base == '/' ? base : "/tmp") + "/kexp-XXXXXX";
        std::vector<char> name(folder.begin(), folder.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) return;
        m_folder = name.data();
        std::string file = m_folder + "/kexpXXXXXX.wmf";
        std::vector<char> path(file.begin(), file.end());
        path.push_back('\0');
        // mkostemps creates exclusively; the name never follows a link.
        m_descriptor = mkostemps(path.data(), 4, O_NOFOLLOW | O_CLOEXEC);
        if (m_descriptor >= 0) m_path = path.data();
    }
    ~PrivateMetafile()
    {
        CloseDescriptor();
        if (!m_path.empty()) unlink(m_path.c_str());
        if (!m_folder.empty()) rmdir(m_folder.c_str());
    }
    PrivateMetafile(const PrivateMetafile&) = delete;
    PrivateMetafile& operator=(const PrivateMetafile&) = delete;

    bool Made() const { return m_descriptor >= 0; }
    int Descriptor() const { return m_descriptor; }
    const std::string& Path() const { return m_path; }
    bool CloseDescriptor()
    {
        if (m_descriptor < 0) return true;
        const bool closed = close(m_descriptor) == 0;
        m_descriptor = -1;
        return closed;
    }

private:
    std::string m_folder;
    std::string m_path;
    int m_descriptor = -1;
};

} // namespace

HRESULT ExportVector(tagMorExportRequest& request)
{
    PrivateMetafile metafile;
    if (!metafile.Made()) return E_FAIL;
    tagMorExportRequest wmf = request;
    wmf.path = metafile.Path().c_str();
    wmf.placeableForced = 1;
    wmf.descriptor = metafile.Descriptor();
    const HRESULT made = ExportWindowsMetafile(wmf);
    // A cancelled or failed metafile ends the route before the library.
    if (made != S_OK) return made;
    if (!metafile.CloseDescriptor()) return E_FAIL;

    HMODULE library = g_loadExportLibrary(g_exportLibrary);
    if (!library) return E_FAIL;
    auto translate = kvGetProc<KmfTranslateFileProc>(library, KMF_TRANSLATE_FILE_ENTRY);
    if (!translate) {
        FreeLibrary(library);
        return E_FAIL;
    }
    // The library writes a file of the target's extension beside it.
    std::string temporary;
    if (!MakeTemporaryBeside(request.path, &temporary, true)) {
        FreeLibrary(library);
        return E_FAIL;
    }
    HRESULT hr = translate(metafile.Path().c_str(), temporary.c_str(), request.parent);
    FreeLibrary(library);
    if (hr == S_OK) {
        if (!ReplaceWithTemporary(temporary, request.path)) hr = E_FAIL;
    } else {
        RemoveFile(temporary);
        if (SUCCEEDED(hr)) hr = S_FALSE;
    }
    return hr;
}

} // namespace kmf::exchange
