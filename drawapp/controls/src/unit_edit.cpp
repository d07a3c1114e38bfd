// The numeric edit and its spin, the length edit in display units, and the
// list of length edits that follow the active document's unit.
#include "controls/unit_edit.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/units.h"
#include "kmf/runtime/library.h"
#include "mfc/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The spin's control id is the edit's id plus this, so an edit with id 1000 takes 1200 for its
// spin too, and a dialog must keep that id free.
constexpr UINT kSpinIdOffset = 200;

// The limits are in micrometres whatever unit is shown; kind goes to the unit's GetEditStep, which
// gives the step and the number of decimals.
struct TypeRange {
    int minimum, maximum, kind;
};
// SetUnitType uses the type number as the index here, so the order of the rows must not change.
// Type 7, for example, runs from 100 to 1000000 micrometres, which is 0.1 mm to 1 m.
constexpr TypeRange kTypes[] = {
    {0, 40305080, 0},       {0, 28500000, 0},       {0, 2500000, 0},        {0, 1000000, 1},    {0, 1000000, 0},
    {-2500000, 2500000, 0}, {-2500000, 2500000, 0}, {100, 1000000, 0},      {1000, 1000000, 0}, {-1000000, 1000000, 0},
    {0, 1000000, 0},        {0, 100000, 0},         {-2500000, 2500000, 0},
};

// The display unit of the active document, else the stock collection's
// current one; a reference for the caller.
IMorUnit* startUnit()
{
    IMorUnit* unit = nullptr;
    IMorDocument* document = nullptr;
    // The document is released before the unit is looked at, so a document without a unit falls
    // through to the stock collection and leaks nothing.
    if (SUCCEEDED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument)) && document) {
        document->GetUnit(&unit);
        document->Release();
        if (unit) return unit;
    }
    auto* stock =
        static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
    if (!stock) return nullptr;
    CLSID current{};
    // If either call fails the result can be null, which is why the methods of CUnitEdit test
    // m_pUnit before they use it.
    if (SUCCEEDED(stock->GetCurrentUnit(&current))) stock->FindUnit(&current, &unit);
    stock->Release();
    return unit;
}

double toUnits(IMorUnit* unit, int micrometres)
{
    double out = 0;
    unit->ToUnits(&micrometres, &out, 1, nullptr, 0);
    return out;
}

} // namespace

// ---- CSpinEdit -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSpinEdit, CEdit)
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_SETFOCUS()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CSpinEdit::~CSpinEdit()
{
    // The spin goes first, and its pointer is cleared before the edit's own window is destroyed:
    // the focus and show handlers can still run during DestroyWindow, and they test m_pSpin.
    if (m_pSpin) {
        if (m_pSpin->m_hWnd) m_pSpin->DestroyWindow();
        delete m_pSpin;
        m_pSpin = nullptr;
    }
    if (m_hWnd) DestroyWindow();
}

// The four floats and the flag are ignored here; the spin is made by the first SetSpinRange.
BOOL CSpinEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID, float, float, float, float, BOOL)
{
    return CEdit::Create(dwStyle, rect, pParentWnd, nID);
}

void CSpinEdit::SetSpinRange(float minimum, float maximum, float step, float pageStep, BOOL enterSendsOk)
{
    // A later call changes the limits and steps alone. The Enter behaviour stays as the first call
    // set it.
    if (m_pSpin) {
        m_pSpin->SetRange(minimum, maximum, step, pageStep);
        return;
    }
    m_bEnterSendsOk = enterSendsOk;
    m_pSpin = new CFloatSpinButton;
    CWnd* parent = GetParent();
    // The rectangle is provisional: with UDS_ALIGNRIGHT the spin moves to the right edge of its
    // buddy when it is attached.
    m_pSpin->Create(WS_VISIBLE | UDS_ARROWKEYS | UDS_ALIGNRIGHT, CRect(160, 20, 180, 40), parent,
                    GetDlgCtrlID() + kSpinIdOffset, this, minimum, maximum, step, pageStep, "");
    if (!m_pSpin->m_hWnd) return;
    m_pSpin->ShowWindow(SW_SHOW);
    if (reinterpret_cast<HWND>(m_pSpin->SendMessage(UDM_GETBUDDY, 0, 0)) != m_hWnd)
        m_pSpin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CSpinEdit::SetPos(float value)
{
    // Without a spin there is nowhere to keep a value, so one set before the first SetSpinRange is
    // dropped and GetPos gives 0.
    if (m_pSpin) m_pSpin->SetValue(value);
}

float CSpinEdit::GetPos()
{
    return m_pSpin ? m_pSpin->GetValue() : 0.0f;
}

void CSpinEdit::SetFormat(const CString& format)
{
    if (m_pSpin) m_pSpin->SetFormat(static_cast<LPCSTR>(format));
}

BOOL CSpinEdit::EnableWindow(BOOL enable)
{
    // The spin is a window of its own and has to be switched separately. The result follows Win32:
    // nonzero if the edit was disabled before.
    const BOOL wasDisabled = ::EnableWindow(m_hWnd, enable);
    if (m_pSpin && m_pSpin->m_hWnd) ::EnableWindow(m_pSpin->m_hWnd, enable);
    return wasDisabled;
}

void CSpinEdit::SetNoUnits(BOOL noUnits)
{
    if (m_pSpin) m_pSpin->SetNoUnits(noUnits);
}

void CSpinEdit::FinishEntry(int reason)
{
    // Text that is no number leaves the value and the reason as they were. Otherwise the reason is
    // set before EvaluateText, so that it holds during the evaluation, and it is still set on
    // return.
    if (!m_pSpin || !m_pSpin->TextIsNumber()) return;
    m_pSpin->ReadText();
    SetChangeReason(reason);
    m_pSpin->EvaluateText();
    m_pSpin->UpdateText();
}

BOOL CSpinEdit::CheckEntry()
{
    if (!m_pSpin || !m_hWnd) return TRUE;
    if (m_pSpin->TextIsNumber()) {
        // OK can come with the focus still here (Enter): what is typed is what it takes.
        FinishEntry(SPINREASON_RELEASE);
        // A release reason left standing would make the next OnKillFocus return before it
        // evaluates.
        SetChangeReason(SPINREASON_NONE);
        return TRUE;
    }
    // The dialogs' own range check words the message and selects the text:
    // text that is no number lies outside every range.
    CDataExchange exchange(GetParent(), TRUE);
    exchange.PrepareEditCtrl(GetDlgCtrlID());
    try {
        DDV_MinMaxDouble(&exchange, std::numeric_limits<double>::quiet_NaN(), double(m_pSpin->Minimum()),
                         double(m_pSpin->Maximum()));
    } catch (const CUserException&) {}
    return FALSE;
}

BOOL CSpinEdit::PreTranslateMessage(MSG* pMsg)
{
    // Enter is taken here before it is dispatched, so with this flag set it does not reach
    // OnKeyDown. SendMessage returns when the owner has handled IDOK.
    if (m_bEnterSendsOk && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        // The typed text is what OK applies: evaluate it before the owner reads it.
        FinishEntry(SPINREASON_ENTER);
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    return CEdit::PreTranslateMessage(pMsg);
}

void CSpinEdit::OnKillFocus(HWND)
{
    Default();
    if (!m_pSpin || !m_pSpin->TextIsNumber()) return;
    m_pSpin->ReadText();
    // The reason is already release while CheckEntry or this handler is evaluating. A focus loss
    // caused by that evaluation stops here instead of evaluating a second time.
    if (GetChangeReason() == SPINREASON_RELEASE) return;
    SetChangeReason(SPINREASON_RELEASE);
    m_pSpin->EvaluateText();
    m_pSpin->UpdateText();
    SetChangeReason(SPINREASON_NONE);
}

void CSpinEdit::OnKeyDown(UINT nChar, UINT, UINT)
{
    int reason = 0;
    if (nChar == VK_RETURN)
        reason = SPINREASON_ENTER;
    else if (nChar == VK_TAB)
        reason = SPINREASON_TAB;
    else if (nChar == VK_ESCAPE)
        reason = SPINREASON_ESCAPE;
    if (!reason) {
        Default();
        return;
    }
    // The three ending keys are not passed on to the edit. Moving the focus below then runs
    // OnKillFocus, as any focus loss does.
    FinishEntry(reason);
    if (m_hReturnFocus) ::SetFocus(m_hReturnFocus);
}

void CSpinEdit::OnChar(UINT, UINT, UINT)
{
    // The reason comes before Default because the edit sends its change notifications while it
    // handles the character.
    SetChangeReason(SPINREASON_FORMAT);
    Default();
}

void CSpinEdit::OnSetFocus(HWND)
{
    Default();
    SetChangeReason(SPINREASON_NONE);
}

void CSpinEdit::OnSize(UINT, int cx, int)
{
    // Attaching the spin narrows the edit, so with an attached spin the width is no longer
    // recorded and m_nWidth keeps the full one.
    if (!m_bAttachSpin || !m_pSpin) m_nWidth = cx;
    Default();
}

void CSpinEdit::OnShowWindow(BOOL bShow, UINT)
{
    if (m_pSpin && m_pSpin->m_hWnd) {
        m_pSpin->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
        // Attached once: each attachment gives up the spin's width again.
        if (bShow && m_bAttachSpin && reinterpret_cast<HWND>(m_pSpin->SendMessage(UDM_GETBUDDY, 0, 0)) != m_hWnd)
            m_pSpin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(m_hWnd), 0);
    }
    Default();
}

// ---- CUnitEdit -------------------------------------------------------------

// Chains to the edit's map, not the numeric edit's: keys, typing and focus
// gain take the edit's own processing and an entry ends on focus loss.
BEGIN_MESSAGE_MAP(CUnitEdit, CEdit)
ON_WM_KILLFOCUS()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CUnitEdit::CUnitEdit()
{
    // The edit owns the reference startUnit returns, which may be null. The list holds a bare
    // pointer to the edit, so the destructor must take it out again.
    m_pUnit = startUnit();
    UnitEditList().Add(this);
}

CUnitEdit::~CUnitEdit()
{
    if (m_pUnit) m_pUnit->Release();
    m_pUnit = nullptr;
    UnitEditList().Remove(this);
}

void CUnitEdit::OnKillFocus(HWND hNewWnd)
{
    // The map above bypasses CSpinEdit's, so without this entry a focus loss would not evaluate
    // the typed text.
    CSpinEdit::OnKillFocus(hNewWnd);
}

void CUnitEdit::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CSpinEdit::OnShowWindow(bShow, nStatus);
}

void CUnitEdit::SetUnitType(int type, BOOL enterSendsOk)
{
    m_nUnitType = type;
    // A type outside the table is remembered, but the range, kind and format stay as they are.
    if (type < 0 || type >= int(std::size(kTypes))) return;
    SetRangeAndKind(kTypes[type].minimum, kTypes[type].maximum, enterSendsOk, kTypes[type].kind);
}

std::string CUnitEdit::BuildFormat() const
{
    float step = 1;
    BYTE decimals = 2;
    if (m_pUnit) m_pUnit->GetEditStep(m_nKind, &step, &decimals);
    // The clamp keeps the precision to one digit. Two decimals give "%5.2f ", whose trailing space
    // parts the number from the unit name that ShownFormat adds.
    const int precision = std::clamp(int(decimals), 0, 9);
    return "%5." + std::to_string(precision) + "f ";
}

std::string CUnitEdit::ShownFormat() const
{
    const char* name = nullptr;
    if (m_pUnit) m_pUnit->GetShortName(&name);
    return m_NumericFormat + CFloatSpinButton::LiteralText(name ? name : "");
}

void CUnitEdit::ApplyRange(BOOL rebuildFormat)
{
    if (!m_pUnit) return;
    float step = 1;
    BYTE decimals = 2;
    m_pUnit->GetEditStep(m_nKind, &step, &decimals);
    // The limits are converted from micrometres, while the step already comes in display units.
    // The first call through here creates the spin, so SetFormat must follow it.
    SetSpinRange(float(toUnits(m_pUnit, m_nMin)), float(toUnits(m_pUnit, m_nMax)), step, 0, m_bUnitEnterSendsOk);
    if (!rebuildFormat) return;
    m_NumericFormat = BuildFormat();
    SetFormat(CString(ShownFormat().c_str()));
}

void CUnitEdit::SetRangeAndKind(int minimum, int maximum, BOOL enterSendsOk, int kind)
{
    m_nMin = minimum;
    m_nMax = maximum;
    m_nKind = kind;
    // Built here as well because ApplyRange returns at once without a unit; the numeric format
    // then still has its default of two decimals.
    m_NumericFormat = BuildFormat();
    m_bUnitEnterSendsOk = enterSendsOk;
    ApplyRange(TRUE);
}

void CUnitEdit::SetRange(int minimum, int maximum)
{
    SetRangeAndKind(minimum, maximum, m_bUnitEnterSendsOk, m_nKind);
}

void CUnitEdit::SetRangeNoFormat(int minimum, int maximum)
{
    m_nMin = minimum;
    m_nMax = maximum;
    ApplyRange(FALSE);
}

void CUnitEdit::SetFloatRange(float minimum, float maximum, float step, const CString& format)
{
    // m_nMin and m_nMax are not touched, so this range lasts until the next ApplyRange, for
    // instance from a change of unit.
    SetSpinRange(minimum, maximum, step, 0, m_bUnitEnterSendsOk);
    SetFormat(format);
}

void CUnitEdit::SetValue(int micrometres)
{
    if (!m_pUnit) return;
    SetPos(float(toUnits(m_pUnit, micrometres)));
}

int CUnitEdit::GetValue()
{
    if (!m_pUnit) return 0;
    const double shown = GetPos();
    // Half a micrometre in the unit, toward the value's sign, so the unit's
    // truncating conversion rounds to the nearest micrometre: the float
    // form of a typed 2.3 lies just below it.
    const double half = toUnits(m_pUnit, 1000000) / 2000000.0;
    // In millimetres half is 1000 / 2000000 = 0.0005. A typed 2.3 is held as about 2.29999995,
    // which alone would be cut to 2299 micrometres; nudged to about 2.3005 it gives 2300. Negative
    // values mirror this.
    const double nudged = shown < 0 ? shown - half : shown + half;
    int out = 0;
    m_pUnit->FromUnits(&nudged, &out, 1, nullptr, 0);
    return out;
}

void CUnitEdit::SetUnits(IMorUnit* unit)
{
    if (!unit) return;
    const bool hadSpin = m_pSpin != nullptr;
    // The value must be read in micrometres while the old unit is still in place: 25.4 mm is kept
    // as 25400 and comes back as 1 inch.
    const int value = hadSpin ? GetValue() : 0;
    // Taken before the old reference is released, since both may be the same object.
    unit->AddRef();
    if (m_pUnit) m_pUnit->Release();
    m_pUnit = unit;
    if (!hadSpin) return;
    if (m_bUseOwnUnit) m_pSpin->SetUnit(unit);
    ApplyRange(TRUE);
    SetValue(value);
}

float CUnitEdit::GetHalfStep() const
{
    float step = 1;
    BYTE decimals = 2;
    if (m_pUnit) m_pUnit->GetEditStep(m_nKind, &step, &decimals);
    // Half of the last decimal shown, in display units: two decimals give 0.01 / 2 = 0.005.
    float smallest = 1;
    for (int i = 0; i < std::clamp(int(decimals), 0, 9); ++i) smallest /= 10;
    return smallest / 2;
}

// ---- CUnitEditList ---------------------------------------------------------

CUnitEditList::~CUnitEditList()
{
    ReleaseUnits();
}

void CUnitEditList::Add(CUnitEdit* edit)
{
    m_Edits.push_back(edit);
}

void CUnitEditList::Remove(CUnitEdit* edit)
{
    auto it = std::find(m_Edits.begin(), m_Edits.end(), edit);
    if (it != m_Edits.end()) m_Edits.erase(it);
}

void CUnitEditList::SetUnitCollection(IMorDocument* document)
{
    if (!document) return;
    IMorUnit* unit = nullptr;
    if (FAILED(document->GetUnit(&unit)) || !unit) return;
    CLSID now{}, held{};
    unit->GetClassID(&now);
    if (m_pUnit) m_pUnit->GetClassID(&held);
    // Units are compared by class, not by pointer, so another object of the same class counts as
    // no change and its reference is given back.
    if (m_pUnit && IsEqualGUID(now, held)) {
        unit->Release();
        return;
    }
    if (m_pUnit) m_pUnit->Release();
    m_pUnit = unit;
    // The loop walks a copy, so an edit constructed during a SetUnits call can grow m_Edits
    // without invalidating the iteration.
    const std::vector<CUnitEdit*> edits = m_Edits;
    for (CUnitEdit* edit : edits) edit->SetUnits(unit);
}

void CUnitEditList::UpdateRanges(IMorDocument* document)
{
    if (!document) return;
    RECT page{};
    if (FAILED(document->GetPageRect(&page))) return;
    // Widened before subtracting, as the difference of two coordinates can exceed an int. The cap
    // below keeps both m and -m representable.
    const long long width = std::llabs(static_cast<long long>(page.right) - page.left);
    const long long height = std::llabs(static_cast<long long>(page.bottom) - page.top);
    const int m = static_cast<int>(std::min<long long>(std::max(width, height), 0x7fffffff));
    for (CUnitEdit* edit : m_Edits) {
        // A page of 210000 by 297000 gives m = 297000: sizes run from 0 to 297000 and positions
        // from -297000 to 297000.
        if (edit->GetUnitType() == UNITTYPE_SIZE) edit->SetRangeNoFormat(0, m);
        if (edit->GetUnitType() == UNITTYPE_POSITION) edit->SetRangeNoFormat(-m, m);
    }
}

void CUnitEditList::ReleaseUnits()
{
    if (m_pUnit) m_pUnit->Release();
    // With no unit held, the next SetUnitCollection counts as a change and reaches every listed
    // edit.
    m_pUnit = nullptr;
}

CUnitEditList& UnitEditList()
{
    // Made on first use, so it is ready for the first edit's constructor, and it outlives edits
    // that are static themselves.
    static CUnitEditList list;
    return list;
}
