// The Layers toolbar's combo: the active document's ordinary layers, the last
// first, each with its visible, locked and printable icons and its name.
// Choosing an item makes that layer active; an icon click toggles that state.
// The combo follows the document through the core's notifications.
#pragma once

#include "mfc/controls.h"

#include <string>

struct IUnknown;
struct IMorVirtualLayers;

class CLayerCombo : public CComboBox {
public:
    // What an item carries: the layer's name and three states (0 or 1).
    struct Item {
        std::string name;
        int visible, locked, printable;
    };

    CLayerCombo();
    ~CLayerCombo() override;
    // Owner-drawn with fixed items of the measured height.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetFocusTarget(HWND window) { m_hFocusTarget = window; }
    HWND FocusTarget() const { return m_hFocusTarget; }
    void ReloadLayers(IUnknown* document);
    int AddLayerItem(const char* name, int visible, int locked, int printable);
    const Item* ItemAt(int index) const;
    int ItemHeight() const { return m_nItemHeight; }
    // Toggles parameter code (1 visible, 2 printable, 3 locked) of item k, or
    // of the selection when k is -1.
    void ToggleParam(int code, int k);
    static void LayerComboNotify(LONG_PTR user, IUnknown* document, int code, void* data);

    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void fill();
    void chooseLayer();
    LRESULT trackPoint(WPARAM wParam, LPARAM lParam);

    CImageList m_Images;
    int m_nItemHeight = 14;
    HWND m_hFocusTarget = nullptr;
    int m_bUpdating = 0;
    void* m_pCookie = nullptr;
};
