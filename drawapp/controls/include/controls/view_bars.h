// The bars around a drawing view: the two rulers, the split boxes above and
// left of the scroll bars, and the page bar. They reach their view through
// CViewBarsHost, which the drawing view implements.
#pragma once

#include "controls/bar_buttons.h"

#include "mfc/wnd.h"

#include <string>
#include <vector>

struct IMorView;
struct IMorMapper;
struct IMorUnit;
struct IMorUIManager;

// What the bars need of their drawing view.
class CViewBarsHost {
public:
    virtual ~CViewBarsHost() = default;
    // The view's core view and the core document it shows (no reference
    // added); null before the view is bound to the core.
    virtual IMorView* BarsCoreView() const = 0;
    virtual IUnknown* BarsCoreDocument() const = 0;
    // The view's UI manager, which holds the view command group, or null.
    virtual IMorUIManager* BarsUIManager() const = 0;
    // The window the core view draws in.
    virtual HWND BarsDrawingWindow() const = 0;
    // Document Properties on a page (3: the guidelines).
    virtual void BarsShowDocumentProperties(int page) = 0;
    // The page shown (0: the master page) and the number of pages.
    virtual int GetCurrentPage() const = 0;
    virtual int GetPageCount() const = 0;
    // Shows a page (0: the master page).
    virtual void GoToPage(int page) = 0;
    // A new page before (after FALSE) or after the current page.
    virtual BOOL AddPageBeside(BOOL after) = 0;
};

// ---- rulers ----

class CRuler : public CWnd {
public:
    CRuler();
    ~CRuler() override;
    CRuler(const CRuler&) = delete;
    CRuler& operator=(const CRuler&) = delete;

    virtual void Attach(CViewBarsHost* view);
    virtual void Detach();
    // The display unit again from the document.
    void UpdateUnits();
    // Points in document coordinates; second null for a single line.
    void SetMarkerPos(const POINT* point, const POINT* second);
    void EnableMarker(BOOL enable, BOOL repaint);

    // dc null: the ruler's own. The positions along the axis; null for none.
    virtual void DrawMarker(HDC dc, const POINT* pos, const POINT* old, const POINT* second,
                            const POINT* oldSecond) = 0;
    // Paints the frame and gives the scale's rectangle.
    virtual void DrawFrame(HDC dc, RECT* scale) = 0;
    virtual void DrawScale(HDC dc, const RECT& scale) = 0;

    // A value as a label: nine decimals at most, fractions in fractional units.
    static std::string FormatLabel(double value, BOOL fractional);
    static void ReduceFraction(int* numerator, int* denominator);

    BOOL IsMarkerShown() const { return m_nHide == 0; }
    BOOL IsEnabled() const { return m_bEnabled; }
    IMorUnit* Unit() const { return m_pUnit; }

    // The major ticks of the scale of a ruler of that many pixels along the
    // axis: their positions and labels, as the ruler paints them.
    struct Tick {
        int pos;
        std::string label;
    };
    // What one scale pass computes: the step's counts and the major ticks;
    // false when there is nothing to draw.
    struct ScalePlan {
        int c1 = 0, c2 = 0, c3 = 0;
        std::vector<Tick> majors;
        std::vector<int> ends; // the end of each major interval
    };
    bool PlanScale(BOOL vertical, ScalePlan* plan);

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    virtual BOOL IsVertical() const = 0;
    // The item a drag out of the ruler invokes.
    virtual int DragItem() const = 0;
    void HideMarker();
    void ShowMarker();
    void PaintMarker(HDC dc);
    // Document point to the ruler's client coordinates.
    BOOL ToRuler(const POINT& document, POINT* out) const;
    static void Draw3dRect(HDC dc, int l, int t, int r, int b, COLORREF topLeft, COLORREF bottomRight);
    // The minor ticks of [a, b] from depth on, c1, c2 and c3 parts a level.
    void SubdivideHorz(HDC dc, const RECT& scale, int depth, int a, int b, int c1, int c2, int c3);
    void SubdivideVert(HDC dc, const RECT& scale, int depth, int a, int b, int c1, int c2, int c3);
    virtual void DrawTick(HDC dc, const RECT& scale, int at, int depth, const char* label) = 0;
    // The band between the two lines, across the ruler, by XOR.
    void XorBand(HDC dc, int from, int to);
    void XorLine(HDC dc, int at);

    BOOL m_bWin95 = FALSE;
    int m_nHide = 1;
    POINT m_pos{};
    POINT m_second{};
    BOOL m_bRange = FALSE;
    BOOL m_bButtonDown = FALSE;
    CViewBarsHost* m_pView = nullptr;
    BOOL m_bEnabled = FALSE;
    IMorUnit* m_pUnit = nullptr;
    IMorMapper* m_pMapper = nullptr;
    IMorView* m_pCoreView = nullptr;
    HPEN m_penText = nullptr;
    HPEN m_penHighlight = nullptr;
    HPEN m_penShadow = nullptr;
    HFONT m_hFont = nullptr;
};

class CHorzRuler : public CRuler {
public:
    ~CHorzRuler() override;
    void DrawMarker(HDC dc, const POINT* pos, const POINT* old, const POINT* second, const POINT* oldSecond) override;
    void DrawFrame(HDC dc, RECT* scale) override;
    void DrawScale(HDC dc, const RECT& scale) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    BOOL IsVertical() const override { return FALSE; }
    int DragItem() const override { return m_bInBox ? 28 : 27; }
    void DrawTick(HDC dc, const RECT& scale, int at, int depth, const char* label) override;

private:
    BOOL m_bInBox = FALSE;
    HBITMAP m_hBox = nullptr;
    HBITMAP m_hBoxDisabled = nullptr;
};

class CVertRuler : public CRuler {
public:
    void DrawMarker(HDC dc, const POINT* pos, const POINT* old, const POINT* second, const POINT* oldSecond) override;
    void DrawFrame(HDC dc, RECT* scale) override;
    void DrawScale(HDC dc, const RECT& scale) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    BOOL IsVertical() const override { return TRUE; }
    int DragItem() const override { return 26; }
    void DrawTick(HDC dc, const RECT& scale, int at, int depth, const char* label) override;
};

// ---- split box ----

// What a split box asks of the view's splitter: its own tracking of a new
// split (hit 1 rows, 2 columns), the pointer during it, and a split in half.
class CSplitBoxTarget {
public:
    virtual ~CSplitBoxTarget() = default;
    virtual void BeginTracking(int hit) = 0;
    virtual void TrackMouseMove(UINT flags, CPoint screenPoint) = 0;
    virtual void SplitInHalf(BOOL columns) = 0;
};

// Above the vertical scroll bar (orientation 0: splits into rows) or left
// of the horizontal one (1: columns).
class CSplitBox : public CWnd {
public:
    explicit CSplitBox(int orientation = 0) : m_nOrientation(orientation) {}
    void SetSplitter(CSplitBoxTarget* splitter) { m_pSplitter = splitter; }
    CSplitBoxTarget* Splitter() const { return m_pSplitter; }
    void SetOrientation(int orientation) { m_nOrientation = orientation; }
    int Orientation() const { return m_nOrientation; }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    CSplitBoxTarget* m_pSplitter = nullptr;
    int m_nOrientation;
};

// ---- page bar ----

class CPageBar : public CWnd {
public:
    CPageBar();
    ~CPageBar() override;
    void SetView(CViewBarsHost* view) { m_pView = view; }
    // FALSE without a view; the bar's id is always 0.
    BOOL Create(LPCSTR className, LPCSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0,
                void* context = nullptr) override;
    void EnableButtons(BOOL enable, BOOL update);
    void UpdatePageText();
    // 433 and 435 always, 436 only for this bar's own view.
    void OnDocumentNotify(IUnknown* document, int code, void* data);
    void OnFirstPage();
    void OnPrevPage();
    void OnMasterPage();
    void OnPageMenu();
    void OnNextPage();
    void OnLastPage();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    enum { kFirst, kPrev, kMaster, kText, kNext, kLast, kButtons };
    CBarButton& Button(int i) const { return *m_buttons[i]; }
    const CString& PageText() const { return m_text.GetText(); }
    int Glyph(int i) const;

private:
    void layout();
    void setGlyph(CBarImageButton& b, int glyph);
    CBarImageButton m_first, m_prev, m_master;
    CBarTextButton m_text;
    CBarImageButton m_next, m_last;
    CBarButton* m_buttons[kButtons];
    int m_nRemembered = 1;
    BOOL m_bEnabled = TRUE;
    BOOL m_bCreated = FALSE;
    CViewBarsHost* m_pView = nullptr;
};
