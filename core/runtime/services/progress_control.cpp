// The progress control. It draws nothing itself: it sets the states of the
// progress bar and status text items of the application's command group.
#include "kmf/runtime/progress.h"
#include "kmf/interfaces/progress.h"
#include "kmf/guids.h"

#include "kmf/interfaces/ui_manager.h"
#include "progress_control.h"
#include "kmf/runtime/library.h"
#include "win/com_object.h"
#include "win/sync.h"
#include "win/time.h"
#include "win/user.h"

#include <new>
#include <vector>

namespace {

constexpr int kItemBar = 4;
constexpr int kItemText = 5;
constexpr DWORD kStateVisible = 8;
// Used when SetDelay is given 0, so 0 does not mean an immediate bar.
constexpr int kDefaultDelay = 150;
constexpr int kVkEscape = 27;
// What the application's progress display answers for a step the user cancelled.
constexpr HRESULT kDisplayCancelled = 0x20000100;

// One slice of the bar: width is its share of the whole (1.0), and keepText makes SetProgress
// ignore texts while the slice is current.
struct Part {
    float width;
    int keepText;
};

// Maps the progress of nested steps onto one bar running from 0 to 1. m_partStart and m_partWidth
// place the current part, and m_parts is a stack with the parts still to come below it.
// BeginSubRange splits the current part, EndSubRange moves on to the next, and SetProgress turns a
// fraction of the part into a place on the whole bar, then answers 1 if the user cancelled. A
// pending delay is checked only inside SetProgress. With a null UI manager nothing is displayed,
// but cancelling still works.
class CProgressControl final : public KvComObject<CProgressControl, KvIids<IMorProgress, IID_IMorProgress>> {
public:
    CProgressControl(HANDLE cancel, IMorUIManager* ui, const kmf::ProgressClock& clock)
        : m_ui(ui), m_cancel(cancel), m_clock(clock)
    {
        if (m_ui) {
            m_ui->AddRef();
            m_ui->FindGroup(GUID_AppCommandGroup, &m_group);
        }
        // From here on the stack is never left empty; BeginSubRange and EndSubRange read its last
        // element.
        m_parts.push_back(Part{1.0f, 0});
        const float zero = 0.0f;
        SetProgress(&zero, "", 0);
    }
    ~CProgressControl()
    {
        // With a start of 1 the step below lands at or past the end whatever part is current, and
        // SetProgress brings it back to 1.0.
        m_partStart = 1.0f;
        const float one = 1.0f;
        SetProgress(&one, nullptr, 0);
        // Let the full bar be seen before it goes; a bar that never showed
        // (a quick import: a preview, a small file) holds nothing up.
        if (m_ui && m_barVisible) m_clock.sleep(100);
        Show(0);
        // The last part may have asked to keep its text, and the empty string below would then be
        // ignored. Only the text is reset here: SetProgress never lowers m_current.
        m_keepText = 0;
        const float zero = 0.0f;
        SetProgress(&zero, "", 0);
        if (m_ui) m_ui->Release();
        // Comes last because a SetProgress above can still see the delay run out and set the wait
        // cursor.
        if (m_savedCursor) SetCursor(m_savedCursor);
    }

    STDMETHODIMP_(int) SetProgress(const float* fraction, const char* text, LONG_PTR) override;
    STDMETHODIMP_(int) Show(int on) override
    {
        on = on ? 1 : 0;
        if (!m_ui || on == m_shown) return 0;
        // While a delay is pending only the wish is recorded; SetProgress shows the bar once the
        // delay has run out.
        m_shown = on;
        if (!on)
            showBar(false);
        else if (m_delay == -1)
            showBar(true);
        return 0;
    }
    // Replaces the current part by count parts inside it, equal ones if weights is null. Weights
    // are shares of the current width: a part 0.8 wide split by {0.25, 0.75} gives 0.2 and 0.6.
    STDMETHODIMP_(int) BeginSubRange(int count, const float* weights, int keepText) override
    {
        if (count <= 0) return 0; // nothing to split into: the current part stays
        float width = 0.0f;
        if (!m_parts.empty()) {
            width = m_parts.back().width;
            m_parts.pop_back();
        }
        // Pushed from last to first, so that part 0 ends on top as the current one.
        for (int i = count - 1; i >= 0; --i)
            m_parts.push_back(Part{weights ? width * weights[i] : width / static_cast<float>(count), keepText});
        m_partWidth = m_parts.back().width;
        m_keepText = m_parts.back().keepText;
        return 0;
    }
    // Fills the current part and moves to the next, answering 1 if there is none. After parts of
    // 0.2 and 0.6 starting at 0, the first call leaves the start at 0.2 and the width at 0.6.
    STDMETHODIMP_(int) EndSubRange() override
    {
        const float next = m_partStart + m_partWidth;
        const float one = 1.0f;
        SetProgress(&one, nullptr, 0);
        if (m_parts.empty()) return 1;
        const Part finished = m_parts.back();
        m_parts.pop_back();
        if (!m_parts.empty()) {
            m_partWidth = m_parts.back().width;
            m_keepText = m_parts.back().keepText;
            m_partStart = next;
            return 0;
        }
        // The last part goes back on the stack, so a later BeginSubRange still has a width to
        // split.
        m_parts.push_back(finished);
        return 1;
    }
    // Starts a delay, or drops the pending one for -1. A pending delay is not restarted: the call
    // answers 1 and changes only the wait cursor choice.
    STDMETHODIMP_(int) SetDelay(int milliseconds, int waitCursor) override
    {
        m_waitCursor = waitCursor;
        if (milliseconds == -1) {
            if (m_delay == -1) return 1;
            m_delay = -1;
            return 0;
        }
        if (m_delay != -1) return 1;
        m_delayStart = m_clock.now();
        m_delay = milliseconds == 0 ? kDefaultDelay : milliseconds;
        return 0;
    }

private:
    // Callers must have checked m_ui.
    void showBar(bool visible)
    {
        m_ui->SetItemState(m_group, kItemBar, visible ? kStateVisible : 0, 1);
        m_barVisible = visible;
    }

    IMorUIManager* m_ui;
    int m_group = -1;
    float m_shownValue = -1000.0f;
    float m_current = -1000.0f;
    float m_partStart = 0.0f;
    float m_partWidth = 1.0f;
    int m_keepText = 0;
    // Tick at which the delay began. From 0xFFFFFFF0 to 0xA0 the unsigned difference is 176, which
    // is past the default 150.
    DWORD m_delayStart = 0;
    int m_delay = -1;
    HCURSOR m_savedCursor = nullptr;
    int m_waitCursor = 0;
    // Whether the bar is wanted; during a delay this is 1 while m_barVisible is still false.
    int m_shown = 0;
    bool m_barVisible = false; // the bar is on the screen
    bool m_displayCancelled = false;
    HANDLE m_cancel;
    std::vector<Part> m_parts; // the current part last
    kmf::ProgressClock m_clock;
};

int CProgressControl::SetProgress(const float* fraction, const char* text, LONG_PTR)
{
    // Tick arithmetic in unsigned words stays right across the counter's wrap.
    if (m_delay != -1 && m_clock.now() - m_delayStart > static_cast<DWORD>(m_delay)) {
        if (m_waitCursor) {
            HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
            // Only the first cursor is kept: after a second delay the previous one may be the wait
            // cursor itself.
            if (!m_savedCursor) m_savedCursor = previous;
        }
        if (m_shown && m_ui) showBar(true);
        m_delay = -1;
    }
    if (m_ui) {
        if (fraction) {
            float f = *fraction;
            if (!(f >= 0.0f)) f = 0.0f; // also NaN
            if (f > 1.0f) f = 1.0f;
            // With a part starting at 0.2 and 0.4 wide, a fraction of 0.5 gives 0.4 of the whole.
            const float whole = m_partStart + f * m_partWidth;
            if (whole > m_current) m_current = whole;
            // Steps of 0.05 or less are not drawn, so a bar standing at 0.94 could miss its end.
            // The jump to 1.0 makes the last step at least 0.06.
            if (m_current > 0.94f) m_current = 1.0f;
            if (m_current - m_shownValue > 0.05f) {
                m_shownValue = m_current;
                // The display's step takes a key off the queue itself and
                // answers the cancel code for Escape: that Escape cancels too.
                if (m_ui->ExecuteItem(m_group, kItemBar, static_cast<LONG_PTR>(static_cast<int>(m_current * 100.0f)),
                                      1) == kDisplayCancelled)
                    m_displayCancelled = true;
            }
        }
        if (text && !m_keepText) {
            const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(text);
            // Values up to 0xFFFF are string resource ids carried in the pointer, not addresses.
            if (value > 0xFFFF) {
                m_ui->ExecuteItem(m_group, kItemText, reinterpret_cast<LONG_PTR>(text), 1);
            } else if (char* loaded = KmfLoadString(static_cast<UINT>(value))) {
                m_ui->ExecuteItem(m_group, kItemText, reinterpret_cast<LONG_PTR>(loaded), 1);
                KmfFreeLoadedString(loaded);
            }
        }
    }
    if (m_displayCancelled) {
        m_displayCancelled = false;
        return 1;
    }
    // A cancel event replaces the keyboard check below; the zero timeout only polls it.
    if (m_cancel) return WaitForSingleObject(m_cancel, 0) == WAIT_OBJECT_0 ? 1 : 0;
    MSG msg;
    if (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) && msg.wParam == kVkEscape) return 1;
    return 0;
}

DWORD TickNow()
{
    return GetTickCount();
}
void SleepFor(DWORD ms)
{
    Sleep(ms);
}

} // namespace

namespace kmf {

HRESULT NewProgressControl(IMorProgress** out, HANDLE cancelEvent, IMorUIManager* ui, const ProgressClock* clock)
{
    if (!out) return E_INVALIDARG;
    // The control copies the clock, so this local may go out of scope.
    const ProgressClock system{&TickNow, &SleepFor};
    CProgressControl* control = new (std::nothrow) CProgressControl(cancelEvent, ui, clock ? *clock : system);
    *out = control;
    if (!control) return E_OUTOFMEMORY;
    control->AddRef();
    return S_OK;
}

} // namespace kmf

HRESULT KmfCreateProgressControl(IMorProgress** out, HANDLE cancelEvent)
{
    IMorUIManager* ui = KmfGetGlobalUIManager(FALSE);
    const HRESULT hr = kmf::NewProgressControl(out, cancelEvent, ui, nullptr);
    // The control holds its own reference by now, or was never made.
    if (ui) ui->Release();
    return hr;
}
