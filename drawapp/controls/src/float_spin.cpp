// The float spin button: value, range and format, the text written into and
// read back from the buddy edit, the arrows' growing steps and the drag of
// the middle zone.
#include "controls/float_spin.h"
#include "controls/unit_edit.h"

#include "kmf/guids.h"
#include "kmf/interfaces/units.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

// Stands in when no format is set and when the one set fails oneFloatConversion, so the edit
// always has a printable number.
constexpr const char* kDefaultFormat = "%10.4f";
constexpr UINT kDragCursor = 1260;
constexpr UINT_PTR kRepeatTimer = 1;
// What ReadText takes of the edit's text.
constexpr int kReadLength = 18;

// A printf format with exactly one floating conversion (flags, width and
// precision as digits) and nothing else but literal text and "%%".
bool oneFloatConversion(const std::string& format)
{
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0", format[j])) ++j;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        }
        if (j >= format.size() || !std::strchr("fFeEgGaA", format[j])) return false;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

// The words the evaluator knows whatever the unit collection holds.
constexpr const char* kFunctionWords[] = {"sin", "cos", "tg", "atg", "rad", "trunc", "round"};

bool startsWith(const std::string& word, const std::string& prefix)
{
    return !prefix.empty() && word.compare(0, prefix.size(), prefix) == 0;
}

// The format without its conversions: what it prints around the number.
std::string literalOf(const std::string& format)
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out.push_back(format[i]);
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        while (i + 1 < format.size() && !std::strchr("fFeEgGaA", format[i + 1])) ++i;
        ++i;
    }
    return out;
}

std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

HCURSOR dragCursor()
{
    return ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kDragCursor));
}

} // namespace

BEGIN_MESSAGE_MAP(CFloatSpinButton, CSpinButtonCtrl)
ON_MESSAGE(WM_NCHITTEST, OnNcHitTest)
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_NOTIFY_REFLECT(UDN_DELTAPOS, OnDeltaPos)
END_MESSAGE_MAP()

CFloatSpinButton::~CFloatSpinButton()
{
    if (m_pOwnUnit) m_pOwnUnit->Release();
    if (m_pUnits) m_pUnits->Release();
}

float CFloatSpinButton::ParseNumber(const char* text)
{
    std::string s(text ? text : "");
    if (const size_t comma = s.find(','); comma != std::string::npos) s[comma] = '.';
    size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || (s[start] >= '\t' && s[start] <= '\r'))) ++start;
    if (start < s.size() && s[start] == '+') ++start;
    double value = 0;
    const auto result = std::from_chars(s.data() + start, s.data() + s.size(), value);
    return result.ec == std::errc() ? float(value) : 0.0f;
}

std::string CFloatSpinButton::FormatNumber(const std::string& format, double value)
{
    const std::string& use = oneFloatConversion(format) ? format : std::string(kDefaultFormat);
    // Printed as in the C locale whatever the process's numeric locale is.
    locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    locale_t previous = c ? ::uselocale(c) : locale_t(nullptr);
    const int size = std::snprintf(nullptr, 0, use.c_str(), value);
    std::string out(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0) std::snprintf(out.data(), out.size() + 1, use.c_str(), value);
    if (c) {
        ::uselocale(previous);
        ::freelocale(c);
    }
    return out;
}

bool CFloatSpinButton::IsNumberText(const std::string& text, const std::vector<std::string>& unitWords,
                                    const std::string& literal)
{
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    bool digit = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
            ++i;
        } else if (std::strchr(".,+-*/#^() \t", c)) {
            ++i;
        } else if (isLetter(c)) {
            size_t end = i;
            while (end < text.size() && isLetter(text[end])) ++end;
            const std::string word = lowered(text.substr(i, end - i));
            bool known = false;
            for (const char* f : kFunctionWords) known = known || startsWith(word, f);
            for (const std::string& u : unitWords) known = known || startsWith(word, lowered(u));
            if (!known) return false;
            i = end;
        } else {
            // A unit sign or the format's own text (a degree sign, say).
            bool known = literal.find(c) != std::string::npos;
            for (const std::string& u : unitWords) known = known || u.find(c) != std::string::npos;
            if (!known) return false;
            ++i;
        }
    }
    return digit;
}

std::string CFloatSpinButton::LiteralText(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        out.push_back(*p);
        if (*p == '%') out.push_back('%');
    }
    return out;
}

BOOL CFloatSpinButton::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID, CSpinBuddyEdit* buddy,
                              float minimum, float maximum, float step, float pageStep, LPCSTR format)
{
    m_fValue = 0;
    m_fMin = minimum;
    m_fMax = maximum;
    m_fStep = step;
    m_fPageStep = pageStep;
    m_Format = format ? format : "";
    m_pBuddy = buddy;
    reasonIfNone(SPINREASON_FORMAT);
    UpdateText();
    setReason(SPINREASON_NONE);
    // The window alone: its owner attaches it to the buddy (UDM_SETBUDDY),
    // and each attachment takes the up-down's width from the buddy again.
    return CSpinButtonCtrl::Create(dwStyle, rect, pParentWnd, nID);
}

float CFloatSpinButton::clamp(float value) const
{
    if (value < m_fMin) return m_fMin;
    if (value > m_fMax) return m_fMax;
    if (!(value >= m_fMin && value <= m_fMax)) return m_fMin;
    return value;
}

void CFloatSpinButton::setReason(int reason)
{
    if (m_pBuddy) m_pBuddy->SetChangeReason(reason);
}

void CFloatSpinButton::reasonIfNone(int reason)
{
    if (m_pBuddy && m_pBuddy->GetChangeReason() == SPINREASON_NONE) m_pBuddy->SetChangeReason(reason);
}

void CFloatSpinButton::SetValue(float value)
{
    m_fValue = clamp(value);
    UpdateText();
    setReason(SPINREASON_NONE);
}

float CFloatSpinButton::GetValue()
{
    ReadText();
    return m_fValue;
}

void CFloatSpinButton::SetRange(float minimum, float maximum, float step, float pageStep)
{
    if (minimum > maximum) std::swap(minimum, maximum);
    m_fMin = minimum;
    m_fMax = maximum;
    if (step != 0) m_fStep = step;
    if (pageStep != 0) m_fPageStep = pageStep;
    m_fValue = clamp(m_fValue);
    UpdateText();
}

void CFloatSpinButton::SetFormat(LPCSTR format)
{
    m_Format = format ? format : "";
    reasonIfNone(SPINREASON_FORMAT);
    UpdateText();
    setReason(SPINREASON_NONE);
}

void CFloatSpinButton::SetUnit(IMorUnit* unit)
{
    if (unit) unit->AddRef();
    if (m_pOwnUnit) m_pOwnUnit->Release();
    m_pOwnUnit = unit;
}

void CFloatSpinButton::SetUnits(IMorUnitCollection* units)
{
    if (m_pUnits) m_pUnits->Release();
    m_pUnits = units;
    if (m_pUnits) m_pUnits->AddRef();
}

std::string CFloatSpinButton::FormatValue() const
{
    return FormatNumber(m_Format.empty() ? std::string(kDefaultFormat) : m_Format, double(m_fValue));
}

void CFloatSpinButton::UpdateText()
{
    if (!m_pBuddy || !m_pBuddy->m_hWnd) return;
    const std::string text = FormatValue();
    m_pBuddy->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    m_pBuddy->Invalidate(TRUE);
}

void CFloatSpinButton::ReadText()
{
    if (!m_pBuddy || !m_pBuddy->m_hWnd) return;
    char text[kReadLength + 1] = {};
    ::GetWindowTextA(m_pBuddy->m_hWnd, text, sizeof text);
    m_fValue = clamp(ParseNumber(text));
}

void CFloatSpinButton::EvaluateText()
{
    if (!m_pBuddy || !m_pBuddy->m_hWnd) return;
    // Unit words convert into the spin's own unit, else the given
    // collection's current one, else the application's display unit.
    IMorUnit* target = nullptr;
    if (m_pOwnUnit) {
        target = m_pOwnUnit;
        target->AddRef();
    } else if (m_pUnits) {
        CLSID current{};
        if (SUCCEEDED(m_pUnits->GetCurrentUnit(&current))) m_pUnits->FindUnit(&current, &target);
    } else if (IMorUnit* shown = UnitEditList().CurrentUnit()) {
        target = shown;
        target->AddRef();
    }
    if (!target) return;
    auto* stock =
        static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
    if (stock) {
        const int length = ::GetWindowTextLengthA(m_pBuddy->m_hWnd);
        std::string text(size_t(std::max(length, 0)) + 1, '\0');
        text.resize(size_t(::GetWindowTextA(m_pBuddy->m_hWnd, text.data(), int(text.size()))));
        double result = 0;
        if (SUCCEEDED(stock->Evaluate(text.c_str(), m_bNoUnits ? nullptr : target, &result, nullptr, nullptr, 0)))
            m_fValue = clamp(float(result));
        stock->Release();
    }
    target->Release();
}

BOOL CFloatSpinButton::TextIsNumber() const
{
    if (!m_pBuddy || !m_pBuddy->m_hWnd) return TRUE;
    const int length = ::GetWindowTextLengthA(m_pBuddy->m_hWnd);
    std::string text(size_t(std::max(length, 0)) + 1, '\0');
    text.resize(size_t(::GetWindowTextA(m_pBuddy->m_hWnd, text.data(), int(text.size()))));
    std::vector<std::string> words;
    const auto add = [&words](IMorUnit* unit) {
        const char* name = nullptr;
        if (unit && SUCCEEDED(unit->GetShortName(&name)) && name && *name) words.emplace_back(name);
    };
    if (!m_bNoUnits) {
        add(m_pOwnUnit);
        add(UnitEditList().CurrentUnit());
        for (IMorUnitCollection* units : {m_pUnits, static_cast<IMorUnitCollection*>(KmfGetStockClassObject(
                                                        CLSID_CUnitCollection, IID_IMorUnitCollection))}) {
            if (!units) continue;
            void* position = nullptr;
            IMorUnit* unit = nullptr;
            for (HRESULT hr = units->GetFirstUnit(&position, nullptr, &unit); hr == S_OK;
                 hr = units->GetNextUnit(&position, nullptr, &unit))
                add(unit);
            if (units != m_pUnits) units->Release();
        }
    }
    return IsNumberText(text, words, literalOf(m_Format)) ? TRUE : FALSE;
}

void CFloatSpinButton::step(BOOL reset)
{
    if (m_bDragging) return;
    if (reset)
        m_nRepeat = 0;
    else
        ++m_nRepeat;
    float increment = m_fStep;
    if (m_nRepeat > 10) increment *= 2;
    if (m_nRepeat > 20) increment *= 5;
    if (m_nRepeat > 30) increment *= 10;
    m_fValue = clamp(m_bDirection ? m_fValue + increment : m_fValue - increment);
}

void CFloatSpinButton::OnDeltaPos(NMHDR* pNMHDR, LRESULT* pResult)
{
    const auto* nm = reinterpret_cast<NMUPDOWN*>(pNMHDR);
    if (nm->iDelta == -1 || nm->iDelta == 1) {
        ReadText();
        m_bDirection = nm->iDelta == -1;
        step(TRUE);
        setReason(SPINREASON_STEP);
        UpdateText();
        setReason(SPINREASON_NONE);
    }
    *pResult = 0;
}

void CFloatSpinButton::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kRepeatTimer) {
        ReadText();
        step(FALSE);
        setReason(SPINREASON_STEP);
        UpdateText();
        setReason(SPINREASON_NONE);
    }
    CSpinButtonCtrl::OnTimer(nIDEvent);
}

LRESULT CFloatSpinButton::OnNcHitTest(WPARAM wParam, LPARAM lParam)
{
    POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
    ::ScreenToClient(m_hWnd, &p);
    RECT c;
    GetClientRect(&c);
    m_bMiddleZone = p.x >= c.left && p.x < c.right && p.y >= c.bottom / 2 - 2 && p.y < c.bottom / 2 + 2;
    return DefWindowProc(WM_NCHITTEST, wParam, lParam);
}

BOOL CFloatSpinButton::OnSetCursor(HWND hWnd, UINT nHitTest, UINT message)
{
    const BOOL result = CSpinButtonCtrl::OnSetCursor(hWnd, nHitTest, message);
    if (!m_bMiddleZone) return result;
    ::SetCursor(dragCursor());
    return TRUE;
}

void CFloatSpinButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_nLastY = point.y;
    RECT c;
    GetClientRect(&c);
    if (point.y >= c.bottom / 2 - 2 && point.y < c.bottom / 2 + 2) {
        m_bDragging = TRUE;
        ::SetCapture(m_hWnd);
        ReadText();
        ::SetCursor(dragCursor());
        return;
    }
    CSpinButtonCtrl::OnLButtonDown(nFlags, point);
}

void CFloatSpinButton::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bDragging) {
        CSpinButtonCtrl::OnMouseMove(nFlags, point);
        return;
    }
    if (point.y == m_nLastY) return;
    m_fValue = clamp(m_fValue - float(point.y - m_nLastY) * m_fStep);
    m_nLastY = point.y;
    setReason(SPINREASON_DRAG);
    UpdateText();
    setReason(SPINREASON_NONE);
}

void CFloatSpinButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_bDragging) {
        m_bDragging = FALSE;
        ::ReleaseCapture();
        setReason(SPINREASON_DRAG);
        UpdateText();
        setReason(SPINREASON_NONE);
        Invalidate(TRUE);
    }
    CSpinButtonCtrl::OnLButtonUp(nFlags, point);
    setReason(SPINREASON_RELEASE);
    UpdateText();
    if (m_pBuddy && m_pBuddy->m_hWnd) m_pBuddy->SetFocus();
    setReason(SPINREASON_NONE);
}
