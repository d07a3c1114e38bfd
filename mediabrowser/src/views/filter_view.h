// The pane below the folder tree: which kinds of files the browser lists (a
// checked line per readable format, or every file), or a preview of the
// current file.
#pragma once

#include "common/file_filter.h"

#include "mfc/controls.h"
#include "mfc/doc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kme {

// Posted by an editable type list to its parent after each paint.
inline constexpr UINT kMsgFilterLinesPainted = WM_USER + 108;

// The format lines with their check marks; not editable in the pane (a
// click there switches the pane to the preview).
class CFilterCheckListBox : public CCheckListBox {
public:
    void SetEntries(const FilterEntry* table, int count, BOOL editable);
    void SetAllFilesMode(BOOL mode);
    // The lines' checks into the entries (unless the all-files line shows).
    const FilterEntry* SyncFromBox();
    void ApplyChecks();
    void SetAll(BOOL state);
    void SetGroup(uint8_t group, BOOL state);
    // 1 when the group has entries and all of them are checked.
    int GroupState(uint8_t group) const;

    int Count() const { return m_count; }
    const FilterEntry* Entries() const { return m_entries; }
    // The entries' checks from the table (the lines follow unless the
    // all-files line shows).
    void TakeChecks(const FilterEntry* table, int count);
    BOOL ShowsAllFiles() const { return m_allShown; }
    // The base's square, kept as the last one computed.
    CRect OnGetCheckPosition(CRect rectItem) const override;
    CRect LastCheckBox() const { return m_checkBox; }

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnPaint();
    afx_msg void OnContextMenu(CWnd* window, CPoint point);
    // The focus coming or going redraws the pane's focus mark.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()

private:
    void addLines();
    int m_editable = 0;
    int m_count = 0;
    FilterEntry m_entries[kFilterMax] = {};
    BOOL m_allShown = FALSE;
    mutable CRect m_checkBox;
};

// The current file of the thumbnails as a picture fitted into the pane,
// followed once a second.
class CFilterImageWnd : public CWnd {
public:
    ~CFilterImageWnd() override;
    // One step of following the current file (the timer's work).
    void Follow();
    short Image() const { return m_image; }
    const std::string& Path() const { return m_path; }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void paint(HDC dc);
    short m_image = 0;
    std::string m_path;
};

class CKFilterView : public CView {
    DECLARE_DYNCREATE(CKFilterView)
public:
    CKFilterView();
    ~CKFilterView() override;
    // Whether files of the code are listed: the entry's check is exactly 1;
    // codes without an entry are not. Before any filter view exists every
    // recognised code is listed. Called from the listing thread.
    static BOOL IsTypeEnabled(int code);
    // The filter view of the main window, or null.
    static CKFilterView* Current();

    CFilterCheckListBox& List() { return m_list; }
    CFilterImageWnd& Preview() { return m_preview; }
    void OnDraw(HDC dc) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(HDC dc);
    afx_msg void OnChosenTypes();
    afx_msg void OnAllFiles();
    afx_msg void OnGroup(UINT id);
    afx_msg void OnShowPreview();
    afx_msg void OnShowTypes();
    afx_msg void OnShowFolders();
    afx_msg void OnFilterDialog();
    afx_msg void OnUpdateChosenTypes(CCmdUI* ui);
    afx_msg void OnUpdateAllFiles(CCmdUI* ui);
    afx_msg void OnUpdateGroup(CCmdUI* ui);
    afx_msg void OnUpdateShowPreview(CCmdUI* ui);
    afx_msg void OnUpdateShowTypes(CCmdUI* ui);
    afx_msg void OnUpdateShowFolders(CCmdUI* ui);
    // The focus coming or going redraws the pane's focus mark.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()

private:
    void publish();
    void relist();
    void relayout();
    CFilterCheckListBox m_list;
    CFilterImageWnd m_preview;
};

// The group of a group command (42020 bitmap, 42022 vector, 42019 animation
// and video, 42021 sound), 0 for others.
uint8_t FilterGroupOfCommand(UINT id);

} // namespace kme
