/*
 * Supplies the file dialog with filter texts, information texts and preview pictures through a
 * chain of providers, one per family of formats. CPreviewManager asks them in the order they were
 * appended, remembers the last path so that repeated questions are turned away, and owns the
 * picture on show. Providers do quick format checks on the caller's thread and leave loading to
 * workers. StartWorker hands each worker a request block of its own; the worker checks with the
 * dialog that its path is still selected, delivers its result by message and frees the block.
 */
#include "preview.h"

#include "filedlg_ids.h"
#include "filedlg_logic.h"
#include "thumbcache/storage_functions.h"
#include "mfc/app.h"
#include "win/module.h"
#include "win/kernel.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace filedlg {

namespace {

bool fileExists(const CString& path)
{
    // A folder fails the S_ISREG test and so counts as no file.
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

CString pair(const char* name, const char* ext)
{
    // Builds one entry of a filter list: "Bitmap" and ".bmp" give "Bitmap|*.bmp|". No dot is
    // added, so ext must bring its own, and the bar that ends the whole list is not written here.
    CString s;
    s.Format("%s|*%s|", name, ext);
    return s;
}

CString colourText(int bpp)
{
    switch (bpp) {
    case 1: return LoadText(IDS_COLORS_2);
    case 4: return LoadText(IDS_COLORS_16);
    case 8: return LoadText(IDS_COLORS_256);
    case 32: return LoadText(IDS_COLORS_32);
    // A depth without its own case, such as 16, also gets the 24-bit text.
    default: return LoadText(IDS_COLORS_24);
    }
}

PreviewRequest* lockRequest(LPVOID param)
{
    return static_cast<PreviewRequest*>(::GlobalLock(static_cast<HGLOBAL>(param)));
}

// Unlocks and frees the worker's request, then reports its end.
void endRequest(LPVOID param, PreviewRequest* r)
{
    auto block = static_cast<HGLOBAL>(param);
    // The window is read first because r points into the block and is gone after the free. The end
    // is posted, not sent, so the worker need not wait for the dialog.
    HWND dialog = r ? r->dialog : nullptr;
    if (r) ::GlobalUnlock(block);
    ::GlobalFree(block);
    if (dialog) ::PostMessageA(dialog, WM_COMMAND, FDC_LOAD_ENDED, 0);
}

bool stillCurrent(const PreviewRequest* r)
{
    // Waits until the dialog's thread has answered. The path stays valid meanwhile because the
    // request is still locked.
    return ::SendMessageA(r->dialog, WM_COMMAND, FDC_IS_CURRENT, reinterpret_cast<LPARAM>(r->path)) == 1;
}

// A worker's picture load, then the hand-over when it is still wanted.
template <class Load>
DWORD previewWorker(LPVOID param, void (*breakLoad)(), Load load)
{
    PreviewRequest* r = lockRequest(param);
    if (r) {
        // The break goes out before this worker's own load begins; issued later it would be aimed
        // at that load too.
        breakLoad();
        if (stillCurrent(r)) {
            short image = load(*r);
            if (image) {
                // Asked a second time because the selection may have moved on during the load. A
                // wanted picture passes to the dialog, an unwanted one must be deleted here.
                if (stillCurrent(r))
                    ::SendMessageA(r->dialog, WM_COMMAND, FDC_IMAGE, LPARAM(static_cast<unsigned short>(image)));
                else
                    KBLDeleteImage(image);
            }
        }
    }
    endRequest(param, r);
    return 0;
}

void breakBitmaps()
{
    // Wrapped in a plain function so that previewWorker can take either library's break call
    // through one pointer type.
    KBLBreakLoad();
}
void breakVectors()
{
    KVLBreakLoad();
}

// The vector library's format lists, through the module loaded by name.
CString vectorFilters(BOOL open, KVLFormatRecord& record)
{
    CString out;
    HMODULE lib = ::LoadLibraryA("kvl32c.dll");
    // Without the library the list is simply empty, and the other providers' filters still work.
    if (!lib) return out;
    using Count = short(WINAPI*)();
    using Enumerate = short(WINAPI*)(int, KVLFormatRecord*);
    auto count = kvGetProc<Count>(lib, open ? "KVLCountImportFormats" : "KVLCountExportFormats");
    auto enumerate = kvGetProc<Enumerate>(lib, open ? "KVLEnumerateImportFormats" : "KVLEnumerateExportFormats");
    if (count && enumerate) {
        const int n = count();
        for (int i = 0; i < n; ++i) {
            // Cleared for each format so that nothing of the previous one remains. The last byte
            // of both texts is then set to 0, as they are formatted with %s.
            std::memset(&record, 0, sizeof record);
            if (!enumerate(i, &record)) continue;
            record.ext[sizeof record.ext - 1] = 0;
            record.name[sizeof record.name - 1] = 0;
            out += pair(record.name, record.ext);
        }
    }
    ::FreeLibrary(lib);
    return out;
}

} // namespace

CString LoadText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

bool StartWorker(WorkerProc proc, const CString& path, int width, int height, HWND dialog, BOOL useCache)
{
    // The path must fit with its final 0: 259 characters are accepted, 260 are refused.
    if (path.GetLength() >= int(sizeof(PreviewRequest::path))) return false;
    HGLOBAL block = ::GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT, sizeof(PreviewRequest));
    auto* r = block ? static_cast<PreviewRequest*>(::GlobalLock(block)) : nullptr;
    if (!r) {
        if (block) ::GlobalFree(block);
        return false;
    }
    // Copies one byte more than the length, to include the final 0.
    std::memcpy(r->path, path.str().c_str(), size_t(path.GetLength()) + 1);
    r->width = width;
    r->height = height;
    r->dialog = dialog;
    r->useCache = useCache ? 1 : 0;
    r->block = block;
    ::GlobalUnlock(block);
    // The dialog counts the worker before it can report its end.
    ::SendMessageA(dialog, WM_COMMAND, FDC_LOAD_STARTED, 0);
    DWORD id = 0;
    // From here a running worker owns the block and may free it at any moment, so it must not be
    // touched again after success.
    HANDLE thread = ::CreateThread(nullptr, 0, proc, block, 0, &id);
    // No worker will report its end or free the block, so both are done here and the dialog's
    // count comes out even.
    if (!thread) {
        ::SendMessageA(dialog, WM_COMMAND, FDC_LOAD_ENDED, 0);
        ::GlobalFree(block);
        return false;
    }
    ::SetThreadPriority(thread, THREAD_PRIORITY_IDLE);
    ::CloseHandle(thread);
    return true;
}

DWORD WINAPI BitmapPreviewThread(LPVOID param)
{
    // With the cache the stored preview is used and the requested width and height play no part;
    // without it the picture is loaded for that size.
    return previewWorker(param, breakBitmaps, [](const PreviewRequest& r) -> short {
        if (r.useCache) return GetCachedPreview(r.path, FALSE);
        return KBLLoadImagePreviewOffset(nullptr, r.path, 0, r.width, r.height, nullptr);
    });
}

DWORD WINAPI VectorPreviewThread(LPVOID param)
{
    // The result must be a bitmap-library image even for a vector file, because previewWorker and
    // the manager delete it with KBLDeleteImage.
    return previewWorker(param, breakVectors, [](const PreviewRequest& r) -> short {
        if (r.useCache) return GetCachedPreview(r.path, FALSE);
        return KVLLoadImagePreviewOffset(r.path, 0, r.width, r.height, 0);
    });
}

DWORD WINAPI CommentThread(LPVOID param)
{
    PreviewRequest* r = lockRequest(param);
    if (r) {
        // Handles messages waiting for this thread before the storage work starts. PeekMessage
        // does not wait, so an empty queue costs almost nothing.
        for (int i = 0; i < 5; ++i) {
            MSG msg;
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
        // Both start as null, so the releases below skip whatever was not opened.
        IStorage* storage = nullptr;
        IStream* stream = nullptr;
        const DWORD mode = STGM_READ | STGM_SHARE_EXCLUSIVE;
        // The order matters: a path no longer selected opens nothing, and the stream is sought
        // only in an opened storage.
        if (stillCurrent(r) && OpenStorageFile(r->path, mode, &storage) &&
            OpenStorageStream(storage, "Comment.txt", mode, &stream)) {
            STATSTG st{};
            // A comment is a few lines; a huge stream is no comment to show.
            constexpr ULONGLONG kMaxComment = 64 * 1024;
            // STATFLAG_NONAME leaves out the stream's name, which would otherwise have to be
            // freed. The size limit also keeps the cast to ULONG from cutting anything off.
            if (SUCCEEDED(stream->Stat(&st, STATFLAG_NONAME)) && st.cbSize.QuadPart <= kMaxComment) {
                const ULONG size = ULONG(st.cbSize.QuadPart);
                // Leaves room for the final 0 after a full read: with size = 10 there are 12
                // bytes, and text[10] is inside. An empty stream still gives a valid empty text.
                std::vector<char> text(size_t(size) + 2, '\0');
                ULONG got = 0;
                if (SUCCEEDED(stream->Read(text.data(), size, &got)) && got <= size) {
                    text[got] = 0;
                    // The file may have changed during the read. The send returns after the dialog
                    // has copied the text, so the local buffer lives long enough.
                    if (stillCurrent(r))
                        ::SendMessageA(r->dialog, WM_COMMAND, FDC_INFO_TEXT, reinterpret_cast<LPARAM>(text.data()));
                }
            }
        }
        // The stream is released before the storage it was opened from.
        if (stream) ReleaseStream(stream);
        if (storage) ReleaseStorage(storage);
    }
    endRequest(param, r);
    return 0;
}

// ---- providers ----------------------------------------------------------------------------------------------------

CString CPreviewProvider::FilterText(BOOL)
{
    // The base answers are neutral: an empty filter adds nothing, while an empty information text
    // or a picture of 0 lets the manager ask the next provider.
    return CString();
}

CString CPreviewProvider::InfoText(const CString&, HWND)
{
    return CString();
}

short CPreviewProvider::StartPreview(const CString&, int, int, HWND, BOOL)
{
    return 0;
}

CString CBitmapPreviewProvider::FilterText(BOOL open)
{
    CString out;
    // Opening lists the formats that can be read, saving those that can be written.
    const int n = open ? KBLCountImportFormats() : KBLCountExportFormats();
    for (int i = 0; i < n; ++i) {
        std::memset(&m_format, 0, sizeof m_format);
        if (!(open ? KBLEnumerateImportFormats(i, &m_format) : KBLEnumerateExportFormats(i, &m_format))) continue;
        m_format.name[sizeof m_format.name - 1] = 0;
        m_format.ext[sizeof m_format.ext - 1] = 0;
        out += pair(m_format.name, m_format.ext);
    }
    return out;
}

CString CBitmapPreviewProvider::InfoText(const CString& path, HWND)
{
    std::memset(&m_info, 0, sizeof m_info);
    const short code = KBLGetInfoFileEx(path, &m_info);
    // An unknown file gives an empty text, which passes the question on to the next provider.
    if (!code) return CString();
    std::memset(&m_format, 0, sizeof m_format);
    KBLGetFormatName(code, &m_format);
    m_format.name[sizeof m_format.name - 1] = 0;
    m_info.text[sizeof m_info.text - 1] = 0;
    CString text;
    // The arguments must match the placeholders of the resource string in order and type. The
    // colour text is cast because a CString object must not go through a variable argument list.
    text.Format(LoadText(IDS_INFO_FORMAT), m_info.width, m_info.height, m_info.bitsPerPixel,
                static_cast<const char*>(colourText(m_info.bitsPerPixel)), m_format.name, m_info.text);
    return text;
}

short CBitmapPreviewProvider::StartPreview(const CString& path, int width, int height, HWND dialog, BOOL useCache)
{
    // Files the library does not recognise start no worker. Even a started one gives 0, since its
    // picture arrives later as FDC_IMAGE.
    if (!KBLGetInfoFile(path, &m_info)) return 0;
    StartWorker(BitmapPreviewThread, path, width, height, dialog, useCache);
    return 0;
}

CString CVectorPreviewProvider::FilterText(BOOL open)
{
    return vectorFilters(open, m_format);
}

CString CVectorPreviewProvider::InfoText(const CString& path, HWND dialog)
{
    const short code = KVLGetFormatFileExt(path);
    // Started whatever the format code is; the worker finds out itself whether there is a comment,
    // and sends it as FDC_INFO_TEXT.
    StartWorker(CommentThread, path, 0, 0, dialog, FALSE);
    // For these two codes a single space is returned. It is not empty, so the manager stops there
    // and does not show the no-information text while the comment is being read.
    return code == 1040 || code == 1050 ? CString(" ") : CString();
}

short CVectorPreviewProvider::StartPreview(const CString& path, int width, int height, HWND dialog, BOOL useCache)
{
    if (!KVLGetFormatFile(path)) return 0;
    StartWorker(VectorPreviewThread, path, width, height, dialog, useCache);
    return 0;
}

CString CFilterTextProvider::FilterText(BOOL open)
{
    return LoadText(open ? IDS_FILTER_OPEN : IDS_FILTER_SAVE);
}

CString CAnimationProvider::FilterText(BOOL open)
{
    CString out;
    std::memset(&m_format, 0, sizeof m_format);
    // This one format is offered for both opening and saving; the library's formats below are
    // added for opening only.
    if (KBLGetFormatName(KBL_FORMAT_GIF, &m_format)) {
        m_format.name[sizeof m_format.name - 1] = 0;
        m_format.ext[sizeof m_format.ext - 1] = 0;
        out += pair(m_format.name, m_format.ext);
    }
    if (!open) return out;
    // The multimedia library is optional: without it only the animated pictures.
    HMODULE lib = ::LoadLibraryA("kml32c.dll");
    if (!lib) return out;
    using Name = BOOL(WINAPI*)(int, KBLFORMAT*);
    // A library without this function adds no entries but is still freed. The entries are copies,
    // so they outlive it.
    if (auto name = kvGetProc<Name>(lib, "KMLGetFormatName")) {
        for (int code : {2010, 2020, 2030}) {
            std::memset(&m_format, 0, sizeof m_format);
            if (!name(code, &m_format)) continue;
            m_format.name[sizeof m_format.name - 1] = 0;
            m_format.ext[sizeof m_format.ext - 1] = 0;
            out += pair(m_format.name, m_format.ext);
        }
    }
    ::FreeLibrary(lib);
    return out;
}

// ---- the chain ----------------------------------------------------------------------------------------------------

CPreviewManager::~CPreviewManager()
{
    // Deletes the picture still held.
    SetImage(0);
}

void CPreviewManager::Append(std::unique_ptr<CPreviewProvider> provider)
{
    // The link is set before the move, which leaves provider empty. The vector owns the providers,
    // and next is a plain pointer to an object that stays put when the vector grows.
    if (!m_providers.empty()) m_providers.back()->next = provider.get();
    m_providers.push_back(std::move(provider));
}

CString CPreviewManager::FilterText(BOOL open)
{
    CString out;
    for (auto& p : m_providers) out += p->FilterText(open);
    return out;
}

CString CPreviewManager::InfoText(const CString& path, HWND dialog)
{
    // The flag lets the very first question through even when its path is empty and so equals the
    // fresh m_infoPath.
    if (m_providers.empty() || (m_infoAsked && path == m_infoPath)) return CString("!");
    m_infoAsked = true;
    // Noted before the file is checked, so a missing file is also answered once and then gets "!"
    // until the path changes.
    m_infoPath = path;
    if (!fileExists(path)) return LoadText(IDS_NO_INFO);
    for (auto& p : m_providers) {
        CString text = p->InfoText(path, dialog);
        if (!text.IsEmpty()) return text;
    }
    return LoadText(IDS_NO_INFO);
}

short CPreviewManager::StartPreview(const CString& path, int width, int height, HWND dialog, BOOL useCache)
{
    // Kept apart from the record in InfoText, because the dialog can ask for the text while
    // previews are switched off.
    if (m_previewAsked && path == m_previewPath) return -1;
    m_previewAsked = true;
    m_previewPath = path;
    // The old picture goes before anything else, even if the new path turns out not to exist.
    SetImage(0);
    if (!fileExists(path)) return 0;
    short image = 0;
    // The chain stops at the first immediate picture. A provider that only started a worker gives
    // 0, so those after it are asked as well.
    for (auto& p : m_providers)
        if ((image = p->StartPreview(path, width, height, dialog, useCache)) != 0) break;
    m_image = image;
    return image;
}

void CPreviewManager::SetImage(short image)
{
    // Takes ownership of the new picture. Holding 5 and getting 7 deletes 5; getting 5 again
    // deletes nothing, as it is still in use.
    if (m_image && m_image != image) KBLDeleteImage(m_image);
    m_image = image;
}

} // namespace filedlg
