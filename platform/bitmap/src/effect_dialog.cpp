// The dialogs of the effects, from the templates of the library's own
// resources: one row (slider and number field) a setting, three check boxes
// for the channels of the invert effect.
#include <algorithm>
#include <span>

#include "effect_dialog_ids.h"
#include "effect_settings.h"
#include "effects.h"
#include "win/commctrl.h"
#include "win/module.h"
#include "win/user.h"

namespace kbl {
namespace {

// The row number ties these three arrays to the fields of the effect: the same index means the
// same setting.
constexpr int kSliders[3] = {IDC_EFFECT_SLIDER1, IDC_EFFECT_SLIDER2, IDC_EFFECT_SLIDER3};
constexpr int kValues[3] = {IDC_EFFECT_VALUE1, IDC_EFFECT_VALUE2, IDC_EFFECT_VALUE3};
constexpr int kSpins[3] = {IDC_EFFECT_SPIN1, IDC_EFFECT_SPIN2, IDC_EFFECT_SPIN3};
constexpr struct {
    int control, bit;
} kChannels[3] = {
    {IDC_EFFECT_RED, KBL_CHANNEL_RED}, {IDC_EFFECT_GREEN, KBL_CHANNEL_GREEN}, {IDC_EFFECT_BLUE, KBL_CHANNEL_BLUE}};

// The state of one open dialog. It lives on the stack of AskEffectSettings and holds a working
// copy of the settings, so cancelling leaves the caller's untouched.
struct EffectDialog {
    int code;
    KBLEFFECTSETTINGS settings;
    std::span<const EffectField> fields;
    bool showing = false; // a value being shown, not typed
};

bool IsInvert(const EffectDialog& d)
{
    return d.code == KBL_EFFECT_INVERT;
}

// Shows a row's value in the controls other than `from`. The arrows read
// the field before each step, so typing leaves them alone.
void ShowValue(HWND dialog, EffectDialog& d, size_t row, int value, int from)
{
    // Setting the text sends EN_CHANGE back to the dialog procedure before the call returns. The
    // flag keeps that from being taken for typing and calling ShowValue again.
    d.showing = true;
    if (from != kSliders[row]) SendDlgItemMessageA(dialog, kSliders[row], TBM_SETPOS, TRUE, value);
    // A field being typed in is not rewritten, so the text and caret stay put. With a limit of
    // 100, typing 500 moves the slider to 100 while the text remains until Accept holds it in
    // range.
    if (from != kValues[row]) {
        SetDlgItemInt(dialog, kValues[row], static_cast<UINT>(value), TRUE);
        SendDlgItemMessageA(dialog, kSpins[row], UDM_SETPOS32, 0, value);
    }
    d.showing = false;
}

// The number typed into a row, held in the row's range; the slider's when the
// text is no number.
int TypedValue(HWND dialog, size_t row, const EffectField& f)
{
    BOOL number = FALSE;
    // Read as signed, since settings may be negative. An empty field, a lone minus sign or a
    // number too large for an int leaves number FALSE.
    const int typed = static_cast<int>(GetDlgItemInt(dialog, kValues[row], &number, TRUE));
    if (!number) return static_cast<int>(SendDlgItemMessageA(dialog, kSliders[row], TBM_GETPOS, 0, 0));
    return std::clamp(typed, f.low, f.high);
}

int CheckedChannels(HWND dialog)
{
    int bits = 0;
    for (const auto& c : kChannels)
        if (IsDlgButtonChecked(dialog, c.control) == BST_CHECKED) bits |= c.bit;
    return bits;
}

void Start(HWND dialog, EffectDialog& d)
{
    // The invert dialog has check boxes in place of rows, so none of the slider setup applies.
    if (IsInvert(d)) {
        for (const auto& c : kChannels)
            CheckDlgButton(dialog, c.control, d.settings.invertChannels & c.bit ? BST_CHECKED : BST_UNCHECKED);
        return;
    }
    for (size_t row = 0; row < d.fields.size(); ++row) {
        const EffectField& f = d.fields[row];
        SendDlgItemMessageA(dialog, kSliders[row], TBM_SETRANGEMIN, FALSE, f.low);
        SendDlgItemMessageA(dialog, kSliders[row], TBM_SETRANGEMAX, TRUE, f.high);
        // A page is a tenth of the range but at least 1: a range of 2 to 8 would otherwise give 0.
        SendDlgItemMessageA(dialog, kSliders[row], TBM_SETPAGESIZE, 0, std::max(1, (f.high - f.low) / 10));
        SendDlgItemMessageA(dialog, kSpins[row], UDM_SETRANGE32, static_cast<WPARAM>(f.low), f.high);
        // No row control has the id 0, so slider, field and arrows are all set.
        ShowValue(dialog, d, row, d.settings.*f.member, 0);
    }
}

void Accept(HWND dialog, EffectDialog& d)
{
    if (IsInvert(d)) {
        d.settings.invertChannels = CheckedChannels(dialog);
    } else {
        // Read afresh from the controls, because settings is not updated while the user moves
        // sliders or types.
        for (size_t row = 0; row < d.fields.size(); ++row)
            d.settings.*d.fields[row].member = TypedValue(dialog, row, d.fields[row]);
    }
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK EffectDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // Stored before Start, whose changes to the fields already send messages back to this
        // procedure.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        Start(dialog, *reinterpret_cast<EffectDialog*>(lParam));
        return TRUE;
    }
    auto* d = reinterpret_cast<EffectDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no state has been
    // stored yet.
    if (!d) return FALSE;
    switch (message) {
    case WM_HSCROLL:
        for (size_t row = 0; row < d->fields.size(); ++row)
            if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kSliders[row])) {
                // The position is asked of the slider itself, as wParam carries one only for some
                // kinds of scrolling.
                const int v = static_cast<int>(SendDlgItemMessageA(dialog, kSliders[row], TBM_GETPOS, 0, 0));
                ShowValue(dialog, *d, row, v, kSliders[row]);
            }
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK) {
            Accept(dialog, *d);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        if (HIWORD(wParam) == EN_CHANGE && !d->showing)
            for (size_t row = 0; row < d->fields.size(); ++row)
                if (id == kValues[row]) {
                    BOOL number = FALSE;
                    GetDlgItemInt(dialog, id, &number, TRUE);
                    // Half-typed text ("-") leaves the slider where it was.
                    if (number) ShowValue(dialog, *d, row, TypedValue(dialog, row, d->fields[row]), id);
                }
        // A result of no channel would change nothing.
        if (IsInvert(*d) && HIWORD(wParam) == BN_CLICKED)
            EnableWindow(GetDlgItem(dialog, IDOK), CheckedChannels(dialog) != 0);
        return FALSE;
    }
    }
    return FALSE;
}

} // namespace

INT_PTR AskEffectSettings(HWND owner, int code, KBLEFFECTSETTINGS& settings)
{
    EffectDialog d{code, settings, FieldsOf(code)};
    // More fields than rows would run past the control arrays. The answer is the same -1 that
    // DialogBoxParam gives on failure.
    if (d.fields.size() > std::size(kSliders)) return -1;
    // The template lies in the module that holds this code, which need not be the program's own
    // file, so the module is found from the address of a function in it.
    const auto self = static_cast<HINSTANCE>(kvModuleFromAddress(reinterpret_cast<const void*>(&AskEffectSettings)));
    // The template number is the base plus the effect's code, so the resources have to be numbered
    // like the codes. The call returns only after EndDialog, which keeps d alive for as long as
    // the dialog uses it.
    const INT_PTR answer = DialogBoxParamA(self, MAKEINTRESOURCEA(IDD_EFFECT_BASE + code), owner, EffectDialogProc,
                                           reinterpret_cast<LPARAM>(&d));
    // Only OK hands the values back; on cancel or failure the caller's settings stay unchanged.
    if (answer == IDOK) settings = d.settings;
    return answer;
}

} // namespace kbl
