// The Layers page: the layers of the active document as rows, the topmost
// ordinary layer first and, when wanted, the six system layers after them.
// Icon clicks switch visibility, locking and printing (or snapping), a
// click on a name makes that layer active, rows are reordered by dragging,
// and four popup menus hold the bulk commands. Every change goes to the
// core; the rows follow the core's notifications only.
#pragma once

#include "galleries/gallery_list.h"
#include "galleries/gallery_records.h"

#include "kmf/runtime/kstring.h"
#include "mfc/propsheet.h"

#include <string>

struct dsDList;
struct IUnknown;
struct IMorVirtualLayers;
struct tagMORLAYERPARAMSNOTIFY;

class CLayerGalleryView : public CGalleryListWnd {
public:
    CLayerGalleryView();
    ~CLayerGalleryView() override;

    // The child "LayerGalleryView" of parent, bordered, id 0xFFFF.
    BOOL CreateList(CWnd* parent);

    void BeginDrag(int row) override;
    void DrawItem(HDC dc, int row, BOOL selected, BOOL erase) override;
    std::string GetItemText(int row) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Row and layer id, both ways by the same formula.
    int RowToLayer(int row) const { return m_nCount + m_nFirstLayer - row - 1; }
    int LayerToRow(int layer) const { return m_nCount + m_nFirstLayer - layer - 1; }
    bool IsSystemRow(int row) const { return row >= 0 && row < m_nCount && RowToLayer(row) < 0; }

    void FillRows(IUnknown* document);
    void Reload(IUnknown* document);
    void Clear();
    void DrawRowIcons(HDC dc, int row);
    void ToggleVisible(int row);
    void ToggleLocked(int row);
    void TogglePrintOrSnap(int row);
    void ToggleVirtualLayers();
    void ShowProperties();
    void SetFlagOnAll(int code);
    void ClearFlagOnAll(int code);
    void SetFlagOnlyOnSelected(int code);
    void OnLayerParamsChanged(const tagMORLAYERPARAMSNOTIFY* change);
    void OnActiveLayerChanged(int newLayer);
    void EraseInsertMark();
    // The popup a right click at (x, y) opens, prepared (the loaded menu,
    // which the caller destroys; its popup and resource id go out), or null.
    HMENU BuildPopupMenu(int x, int y, HMENU* popup, UINT* menuId);
    static void OnCoreNotify(LONG_PTR user, IUnknown* document, int code, void* data);

    // A copy of row n, or an empty row past the end.
    LayerRow RowAt(int n) const;

    CKString m_strSection;
    dsDList* m_pRows;
    int m_nFirstLayer = 0;
    int m_bDragging = 0;
    int m_nDropRow = -1;
    int m_bDropBelow = 0;
    int m_nMarkRow = -1;
    int m_bMarkBelow = 0;
    int m_bShowSystem = 1;
    int m_bBusy = 0;
    int m_nContextRow = -1;
    void* m_pCookie = nullptr;
    HIMAGELIST m_hImages = nullptr;

private:
    void onLeftDown(int x, int y);
    void onLeftDouble(int x, int y);
    void onRightDown(int x, int y);
    void onMouseMove(int x, int y);
    void onLeftUp();
    void toggleZone(int row, int x);
    void paintRow(int row, BOOL selected, BOOL erase);
    void selectRow(int row);
    void setActive(int row, bool guarded);
    void bulk(int code, int mode);
    BOOL onSetText(const char* text);
};

class CLayersPage : public CPropertyPage {
    DECLARE_DYNCREATE(CLayersPage)
public:
    explicit CLayersPage(UINT templateId = 1787);
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    CLayerGalleryView m_list;
};
