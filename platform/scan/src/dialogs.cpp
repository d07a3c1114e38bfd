// The session's own dialogs, from the templates of the library's resources:
// the list of scanners, and the options of the open one (mode, resolution,
// area, document source), modeless while the source is enabled.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "scan_ids.h"
#include "scanner.h"
#include "win/controls.h"
#include "win/module.h"
#include "win/user.h"

namespace kvscan {
namespace {

// Resolves the module from the address of a function inside it, so the dialog templates are looked
// up in the library holding this code, not in the program that loaded it.
HINSTANCE Self()
{
    return static_cast<HINSTANCE>(kvModuleFromAddress(reinterpret_cast<const void*>(&RunSourceDialog)));
}

// ---- the list of scanners ------------------------------------------------------------------------------

struct SourceDialog {
    // Borrowed from the caller of RunSourceDialog; the modal call does not return before the
    // dialog has ended, so the pointer lasts long enough.
    const std::vector<Device>* devices;
    // In: the row selected at the start. Out: the picked row, an index into devices.
    int chosen;
};

// LB_GETCURSEL answers a negative value when no row is selected, which leaves the button disabled.
void UpdateSelectButton(HWND dialog)
{
    const LRESULT index = SendDlgItemMessageA(dialog, IDC_SCAN_SOURCE_LIST, LB_GETCURSEL, 0, 0);
    EnableWindow(GetDlgItem(dialog, IDOK), index >= 0);
}

INT_PTR CALLBACK SourceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        auto* d = reinterpret_cast<SourceDialog*>(lParam);
        for (const Device& device : *d->devices) {
            // Rows are matched to devices by index alone, so they must stay in the vector's order;
            // a sorted list box would return the wrong device.
            const std::string row = device.vendor + " " + device.model + " (" + device.name + ")";
            SendDlgItemMessageA(dialog, IDC_SCAN_SOURCE_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
        }
        SendDlgItemMessageA(dialog, IDC_SCAN_SOURCE_LIST, LB_SETCURSEL, static_cast<WPARAM>(d->chosen), 0);
        UpdateSelectButton(dialog);
        return TRUE;
    }
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer; those get the
    // default handling.
    auto* d = reinterpret_cast<SourceDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!d || message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    const bool pick = id == IDOK || (id == IDC_SCAN_SOURCE_LIST && HIWORD(wParam) == LBN_DBLCLK);
    if (pick) {
        const LRESULT index = SendDlgItemMessageA(dialog, IDC_SCAN_SOURCE_LIST, LB_GETCURSEL, 0, 0);
        // Without a valid row the command is swallowed and the dialog stays open.
        if (index < 0 || index >= static_cast<LRESULT>(d->devices->size())) return TRUE;
        d->chosen = static_cast<int>(index);
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (id == IDC_SCAN_SOURCE_LIST && HIWORD(wParam) == LBN_SELCHANGE) UpdateSelectButton(dialog);
    return FALSE;
}

// ---- the options -------------------------------------------------------------------------------------

constexpr int kAreaFields[4] = {IDC_SCAN_LEFT, IDC_SCAN_TOP, IDC_SCAN_RIGHT, IDC_SCAN_BOTTOM};

// Lives on the heap for as long as the window does: CreateOptionsDialog allocates it, WM_DESTROY
// deletes it. The options are a copy, the host is only borrowed and must outlive the dialog.
struct OptionsDialog {
    DeviceOptions options;
    OptionsDialogHost* host;
};

void FillCombo(HWND dialog, int id, const std::vector<std::string>& items, const std::string& current)
{
    for (const std::string& item : items)
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    // A current value missing from the items falls back to the first row. With no items nothing
    // gets selected, the combo is disabled and Chosen later yields an empty string.
    const auto at = std::find(items.begin(), items.end(), current);
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, at == items.end() ? 0 : WPARAM(at - items.begin()), 0);
    EnableWindow(GetDlgItem(dialog, id), !items.empty());
}

std::string Chosen(HWND dialog, int id, const std::vector<std::string>& items)
{
    const LRESULT index = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    return index >= 0 && index < static_cast<LRESULT>(items.size()) ? items[size_t(index)] : std::string();
}

// Rounds to a tenth: 12.34 becomes 123.4, then 123, and shows as 12.3. to_chars writes no
// terminator, hence the byte held back for it.
void ShowMillimetres(HWND dialog, int id, double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, std::round(value * 10) / 10);
    *end.ptr = '\0';
    SetDlgItemTextA(dialog, id, text);
}

bool ReadMillimetres(HWND dialog, int id, double low, double high, double& out)
{
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    const char* end = text + std::char_traits<char>::length(text);
    const auto r = std::from_chars(text, end, out);
    // The whole text has to be a number: "12,5" stops at the comma and is refused, as is an empty
    // field. The limits themselves are allowed. out may already be overwritten when the answer is
    // false.
    return r.ec == std::errc() && r.ptr == end && out >= low && out <= high;
}

void StartOptions(HWND dialog, OptionsDialog& d)
{
    const DeviceOptions& o = d.options;
    FillCombo(dialog, IDC_SCAN_MODE, o.modes, o.current.mode);
    std::vector<std::string> resolutions;
    for (int dpi : o.resolutions) resolutions.push_back(std::to_string(dpi));
    FillCombo(dialog, IDC_SCAN_RESOLUTION, resolutions, std::to_string(o.current.resolution));
    FillCombo(dialog, IDC_SCAN_DOCUMENT_SOURCE, o.sources, o.current.source);
    // Index i means left, top, right, bottom in kAreaFields and in the area arrays alike. Without
    // an area the fields stay blank and disabled.
    for (int i = 0; i < 4; ++i) {
        if (o.hasArea) ShowMillimetres(dialog, kAreaFields[i], o.current.area[i]);
        EnableWindow(GetDlgItem(dialog, kAreaFields[i]), o.hasArea);
    }
}

// Gathers the controls into settings and hands them to the host only when every area field holds
// up; otherwise it beeps, focuses the offending field and leaves the dialog open.
void Scan(HWND dialog, OptionsDialog& d)
{
    const DeviceOptions& o = d.options;
    ScanSettings s;
    s.mode = Chosen(dialog, IDC_SCAN_MODE, o.modes);
    const LRESULT r = SendDlgItemMessageA(dialog, IDC_SCAN_RESOLUTION, CB_GETCURSEL, 0, 0);
    // Taken by row index, since StartOptions filled the combo in the order of o.resolutions.
    if (r >= 0 && r < static_cast<LRESULT>(o.resolutions.size())) s.resolution = o.resolutions[size_t(r)];
    s.source = Chosen(dialog, IDC_SCAN_DOCUMENT_SOURCE, o.sources);
    if (o.hasArea) {
        for (int i = 0; i < 4; ++i)
            if (!ReadMillimetres(dialog, kAreaFields[i], o.areaMin[i], o.areaMax[i], s.area[i])) {
                MessageBeep(MB_ICONWARNING);
                SetFocus(GetDlgItem(dialog, kAreaFields[i]));
                return;
            }
        // An empty area scans nothing.
        if (s.area[2] <= s.area[0] || s.area[3] <= s.area[1]) {
            MessageBeep(MB_ICONWARNING);
            // Width is checked first: left 10 and right 10 focus the right field, even if the
            // height is empty too.
            SetFocus(GetDlgItem(dialog, s.area[2] <= s.area[0] ? IDC_SCAN_RIGHT : IDC_SCAN_BOTTOM));
            return;
        }
        s.hasArea = true;
    }
    // Keep this the last use of d: destroying the dialog during the call would delete it.
    d.host->OnScanPressed(s);
}

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        StartOptions(dialog, *reinterpret_cast<OptionsDialog*>(lParam));
        return TRUE;
    }
    auto* d = reinterpret_cast<OptionsDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!d) return FALSE;
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            Scan(dialog, *d);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // The session closes the source, which takes the dialog away.
            d->host->OnClosePressed();
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE: d->host->OnClosePressed(); return TRUE;
    case WM_DESTROY:
        // Cleared before the delete because a window still receives messages after WM_DESTROY,
        // such as WM_NCDESTROY; they then find null and return early.
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        delete d;
        return TRUE;
    }
    return FALSE;
}

} // namespace

// Returns the index of the picked device, or -1 when the user cancels or the dialog cannot be
// created.
int RunSourceDialog(HWND owner, const std::vector<Device>& devices, int current)
{
    SourceDialog d{&devices, current};
    const INT_PTR answer = DialogBoxParamA(Self(), MAKEINTRESOURCEA(IDD_SCAN_SOURCES), owner, SourceDialogProc,
                                           reinterpret_cast<LPARAM>(&d));
    return answer == IDOK ? d.chosen : -1;
}

HWND CreateOptionsDialog(HWND owner, const std::string& caption, const DeviceOptions& options, OptionsDialogHost* host)
{
    auto d = std::make_unique<OptionsDialog>(OptionsDialog{options, host});
    // WM_INITDIALOG runs inside this call, so the fields are already filled when it returns.
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_SCAN_OPTIONS), owner, OptionsDialogProc,
                                     reinterpret_cast<LPARAM>(d.get()));
    if (!dialog) return nullptr;
    // From here the window owns the state and frees it in WM_DESTROY; releasing is what prevents a
    // second delete on return.
    d.release();
    SetWindowTextA(dialog, caption.c_str());
    ShowWindow(dialog, SW_SHOW);
    return dialog;
}

} // namespace kvscan
