// The current code of the designer: generated into the preview and for
// export, the data panel its type needs, the OCR-B face and the info line.
#include "barcode/designer_code/designer_code.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "barcode/bc_common.h"
#include "barcode/bc_generators.h"
#include "barcode/bc_preview_control.h"
#include "barcode/designer_code/code_logic.h"
#include "barcode/ui/book_numbers.h"
#include "barcode/ui/code_data_panel.h"
#include "barcode/ui/dialog_base.h"
#include "barcode/ui/kbarcode_ids.h"
#include "win/gdi_text.h"

using namespace bcdesign;

namespace {

// The index in the box is the type number itself, so the entries must stand in the order of types
// 0 to 19. A missing box or an empty selection gives -1, which the functions taking a type refuse.
INT SelectedType(HWND dlg)
{
    HWND combo = ::GetDlgItem(dlg, IDC_D_CODE_TYPE);
    return combo ? INT(::SendMessageA(combo, CB_GETCURSEL, 0, 0)) : -1;
}

// Called by GDI for each font; data carries the vector to fill. For the ANSI enumeration the
// LOGFONT is the head of an ENUMLOGFONTEXA, which makes the cast to the full name possible.
// Returning 1 keeps the enumeration going.
INT CALLBACK CollectTrueTypeFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM data)
{
    if (type == TRUETYPE_FONTTYPE) {
        const auto* e = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
        reinterpret_cast<std::vector<std::string>*>(data)->emplace_back(reinterpret_cast<const char*>(e->elfFullName));
    }
    return 1;
}

} // namespace

CDesignerCode::CDesignerCode(IDesignerHost& host) : m_host(host) {}

CDesignerCode::~CDesignerCode()
{
    DestroyPanel();
    FreeBarCodeResult(m_previewResult);
}

HWND CDesignerCode::Dlg() const
{
    CBarCodeDialogBase* d = m_host.Dialog();
    return d ? d->m_hWnd : nullptr;
}

void CDesignerCode::ShowIdle()
{
    m_host.SetStatusText(0, ResString(IDS_D_READY));
}

// The window may already be gone while the object still exists, hence the separate test. Resetting
// the pointer matters because the other methods take a null m_panel as "no panel".
void CDesignerCode::DestroyPanel()
{
    if (!m_panel) return;
    if (m_panel->m_hWnd) m_panel->DestroyWindow();
    delete m_panel;
    m_panel = nullptr;
}

// Reads the controls and the panel into the settings, draws the code with its label into the
// preview and writes the controls back. If UpdateData refuses the input, settings and drawing stay
// as they are.
void CDesignerCode::RefreshCodePreview()
{
    CBarCodeDialogBase* dlg = m_host.Dialog();
    if (!dlg || !dlg->m_hWnd) return;
    if (!dlg->UpdateData(TRUE)) return;
    DesignerSettings& s = m_host.Settings();
    CBarCodeItem& item = s.currentItem;

    FreeBarCodeResult(m_previewResult);
    m_previewResult = nullptr;
    s.CodeFamily = SelectedType(dlg->m_hWnd);

    std::string density;
    CBarCodePreview* preview = PreviewOfWindow(::GetDlgItem(dlg->m_hWnd, IDC_D_PREVIEW));
    if (m_panel && m_panel->m_hWnd) {
        // Text, add-on and book numbers are kept in the settings because GenerateCodeForExport
        // reads them from there and never asks the panel. An export therefore shows what the last
        // refresh took in.
        s.Text = m_panel->GetCodeData();
        s.Addon = m_panel->GetAddOn();
    }
    if (preview) {
        preview->ClearCanvas();
        preview->BeginDraw();
    }
    if (m_panel && m_panel->m_hWnd) {
        s.ISSN = m_panel->GetIssnEanData();
        s.ISBN = m_panel->GetIsbnEanData();
        if (s.CodeFamily == 6) s.TextAbove = "ISSN " + m_panel->GetCheckedBookNumber(TRUE);
        if (s.CodeFamily == 7) s.TextAbove = "ISBN " + m_panel->GetCheckedBookNumber(FALSE);
    }
    if (preview && item.bShowName && !s.Name.empty()) {
        // The code is fitted with its label, so the label stays on the canvas.
        preview->SetFontPoints(item.iFontSizeLabel, item.szFontNameLabel.c_str(), 72, FALSE);
        RECT text{};
        preview->GetTextExtent(&text, s.Name.c_str());
        // The room is the text height plus a quarter, 25 for a text of 20. The same quarter is the
        // gap g when the label is drawn below, so both must change together. The room has to be
        // known before the code is generated and fitted.
        const INT th = text.bottom - text.top;
        preview->SetLabelRoom(item.iNamepos, text.right - text.left, th + th / 4);
    }
    const GenerationInput in{s.CodeFamily, s.Text, s.Addon, s.ISSN, s.ISBN, s.TextAbove};
    // Nothing typed draws nothing: the generators would pad it into a code of zeros.
    if (EditorHasData())
        m_previewResult =
            GenerateDesignerCode(preview, in, &item, s.iDPI, s.bOptimizeForDPI, kPreviewUnitsPerInch, &density);

    if (m_previewResult && preview && item.bShowName) {
        preview->SetFontPoints(item.iFontSizeLabel, item.szFontNameLabel.c_str(), 72, TRUE);
        RECT code{}, text{};
        preview->GetCodeRect(&code);
        preview->GetTextExtent(&text, s.Name.c_str());
        // Side labels get their anchor at mid-height of the code, those above and below are
        // shifted left by half the text width. For a code 200 wide and 100 high at the origin and
        // a text of 60 by 20, g is 5 and tw is 30: position 3 starts at (70, -5), position 4 at
        // (70, 105).
        const INT g = (text.bottom - text.top) / 4;
        const INT cx = (code.right - code.left) / 2, cy = (code.bottom - code.top) / 2;
        const INT tw = (text.right - text.left) / 2;
        const char* name = s.Name.c_str();
        switch (item.iNamepos) {
        case 1: preview->DrawLabelText(code.left - g, cy, name, 1); break;
        case 2: preview->DrawLabelText(code.right + g, cy, name, 2); break;
        case 3: preview->DrawLabelText(cx - tw, code.top - g, name, 3); break;
        case 4: preview->DrawLabelText(cx - tw, code.bottom + g, name, 4); break;
        }
    }
    if (m_previewResult) {
        m_previewResult->label = nullptr;
        FreeBarCodeResult(m_previewResult);
        m_previewResult = nullptr;
    }
    if (preview) {
        preview->EndDraw();
        preview->Invalidate();
    }
    m_density = density;
    // Comes after generating, since GenerateDesignerCode can change sizes, ratio, gap and quiet
    // zone in the item.
    dlg->UpdateData(FALSE);
    // The idle text goes first and each later message replaces the one before. The check digit
    // message belongs to type 8 and the ISBN message to type 7, so those two never compete, but
    // either hides the text about dropped characters.
    ShowIdle();
    // Characters the type cannot carry are left out, and said so.
    if (m_panel && m_panel->m_hWnd)
        if (const std::string dropped = m_panel->TakeDroppedText(); !dropped.empty())
            m_host.SetStatusText(0, ResString(IDS_D_LEFT_OUT) + " " + dropped);
    if (const std::string wrong = WrongCheckDigitText(); !wrong.empty()) m_host.SetStatusText(0, wrong);
    // A number that makes no ISBN is said, not drawn silently as X's.
    if (s.CodeFamily == 7 && m_panel && m_panel->m_hWnd && !m_panel->GetCodeData().empty() &&
        m_panel->GetCheckedBookNumber(FALSE) == kInvalidIsbn)
        m_host.SetStatusText(0, ResString(IDS_D_BAD_ISBN));
}

// Without a panel the answer is true, so that the text kept in the settings is drawn. An editor
// holding nothing but spaces counts as empty.
bool CDesignerCode::EditorHasData() const
{
    if (!m_panel || !m_panel->m_hWnd) return true;
    return m_panel->TypedData().find_first_not_of(' ') != std::string::npos;
}

// Empty when there is nothing to report. The resource text serves as the format string and must
// take exactly one character argument.
std::string CDesignerCode::WrongCheckDigitText()
{
    if (!m_panel || !m_panel->m_hWnd) return {};
    const char right = bcdesign::WrongEan13CheckDigit(SelectedType(Dlg()), m_panel->GetCodeData());
    if (!right) return {};
    char text[256] = {};
    std::snprintf(text, sizeof text, ResString(IDS_D_WRONG_CHECK).c_str(), right);
    return text;
}

// Works from the settings alone, including the type stored by the last refresh or type change, and
// adds the name as a label. The item can change as it does in the preview. The caller owns the
// result, which is null for an invalid type.
BarCodeResult* CDesignerCode::GenerateCodeForExport()
{
    DesignerSettings& s = m_host.Settings();
    CBarCodeItem& item = s.currentItem;
    const GenerationInput in{s.CodeFamily, s.Text, s.Addon, s.ISSN, s.ISBN, s.TextAbove};
    BarCodeResult* r =
        GenerateDesignerCode(nullptr, in, &item, s.iDPI, s.bOptimizeForDPI, kExportUnitsPerInch, nullptr);
    if (r) AttachExportLabel(r, item, s.Name);
    return r;
}

// Switches the panel to the selected type and keeps what was typed. Data, add-on and price are
// read first, because the old panel may be destroyed further down.
void CDesignerCode::ApplyCodeType()
{
    HWND dlg = Dlg();
    if (!dlg) return;
    DesignerSettings& s = m_host.Settings();
    std::string data, addOn, price;
    if (m_panel && m_panel->m_hWnd) {
        data = m_panel->GetCodeData();
        addOn = m_panel->GetAddOn();
        price = m_panel->ExchangePriceCode(FALSE);
    }
    s.CodeFamily = SelectedType(dlg);
    PanelPlan plan;
    if (!PanelPlanFor(s.CodeFamily, s.currentItem.bCheckSum, &plan)) return;

    // The control id of the panel tells which template it was made from; it is set right after a
    // new panel is taken over. Types that share a template keep their window and only get new
    // settings.
    if (!m_panel || !m_panel->m_hWnd || UINT(m_panel->GetDlgCtrlID()) != plan.templateId) {
        auto* fresh = new CCodeDataPanel;
        // The old panel goes only after the new one exists, so a failed creation leaves the user
        // with a working panel.
        if (!fresh->Create(plan.templateId, m_host.Dialog())) {
            delete fresh;
            return;
        }
        const POINT at = m_host.PanelPosition();
        ::SetWindowPos(fresh->m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (plan.templateId == IDD_PANEL_EAN) fresh->ShowCounter(TRUE);
        ::ShowWindow(fresh->m_hWnd, SW_SHOWNA);
        DestroyPanel();
        m_panel = fresh;
        ::SetWindowLongA(m_panel->m_hWnd, GWL_ID, LONG(plan.templateId));
    }
    // Right after the type box in the tab order.
    ::SetWindowPos(m_panel->m_hWnd, ::GetDlgItem(dlg, IDC_D_CODE_TYPE), 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::ShowWindow(m_panel->m_hWnd, SW_SHOWNA);

    // A reused panel still carries the settings of the previous type. Filter, limits and EAN-128
    // buttons go back to neutral values before the plan is applied.
    m_panel->SetFilterMode(0);
    m_panel->SetDataLimits(255, 0);
    m_panel->ShowEan128Buttons(FALSE);
    m_panel->SetFilterMode(plan.filterMode);
    m_panel->SetDataLimits(plan.mainLimit, plan.secondLimit);
    if (plan.counter >= 0) m_panel->ShowCounter(plan.counter);
    if (plan.addOn >= 0) m_panel->EnableAddOn(plan.addOn);
    if (plan.priceCode == 1) m_panel->EnablePriceCode();
    if (plan.priceCode == 0) m_panel->DisablePriceCode();
    if (plan.ean128) m_panel->ShowEan128Buttons(TRUE);
    if (plan.forceOcrb) ForceOcrbFont();

    // The kept entries return only now, when filter, limits and fields of the new type are in
    // place.
    m_panel->SetAddOn(addOn, TRUE);
    m_panel->ExchangePriceCode(TRUE, price);
    m_panel->SetCodeData(data, TRUE);
    // Before the refresh, because building the line snaps the size of types 6 to 14 and the
    // drawing uses the resulting index.
    UpdateInfoLine(s.CodeFamily);
    RefreshCodePreview();
}

// Exchanging the panel moves windows about, so the state of the drop-down list is noted before and
// restored after. The focus returns to the box only if m_focusFlag is set.
void CDesignerCode::OnCodeTypeSelChange()
{
    HWND combo = ::GetDlgItem(Dlg(), IDC_D_CODE_TYPE);
    const bool dropped = combo && ::SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0);
    ApplyCodeType();
    if (combo) ::SendMessageA(combo, CB_SHOWDROPDOWN, dropped ? TRUE : FALSE, 0);
    if (combo && m_focusFlag) ::SetFocus(combo);
}

// Starts from the configured substitute and replaces it if one of the two known faces is installed
// as TrueType; with both installed, the one enumerated last wins. Without a dialog or a device
// context the substitute stays. The result overwrites the font name of the current item.
void CDesignerCode::ForceOcrbFont()
{
    DesignerSettings& s = m_host.Settings();
    std::string face = s.szOCRBSubst;
    HWND dlg = Dlg();
    if (HDC dc = dlg ? ::GetDC(dlg) : nullptr) {
        std::vector<std::string> faces;
        LOGFONTA lf{};
        lf.lfCharSet = ANSI_CHARSET;
        ::EnumFontFamiliesExA(dc, &lf, CollectTrueTypeFace, reinterpret_cast<LPARAM>(&faces), 0);
        ::ReleaseDC(dlg, dc);
        for (const std::string& f : faces)
            if (f == kOcrBFace || f == kOcrBAltFace) face = f;
    }
    s.currentItem.szFontName = face;
}

// Without the info control nothing is built, and then the size is not snapped either.
void CDesignerCode::UpdateInfoLine(INT type)
{
    HWND info = ::GetDlgItem(Dlg(), IDC_D_INFO);
    if (!info) return;
    DesignerSettings& s = m_host.Settings();
    const std::string line = BuildInfoLine(type, &s.currentItem, s.iDPI, m_density, ResString);
    ::SetWindowTextA(info, line.c_str());
}
