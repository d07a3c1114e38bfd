// The data panel: controls, typing filters, counters and the EAN-128 tools.
#include "barcode/ui/code_data_panel.h"

#include "barcode/bc_common.h"
#include "barcode/ui/book_numbers.h"
#include "barcode/ui/char_sets.h"
#include "barcode/ui/data_counter.h"
#include "barcode/ui/dialog_base.h"
#include "barcode/ui/ean_data_dialog.h"
#include "barcode/ui/kbarcode_ids.h"

#include "kmf/runtime/library.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <optional>
#include <vector>

namespace {

// Runs the child dialog in which barcode data is entered, and turns its controls into one data
// string and back. Create subclasses the edits and counter buttons that the template has; later
// code finds controls by ID and passes over those that are absent. Typing raises EN_UPDATE and so
// OnDataUpdate, which moves Codabar letters into the combos, filters the modified edits and then
// tells the owner dialog. m_loading and m_filtering silence that handler while the panel itself
// writes to its edits. The counter and the identifier dialog write through PutMainText, which
// tells the owner directly.
std::string SelectedComboText(HWND combo)
{
    if (!combo) return {};
    const LRESULT sel = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers CB_ERR, which is negative, when nothing is selected; the text is then
    // empty.
    if (sel < 0) return {};
    const LRESULT n = ::SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(sel), 0);
    if (n < 0) return {};
    // CB_GETLBTEXTLEN does not count the terminating zero, which CB_GETLBTEXT writes as well,
    // hence the extra byte.
    std::vector<char> buf(size_t(n) + 1, 0);
    ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(buf.data()));
    return std::string(buf.data());
}

INT EditLimit(HWND edit)
{
    return edit ? INT(::SendMessageA(edit, EM_GETLIMITTEXT, 0, 0)) : 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Codabar's start and stop characters, which its boxes hold.
bool IsCodabarLetter(char c)
{
    return c >= 'A' && c <= 'D';
}

} // namespace

// The four edits can share one handler because OnDataUpdate finds the changed ones by their modify
// flag. ON_COMMAND suits the counter buttons since BN_CLICKED is 0: a real click and the repeat
// message of CAutoRepeatButton arrive alike.
BEGIN_MESSAGE_MAP(CCodeDataPanel, CDialog)
ON_CONTROL(EN_UPDATE, IDC_DATA, OnDataUpdate)
ON_CONTROL(EN_UPDATE, IDC_SECOND_DATA, OnDataUpdate)
ON_CONTROL(EN_UPDATE, IDC_ADDON, OnDataUpdate)
ON_CONTROL(EN_UPDATE, IDC_PRICE_CODE, OnDataUpdate)
ON_CBN_SELCHANGE(IDC_START_CHAR, OnStartStopChange)
ON_CBN_SELCHANGE(IDC_STOP_CHAR, OnStartStopChange)
ON_BN_CLICKED(IDC_ADD_IDENTIFIER, OnAddIdentifier)
ON_BN_CLICKED(IDC_CHECK_DATA, OnCheckData)
ON_COMMAND(IDC_COUNTER_UP, OnCounterUp)
ON_COMMAND(IDC_COUNTER_DOWN, OnCounterDown)
ON_MESSAGE(WM_HELP, OnHelpInfo)
END_MESSAGE_MAP()

BOOL CCodeDataPanel::Create(UINT templateId, CWnd* parent)
{
    const BOOL created = CDialog::Create(templateId, parent);
    if (!created) return created;
    // Templates differ in their controls, so each one is looked up before it is subclassed. The
    // SetLimitText calls further down go through these members and need them attached first.
    if (Item(IDC_DATA)) m_main.SubclassDlgItem(IDC_DATA, this);
    if (Item(IDC_SECOND_DATA)) m_second.SubclassDlgItem(IDC_SECOND_DATA, this);
    if (Item(IDC_ADDON)) m_addOn.SubclassDlgItem(IDC_ADDON, this);
    // A combo starts with no selection, and GetCodeData would then leave out the start and stop
    // letters. Index 0 is A, as the index is the letter minus 'A' throughout.
    if (templateId == IDD_PANEL_CODABAR) {
        ::SendMessageA(Item(IDC_START_CHAR), CB_SETCURSEL, 0, 0);
        ::SendMessageA(Item(IDC_STOP_CHAR), CB_SETCURSEL, 0, 0);
    }
    // GetCodeData pads the second edit with zeros up to this limit, so the 5 also fixes the length
    // of that half.
    if (templateId == IDD_PANEL_UPCE && Item(IDC_SECOND_DATA)) m_second.SetLimitText(5);
    if (Item(IDC_ADDON)) m_addOn.SetLimitText(5);
    m_keptAddOn.clear();
    if (HWND price = Item(IDC_PRICE_CODE)) ::SendMessageA(price, EM_LIMITTEXT, 2, 0);
    m_keptPriceCode.clear();
    if (Item(IDC_COUNTER_UP)) m_up.SubclassDlgItem(IDC_COUNTER_UP, this);
    if (Item(IDC_COUNTER_DOWN)) m_down.SubclassDlgItem(IDC_COUNTER_DOWN, this);
    // From here on OnDataUpdate reacts; while m_loading is nonzero it returns at once.
    m_loading = 0;
    return created;
}

BOOL CCodeDataPanel::DestroyWindow()
{
    return CDialog::DestroyWindow();
}

BOOL CCodeDataPanel::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        CWnd* parent = GetParent();
        // The parent sees a key press first, so its own key handling still works while the focus
        // is inside the panel. If it consumes the key, the panel's dialog handling is left out.
        if (parent && parent->PreTranslateMessage(pMsg)) return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

std::string CCodeDataPanel::TextOf(int id) const
{
    return WindowText(Item(id));
}

std::string CCodeDataPanel::GetCodeData() const
{
    // The order is start letter, main data, second data, stop letter; parts without a control are
    // empty. The second part is filled with leading zeros up to its edit's limit: with a limit of
    // 5, 42 becomes 00042. TypedData gives the two edits without padding and letters.
    std::string second;
    if (HWND s = Item(IDC_SECOND_DATA)) {
        second = WindowText(s);
        const size_t limit = size_t(EditLimit(s));
        if (second.size() < limit) second.insert(0, limit - second.size(), '0');
    }
    return SelectedComboText(Item(IDC_START_CHAR)) + TextOf(IDC_DATA) + second + SelectedComboText(Item(IDC_STOP_CHAR));
}

std::string CCodeDataPanel::TypedData() const
{
    return (Item(IDC_DATA) ? TextOf(IDC_DATA) : std::string()) +
           (Item(IDC_SECOND_DATA) ? TextOf(IDC_SECOND_DATA) : std::string());
}

void CCodeDataPanel::SetCodeData(const std::string& data, BOOL modified)
{
    std::string text = data;
    // The panel's control ID must equal its template ID for the Codabar and UPC-E branches to be
    // taken; MoveCodabarLettersToBoxes relies on this too.
    const int id = GetDlgCtrlID();
    if (id == IDD_PANEL_CODABAR) {
        // A123B selects index 0 in the start combo and index 1 in the stop combo, and leaves 123
        // for the edit. The emptiness test is repeated for the last letter because a lone A is
        // already used up as the start.
        if (!text.empty() && IsCodabarLetter(text.front())) {
            ::SendMessageA(Item(IDC_START_CHAR), CB_SETCURSEL, WPARAM(text.front() - 'A'), 0);
            text.erase(0, 1);
        }
        if (!text.empty() && IsCodabarLetter(text.back())) {
            ::SendMessageA(Item(IDC_STOP_CHAR), CB_SETCURSEL, WPARAM(text.back() - 'A'), 0);
            text.pop_back();
        }
    }
    if (id == IDD_PANEL_UPCE) {
        // The first five digits go to the main edit and the next five to the second; other
        // characters and further digits are dropped. 12345-67890-1 gives 12345 and 67890. The cap
        // is needed because an edit's text limit holds for typing, not for SetWindowText.
        std::string first, rest;
        for (char c : text) {
            if (!IsDigit(c)) continue;
            if (first.size() < 5)
                first += c;
            else if (rest.size() < 5)
                rest += c;
        }
        if (Item(IDC_DATA)) ::SetWindowTextA(Item(IDC_DATA), first.c_str());
        if (Item(IDC_SECOND_DATA)) ::SetWindowTextA(Item(IDC_SECOND_DATA), rest.c_str());
        return;
    }
    if (!Item(IDC_DATA)) return;
    ::SetWindowTextA(Item(IDC_DATA), text.c_str());
    if (modified) {
        // Setting the text clears the modify flag, and OnDataUpdate passes over unmodified edits,
        // so the flag is set again before the call.
        m_main.SetModify(TRUE);
        OnDataUpdate();
    }
}

std::string CCodeDataPanel::GetAddOn() const
{
    // Without an add-on edit the value last given to SetAddOn is returned, so it survives a panel
    // that cannot show it.
    return Item(IDC_ADDON) ? TextOf(IDC_ADDON) : m_keptAddOn;
}

void CCodeDataPanel::SetAddOn(const std::string& text, BOOL modified)
{
    HWND addOn = Item(IDC_ADDON);
    if (!addOn) {
        m_keptAddOn = text;
        return;
    }
    ::SetWindowTextA(addOn, text.c_str());
    // Marks the text for the digit filter, which runs at the next OnDataUpdate that is not
    // suppressed.
    if (modified) ::SendMessageA(addOn, EM_SETMODIFY, TRUE, 0);
}

void CCodeDataPanel::EnableAddOn(BOOL enable)
{
    if (HWND addOn = Item(IDC_ADDON)) ::EnableWindow(addOn, enable);
}

std::string CCodeDataPanel::ExchangePriceCode(BOOL set, const std::string& text)
{
    // One method for both directions: with set it stores and returns an empty string, otherwise it
    // returns the current value. The kept copy is written even when there is an edit, but read
    // only when there is none.
    HWND price = Item(IDC_PRICE_CODE);
    if (set) {
        if (price) {
            ::SetWindowTextA(price, text.c_str());
            ::SendMessageA(price, EM_SETMODIFY, TRUE, 0);
        }
        m_keptPriceCode = text;
        return {};
    }
    return price ? WindowText(price) : m_keptPriceCode;
}

void CCodeDataPanel::EnablePriceCode()
{
    if (HWND price = Item(IDC_PRICE_CODE)) {
        ::EnableWindow(price, TRUE);
        ::SendMessageA(price, EM_LIMITTEXT, 2, 0);
    }
}

void CCodeDataPanel::DisablePriceCode()
{
    if (HWND price = Item(IDC_PRICE_CODE)) ::EnableWindow(price, FALSE);
}

void CCodeDataPanel::ExchangeData(std::string& data, std::string& addOn, std::string& priceCode, BOOL set)
{
    // Reading gives the composed data with padding and start and stop letters, not just what was
    // typed.
    if (!set) {
        data = GetCodeData();
        addOn = GetAddOn();
        priceCode = ExchangePriceCode(FALSE);
        return;
    }
    // Each text set below raises EN_UPDATE, and SetCodeData calls OnDataUpdate itself. With
    // m_loading set these all return at once, so the owner does not see a half-filled panel. The
    // call at the end then filters whatever is still marked modified and notifies once.
    m_loading = 1;
    ExchangePriceCode(TRUE, priceCode);
    SetAddOn(addOn, TRUE);
    SetCodeData(data, TRUE);
    m_loading = 0;
    OnDataUpdate();
}

void CCodeDataPanel::SetDataLimits(INT main, INT second)
{
    // 0: the edit control's own maximum.
    if (Item(IDC_DATA)) m_main.SetLimitText(UINT(main));
    if (Item(IDC_SECOND_DATA)) m_second.SetLimitText(UINT(second));
}

void CCodeDataPanel::SetFilterMode(INT mode)
{
    // Changes the rule only: text already in the edit stays as it is until an update finds it
    // modified.
    m_main.SetFilterMode(mode);
}

void CCodeDataPanel::ShowEan128Buttons(BOOL show)
{
    // The argument has three cases despite its type: 1 shows the buttons and hides the info text,
    // 0 does the reverse, and another value hides the info text and leaves the buttons as they
    // are.
    const int cmd = show == 1 ? SW_SHOWNA : SW_HIDE;
    if (show == 1 || show == 0) {
        if (HWND b = Item(IDC_ADD_IDENTIFIER)) ::ShowWindow(b, cmd);
        if (HWND b = Item(IDC_CHECK_DATA)) ::ShowWindow(b, cmd);
    }
    if (HWND info = Item(IDC_PANEL_INFO)) ::ShowWindow(info, show == 0 ? SW_SHOWNA : SW_HIDE);
}

void CCodeDataPanel::ShowCounter(BOOL show)
{
    for (int id : {IDC_COUNTER_DOWN, IDC_COUNTER_UP})
        if (HWND b = Item(id)) ::ShowWindow(b, show ? SW_SHOWNA : SW_HIDE);
    // The info text is 225 pixels wide beside the counter buttons and 280 without them; its
    // position stays.
    if (HWND info = Item(IDC_PANEL_INFO))
        ::SetWindowPos(info, nullptr, 0, 0, show ? 225 : 280, 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CCodeDataPanel::FocusData()
{
    // With a start combo, entry begins there, as its letter comes first in the data.
    if (HWND start = Item(IDC_START_CHAR)) {
        ::SetFocus(start);
        return;
    }
    HWND edit = Item(IDC_DATA) ? Item(IDC_DATA) : Item(IDC_SECOND_DATA);
    if (!edit) return;
    ::SetFocus(edit);
    // Start and end of the selection are both the text length: the caret goes behind the last
    // character and nothing is selected, so typing appends.
    const int n = ::GetWindowTextLengthA(edit);
    ::SendMessageA(edit, EM_SETSEL, WPARAM(n), LPARAM(n));
    ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

std::string CCodeDataPanel::ConvertEan128Data(const std::string& text, BOOL quiet)
{
    // The leading :: calls the free function; without it the method would find itself by name.
    // Quiet drops the messages but not the conversion.
    Ean128Conversion conversion = ::ConvertEan128Data(text);
    if (!quiet) {
        for (const Ean128Message& m : conversion.messages)
            ::MessageBoxA(m_hWnd, m.text.c_str(), m.caption.c_str(), MB_OK | (m.warning ? MB_ICONWARNING : 0));
    }
    return conversion.data;
}

std::string CCodeDataPanel::GetCheckedBookNumber(BOOL issn) const
{
    return CheckBookNumber(TextOf(IDC_DATA), issn != 0);
}

std::string CCodeDataPanel::GetIsbnEanData() const
{
    return IsbnEanData(TextOf(IDC_DATA));
}

std::string CCodeDataPanel::GetIssnEanData() const
{
    // Having no price edit and having an empty one are different cases: the first passes nullopt,
    // the second an empty text. The view points into this local string, which outlives the call.
    std::optional<std::string> price;
    if (Item(IDC_PRICE_CODE)) price = TextOf(IDC_PRICE_CODE);
    return IssnEanData(TextOf(IDC_DATA), price ? std::optional<std::string_view>(*price) : std::nullopt);
}

void CCodeDataPanel::OnDataUpdate()
{
    // SetWindowText on an edit raises EN_UPDATE again, so without m_filtering the rewriting below
    // would re-enter this method.
    if (m_loading || m_filtering) return;
    m_filtering = true;
    // Must come before the filter, which could otherwise drop the letters before they reach the
    // combos.
    MoveCodabarLettersToBoxes();
    bool filtered = false;
    // Pairs an edit with the test for characters that may stay: the main edit follows the selected
    // mode, the second uses mode 0, add-on and price code take digits.
    struct Target {
        int id;
        std::function<bool(char)> keep;
    };
    const INT mode = m_main.GetFilterMode();
    const Target targets[] = {
        {IDC_DATA, [mode](char c) { return IsKeptInFilterMode(mode, c); }},
        {IDC_SECOND_DATA, [](char c) { return IsKeptInFilterMode(0, c); }},
        {IDC_ADDON, [](char c) { return IsDigit(c); }},
        {IDC_PRICE_CODE, [](char c) { return IsDigit(c); }},
    };
    for (const Target& t : targets) {
        HWND edit = Item(t.id);
        if (!edit || !::SendMessageA(edit, EM_GETMODIFY, 0, 0)) continue;
        filtered = true;
        // Receives the selection through pointers, since the message's return value holds just 16
        // bits for each end.
        DWORD s = 0, e = 0;
        ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        EditText et{WindowText(edit), INT(s), INT(e)};
        const std::string before = et.text;
        // On a rewrite, SetWindowText clears the modify flag by itself; the other branch has to do
        // it explicitly. The dropped characters are collected in m_dropped until TakeDroppedText
        // fetches them.
        if (FilterEditText(&et, t.keep)) {
            for (char c : before)
                if (!t.keep(c)) m_dropped.push_back(c);
            ::SetWindowTextA(edit, et.text.c_str());
            ::SendMessageA(edit, EM_SETSEL, WPARAM(et.selStart), LPARAM(et.selEnd));
            ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
        } else {
            // Filtered now; a later change of another edit leaves it alone.
            ::SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
        }
    }
    m_filtering = false;
    // One notice covers all the edits handled in this pass, and none is sent if no edit was
    // modified. The guard is already down, so text that the owner sets in response is not ignored.
    if (filtered) NotifyOwner();
}

// A start or stop letter typed or pasted at an end of Codabar's data goes
// into its box instead of being filtered out: A123B stays A123B.
void CCodeDataPanel::MoveCodabarLettersToBoxes()
{
    HWND edit = Item(IDC_DATA);
    if (GetDlgCtrlID() != IDD_PANEL_CODABAR || !edit || !::SendMessageA(edit, EM_GETMODIFY, 0, 0)) return;
    std::string text = WindowText(edit);
    DWORD s = 0, e = 0;
    ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    // Typed letters count in lower case too, unlike in SetCodeData, which takes capitals only.
    auto upper = [](char c) { return c >= 'a' && c <= 'd' ? char(c - 'a' + 'A') : c; };
    bool moved = false;
    if (!text.empty() && IsCodabarLetter(upper(text.front()))) {
        ::SendMessageA(Item(IDC_START_CHAR), CB_SETCURSEL, WPARAM(upper(text.front()) - 'A'), 0);
        text.erase(0, 1);
        // The removed first character shifts the selection one to the left; the test for 0 keeps
        // the unsigned value from wrapping. For a12b with the caret at 4, this gives 3, and after
        // the b is removed the clamp below makes it 2.
        s = s ? s - 1 : 0;
        e = e ? e - 1 : 0;
        moved = true;
    }
    if (!text.empty() && IsCodabarLetter(upper(text.back()))) {
        ::SendMessageA(Item(IDC_STOP_CHAR), CB_SETCURSEL, WPARAM(upper(text.back()) - 'A'), 0);
        text.pop_back();
        moved = true;
    }
    if (!moved) return;
    s = std::min<DWORD>(s, DWORD(text.size()));
    e = std::min<DWORD>(e, DWORD(text.size()));
    ::SetWindowTextA(edit, text.c_str());
    ::SendMessageA(edit, EM_SETSEL, WPARAM(s), LPARAM(e));
    ::SendMessageA(edit, EM_SETMODIFY, TRUE, 0); // the filter still runs and the owner is told
}

std::string CCodeDataPanel::TakeDroppedText()
{
    // Hands the collected characters over and empties the store, so they are reported once.
    return std::exchange(m_dropped, std::string());
}

void CCodeDataPanel::NotifyOwner()
{
    // With a parent of another type the notice is simply left out.
    if (auto* owner = dynamic_cast<CBarCodeDialogBase*>(GetParent())) owner->OnCodeDataChanged();
}

void CCodeDataPanel::OnStartStopChange()
{
    NotifyOwner();
}

void CCodeDataPanel::PutMainText(const std::string& text)
{
    if (HWND edit = Item(IDC_DATA)) ::SetWindowTextA(edit, text.c_str());
    // The text set above leaves the edit unmodified, so OnDataUpdate would pass over it; the owner
    // is therefore told here.
    NotifyOwner();
}

void CCodeDataPanel::OnCounterUp()
{
    // Counting up makes room below, so the other button is released first. The step then decides
    // whether this one is disabled: at a limit of 2, 98 becomes 99 and Up goes grey, which also
    // ends its auto-repeat through CAutoRepeatButton::OnEnable.
    if (Item(IDC_COUNTER_DOWN)) ::EnableWindow(Item(IDC_COUNTER_DOWN), TRUE);
    const CounterStep step = CounterUp(TextOf(IDC_DATA), EditLimit(Item(IDC_DATA)));
    if (step.text) PutMainText(*step.text);
    if (step.disableUp && Item(IDC_COUNTER_UP)) ::EnableWindow(Item(IDC_COUNTER_UP), FALSE);
}

void CCodeDataPanel::OnCounterDown()
{
    // Mirrors OnCounterUp: Up is released, and Down is disabled once the count is at zero.
    if (Item(IDC_COUNTER_UP)) ::EnableWindow(Item(IDC_COUNTER_UP), TRUE);
    const CounterStep step = CounterDown(TextOf(IDC_DATA), EditLimit(Item(IDC_DATA)));
    if (step.text) PutMainText(*step.text);
    if (step.disableDown && Item(IDC_COUNTER_DOWN)) ::EnableWindow(Item(IDC_COUNTER_DOWN), FALSE);
}

void CCodeDataPanel::OnAddIdentifier()
{
    CEanDataDialog dialog(nullptr);
    if (dialog.DoModal() != IDOK) return;
    // The identifier is appended to the end of the data, wherever the caret stands.
    PutMainText(TextOf(IDC_DATA) + dialog.Result());
}

void CCodeDataPanel::OnCheckData()
{
    // Called for its messages alone; the converted data is not written back to the edit.
    ConvertEan128Data(GetCodeData(), FALSE);
    auto* owner = dynamic_cast<CBarCodeDialogBase*>(GetParent());
    // The width notice is limited to a visible panel in a dialog made from IDD_BARCODE; exactly
    // 168 mm does not trigger it.
    if (IsWindowVisible() && owner && owner->GetTemplateId() == IDD_BARCODE && owner->GetCodeWidthMm() > 168.0) {
        std::string text, caption;
        LoadResString(&text, IDS_PANEL_WIDE_WARNING);
        LoadResString(&caption, IDS_TYPE_EAN128);
        ::MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), MB_OK);
    }
}

void CCodeDataPanel::OnOK()
{
    // Replaces the base handler, which would end the panel when Enter is pressed. With 1 as the
    // last argument, WM_NEXTDLGCTL takes a window handle, so the focus goes to the parent.
    if (CWnd* parent = GetParent()) ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(parent->m_hWnd), 1);
}

// Left empty so that Escape does not close the panel inside its parent.
void CCodeDataPanel::OnCancel() {}

LRESULT CCodeDataPanel::OnHelpInfo(WPARAM, LPARAM)
{
    KmfInvokeAppHelp(8000, 0);
    return Default();
}
