// The parameter dialog: one row per parameter of the filter (slider and
// number, check box, list, colour, text) beside a preview of the filter
// over the middle of the area at full size, brought up to date a moment
// after each change. OK keeps the values, Cancel drops them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kpi32_dialog.h"
#include "filters.h"
#include "kbl32c.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/user.h"

namespace kpi {
namespace {

// Looks the module up by the address of a function inside it, so the dialog template and the
// controls are created with this library's handle and not that of the program that loaded it.
HINSTANCE Self()
{
    return static_cast<HINSTANCE>(kvModuleFromAddress(reinterpret_cast<const void*>(&RunParameterDialog)));
}

// The slider range for Float parameters, and the upper limit for Int ones.
constexpr int kSliderSteps = 1000;

// The state of one run of the dialog. It lives on the stack of RunParameterDialog and is reached
// from DialogProc through DWLP_USER. The pointers are borrowed and must stay valid until the
// dialog closes, while values is a private copy, so nothing reaches the caller before OK.
struct Dialog {
    const Entry* entry;
    const std::string* definitions;
    short image;
    // Both corners are inclusive, so a width is right - left + 1.
    RECT area;
    short mask;
    const KPICALLBACKS* callbacks;
    // One text per parameter, in the order of entry->parameters and in the form CommandLine joins
    // them. Text values keep their quotes here.
    std::vector<std::string> values;
    RECT crop{};        // the part of the image the preview shows
    short original = 0; // that part unfiltered
    short preview = 0;  // and filtered
    // Setting a field's text sends EN_CHANGE straight back to the dialog. Command and the
    // WM_HSCROLL case return early while this is set, so a field filled by the code is not taken
    // for the user's input.
    bool busy = false;  // the dialog is setting its own fields
};

// An Int range gets one step per whole number where it fits: 0 to 10 gives 10 steps, 0 to 5000 is
// held at 1000. The lower limit of 1 keeps the division in SliderValue away from zero when low
// equals high.
int Steps(const Parameter& p)
{
    if (p.kind == Parameter::Int) return static_cast<int>(std::clamp(p.high - p.low, 1.0, double(kSliderSteps)));
    return kSliderSteps;
}

// The whole text must be one finite number for ok to be true: an empty text, "3x" and "inf" all
// clear it. The returned value means something only when ok is set.
double Number(const std::string& text, bool& ok)
{
    char* stop = nullptr;
    const double v = std::strtod(text.c_str(), &stop);
    ok = stop != text.c_str() && stop && *stop == '\0' && std::isfinite(v);
    return v;
}

// Writes an Int as a rounded whole number and others with at most two decimals, without trailing
// zeros: 2.5 becomes "2.50" and then "2.5", and 3 becomes "3.00", "3." and then "3".
std::string Format(const Parameter& p, double v)
{
    char text[64];
    if (p.kind == Parameter::Int) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::llround(v)));
        return text;
    }
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    // The zeros before this stop at the decimal point, so 100 keeps its own zeros and only the
    // bare point is left to drop.
    if (s.back() == '.') s.pop_back();
    // A small negative such as -0.001 prints as "-0.00" and is cut down to "-0", which is shown as
    // plain zero.
    return s == "-0" ? "0" : s;
}

// Maps a value to its share of the range: 2.5 in a Float range of 0 to 10 gives position 250 of
// 1000. Values outside the range land on the nearer end, and an empty range gives 0 instead of
// dividing by zero.
int SliderPosition(const Parameter& p, double v)
{
    const double span = p.high - p.low;
    if (span <= 0) return 0;
    return static_cast<int>(std::lround(std::clamp((v - p.low) / span, 0.0, 1.0) * Steps(p)));
}

// The way back from SliderPosition: position 333 on a Float range of 0 to 10 gives 3.33. An Int is
// rounded, because a range held at 1000 steps need not fall on whole numbers.
double SliderValue(const Parameter& p, int position)
{
    const double v = p.low + (p.high - p.low) * position / Steps(p);
    return p.kind == Parameter::Int ? std::round(v) : v;
}

// Reads the first three numbers and ignores a fourth (alpha). Numbers that are absent stay 0 and
// the rest are clamped, so "300,10" gives 255, 10, 0.
COLORREF ColourOf(const std::string& value)
{
    int c[3] = {0, 0, 0};
    std::sscanf(value.c_str(), "%d,%d,%d", &c[0], &c[1], &c[2]);
    for (int& v : c) v = std::clamp(v, 0, 255);
    return RGB(c[0], c[1], c[2]);
}

// Creates one child control from a rectangle in dialog units. The rectangle is passed by value, so
// converting it to pixels in place leaves the caller's alone. For a child window the menu argument
// carries the control's id.
HWND Make(HWND dialog, const char* cls, const char* text, DWORD style, int id, RECT units)
{
    MapDialogRect(dialog, &units);
    HWND w = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, units.left, units.top,
                             units.right - units.left, units.bottom - units.top, dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Self(), nullptr);
    // A control created by hand does not take over the dialog's font, so it is handed on here to
    // match the controls of the template.
    SendMessageA(w, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
    return w;
}

// The rows, in dialog units from the row area's top-left (164, 7), 16 apart.
void MakeRows(HWND dialog, const Dialog& d)
{
    const int x = 164;
    for (size_t n = 0; n < d.entry->parameters.size(); ++n) {
        const Parameter& p = d.entry->parameters[n];
        const int i = static_cast<int>(n), y = 7 + 16 * i;
        // A check box carries its own label and takes the full width of the row, so no separate
        // label is made and the switch below has nothing left to do for this kind.
        if (p.kind == Parameter::Bool) {
            Make(dialog, WC_BUTTONA, p.label.c_str(), BS_AUTOCHECKBOX | WS_TABSTOP, KPI_PARAMETER_CONTROL(i),
                 {x, y + 2, x + 159, y + 12});
            continue;
        }
        Make(dialog, WC_STATICA, (p.label + ":").c_str(), SS_LEFT, KPI_PARAMETER_LABEL(i), {x, y + 3, x + 55, y + 11});
        switch (p.kind) {
        case Parameter::Float:
        case Parameter::Int: {
            HWND slider = Make(dialog, TRACKBAR_CLASSA, "", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP,
                               KPI_PARAMETER_CONTROL(i), {x + 57, y, x + 125, y + 14});
            SendMessageA(slider, TBM_SETRANGEMIN, FALSE, 0);
            // The slider runs from 0 to Steps(p), the same scale SliderPosition and SliderValue
            // use. The three must agree, or the number and the slider would drift apart.
            SendMessageA(slider, TBM_SETRANGEMAX, FALSE, Steps(p));
            // A page is a tenth of the range but at least 1, since a range of 3 steps would
            // otherwise give a page of 0.
            SendMessageA(slider, TBM_SETPAGESIZE, 0, std::max(1, Steps(p) / 10));
            Make(dialog, WC_EDITA, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, KPI_PARAMETER_VALUE(i),
                 {x + 127, y + 1, x + 159, y + 13});
            break;
        }
        case Parameter::Choice: {
            // The height of 100 units covers the opened list as well, not just the closed box.
            HWND list = Make(dialog, WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                             KPI_PARAMETER_CONTROL(i), {x + 57, y, x + 159, y + 100});
            // The list is unsorted, so an item's index in the box is its index in choices, and
            // that index is the stored value.
            for (const std::string& c : p.choices)
                SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.c_str()));
            break;
        }
        case Parameter::Colour:
            // The button takes the control id and the swatch beside it the value id. The swatch is
            // owner-drawn and painted from the current value under WM_DRAWITEM.
            Make(dialog, WC_BUTTONA, "C&hoose...", BS_PUSHBUTTON | WS_TABSTOP, KPI_PARAMETER_CONTROL(i),
                 {x + 57, y, x + 107, y + 14});
            Make(dialog, WC_STATICA, "", SS_OWNERDRAW, KPI_PARAMETER_VALUE(i), {x + 111, y + 1, x + 159, y + 13});
            break;
        case Parameter::Text:
            Make(dialog, WC_EDITA, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, KPI_PARAMETER_CONTROL(i),
                 {x + 57, y + 1, x + 159, y + 13});
            break;
        case Parameter::Bool: break;
        }
    }
}

// Many rows push the preview switch and the buttons down.
void FitRows(HWND dialog, const Dialog& d)
{
    // The template leaves 112 units for rows, which is seven of them. Nine rows end at 7 + 144 =
    // 151, so extra is 32; up to seven rows give 0 or less and nothing moves.
    const int rowsBottom = 7 + 16 * static_cast<int>(d.entry->parameters.size());
    const int extra = rowsBottom - (7 + 112);
    if (extra <= 0) return;
    RECT grow{0, 0, 0, extra};
    // From here on grow.bottom holds the extra height in pixels.
    MapDialogRect(dialog, &grow);
    for (int id : {IDC_KPI_PREVIEW_ON, IDC_KPI_RESET, IDOK, IDCANCEL}) {
        HWND w = GetDlgItem(dialog, id);
        RECT r;
        GetWindowRect(w, &r);
        // GetWindowRect answers in screen coordinates, but a child window is placed in the client
        // coordinates of its parent, so the corner is converted first.
        POINT at{r.left, r.top};
        ScreenToClient(dialog, &at);
        SetWindowPos(w, nullptr, at.x, at.y + grow.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT frame;
    GetWindowRect(dialog, &frame);
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + grow.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Over the owner's top-level window, as the programs' own dialogs open, and
// kept inside the work area; a hidden or minimised owner gives no place, and
// the work area is centred on instead.
void CentreOnOwner(HWND dialog)
{
    RECT me{}, area{};
    GetWindowRect(dialog, &me);
    // The whole screen stands in as the work area in case the query below does not fill it.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    HWND owner = GetWindow(dialog, GW_OWNER);
    // The owner may be a control deep inside a window; the dialog is centred on the outermost
    // window that holds it.
    if (owner) owner = GetAncestor(owner, GA_ROOT);
    if (owner && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &area);
    else
        area = work;
    const int w = me.right - me.left, h = me.bottom - me.top;
    // The left and top limits are applied last, so a dialog larger than the work area keeps its
    // top-left corner visible. Over a 100 wide owner at 0, a 300 wide dialog would start at -100
    // and is moved to the work area's left edge.
    const int x = std::max(work.left, std::min(area.left + (area.right - area.left - w) / 2, work.right - w));
    const int y = std::max(work.top, std::min(area.top + (area.bottom - area.top - h) / 2, work.bottom - h));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The controls from the values.
void ShowValues(HWND dialog, Dialog& d)
{
    // Filling the number and text fields raises change notices, which must not be read back as
    // edits while the loop is still running.
    d.busy = true;
    for (size_t n = 0; n < d.entry->parameters.size(); ++n) {
        const Parameter& p = d.entry->parameters[n];
        const int i = static_cast<int>(n);
        const std::string& v = d.values[n];
        switch (p.kind) {
        case Parameter::Float:
        case Parameter::Int: {
            bool ok = false;
            const double number = Number(v, ok);
            SendDlgItemMessageA(dialog, KPI_PARAMETER_CONTROL(i), TBM_SETPOS, TRUE, SliderPosition(p, number));
            // The text goes in as stored, so a default shows as the filter file wrote it until it
            // is changed.
            SetDlgItemTextA(dialog, KPI_PARAMETER_VALUE(i), v.c_str());
            break;
        }
        case Parameter::Bool:
            CheckDlgButton(dialog, KPI_PARAMETER_CONTROL(i), v == "1" ? BST_CHECKED : BST_UNCHECKED);
            break;
        case Parameter::Choice:
            SendDlgItemMessageA(dialog, KPI_PARAMETER_CONTROL(i), CB_SETCURSEL, std::strtoul(v.c_str(), nullptr, 10),
                                0);
            break;
        // The swatch holds no value of its own; repainting it makes WM_DRAWITEM read the new
        // colour from values.
        case Parameter::Colour: InvalidateRect(GetDlgItem(dialog, KPI_PARAMETER_VALUE(i)), nullptr, TRUE); break;
        case Parameter::Text: {
            // Takes off the pair of quotes that QuotedText put around the text, so the user edits
            // only what is inside.
            const std::string text = v.size() >= 2 ? v.substr(1, v.size() - 2) : std::string();
            SetDlgItemTextA(dialog, KPI_PARAMETER_CONTROL(i), text.c_str());
            break;
        }
        }
    }
    d.busy = false;
}

// Runs the filter with the current values over the crop. It works on the dialog's own thread,
// without pumping messages, so the dialog does not respond until the filter is done.
void UpdatePreview(HWND dialog, Dialog& d)
{
    // A timer repeats until it is killed. Stopping it here makes each one fire once, and also
    // drops a pending run that this one replaces.
    KillTimer(dialog, KPI_PREVIEW_TIMER);
    if (!d.preview) return;
    const size_t bytes = static_cast<size_t>(KBLGetScanBytes(d.preview)) * KBLHeight(d.preview);
    // Each run starts from the unfiltered pixels, because FilterInto leaves those outside the mask
    // untouched and a failed run may write nothing. Both pictures are copies of the same crop, so
    // their sizes agree.
    std::memcpy(KBLGetBits(d.preview), KBLGetBits(d.original), bytes);
    // The preview holds only the crop, so the result goes to (0, 0), while the mask is still
    // looked up at the crop's position in the full image.
    if (FilterInto(CommandLine(*d.entry, d.values), *d.definitions, d.image, d.crop, d.mask, d.preview, 0, 0, nullptr,
                   false) != KPI_OK)
        std::memcpy(KBLGetBits(d.preview), KBLGetBits(d.original), bytes); // a failing filter shows the picture
    InvalidateRect(GetDlgItem(dialog, IDC_KPI_PREVIEW), nullptr, FALSE);
}

// Setting a timer that is already running starts its delay again, so a slider being dragged leads
// to one run after it rests and not one per step. With the preview switched off nothing is
// scheduled.
void Changed(HWND dialog, Dialog& d)
{
    if (IsDlgButtonChecked(dialog, IDC_KPI_PREVIEW_ON) == BST_CHECKED)
        SetTimer(dialog, KPI_PREVIEW_TIMER, KPI_PREVIEW_DELAY_MS, nullptr);
}

// Picks the middle of the area, no larger than the preview box, and makes the two pictures. With
// an area from 0 to 999 and a box 200 wide, the crop runs from (1000 - 200) / 2 = 400 to 599.
void StartPreview(HWND dialog, Dialog& d)
{
    RECT box;
    GetClientRect(GetDlgItem(dialog, IDC_KPI_PREVIEW), &box);
    const LONG aw = d.area.right - d.area.left + 1, ah = d.area.bottom - d.area.top + 1;
    const LONG cw = std::min<LONG>(aw, box.right), ch = std::min<LONG>(ah, box.bottom);
    if (cw <= 0 || ch <= 0) return;
    d.crop.left = d.area.left + (aw - cw) / 2;
    d.crop.top = d.area.top + (ah - ch) / 2;
    d.crop.right = d.crop.left + cw - 1;
    d.crop.bottom = d.crop.top + ch - 1;
    d.original = CopyArea(d.image, d.crop);
    // Without the unfiltered copy there is nothing to restart from, so no preview is made either,
    // and UpdatePreview then returns at once.
    d.preview = d.original ? CopyArea(d.image, d.crop) : 0;
    UpdatePreview(dialog, d);
}

// Centres the picture in its box. The background and frame are drawn first, so a missing picture
// leaves an empty framed box.
void DrawPicture(const DRAWITEMSTRUCT& item, short picture)
{
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNSHADOW));
    if (!picture) return;
    const int w = KBLWidth(picture), h = KBLHeight(picture);
    const int x = item.rcItem.left + (item.rcItem.right - item.rcItem.left - w) / 2;
    const int y = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - h) / 2;
    SetDIBitsToDevice(item.hDC, x, y, w, h, 0, 0, 0, h, KBLGetBits(picture), KBLGetBitmapInfoHeader(picture),
                      DIB_RGB_COLORS);
}

// Handles notices from the controls. The two fixed controls come first; other ids are split into a
// parameter and a part of its row. A case that stores no new value returns early, so only real
// changes reach Changed at the end.
void Command(HWND dialog, Dialog& d, int id, int code)
{
    if (id == IDC_KPI_RESET && code == BN_CLICKED) {
        for (size_t n = 0; n < d.values.size(); ++n) d.values[n] = d.entry->parameters[n].value;
        ShowValues(dialog, d);
        Changed(dialog, d);
        return;
    }
    if (id == IDC_KPI_PREVIEW_ON && code == BN_CLICKED) {
        // Changes made while the preview was off scheduled no run, so switching it on filters at
        // once. Switching it off only repaints, with the unfiltered picture.
        if (IsDlgButtonChecked(dialog, IDC_KPI_PREVIEW_ON) == BST_CHECKED) UpdatePreview(dialog, d);
        InvalidateRect(GetDlgItem(dialog, IDC_KPI_PREVIEW), nullptr, FALSE);
        return;
    }
    if (d.busy || id < IDC_KPI_PARAMETER_FIRST) return;
    // Each parameter owns four consecutive ids. An offset of 9 is parameter 2, part 1; part 1 is
    // the main control and part 2 the number field or swatch.
    const size_t n = static_cast<size_t>((id - IDC_KPI_PARAMETER_FIRST) / 4);
    const int part = (id - IDC_KPI_PARAMETER_FIRST) % 4;
    if (n >= d.values.size()) return;
    const Parameter& p = d.entry->parameters[n];
    const int i = static_cast<int>(n);
    char text[512] = {};
    switch (p.kind) {
    case Parameter::Float:
    case Parameter::Int: {
        if (part != 2 || code != EN_CHANGE) return;
        GetDlgItemTextA(dialog, id, text, sizeof text);
        bool ok = false;
        const double v = Number(text, ok);
        // Only a number inside the range counts; the last good one stays.
        if (!ok || v < p.low || v > p.high || (p.kind == Parameter::Int && v != std::round(v))) return;
        // Only the stored value is tidied. The field keeps what was typed, so the text does not
        // change under the user's cursor.
        d.values[n] = Format(p, v);
        d.busy = true;
        SendDlgItemMessageA(dialog, KPI_PARAMETER_CONTROL(i), TBM_SETPOS, TRUE, SliderPosition(p, v));
        d.busy = false;
        break;
    }
    case Parameter::Bool:
        if (code != BN_CLICKED) return;
        d.values[n] = IsDlgButtonChecked(dialog, id) == BST_CHECKED ? "1" : "0";
        break;
    case Parameter::Choice: {
        if (code != CBN_SELCHANGE) return;
        const LRESULT at = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
        // A negative index means that nothing is selected.
        if (at < 0) return;
        d.values[n] = std::to_string(at);
        break;
    }
    case Parameter::Colour: {
        if (part != 1 || code != BN_CLICKED) return;
        KPICOLORPROC ask = d.callbacks && d.callbacks->size >= 16 ? d.callbacks->colour : nullptr;
        BYTE red = 0, green = 0, blue = 0;
        // Any answer but 1 keeps the colour as it was.
        if (!ask || ask(dialog, 0, &red, &green, &blue) != 1) return;
        std::string& value = d.values[n];
        // The callback gives only red, green and blue, so the part from the third comma on is
        // carried over: "255,0,0,128" keeps ",128", and "255,0,0" has nothing to keep.
        size_t third = value.find(',', value.find(',', value.find(',') + 1) + 1);
        std::string alpha = third == std::string::npos ? std::string() : value.substr(third);
        value = std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + alpha;
        InvalidateRect(GetDlgItem(dialog, KPI_PARAMETER_VALUE(i)), nullptr, TRUE);
        break;
    }
    case Parameter::Text:
        if (code != EN_CHANGE) return;
        GetDlgItemTextA(dialog, id, text, sizeof text);
        // The text is stored quoted and filtered, ready to be put into the command line.
        d.values[n] = QuotedText(text);
        break;
    }
    Changed(dialog, d);
}

// Sets the dialog up on WM_INITDIALOG, then sends control notices to Command, slider moves to the
// matching number field, the timer to UpdatePreview and paint requests to the preview or a colour
// swatch.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // Stored before any control is made, since making and filling controls sends messages back
        // to this procedure, and those need the state.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        auto& d = *reinterpret_cast<Dialog*>(lParam);
        SetWindowTextA(dialog, d.entry->name.c_str());
        MakeRows(dialog, d);
        FitRows(dialog, d);
        CentreOnOwner(dialog); // at its grown size
        ShowValues(dialog, d);
        // A colour is chosen through the caller; without it the default stays.
        const bool colours = d.callbacks && d.callbacks->size >= 16 && d.callbacks->colour;
        for (size_t n = 0; n < d.values.size(); ++n)
            if (d.entry->parameters[n].kind == Parameter::Colour)
                EnableWindow(GetDlgItem(dialog, KPI_PARAMETER_CONTROL(static_cast<int>(n))), colours);
        // The switch is set before the first preview because painting reads it to choose between
        // the two pictures.
        CheckDlgButton(dialog, IDC_KPI_PREVIEW_ON, BST_CHECKED);
        StartPreview(dialog, d);
        return TRUE;
    }
    auto* d = reinterpret_cast<Dialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Messages come before WM_INITDIALOG and can come after WM_DESTROY, when there is no state to
    // work on.
    if (!d) return FALSE;
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            KillTimer(dialog, KPI_PREVIEW_TIMER);
            // The id of the button becomes the result of DialogBoxParamA, which RunParameterDialog
            // compares with IDOK.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        Command(dialog, *d, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_HSCROLL: {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        const size_t n = static_cast<size_t>((id - IDC_KPI_PARAMETER_FIRST) / 4);
        // An id below the first parameter would have given a meaningless index, so both are tested
        // before the index is used.
        if (d->busy || id < IDC_KPI_PARAMETER_FIRST || n >= d->values.size()) return TRUE;
        const Parameter& p = d->entry->parameters[n];
        if (p.kind != Parameter::Float && p.kind != Parameter::Int) return TRUE;
        // The position is asked of the slider itself, because the message carries it only for some
        // kinds of movement.
        const int position = static_cast<int>(SendMessageA(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
        d->values[n] = Format(p, SliderValue(p, position));
        // Without the flag the new text would come back as an edit, and Command would parse it and
        // set the slider again in the middle of a drag.
        d->busy = true;
        SetDlgItemTextA(dialog, KPI_PARAMETER_VALUE(static_cast<int>(n)), d->values[n].c_str());
        d->busy = false;
        Changed(dialog, *d);
        return TRUE;
    }
    case WM_TIMER:
        if (wParam == KPI_PREVIEW_TIMER) UpdatePreview(dialog, *d);
        return TRUE;
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlID == IDC_KPI_PREVIEW) {
            const bool on = IsDlgButtonChecked(dialog, IDC_KPI_PREVIEW_ON) == BST_CHECKED;
            DrawPicture(item, on ? d->preview : d->original);
            return TRUE;
        }
        const size_t n = static_cast<size_t>((static_cast<int>(item.CtlID) - IDC_KPI_PARAMETER_FIRST) / 4);
        if (static_cast<int>(item.CtlID) >= IDC_KPI_PARAMETER_FIRST && n < d->values.size()) {
            HBRUSH brush = CreateSolidBrush(ColourOf(d->values[n]));
            FillRect(item.hDC, &item.rcItem, brush);
            // The solid brush belongs to this code and is freed after each paint; the black one is
            // a stock object and is not.
            DeleteObject(brush);
            FrameRect(item.hDC, &item.rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY:
        KillTimer(dialog, KPI_PREVIEW_TIMER);
        // Clears the link to the state, so later messages fall out at the null test above.
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

bool RunParameterDialog(HWND owner, const Entry& entry, const std::string& definitions, short image, const RECT& area,
                        short mask, const KPICALLBACKS* callbacks, std::vector<std::string>& values)
{
    // The dialog works on a copy of values, which is written back only after OK.
    Dialog d{&entry, &definitions, image, area, mask, callbacks, values};
    const INT_PTR answer =
        DialogBoxParamA(Self(), MAKEINTRESOURCEA(IDD_KPI_PARAMETERS), owner, DialogProc, reinterpret_cast<LPARAM>(&d));
    // Both pictures are freed once the dialog has closed, whatever the answer was, since painting
    // may need them until then.
    if (d.original) KBLDeleteImage(d.original);
    if (d.preview) KBLDeleteImage(d.preview);
    // Cancel and a dialog that could not be opened both end here, with the caller's values
    // unchanged.
    if (answer != IDOK) return false;
    values = d.values;
    return true;
}

} // namespace kpi
