// The stored layout of a frame's bars: one entry per bar (its place, side,
// visibility and floating frame; a dock bar's slots as bar ids) under
// "<profile>-Bar<n>", their count under "<profile>-Summary". What is read
// is bounded before use; a damaged store gives the program's own layout.
#include "mfc/dock.h"

#include <algorithm>
#include <cstdint>
#include <set>

IMPLEMENT_DYNAMIC(CDockState, CObject)

namespace {

// The default handed to GetProfileInt, which cannot report a missing key otherwise. A stored value
// equal to it counts as missing too.
constexpr int kMissing = 0x7FFFFFFF;

// Profile "Main" and index 2 give "Main-Bar2".
CString entrySection(LPCSTR profile, int index)
{
    CString s;
    s.Format("%s-Bar%d", profile, index);
    return s;
}

CString summarySection(LPCSTR profile)
{
    return CString(profile) + "-Summary";
}

// A stored integer within [lo, hi], or false.
bool readInt(CWinApp* app, LPCSTR section, LPCSTR key, int lo, int hi, int& out)
{
    // The profile call returns an unsigned value; the cast brings back negative coordinates. On
    // failure out is left as it was.
    int v = int(app->GetProfileInt(section, key, kMissing));
    if (v == kMissing || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool readBool(CWinApp* app, LPCSTR section, LPCSTR key, BOOL& out)
{
    int v = 0;
    if (!readInt(app, section, key, 0, 1, v)) return false;
    out = v;
    return true;
}

// Relies on the four side ids being consecutive from top to bottom. The floating dock bar's id is
// outside the range and is tested separately.
bool isSideDockBar(UINT id)
{
    return id >= AFX_IDW_DOCKBAR_TOP && id <= AFX_IDW_DOCKBAR_BOTTOM;
}

} // namespace

CControlBarInfo::CControlBarInfo() = default;

// A failed write does not stop the others; it just makes the result FALSE. Slot keys left from a
// longer earlier list do no harm, because "Bars" limits how many are read back.
BOOL CControlBarInfo::SaveState(LPCSTR lpszProfileName, int nIndex) const
{
    CWinApp* app = AfxGetApp();
    if (!app || nIndex < 0) return FALSE;
    CString sec = entrySection(lpszProfileName, nIndex);
    BOOL ok = TRUE;
    auto put = [&](LPCSTR key, int v) { ok &= app->WriteProfileInt(sec, key, v); };
    put("BarID", int(m_nBarID));
    put("Visible", m_bVisible ? 1 : 0);
    put("Horz", m_bHorz ? 1 : 0);
    put("Floating", m_bFloating ? 1 : 0);
    put("DockBar", m_bDockBar ? 1 : 0);
    put("XPos", m_pointPos.x);
    put("YPos", m_pointPos.y);
    put("MRUWidth", m_nMRUWidth);
    put("Docking", m_bDocking ? 1 : 0);
    put("MRUDockID", int(m_uMRUDockID));
    put("MRUDockLeft", m_rectMRUDockPos.left);
    put("MRUDockTop", m_rectMRUDockPos.top);
    put("MRUDockRight", m_rectMRUDockPos.right);
    put("MRUDockBottom", m_rectMRUDockPos.bottom);
    put("MRUFloatStyle", int(m_dwMRUFloatStyle));
    put("MRUFloatXPos", m_ptMRUFloatPos.x);
    put("MRUFloatYPos", m_ptMRUFloatPos.y);
    put("Bars", int(m_arrBarID.size()));
    for (size_t i = 0; i < m_arrBarID.size(); ++i) {
        CString key;
        key.Format("Bar#%d", int(i));
        put(key, int(m_arrBarID[i]));
    }
    return ok;
}

// Reads into locals and assigns the members after the last check, so a FALSE return leaves the
// entry unchanged. A single missing or out-of-range value rejects the whole entry.
BOOL CControlBarInfo::LoadState(LPCSTR lpszProfileName, int nIndex, CDockState*)
{
    CWinApp* app = AfxGetApp();
    if (!app || nIndex < 0 || nIndex >= CDockState::kMaxBars) return FALSE;
    CString sec = entrySection(lpszProfileName, nIndex);
    const int big = CDockState::kMaxCoord;
    int id = 0, x = 0, y = 0, width = 0, dockId = 0, l = 0, t = 0, r = 0, b = 0, floatStyle = 0, fx = 0, fy = 0,
        count = 0;
    BOOL visible = FALSE, horz = FALSE, floating = FALSE, dockBar = FALSE, docking = FALSE;
    if (!readInt(app, sec, "BarID", 1, 0xFFFF, id) || !readBool(app, sec, "Visible", visible) ||
        !readBool(app, sec, "Horz", horz) || !readBool(app, sec, "Floating", floating) ||
        !readBool(app, sec, "DockBar", dockBar) || !readInt(app, sec, "XPos", -big, big, x) ||
        !readInt(app, sec, "YPos", -big, big, y) || !readInt(app, sec, "MRUWidth", 0, 32767, width) ||
        !readBool(app, sec, "Docking", docking) || !readInt(app, sec, "MRUDockID", 0, 0xFFFF, dockId) ||
        !readInt(app, sec, "MRUDockLeft", -big, big, l) || !readInt(app, sec, "MRUDockTop", -big, big, t) ||
        !readInt(app, sec, "MRUDockRight", -big, big, r) || !readInt(app, sec, "MRUDockBottom", -big, big, b) ||
        !readInt(app, sec, "MRUFloatStyle", 0, int(CBRS_ALL), floatStyle) ||
        !readInt(app, sec, "MRUFloatXPos", -big, big, fx) || !readInt(app, sec, "MRUFloatYPos", -big, big, fy) ||
        !readInt(app, sec, "Bars", 0, CDockState::kMaxSlots, count))
        return FALSE;
    // A dock bar is one of the five; its place kept last is a side's.
    if (dockBar && !(isSideDockBar(UINT(id)) || UINT(id) == AFX_IDW_DOCKBAR_FLOAT)) return FALSE;
    // The floating flag and the id must tell the same story: SetDockState creates a frame by the
    // flag and looks up a side by the id.
    if (dockBar && (UINT(id) == AFX_IDW_DOCKBAR_FLOAT) != bool(floating)) return FALSE;
    // 0 is accepted and means that no docked place is remembered.
    if (dockId && !isSideDockBar(UINT(dockId))) return FALSE;
    // A reversed rectangle is refused; an empty one passes, as a bar that was never docked may
    // have it.
    if (r < l || b < t) return FALSE;
    std::vector<UINT> ids;
    for (int i = 0; i < count; ++i) {
        CString key;
        key.Format("Bar#%d", i);
        int v = 0;
        // 0 is valid here, unlike in "BarID": it stands for the end of a row.
        if (!readInt(app, sec, key, 0, 0xFFFF, v)) return FALSE;
        ids.push_back(UINT(v));
    }
    m_nBarID = UINT(id);
    m_bVisible = visible;
    m_bHorz = horz;
    m_bFloating = floating;
    m_bDockBar = dockBar;
    m_pointPos = CPoint(x, y);
    m_nMRUWidth = width;
    m_bDocking = docking;
    m_uMRUDockID = UINT(dockId);
    m_rectMRUDockPos = CRect(l, t, r, b);
    m_dwMRUFloatStyle = DWORD(floatStyle);
    m_ptMRUFloatPos = CPoint(fx, fy);
    m_arrBarID = std::move(ids);
    return TRUE;
}

CDockState::~CDockState()
{
    Clear();
}

// The state owns its entries. Pointers taken from m_arrBarInfo are dead after this call, which
// LoadState and GetDockState make first.
void CDockState::Clear()
{
    for (CControlBarInfo* i : m_arrBarInfo) delete i;
    m_arrBarInfo.clear();
}

// The index moves on after a successful entry, so a failed one is overwritten by the next and the
// stored numbers have no gaps. The count goes last and covers just the entries that were written.
void CDockState::SaveState(LPCSTR lpszProfileName) const
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    int n = 0;
    for (CControlBarInfo* info : m_arrBarInfo)
        if (info && info->SaveState(lpszProfileName, n)) ++n;
    app->WriteProfileInt(summarySection(lpszProfileName), "Bars", n);
}

// All or nothing: a bad entry empties the state again, so a caller never gets half a layout. A
// missing summary, as on a first run, also gives FALSE.
BOOL CDockState::LoadState(LPCSTR lpszProfileName)
{
    Clear();
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    int count = 0;
    if (!readInt(app, summarySection(lpszProfileName), "Bars", 0, kMaxBars, count)) return FALSE;
    for (int i = 0; i < count; ++i) {
        auto* info = new CControlBarInfo;
        if (!info->LoadState(lpszProfileName, i, this)) {
            delete info;
            Clear();
            return FALSE;
        }
        m_arrBarInfo.push_back(info);
    }
    return TRUE;
}

// ---- the frame's layout to and from a state ----------------------------------------------------------------

void CFrameWnd::GetDockState(CDockState& state) const
{
    state.Clear();
    for (CControlBar* b : m_bars) {
        if (!b->m_hWnd) continue;
        UINT id = UINT(b->GetDlgCtrlID());
        // The same limits LoadState applies to "BarID"; an entry outside them would make the whole
        // stored layout unreadable.
        if (id == 0 || id > 0xFFFF) continue;
        auto* info = new CControlBarInfo;
        info->m_nBarID = id;
        info->m_bVisible = b->IsVisible();
        info->m_bFloating = b->IsFloating();
        info->m_bHorz = (b->m_dwStyle & CBRS_ORIENT_HORZ) != 0;
        info->m_bDockBar = b->IsDockBar();
        // Brought into the range LoadState accepts. The float style, dock id and position below
        // are fitted in the same way.
        info->m_nMRUWidth = std::clamp(b->m_nMRUWidth, 0, 32767);
        CRect r;
        b->GetWindowRect(&r);
        if (auto* dock = DYNAMIC_DOWNCAST(CDockBar, b)) {
            // A floating frame's place on the screen; the slots as ids.
            if (dock->m_bFloating)
                if (CWnd* frame = dock->GetParent()) {
                    CRect fr;
                    frame->GetWindowRect(&fr);
                    info->m_pointPos = fr.TopLeft();
                    // Whether a floating dock bar shows is decided by its frame, so the frame's
                    // visibility replaces the bar's own.
                    info->m_bVisible = frame->IsWindowVisible();
                }
            // Slot 0 is the leading null and is not stored; SetDockState puts it back. Slots null,
            // 101, 102, null, 103, null become the ids 101, 102, 0, 103, 0.
            for (int i = 1; i < dock->m_arrBars.GetSize(); ++i) {
                void* p = dock->m_arrBars[i];
                if (!p) {
                    info->m_arrBarID.push_back(0);
                } else if (CControlBar* bar = dock->GetDockedControlBar(i)) {
                    UINT bid = bar->m_hWnd ? UINT(bar->GetDlgCtrlID()) : 0;
                    if (bid && bid <= 0xFFFF) info->m_arrBarID.push_back(bid);
                } else {
                    // The slot holds an id in place of a bar pointer, so the value itself is
                    // stored.
                    info->m_arrBarID.push_back(UINT(reinterpret_cast<std::uintptr_t>(p)));
                }
            }
        } else {
            // Docked bars are stored relative to their dock bar, so the place stays right when the
            // frame window moves. The two points are the rectangle's corners.
            if (b->m_pDockBar) ::MapWindowPoints(nullptr, b->m_pDockBar->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
            info->m_pointPos = r.TopLeft();
            if (CDockContext* ctx = b->m_pDockContext) {
                // Tells SetDockState that the remembered places below are real and not just the
                // defaults of a new entry.
                info->m_bDocking = TRUE;
                info->m_uMRUDockID = isSideDockBar(ctx->m_uMRUDockID) ? ctx->m_uMRUDockID : 0;
                info->m_rectMRUDockPos = ctx->m_rectMRUDockPos;
                info->m_dwMRUFloatStyle = ctx->m_dwMRUFloatStyle & CBRS_ALL;
                info->m_ptMRUFloatPos = ctx->m_ptMRUFloatPos;
            }
        }
        const int big = CDockState::kMaxCoord;
        info->m_pointPos =
            CPoint(std::clamp(int(info->m_pointPos.x), -big, big), std::clamp(int(info->m_pointPos.y), -big, big));
        state.m_arrBarInfo.push_back(info);
    }
}

// Works in passes that depend on their order: find or create the dock bars, fill their slots,
// return bars left over, set places and visibility, then clean up floating frames. The state is
// const, but its entries are not: m_pBar is used to carry results between passes.
void CFrameWnd::SetDockState(const CDockState& state)
{
    const int cxScreen = ::GetSystemMetrics(SM_CXSCREEN), cyScreen = ::GetSystemMetrics(SM_CYSCREEN);
    // Collected before new floating frames are created, so the clean-up can tell old frames from
    // new ones.
    std::vector<CWnd*> oldFloating;
    for (CControlBar* b : m_bars)
        if (b->m_hWnd && b->IsDockBar() && b->IsFloating())
            if (CWnd* f = b->GetParent()) oldFloating.push_back(f);
    // Where each bar was, to give back a bar no entry places.
    std::vector<std::pair<CControlBar*, CDockBar*>> before;
    for (CControlBar* b : m_bars)
        if (b->m_pDockBar && !b->IsDockBar()) before.emplace_back(b, b->m_pDockBar);

    // The dock bars of the entries: the sides' own, new floating frames.
    for (CControlBarInfo* info : state.m_arrBarInfo) {
        if (!info) continue;
        // A state may be applied more than once; a pointer left from an earlier run could name a
        // dock bar that is gone.
        info->m_pBar = nullptr;
        if (!info->m_bDockBar) continue;
        if (info->m_bFloating) {
            CMiniDockFrameWnd* f = CreateFloatingFrame(info->m_bHorz ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT);
            if (!f) continue;
            // Kept on the screen, whatever size it had when stored.
            int x = std::clamp(int(info->m_pointPos.x), 0, std::max(0, cxScreen - 32));
            int y = std::clamp(int(info->m_pointPos.y), 0, std::max(0, cyScreen - 32));
            ::SetWindowPos(f->m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            info->m_pBar = &f->m_wndDockBar;
        } else if (isSideDockBar(info->m_nBarID)) {
            info->m_pBar = DYNAMIC_DOWNCAST(CDockBar, GetControlBar(info->m_nBarID));
        }
    }
    // Their slots, from the ids; an id of no bar of this frame is skipped.
    std::set<CControlBar*> placed;
    for (CControlBarInfo* info : state.m_arrBarInfo) {
        // The cast holds because the pass above resets m_pBar and sets it to dock bars alone.
        auto* dock = info ? static_cast<CDockBar*>(info->m_pBar) : nullptr;
        if (!dock) continue;
        dock->m_arrBars.RemoveAll();
        // The list starts with a null, which the row tests below rely on: GetUpperBound then
        // always names a valid slot.
        dock->m_arrBars.Add(nullptr);
        for (UINT id : info->m_arrBarID) {
            if (id == 0) {
                // A null is added only after a bar, so several zeros in a row do not make empty
                // rows.
                if (dock->m_arrBars[dock->m_arrBars.GetUpperBound()]) dock->m_arrBars.Add(nullptr);
                continue;
            }
            CControlBar* bar = GetControlBar(id);
            // An id stored twice is placed the first time and skipped after that, so a bar cannot
            // sit in two slots.
            if (!bar || bar->IsDockBar() || placed.count(bar)) continue;
            placed.insert(bar);
            if (bar->GetParent() != dock) ::SetParent(bar->m_hWnd, dock->m_hWnd);
            if (bar->m_pDockBar && bar->m_pDockBar != dock) bar->m_pDockBar->RemoveControlBar(bar);
            bar->m_pDockBar = dock;
            // Replaces the side and floating bits with those of the new dock bar and keeps the
            // bar's other styles.
            bar->m_dwStyle = (bar->m_dwStyle & ~DWORD(CBRS_ALIGN_ANY | CBRS_FLOATING)) |
                             (dock->m_dwStyle & CBRS_ALIGN_ANY) | (dock->m_bFloating ? CBRS_FLOATING : 0);
            dock->m_arrBars.Add(bar);
        }
        // Closes the last row if the stored list did not end with 0.
        if (dock->m_arrBars[dock->m_arrBars.GetUpperBound()]) dock->m_arrBars.Add(nullptr);
    }
    // A bar no entry places goes back to a row of its own where it was.
    for (auto [bar, dock] : before) {
        // Passes over bars already placed, docks whose window is gone, and docks that still list
        // the bar because no entry rebuilt them.
        if (placed.count(bar) || !::IsWindow(dock->m_hWnd) || dock->FindBar(bar) >= 0) continue;
        if (dock->m_bFloating && dock->GetDockedCount() == 0) continue;
        // The dock bar's slots no longer hold this bar, so the old link is dropped before it is
        // docked anew.
        bar->m_pDockBar = nullptr;
        dock->DockControlBar(bar);
    }
    // Each bar's place in its row, visibility and the places it was docked
    // and floating last.
    for (CControlBarInfo* info : state.m_arrBarInfo) {
        if (!info || info->m_bDockBar) continue;
        CControlBar* bar = GetControlBar(info->m_nBarID);
        if (!bar || bar->IsDockBar()) continue;
        info->m_pBar = bar;
        bar->m_nMRUWidth = info->m_nMRUWidth;
        // Done for side docks only: there the stored position is in the dock bar's coordinates.
        // The size stays as it is, since only the place was stored.
        if (bar->m_pDockBar && !bar->m_pDockBar->m_bFloating) {
            CRect r;
            bar->GetWindowRect(&r);
            ::SetWindowPos(bar->m_hWnd, nullptr, info->m_pointPos.x, info->m_pointPos.y, r.Width(), r.Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // A show or hide still pending from before would otherwise undo the visibility set on the
        // next line.
        bar->m_nStateFlags &= ~UINT(CControlBar::delayShow | CControlBar::delayHide);
        bar->ShowWindow(info->m_bVisible ? SW_SHOWNOACTIVATE : SW_HIDE);
        // Entries saved for a bar without a context hold no remembered places and must not
        // overwrite those of the present one.
        if (CDockContext* ctx = bar->m_pDockContext; ctx && info->m_bDocking) {
            ctx->m_uMRUDockID = info->m_uMRUDockID;
            ctx->m_rectMRUDockPos = info->m_rectMRUDockPos;
            ctx->m_dwMRUFloatStyle = info->m_dwMRUFloatStyle;
            ctx->m_ptMRUFloatPos = info->m_ptMRUFloatPos;
        }
    }
    // Floating frames: the old ones left empty go, the others fit their bars.
    for (CWnd* f : oldFloating)
        if (auto* mf = DYNAMIC_DOWNCAST(CMiniDockFrameWnd, f); mf && ::IsWindow(mf->m_hWnd)) {
            if (mf->m_wndDockBar.GetDockedCount() == 0) {
                mf->ShowWindow(SW_HIDE);
                // Posted, so the old frame closes after this method has returned; hiding it first
                // keeps the empty frame from showing until then.
                mf->PostMessage(WM_CLOSE);
            } else {
                mf->RecalcLayout();
            }
        }
    for (CControlBarInfo* info : state.m_arrBarInfo)
        if (info && info->m_bDockBar && info->m_bFloating && info->m_pBar)
            if (auto* mf = DYNAMIC_DOWNCAST(CMiniDockFrameWnd, info->m_pBar->GetParent())) {
                if (mf->m_wndDockBar.GetDockedCount() == 0) {
                    // A new frame whose ids matched no bar of this program is removed at once. Its
                    // dock bar is a member of the frame, so the entry's pointer is cleared with
                    // it.
                    mf->DestroyWindow();
                    info->m_pBar = nullptr;
                } else {
                    mf->RecalcLayout();
                }
            }
    // Comes last, when slots, places and visibility are final, so the frame is laid out once from
    // the finished state.
    RecalcLayout();
}

void CFrameWnd::SaveBarState(LPCSTR lpszProfileName) const
{
    CDockState state;
    GetDockState(state);
    state.SaveState(lpszProfileName);
}

void CFrameWnd::LoadBarState(LPCSTR lpszProfileName)
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // The format before this one kept "Bar<id>" entries in the section itself:
    // such a layout is removed, and the bars stay as the program made them.
    bool old = false;
    for (CControlBar* b : std::vector<CControlBar*>(m_bars)) {
        if (!b->m_hWnd) continue;
        CString key;
        // The old key carries the control id, not an index: id 101 gives "Bar101".
        key.Format("Bar%u", UINT(b->GetDlgCtrlID()));
        if (app->GetProfileString(lpszProfileName, key).IsEmpty()) continue;
        // A null value deletes the key, so this branch is not taken again at the next load.
        app->WriteProfileString(lpszProfileName, key, nullptr);
        old = true;
    }
    // Nothing further is read in this run, even if newer sections exist beside the old keys.
    if (old) return;
    CDockState state;
    // Reading finishes before a bar is touched, so a damaged or missing layout leaves the bars
    // where they are.
    if (!state.LoadState(lpszProfileName)) return;
    SetDockState(state);
}
