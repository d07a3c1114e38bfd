// The context property bar: the places of each tool and mode, and the Alternate toolbar
// rebuilt from them with its property controls.
#include "property_bar.h"

#include "exe_view.h"
#include "frame_bars.h"

#include <vector>

namespace kdraw {

namespace {

// The Edit tool's own buttons; every other place of every tool is a
// 9-pixel gap that a mode layout may fill.
const PropertyBarEntry kEditButtons[19] = {
    {2, 0, 20206, false, 18, 7}, {2, 1, 0, true, 8, -1},        {2, 2, 20150, false, 1, 3},
    {2, 3, 20151, false, 2, 4},  {2, 4, 20149, false, 3, 5},    {2, 5, 0, true, 8, -1},
    {2, 6, 20190, false, 4, 6},  {2, 7, 0, true, 8, -1},        {2, 8, 20217, false, 8, 8},
    {2, 9, 20219, false, 7, 9},  {2, 10, 20216, false, 6, 10},  {2, 11, 20215, false, 5, 11},
    {2, 12, 0, true, 8, -1},     {2, 13, 20136, false, 9, 12},  {2, 14, 20317, false, 19, 13},
    {2, 15, 0, true, 8, -1},     {2, 16, 20055, false, 11, -1}, {2, 17, 20022, false, 16, -1},
    {2, 18, 0, true, 8, -1}};

// Places per tool type, in table order (Edit, Shape, Curves, Objects,
// Import, Table, Text).
int placesOf(int tool)
{
    // The layouts of modeLayout have to fit under these counts, because SetupPropertyBar skips a
    // position at or past the end. The longest Shape layout, mode 8, ends at place 26 and fits in
    // 28. A tool without a case gets 0, which turns into a bar with a single gap.
    switch (tool) {
    case 2: return 32;
    case 3: return 28;
    case 4: return 13;
    case 5: return 16;
    case 7: return 12;
    case 8: return 9;
    case 6: return 24;
    default: return 0;
    }
}

// An entry's position equals its index here, as kEditButtons is itself in place order. For Edit,
// places 0 to 18 come from that table and 19 to 31 are gaps, which is why the Edit layouts all
// start at 19.
std::vector<PropertyBarEntry> entriesOf(int tool)
{
    std::vector<PropertyBarEntry> entries;
    for (int p = 0; p < placesOf(tool); ++p) {
        if (tool == 2 && p < 19)
            entries.push_back(kEditButtons[p]);
        else
            entries.push_back({tool, p, 0, true, 9, -1});
    }
    return entries;
}

// A place a mode layout writes: a button, a gap, a gap carrying a label,
// or a gap carrying a control. A negative width names a label width.
struct Place {
    enum Kind { Button, Gap, Label, Control } kind;
    int position;
    UINT command = 0;
    int image = 0;
    // Pixels when positive. A negative value is a label number with its sign turned, to be looked
    // up with FrameBars::LabelWidth once the frame is at hand.
    int width = 0;
    int which = -1; // label number (label width) or control
};

Place B(int pos, UINT cmd, int image)
{
    return {Place::Button, pos, cmd, image, 0, -1};
}
Place G(int pos, int width)
{
    return {Place::Gap, pos, 0, 0, width, -1};
}
// The label number is stored twice, but SetupPropertyBar reads only the one in which; the negative
// width is not looked at for a label.
Place L(int pos, int labelWidth)
{
    return {Place::Label, pos, 0, 0, -labelWidth, labelWidth};
}
// The control may borrow a label's width: C(at + 8, kPcArcPie, -1) gets LabelWidth(1) pixels
// instead of a fixed number.
Place C(int pos, int control, int width)
{
    return {Place::Control, pos, 0, 0, width, control};
}

using Layout = std::vector<Place>;

void append(Layout& to, const Layout& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// Takes seven places, at to at + 6. A caller that adds more must go on at at + 7, as Shape mode 2
// does with its gap at 10 after cornerGroup(3).
Layout cornerGroup(int at)
{
    return {B(at, 20204, 12),
            B(at + 1, 20201, 13),
            B(at + 2, 20202, 14),
            B(at + 3, 20203, 15),
            G(at + 4, 8),
            L(at + 5, 4),
            C(at + 6, FrameBars::kPcRounding, 75)};
}

// Takes eleven places, so after arcGroup(3) the next free one is 14.
Layout arcGroup(int at)
{
    return {L(at, 2),
            C(at + 1, FrameBars::kPcArcBegin, 45),
            G(at + 2, 3),
            B(at + 3, 20025, 55),
            G(at + 4, 3),
            L(at + 5, 3),
            C(at + 6, FrameBars::kPcArcEnd, 45),
            G(at + 7, 9),
            C(at + 8, FrameBars::kPcArcPie, -1),
            G(at + 9, 3),
            B(at + 10, 20024, 98)};
}

// Takes five places, so after starGroup(6) the next free one is 11.
Layout starGroup(int at)
{
    return {L(at, 5), C(at + 1, FrameBars::kPcStarPoints, 40), G(at + 2, 9), L(at + 3, 6),
            C(at + 4, FrameBars::kPcStarSharpness, 50)};
}

// Takes fifteen places, so after nodeGroup(10) the next free one is 25.
Layout nodeGroup(int at)
{
    return {B(at, 20041, 49),     B(at + 1, 20049, 50),  G(at + 2, 8),          B(at + 3, 20051, 51),
            B(at + 4, 20050, 52), G(at + 5, 8),          B(at + 6, 20040, 34),  B(at + 7, 20039, 35),
            B(at + 8, 20038, 36), G(at + 9, 8),          B(at + 10, 20000, 21), B(at + 11, 20045, 20),
            G(at + 12, 8),        B(at + 13, 20044, 23), B(at + 14, 20043, 53)};
}

// Returns only the places a mode changes; those not listed keep what entriesOf gave them. An empty
// result is normal and leaves the tool's plain bar, for example for Edit with the default editMode
// of -1. Positions are absolute, so inserting a place means renumbering the ones after it.
Layout modeLayout(const PropertyBarValues& v, bool photoBridge)
{
    Layout out;
    switch (v.tool) {
    case 2: // Edit, by the item 2 value
        if (v.editMode == 0 || v.editMode == 1) {
            out = cornerGroup(19);
        } else if (v.editMode == 2 || v.editMode == 3) {
            out = arcGroup(19);
        } else if (v.editMode >= 4 && v.editMode <= 9) {
            out = starGroup(19);
        } else if (v.editMode > 9) {
            out = {C(19, FrameBars::kPcRedrawQuality, 100),
                   G(20, 8),
                   B(21, 20228, 26),
                   B(22, 20185, 27),
                   B(23, 20053, 28),
                   G(24, 8),
                   B(25, 20133, 86),
                   B(26, 20132, 87),
                   B(27, 20135, 88)};
            // Place 29 still lies inside Edit's 32 places, so the extra button needs no change in
            // placesOf.
            if (photoBridge) append(out, {G(28, 8), B(29, 26005, 83)});
        }
        break;
    case 5: // Objects, by the standard-shape sub-tool
        if (v.stdShape == 0 || v.stdShape == 1) {
            out = {B(0, 20032, 24), B(1, 20031, 25), G(2, 8)};
            append(out, cornerGroup(3));
        } else if (v.stdShape == 2 || v.stdShape == 3) {
            out = {B(0, 20032, 24), B(1, 20031, 25), G(2, 8)};
            append(out, arcGroup(3));
        } else if (v.stdShape >= 4 && v.stdShape <= 9) {
            // This lead-in is six places long, not three as in the two branches above, so the star
            // group starts at 6.
            out = {B(0, 20035, 91), B(1, 20034, 89), B(2, 20033, 90), G(3, 8), B(4, 20000, 21), G(5, 8)};
            append(out, starGroup(6));
        }
        break;
    case 4: // Curves, by the curve sub-tool
        // Any other curveTool value matches no branch and leaves the layout empty.
        if (v.curveTool == 0)
            out = {B(0, 20047, 37), B(1, 20042, 38), G(2, 8), B(3, 20046, 0),  G(4, 8),
                   B(5, 20000, 21), B(6, 20045, 20), G(7, 8), B(8, 20048, 22), B(9, 20044, 23)};
        else if (v.curveTool == 1)
            out = {B(0, 20000, 21), B(1, 20045, 20), G(2, 8), B(3, 20048, 22), B(4, 20044, 23)};
        else if (v.curveTool == 2 || v.curveTool == 3)
            out = {B(0, 20000, 21), B(1, 20045, 20)};
        else if (v.curveTool == 4)
            out = {L(0, 7), C(1, FrameBars::kPcPrecision, 60)};
        break;
    case 6: // Text, by the text sub-tool
        if (v.textTool == 1) out = {B(0, 20037, 80), B(1, 20036, 99), G(2, 8), B(3, 20000, 21)};
        break;
    case 3: // Shape, by the item 3 value
        switch (v.shapeMode) {
        case 1: out = nodeGroup(0); break;
        case 2:
            out = {B(0, 20229, 54), B(1, 20000, 21), G(2, 8)};
            append(out, cornerGroup(3));
            append(out, {G(10, 8), B(11, 20022, 16)});
            break;
        case 3:
            // These three buttons stay for whatever item64 holds; the branches below go on from
            // place 3, and a value outside 0 to 3 adds nothing.
            out = {B(0, 20262, 92), B(1, 20265, 93), B(2, 20257, 94)};
            if (v.item64 == 0) {
                append(out, {G(3, 8), B(4, 26006, 84)});
            } else if (v.item64 == 1) {
                append(out,
                       {G(3, 8), B(4, 20256, 45), B(5, 20274, 46), G(6, 8), C(7, FrameBars::kPcCharacterPlacement, 65),
                        G(8, 6), C(9, FrameBars::kPcBaselinePlacement, 65), G(10, 6),
                        C(11, FrameBars::kPcVerticalAlignment, 65), G(12, 8), B(13, 20271, 47), B(14, 20255, 48),
                        B(15, 20268, 29), G(16, 8), B(17, 20266, 44), G(18, 8), B(19, 20022, 16)});
            } else if (v.item64 == 2) {
                append(out, {G(3, 8)});
                append(out, nodeGroup(4));
            } else if (v.item64 == 3) {
                append(out, {B(3, 20259, 95), G(4, 8)});
            }
            break;
        case 4:
            out = {B(0, 20243, 56),  G(1, 8),          B(2, 20234, 57),  B(3, 20244, 58),  G(4, 8),
                   B(5, 20245, 59),  B(6, 20242, 60),  B(7, 20235, 61),  G(8, 8),          B(9, 20238, 62),
                   B(10, 20240, 63), B(11, 20239, 64), B(12, 20236, 65), B(13, 20237, 79), B(14, 20241, 66)};
            break;
        case 5:
            out = {B(0, 20229, 54), B(1, 20000, 21), G(2, 8)};
            append(out, arcGroup(3));
            append(out, {G(14, 8), B(15, 20022, 16)});
            break;
        case 6:
            // item94 chooses between node buttons and the star controls. Only the star branch uses
            // controls, so with a nonzero item94 the star edits stay hidden.
            if (v.item94 != 0) {
                out = {B(0, 20231, 96),  B(1, 20230, 97),  G(2, 8),         B(3, 20041, 49), B(4, 20049, 50),
                       G(5, 8),          B(6, 20051, 51),  B(7, 20050, 52), G(8, 8),         B(9, 20040, 34),
                       B(10, 20039, 35), B(11, 20038, 36), G(12, 8),        B(13, 20000, 21)};
            } else {
                out = {B(0, 20231, 96), B(1, 20230, 97), G(2, 8), B(3, 20229, 54), B(4, 20000, 21), G(5, 8)};
                append(out, starGroup(6));
                append(out, {G(11, 8), B(12, 20022, 16)});
            }
            break;
        case 7:
            out = {B(0, 20229, 54),  B(1, 20000, 21),  G(2, 8),  B(3, 20015, 85),  G(4, 8),          B(5, 20004, 10),
                   B(6, 20013, 30),  B(7, 20010, 31),  G(8, 8),  B(9, 20008, 32),  B(10, 20014, 33), B(11, 20007, 39),
                   B(12, 20006, 40), B(13, 20012, 43), G(14, 8), B(15, 20005, 41), B(16, 20009, 42), B(17, 20011, 17)};
            if (photoBridge) append(out, {G(18, 8), B(19, 26005, 83)});
            break;
        case 8:
            out = {L(0, 9),
                   C(1, FrameBars::kPcBlendSteps, 50),
                   G(2, 9),
                   L(3, 8),
                   C(4, FrameBars::kPcBlendAngle, 50),
                   G(5, 9),
                   C(6, FrameBars::kPcBlendColours, 50),
                   G(7, 7),
                   B(8, 20003, 100),
                   G(9, 8)};
            append(out, nodeGroup(10));
            append(out, {G(25, 8), B(26, 20022, 16)});
            break;
        default: break;
        }
        break;
    default: break;
    }
    return out;
}

// The bar's places worked out before the bar is touched, as the
// framework's SetButtons and SetButtonInfo would leave them.
class Places {
public:
    // The buttons start zeroed, so a place that is never set is a separator of width 0, and the
    // bar still gets the full count of places.
    explicit Places(int count) : m_buttons(size_t(count))
    {
        for (TBBUTTON& b : m_buttons) b.fsStyle = TBSTYLE_SEP;
    }
    int Count() const { return int(m_buttons.size()); }
    // The style carries two bytes: the button style in the low one and the state bits in the next.
    // The image is a picture index for a button and a width in pixels for a separator, as the
    // toolbar control reads iBitmap. An index outside the bar is ignored.
    void Set(int index, UINT id, UINT style, int image)
    {
        if (index < 0 || index >= Count()) return;
        TBBUTTON b{};
        b.idCommand = int(id);
        // The cast drops the state byte. With TBBS_DISABLED set, that byte holds the enabled bit
        // and the exclusive or below clears it; without it, the exclusive or sets the bit.
        b.fsStyle = BYTE(style);
        // The framework's style keeps "enabled" inverted.
        b.fsState = BYTE((style >> 8) ^ TBSTATE_ENABLED);
        b.iBitmap = image;
        m_buttons[size_t(index)] = b;
    }
    // Only the places that differ change, in place; the bar grows or
    // shrinks at its end. Taking every button off and putting it back would
    // cost a notice to the frame and a repaint request per button.
    void ApplyTo(CToolBar* bar) const
    {
        // Surplus places go from the end, so the indexes of those that stay don't shift, and the
        // loop below finds a wanted button for each index.
        int have = bar->GetCount();
        while (have > Count()) bar->SendMessage(TB_DELETEBUTTON, WPARAM(--have));
        for (int i = 0; i < have; ++i) {
            const TBBUTTON& want = m_buttons[size_t(i)];
            TBBUTTON now{};
            bar->SendMessage(TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&now));
            // User data and text are compared as well, since Set leaves both at zero; a place that
            // still carries either is rewritten even if it looks the same.
            if (now.idCommand == want.idCommand && now.fsStyle == want.fsStyle && now.fsState == want.fsState &&
                now.iBitmap == want.iBitmap && now.dwData == 0 && now.iString == 0)
                continue;
            TBBUTTONINFOA info{};
            info.cbSize = sizeof info;
            // TBIF_LPARAM is included with a zero lParam to clear old user data. Without it such a
            // place would differ again at every rebuild.
            info.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_STYLE | TBIF_STATE | TBIF_IMAGE | TBIF_LPARAM;
            info.idCommand = want.idCommand;
            info.fsStyle = want.fsStyle;
            info.fsState = want.fsState;
            info.iImage = want.iBitmap;
            if (now.iString == 0) {
                bar->SendMessage(TB_SETBUTTONINFOA, WPARAM(i), reinterpret_cast<LPARAM>(&info));
            } else {
                // A place with a text of its own is replaced whole.
                bar->SendMessage(TB_DELETEBUTTON, WPARAM(i));
                // Inserting at the index just deleted keeps the count and the later indexes valid
                // for the rest of the loop.
                bar->SendMessage(TB_INSERTBUTTONA, WPARAM(i), reinterpret_cast<LPARAM>(&want));
            }
        }
        if (have < Count())
            bar->SendMessage(TB_ADDBUTTONSA, WPARAM(Count() - have),
                             reinterpret_cast<LPARAM>(&m_buttons[size_t(have)]));
    }

private:
    std::vector<TBBUTTON> m_buttons;
};

// A control that is null or has no window yet is skipped. Showing is part of the job, because
// SetupPropertyBar hides all property controls and labels first.
void placeControl(CWnd* control, const CRect& at, int width, int height)
{
    if (!control || !control->m_hWnd) return;
    ::SetWindowPos(control->m_hWnd, nullptr, at.left, at.top, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    control->ShowWindow(SW_SHOW);
}

} // namespace

// The low two bits of the word are the check state: 1 is pressed, 2 and 3 are indeterminate. Bit 4
// means enabled and bit 8 visible, so their absence sets a flag. A word of 13 (8 + 4 + 1) gives
// TBBS_PRESSED alone, and 8 gives TBBS_DISABLED alone.
UINT GetPropertyBarItemState(const PropertyBarEntry& entry, const CExeView* view)
{
    if (entry.viewItem < 0) return 0;
    const DWORD word = view ? view->ItemState(entry.viewItem) : 8;
    UINT state = 0;
    if (!(word & 4)) state |= TBBS_DISABLED;
    if (!(word & 8)) state |= TBBS_HIDDEN;
    if ((word & 3) == 1) state |= TBBS_PRESSED;
    if ((word & 3) >= 2) state |= TBBS_INDETERMINATE;
    return state;
}

// Works in a fixed order: hide the controls, work out the places, write them to the bar, then move
// the controls of the mode onto their rectangles. The base entries go in first and the mode layout
// overwrites them.
void SetupPropertyBar(FrameBars* frame, const PropertyBarValues& values, const CExeView* view, bool photoBridge)
{
    if (!frame) return;
    CMainToolBar* toolbox = frame->Toolbox();
    if (!toolbox || !toolbox->m_hWnd) return;
    // Done before the Alternate bar is looked up, so the toolbox follows the sub-tools even when
    // that bar has no window.
    toolbox->SetFlyoutImage1(values.stdShape);
    toolbox->SetFlyoutImage2(values.curveTool);
    toolbox->SetFlyoutImage3(values.textTool);

    for (int c = 0; c < FrameBars::kPcCount; ++c)
        if (CWnd* w = frame->PropertyControl(c); w && w->m_hWnd) w->ShowWindow(SW_HIDE);
    // Label number 1 is left out: the layouts use it only as a width, for kPcArcPie, and never
    // place it.
    for (int n = 2; n <= 9; ++n)
        if (CStatic* label = frame->PropertyLabel(n); label && label->m_hWnd) label->ShowWindow(SW_HIDE);

    CToolBar* bar = frame->Toolbar(kBarAlternate);
    if (!bar || !bar->m_hWnd) return;
    // The frame is laid out once at the end, not once for every place set;
    // and not at all while the bar keeps the fixed size it has: its places
    // change nothing of the frame's layout then.
    struct OneLayout {
        CToolBar* bar;
        CFrameWnd* site;
        // With the dock site cleared, the bar has no frame to lay out while its places change. The
        // destructor puts it back on every way out, including the early return below.
        explicit OneLayout(CToolBar* b) : bar(b), site(b->m_pDockSite) { bar->m_pDockSite = nullptr; }
        ~OneLayout()
        {
            // The site must be back before RecalcLayout, so that the frame lays out with the bar
            // attached.
            bar->m_pDockSite = site;
            if (!site) return;
            CRect now;
            bar->GetWindowRect(&now);
            auto* fixed = dynamic_cast<CMainToolBar*>(bar);
            // The layout is skipped only for a CMainToolBar with a fixed size whose window already
            // has the size it computes; any other bar gets it.
            if (!fixed || !fixed->HasFixedSize() || now.Size() != fixed->CalcFixedLayout(FALSE, TRUE))
                site->RecalcLayout();
        }
    } oneLayout(bar);
    const std::vector<PropertyBarEntry> entries = entriesOf(values.tool);
    // At least one place is kept, so a tool without entries shows a 9-pixel gap instead of an
    // empty bar.
    Places places(entries.empty() ? 1 : int(entries.size()));
    if (entries.empty()) places.Set(0, 0, TBBS_SEPARATOR, 9);
    for (const PropertyBarEntry& e : entries) {
        const UINT style = (e.separator ? TBBS_SEPARATOR : TBBS_BUTTON) | GetPropertyBarItemState(e, view);
        places.Set(e.position, e.command, style, e.imageOrWidth);
    }

    // Without the rounding edit's window, the bar gets the tool's base entries alone and the mode
    // layout is left out.
    CUnitEdit* rounding = frame->RoundingEdit();
    if (!rounding || !rounding->m_hWnd) {
        places.ApplyTo(bar);
        return;
    }
    const Layout layout = modeLayout(values, photoBridge);
    const int count = places.Count();
    for (const Place& p : layout) {
        if (p.position >= count) continue;
        switch (p.kind) {
        case Place::Button: places.Set(p.position, p.command, TBBS_BUTTON, p.image); break;
        case Place::Gap: places.Set(p.position, 0, TBBS_SEPARATOR, p.width); break;
        case Place::Label: places.Set(p.position, 0, TBBS_SEPARATOR, frame->LabelWidth(p.which)); break;
        case Place::Control: {
            CWnd* control = frame->PropertyControl(p.which);
            const int width = p.width < 0 ? frame->LabelWidth(-p.width) : p.width;
            // The gap takes the control's own ID as its command, or 0 while the control has no
            // window.
            const UINT id = control && control->m_hWnd ? UINT(control->GetDlgCtrlID()) : 0;
            places.Set(p.position, id, TBBS_SEPARATOR, width);
            break;
        }
        }
    }
    places.ApplyTo(bar);
    // The places are final only once every width is set: the controls
    // follow their rectangles afterwards.
    for (const Place& p : layout) {
        // The same test as in the loop above, so a control is never moved to a place that was not
        // written.
        if (p.position >= count) continue;
        CRect at;
        if (p.kind == Place::Label) {
            bar->GetItemRect(p.position, &at);
            // Moves the label 3 pixels down from the top of its place.
            at.top += 3;
            placeControl(frame->PropertyLabel(p.which), at, frame->LabelWidth(p.which), 20);
        } else if (p.kind == Place::Control) {
            bar->GetItemRect(p.position, &at);
            const int width = p.width < 0 ? frame->LabelWidth(-p.width) : p.width;
            const bool combo = p.which == FrameBars::kPcRedrawQuality || p.which == FrameBars::kPcCharacterPlacement ||
                               p.which == FrameBars::kPcBaselinePlacement || p.which == FrameBars::kPcVerticalAlignment;
            // For a drop-down combo box the window height includes the opened list, hence 300 or
            // 200 against 20 for the other controls.
            const int height = !combo ? 20 : p.which == FrameBars::kPcRedrawQuality ? 300 : 200;
            placeControl(frame->PropertyControl(p.which), at, width, height);
        }
    }
}

} // namespace kdraw
