// The four gallery bars of the drawing application: caption bars holding a
// sheet with icon-only tabs and the bar's pages; the sheet switches tabs
// while a style is dragged over them; pages are reached by number.
#pragma once

#include "galleries/sizing_bar.h"
#include "galleries/style_drag.h"

#include "mfc/propsheet.h"

#include <memory>
#include <vector>

class CGalPropertySheet;

class CGalSheetDropTarget : public CStyleDropTarget {
public:
    explicit CGalSheetDropTarget(CGalPropertySheet* owner) : m_pOwner(owner) {}
    STDMETHODIMP DragLeave() override;
    DWORD GetDropEffect(POINTL* point, DWORD keys) override;
    CGalPropertySheet* m_pOwner;
};

class CGalPropertySheet : public CPropertySheet {
    DECLARE_DYNAMIC(CGalPropertySheet)
public:
    CGalPropertySheet();
    ~CGalPropertySheet() override;
    BOOL OnInitDialog() override;
    void SetTabIcons(UINT bitmapId, int imageWidth, COLORREF mask, int tabCount, const BOOL* createEarly);
    void OnTabDragHover(POINT screenPoint);
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    CGalSheetDropTarget m_dropTarget;
    DWORD m_dwHoverStart = 0;
    DWORD m_dwHoverTime = 0;
    int m_nLastHover = -1;
    HIMAGELIST m_hImages = nullptr;
};

// What the four bars share: the sheet, the pages in sheet order, how the bar
// sizes itself from its first page's frame control, and the remembered page.
struct GalleryBarLayout {
    UINT frameControl;
    BOOL objectStyles; // the Object Styles bar's sheet is 2 pixels shorter
    BOOL resizable;    // the Layers and Cliparts bars size their sheet
    UINT bitmap;
    COLORREF mask;
    std::vector<BOOL> early;
};

class CGalleryBarCore {
public:
    CGalPropertySheet m_sheet;
    std::vector<std::unique_ptr<CPropertyPage>> m_pages;
    // WM_CREATE after the control bar's own; -1 on failure.
    int create(CSizingControlBar& bar, const GalleryBarLayout& layout);
    void size(int cx, int cy, const GalleryBarLayout& layout);
    void destroy(CSizingControlBar& bar);
    void showPage(int n);
    int activePage() const;
};

#define KV_GALLERY_BAR_CLASS(Name)                                                                                     \
    class Name : public CSizingControlBarG {                                                                           \
    public:                                                                                                            \
        Name();                                                                                                        \
        ~Name() override;                                                                                              \
        void ShowPage(int n);                                                                                          \
        int GetActivePageIndex() const { return m_core.activePage(); }                                                 \
        CPropertyPage* Page(int i) const                                                                               \
        {                                                                                                              \
            return i >= 0 && i < int(m_core.m_pages.size()) ? m_core.m_pages[size_t(i)].get() : nullptr;               \
        }                                                                                                              \
        CGalPropertySheet& Sheet() { return m_core.m_sheet; }                                                          \
        BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;                          \
        void OnContentShown(BOOL bShown) override;                                                                     \
        static const GalleryBarLayout& Layout();                                                                       \
                                                                                                                       \
    private:                                                                                                           \
        CGalleryBarCore m_core;                                                                                        \
    };

KV_GALLERY_BAR_CLASS(CObjectStylesGalleryBar)
KV_GALLERY_BAR_CLASS(CTransformationsGalleryBar)
KV_GALLERY_BAR_CLASS(CLayersGalleryBar)
KV_GALLERY_BAR_CLASS(CClipartsGalleryBar)

#undef KV_GALLERY_BAR_CLASS

// Control ids of the bars.
constexpr UINT kTransformationsBarId = 59439, kObjectStylesBarId = 59440, kLayersBarId = 59441, kClipartsBarId = 59442;

// What a page built on its own class answers when the main window routes the
// core's notifications to the pages. A page shown by its template alone has
// none of it, so a style query for it stays unanswered (-1).
class CGalleryPageEvents {
public:
    virtual ~CGalleryPageEvents() = default;
    // A document became active.
    virtual void OnDocumentActivated(IUnknown* document);
    // The last open document is about to close.
    virtual void OnGalleryLastDocumentClosing();
    // The selection of a document changed.
    virtual void OnGallerySelectionChanged(IUnknown* document);
    // The page's current style of a kind as a transport record: its index
    // goes to *result, left at -1 when the page has no such style.
    virtual int ExportGalleryStyle(int kind, void* sender, void* transfer, void* flags, int* result);
};

// The class page n (0-15) is made of when the bars are constructed; null
// gives the page shown by its template alone. The template id is the page's.
using GalleryPageMaker = std::unique_ptr<CPropertyPage> (*)(UINT templateId, UINT n);
void SetGalleryPageClass(UINT n, GalleryPageMaker make);

// The main window's routing of the core's notifications to the pages:
// 410 activated, 411 closing (only for the last open document), 431
// selection changed, and 432, the style query of kind 10 to 13 (kind 16,
// the text style, is the main window's own). The query's result is -1
// before a page is asked. Pages answer once their windows exist.
struct GalleryStyleQuery {
    int kind;
    void* sender;
    void* transfer;
    int* result;
};
void RouteGalleryNotification(int code, IUnknown* document, const GalleryStyleQuery* query);

// The main window's deferred focus, which a page's activation asks for.
void SetGalleryFocusLater(void (*focusLater)());

// Page n (0-15) across the four bars of the main window, or null.
CPropertyPage* GetGalleryWindow(UINT n);
// The bar holding page n and its index there; null for n above 15.
CSizingControlBar* GalleryBarOfPage(UINT n, int* index);
// A page of a bar that sizes its pages (Layers, Cliparts), made active:
// it fills the bar again, as the bar's last sizing left its pages.
void FitGalleryPage(CWnd* page);
// A page of a bar's sheet made active after the bar was sized: it takes the
// size the bar gives its pages, the sheet's tab control less its frame.
void FitPageToTabs(CWnd* page);
// A page became active: its caption goes to its bar's title.
void UpdateBarTitle(CWnd* page);
// The page command for page n: shows the bar on the page, or hides the bar
// when it shows that page already.
void ToggleGalleryPage(CFrameWnd* frame, UINT n);
BOOL IsGalleryPageShown(UINT n);
