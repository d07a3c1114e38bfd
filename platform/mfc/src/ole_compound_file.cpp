// Documents kept in the platform's structured storage: the document's archive
// (its items with it) in the storage's "Contents" stream, saved into a new
// storage beside the file that replaces it only when complete.
#include "mfc/oledata.h"
#include "mfc/oledoc.h"
#include "win/codepage.h"
#include "win/storage.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Saving and opening both name the stream through this constant, so a changed value would leave
// files already saved unreadable here.
const WCHAR kDocContents[] = u"Contents";
// Applied only on opening: 1 << 30 bytes (1 GiB) is the largest stream accepted, which also keeps
// the size within the UINT that CMemFile takes.
constexpr ULONGLONG kMaxContents = 1ull << 30;

// The first call only measures. With -1 as the length the count includes the terminating NUL,
// which the final resize drops: "ab" gives n = 3 and a string of 2. Failed conversion and empty
// input both give an empty string, which callers treat as failure.
std::u16string wideOf(const char* utf8)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(size_t(n), u'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
    w.resize(size_t(n - 1));
    return w;
}

// A name beside the file no other save of this process uses.
std::string besideName(const std::string& path)
{
    // Atomic, so saves on different threads get different numbers; the process id keeps processes
    // apart. "/a/doc.x" becomes something like "/a/.doc.x.save-4321-0", in the same folder, so the
    // later rename stays within one file system.
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".save-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Builds a complete storage at target and reports whether every step succeeded. On failure a
// partial file may remain, which OnSaveDocument removes.
bool writeContents(COleDocument& doc, const std::string& target)
{
    const std::u16string wide = wideOf(target.c_str());
    IStorage* storage = nullptr;
    if (wide.empty() ||
        FAILED(::StgCreateDocfile(wide.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage)))
        return false;
    CMemFile file;
    {
        // The inner block ends the archive before file.Data() is read, so that bytes it still
        // buffers reach the memory file.
        CArchive ar(&file, CArchive::store);
        doc.Serialize(ar);
    }
    IStream* stream = nullptr;
    bool ok = SUCCEEDED(
        storage->CreateStream(kDocContents, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream));
    if (ok) {
        ULONG written = 0;
        const auto& data = file.Data();
        // An empty document writes nothing yet still succeeds; a short write counts as failure.
        ok = data.empty() ||
             (SUCCEEDED(stream->Write(data.data(), ULONG(data.size()), &written)) && written == data.size());
        ok = SUCCEEDED(stream->Commit(STGC_DEFAULT)) && ok;
        stream->Release();
    }
    // Commit stands left of && so that it runs even after an earlier failure, while ok stays
    // false.
    ok = SUCCEEDED(storage->Commit(STGC_DEFAULT)) && ok;
    storage->Release();
    return ok;
}

} // namespace

BOOL COleDocument::OnSaveDocument(LPCSTR lpszPathName)
{
    if (!m_bCompoundFile) return CDocument::OnSaveDocument(lpszPathName);
    const std::string path = lpszPathName ? lpszPathName : "";
    const std::string beside = besideName(path);
    // The order matters: an empty path stops before anything is created, and the rename replaces
    // the old file only after a full write. On any failure the old file is untouched and the
    // document keeps its modified flag.
    if (path.empty() || !writeContents(*this, beside) || std::rename(beside.c_str(), path.c_str()) != 0) {
        std::remove(beside.c_str());
        AfxMessageBox(CString("Cannot save ") + path.c_str() + ".", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL COleDocument::OnOpenDocument(LPCSTR lpszPathName)
{
    if (!m_bCompoundFile) return CDocument::OnOpenDocument(lpszPathName);
    const std::u16string wide = wideOf(lpszPathName ? lpszPathName : "");
    IStorage* storage = nullptr;
    IStream* stream = nullptr;
    std::vector<BYTE> bytes;
    bool ok =
        !wide.empty() && ::StgIsStorageFile(wide.c_str()) == S_OK &&
        SUCCEEDED(::StgOpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage)) &&
        SUCCEEDED(storage->OpenStream(kDocContents, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream));
    if (ok) {
        BYTE chunk[8192];
        ULONG got = 0;
        HRESULT hr;
        // The size is tested before each append, so memory passes the limit by at most one chunk;
        // the test after the loop then rejects the stream. A read of 0 bytes is the normal end.
        while (SUCCEEDED(hr = stream->Read(chunk, sizeof chunk, &got)) && got && bytes.size() <= kMaxContents)
            bytes.insert(bytes.end(), chunk, chunk + got);
        ok = SUCCEEDED(hr) && bytes.size() <= kMaxContents;
    }
    if (stream) stream->Release();
    if (storage) storage->Release();
    if (!ok) {
        AfxMessageBox(CString("Cannot open ") + (lpszPathName ? lpszPathName : "") +
                          ": it is no document of this kind, or it is damaged.",
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The current contents are dropped only now, after the whole stream has been read, so a file
    // that cannot be read leaves the open document as it was.
    DeleteContents();
    CMemFile file(bytes.data(), UINT(bytes.size()));
    {
        CArchive ar(&file, CArchive::load);
        Serialize(ar);
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}
