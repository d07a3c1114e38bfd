// The file dialog. By default the desktop toolkit's own (widget) file
// dialog; with OFN_EXPLORER the suite's own dialog (a file list, name edit,
// type combo, OK and Cancel) with a child dialog from the caller's template
// below it, notifications (CDN_*) and queries (CDM_*) as its users expect.
// It never changes the process's current folder; names come back absolute.
#pragma once

#include "mfc/dialog.h"
#include "mfc/dialog_ids.h"
#include "win/commctrl.h"

#include <string>
#include <utility>
#include <vector>

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_ENABLETEMPLATE 0x00000040u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u
#define OFN_NODEREFERENCELINKS 0x00100000u

// Notifications to the child dialog (WM_NOTIFY, lParam an OFNOTIFYA).
#define CDN_FIRST (0u - 601u)
#define CDN_INITDONE (CDN_FIRST - 0u)
#define CDN_SELCHANGE (CDN_FIRST - 1u)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2u)
#define CDN_FILEOK (CDN_FIRST - 5u)
#define CDN_TYPECHANGE (CDN_FIRST - 6u)

// Queries of the common dialog (sent to the child's parent): the text ones
// copy into (wParam bytes, lParam buffer) and return the length with its NUL,
// or that length when the buffer is too small.
#define CDM_FIRST (WM_USER + 100)
#define CDM_GETSPEC (CDM_FIRST + 0)
#define CDM_GETFILEPATH (CDM_FIRST + 1)
#define CDM_GETFOLDERPATH (CDM_FIRST + 2)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 4) // wParam id, lParam text
#define CDM_HIDECONTROL (CDM_FIRST + 5)    // wParam id
#define CDM_SETDEFEXT (CDM_FIRST + 6)      // lParam text without the dot

struct OPENFILENAMEA;
using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter; // pairs of NUL-terminated name and pattern, ending with an extra NUL
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};

struct OFNOTIFYA {
    NMHDR hdr; // hwndFrom: the common dialog
    OPENFILENAMEA* lpOFN;
    LPSTR pszFile; // CDN_SHAREVIOLATION only
};

struct KvPosition;
using POSITION = KvPosition*;

class KV_MFC_API CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // lpszFilter: "Name|pattern;pattern|...|" ; lpszDefExt without the dot.
    CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr);
    // IDOK with the chosen name in m_ofn.lpstrFile, IDCANCEL when cancelled
    // or when the name does not fit the caller's buffer. With
    // OFN_ALLOWMULTISELECT in explorer mode several names come back as the
    // folder, a NUL, each name and a NUL, and one more NUL.
    INT_PTR DoModal() override;
    // While an explorer-mode dialog runs: the folder joined with the name
    // typed or selected now.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    // The filter's (name, patterns) pairs.
    const std::vector<std::pair<CString, CString>>& GetFilters() const { return m_filters; }
    // The names of a multiple selection (or the one name).
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;
    // Explorer mode, while the dialog runs.
    void SetControlText(int nID, LPCSTR lpsz);
    void HideControl(int nID);
    void SetDefExt(LPCSTR lpsz);

    OPENFILENAMEA m_ofn{};
    BOOL m_bOpenFileDialog;

protected:
    // Explorer mode: the child dialog's notifications. OnFileNameOK returns
    // non-zero to keep the dialog open.
    virtual BOOL OnFileNameOK();
    virtual void OnFileNameChange();
    virtual void OnFolderChange();
    virtual void OnTypeChange();
    virtual void OnInitDone();
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    friend struct KvExplorerDialog;
    INT_PTR RunExplorer(HWND owner);
    std::vector<std::pair<CString, CString>> m_filters;
    std::string m_filterBlock;
    std::string m_fileBuffer;
    CString m_strDefExt;
};
