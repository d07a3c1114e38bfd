// Data exchange of the framework: a data object read by format (the
// clipboard's or a drop's), a window's drop target, and the Paste Special
// dialog that offers the formats a program can paste.
#pragma once

#include "mfc/dialog.h"
#include "mfc/file.h"
#include "win/data_object.h"

#include <vector>

// A file over a block of memory it owns.
class KV_MFC_API CMemFile : public CFile {
public:
    CMemFile() = default;
    CMemFile(const BYTE* data, UINT size) : m_data(data, data + size) {}
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG GetLength() const override { return m_data.size(); }
    void Close() override {}
    const std::vector<BYTE>& Data() const { return m_data; }

private:
    std::vector<BYTE> m_data;
    size_t m_pos = 0;
};

class KV_MFC_API COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject();
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    // bAutoRelease: the reference passes to this object.
    void Attach(IDataObject* lpDataObject, BOOL bAutoRelease = TRUE);
    IDataObject* Detach();
    void Release();
    // What the clipboard holds now; FALSE when it cannot be read.
    BOOL AttachClipboard();
    IDataObject* GetIDataObject(BOOL bAddRef);

    BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    BOOL GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
    // A global block the caller frees, or null.
    HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    // The data as a file the caller deletes (a copy in memory), or null.
    CFile* GetFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    void BeginEnumFormats();
    BOOL GetNextFormat(LPFORMATETC lpFormatEtc);

private:
    IDataObject* m_lpDataObject = nullptr;
    BOOL m_bAutoRelease = TRUE;
    std::vector<FORMATETC> m_formats;
    size_t m_nextFormat = 0;
};

struct KvDropTargetPart;

// Drops over a window: its virtuals hear of drags that pass over it (points
// in the window's client coordinates). The defaults accept nothing.
class KV_MFC_API COleDropTarget : public CCmdTarget {
    DECLARE_DYNAMIC(COleDropTarget)
public:
    COleDropTarget();
    ~COleDropTarget() override;
    BOOL Register(CWnd* pWnd);
    void Revoke();
    // IDropTarget, which the window layer calls for the registered window.
    IUnknown* GetInterface(REFIID iid) override;

    virtual DWORD OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual DWORD OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DWORD dropEffect, CPoint point);
    // (DWORD)-1: not handled, OnDrop follows.
    virtual DWORD OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DWORD dropDefault, DWORD dropList, CPoint point);
    virtual void OnDragLeave(CWnd* pWnd);
    virtual DWORD OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point);

    HWND m_hWnd = nullptr;

private:
    friend struct KvDropTargetPart;
    KvDropTargetPart* m_pPart;
};

#define PSF_SELECTPASTE 0x00000002u
#define PSF_SELECTPASTELINK 0x00000004u
#define PSF_SHOWHELP 0x00000001u
#define PSF_DISABLEDISPLAYASICON 0x00000008u

// The entries a program offers; only those whose format the data hold are
// listed, in the order they were added.
class KV_MFC_API COlePasteSpecialDialog : public CDialog {
    DECLARE_DYNAMIC(COlePasteSpecialDialog)
public:
    // pDataObject null: the clipboard's data.
    explicit COlePasteSpecialDialog(DWORD dwFlags = PSF_SELECTPASTE, COleDataObject* pDataObject = nullptr,
                                    CWnd* pParentWnd = nullptr);
    ~COlePasteSpecialDialog() override;
    // lpszFormat is the entry's name, lpszResult what pasting it gives.
    void AddFormat(const FORMATETC& formatEtc, LPCSTR lpszFormat, LPCSTR lpszResult, DWORD flags);
    void AddFormat(UINT cf, DWORD tymed, LPCSTR lpszFormat, LPCSTR lpszResult);
    // IDOK with an entry chosen, IDCANCEL; IDCANCEL at once when no entry's
    // format is in the data.
    INT_PTR DoModal() override;
    // The chosen entry's format, 0 before OK.
    CLIPFORMAT GetSelectedFormat() const;
    const FORMATETC* GetSelectedFormatEtc() const;
    // The entries shown (those the data hold).
    int GetShownCount() const { return int(m_shown.size()); }
    DWORD GetFlags() const { return m_dwFlags; }
    COleDataObject& GetDataObject() { return m_pDataObject ? *m_pDataObject : m_ownData; }

    struct Entry {
        FORMATETC format;
        CString name;
        CString result;
        DWORD flags;
    };

private:
    friend struct KvPasteSpecial;
    DWORD m_dwFlags;
    COleDataObject* m_pDataObject;
    COleDataObject m_ownData;
    std::vector<Entry> m_entries;
    std::vector<int> m_shown;
    int m_nSelected = -1;
};
