// The dialogs' folder tree and the dialog that chooses the folder into which
// selected files are copied or moved.
#pragma once

#include "common/shell_tree.h"

#include "mfc/controls.h"
#include "mfc/dialog.h"

#include <string>

namespace kme {

// A tree control over the shell namespace, as the folder tree shows it. A new
// selection is told to the parent as WM_TIMER with the tree's own window
// handle as the timer id.
class CShellTreeCtrl : public CTreeCtrl {
public:
    CShellTreeCtrl();
    void SetupImageList();
    void FillRoot(BOOL refresh);
    // Selects the folder of the path and opens the branches above it.
    void SelectPath(const std::string& path);
    // The selected item's path with a trailing slash; ":" followed by the
    // display name for an item without a file-system path; "" for none.
    std::string GetSelectedPath() const;
    // A right click's context menu (one entry, 2024) and Shift+F10's; its
    // entry makes a new folder in the context item's folder and selects it.
    BOOL PreTranslateMessage(MSG* msg) override;
    // The new folder's path, or "" when none could be made.
    std::string MakeNewFolderIn(HTREEITEM item);

protected:
    afx_msg void OnItemExpanding(NMHDR* nm, LRESULT* result);
    afx_msg void OnRightClick(NMHDR* nm, LRESULT* result);
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnSelChanged(NMHDR* nm, LRESULT* result);
    afx_msg void OnDeleteItem(NMHDR* nm, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    ShellTreeFiller m_filler;
    HTREEITEM m_contextItem = nullptr;
    void contextMenu(POINT screen);
};

// A name for a new folder in the folder: "nova slozka", else with " (2)",
// " (3)", ... the first that is free.
std::string NewFolderName(const std::string& folder);

// The fallback folder of an empty history or an empty choice.
std::string TargetFolderFallback();
// The path as the dialog takes it: a trailing slash or backslash goes unless
// the path is 2 characters or fewer or a drive root ("x:\").
std::string TrimTargetPath(std::string path);
// Whether a file can be made in the folder: a unique probe file is created
// exclusively (never over an existing file) and removed again.
bool CanWriteInto(const std::string& folder);

class CTargetFolderDlg : public CDialog {
public:
    // result: the caller's buffer of at least 260 characters, or null.
    CTargetFolderDlg(CWnd* parent, const char* caption, const char* text, char* result);
    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnShowSelected(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void fillHistory();

    CShellTreeCtrl m_tree;
    CComboBox m_history;
    CString m_caption, m_text;
    char* m_result;
};

} // namespace kme
