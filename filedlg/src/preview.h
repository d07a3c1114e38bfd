// The preview providers of the open and save dialog: one per family of
// formats, chained; each gives filter texts, an information text and starts
// preview workers. Workers run one per request at idle priority and talk to
// the dialog only through SendMessage and PostMessage of the FDC_ commands.
#pragma once

#include "kbl32c.h"
#include "kvl32c.h"
#include "mfc/afx.h"
#include "win/types.h"

#include <memory>
#include <vector>

namespace filedlg {

// The block a worker gets, and frees.
struct PreviewRequest {
    char path[260];
    int32_t width;
    int32_t height;
    HWND dialog;
    int32_t reserved;
    int32_t useCache;
    HGLOBAL block;
};

class CPreviewProvider {
public:
    virtual ~CPreviewProvider() = default;
    virtual CString FilterText(BOOL open);
    virtual CString InfoText(const CString& path, HWND dialog);
    // A bitmap-library image to show at once, 0 for none.
    virtual short StartPreview(const CString& path, int width, int height, HWND dialog, BOOL useCache);
    CPreviewProvider* next = nullptr;
};

class CBitmapPreviewProvider : public CPreviewProvider {
public:
    CString FilterText(BOOL open) override;
    CString InfoText(const CString& path, HWND dialog) override;
    short StartPreview(const CString& path, int width, int height, HWND dialog, BOOL useCache) override;

private:
    FileInfoRecord m_info{};
    KBLFORMAT m_format{};
};

class CVectorPreviewProvider : public CPreviewProvider {
public:
    CString FilterText(BOOL open) override;
    CString InfoText(const CString& path, HWND dialog) override;
    short StartPreview(const CString& path, int width, int height, HWND dialog, BOOL useCache) override;

private:
    KVLFormatRecord m_format{};
};

class CFilterTextProvider : public CPreviewProvider {
public:
    CString FilterText(BOOL open) override;
};

class CAnimationProvider : public CPreviewProvider {
public:
    CString FilterText(BOOL open) override;

private:
    KBLFORMAT m_format{};
};

class CPreviewManager {
public:
    CPreviewManager() = default;
    ~CPreviewManager();
    CPreviewManager(const CPreviewManager&) = delete;
    CPreviewManager& operator=(const CPreviewManager&) = delete;

    void Append(std::unique_ptr<CPreviewProvider> provider);
    bool Empty() const { return m_providers.empty(); }
    CString FilterText(BOOL open);
    // "!" when the path is the one asked for last.
    CString InfoText(const CString& path, HWND dialog);
    // -1 when the path is the one asked for last.
    short StartPreview(const CString& path, int width, int height, HWND dialog, BOOL useCache);
    void SetImage(short image);
    short Image() const { return m_image; }

private:
    std::vector<std::unique_ptr<CPreviewProvider>> m_providers;
    short m_image = 0;
    CString m_previewPath;
    CString m_infoPath;
    bool m_previewAsked = false;
    bool m_infoAsked = false;
};

// Starts a worker on a request for path (1002 sent to the dialog when it
// runs); false when none could be started.
using WorkerProc = DWORD(WINAPI*)(LPVOID);
bool StartWorker(WorkerProc proc, const CString& path, int width, int height, HWND dialog, BOOL useCache);

DWORD WINAPI BitmapPreviewThread(LPVOID request);
DWORD WINAPI VectorPreviewThread(LPVOID request);
DWORD WINAPI CommentThread(LPVOID request);

// The loaded string of the library's resources.
CString LoadText(UINT id);

} // namespace filedlg
