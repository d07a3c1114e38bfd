// The address box: an owner-drawn drop-down list of the top of the folder
// tree and the chain of folders down to the selected one, indented by depth
// with the shell's icons. Choosing an entry selects its folder in the tree.
#pragma once

#include "document/doc_views.h"

#include "mfc/controls.h"
#include "win/commctrl.h"

namespace kme {

class CKMExplorerDoc;
class CKAdresarView;

struct ComboItemData {
    HTREEITEM treeItem;
    int32_t image;
    int32_t selectedImage;
    int32_t indent;    // pixels
    int32_t permanent; // 1: the top entries, 0: the current path's
};

inline constexpr DWORD kAddressBoxStyle = 0x50200253;
inline constexpr UINT kMsgCloseList = WM_USER + 107; // 1131

class CShellComboBox : public CComboBox, public AddressPane {
    DECLARE_DYNAMIC(CShellComboBox)
public:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void SetDocument(CKMExplorerDoc* doc) { m_doc = doc; }
    CShellComboBox* AddressWindow() override { return this; }
    HWND PaneWindow() const override { return m_hWnd; }
    void FillTopLevel() override;
    void RemoveTemporary() override;
    int FindItem(HTREEITEM item) const override;
    void ShowEntry(int index) override { SetCurSel(index); }
    void InsertPath(HTREEITEM item) override;
    ComboItemData* Entry(int index) const;

private:
    HIMAGELIST m_images = nullptr;
    CKMExplorerDoc* m_doc = nullptr;
    CKAdresarView* tree() const;
    void takeImages();
    int addEntry(int at, HTREEITEM item, int indent, int permanent);
    void drawEntry(const DRAWITEMSTRUCT& d);
    void chooseCurrent();
};

} // namespace kme
