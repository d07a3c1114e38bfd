// The selection marks, drawn by each selected object into a hairline draw
// context: the pass waits for a pause in the user's input and gives way to
// it, leaving in the caller's cookie where it stopped, so that the same
// marks can be drawn again to take them away. The hit test on the selected
// objects and their start points.
#include "selection.h"

#include "kmf/exchange/keyboard.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "win/gdi.h"
#include "win/sync.h"

#include <chrono>

using namespace kmf::sel;

namespace {

constexpr int kQuietRounds = 8;
constexpr DWORD kRoundMilliseconds = 25;
constexpr DWORD kHairline = 1;
void* const kPassComplete = reinterpret_cast<void*>(static_cast<intptr_t>(-1));

// The input test of a drawing pass, made before an object once a millisecond
// at most: each test lets the window system's events in (a poll of its
// connection), which costs more than drawing most outlines, while a pass
// still gives way within a millisecond and an object of pending input.
class InputWatch {
public:
    bool Pending()
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_tested && now - m_last < kInterval) return false;
        m_tested = true;
        m_last = now;
        return kmf::keyboardIsInputPending() != FALSE;
    }

private:
    static constexpr std::chrono::microseconds kInterval{1000};
    bool m_tested = false;
    std::chrono::steady_clock::time_point m_last;
};

} // namespace

STDMETHODIMP CSelection::DrawMarks(const tagTRANSFORMMATRIX2D* matrix, void** resume, HDC dc, IMorMapper* mapper)
{
    if (!Ready()) return E_UNEXPECTED;
    if (!dc || !mapper) return E_INVALIDARG;
    if (Empty()) return S_FALSE;
    GdiFlush();
    Entry* first = FirstEntry();
    if (resume && !*resume) {
        for (int round = 0; round < kQuietRounds; ++round) {
            if (kmf::keyboardIsInputPending()) {
                *resume = first;
                return S_OK;
            }
            Sleep(kRoundMilliseconds);
        }
    }
    IMorMapper* clone = nullptr;
    HRESULT hr = mapper->Clone(&clone, TRUE);
    if (FAILED(hr)) return hr;
    if (!clone) return E_FAIL;
    clone->ApplyMatrix(matrix, nullptr, nullptr, nullptr, 1.0f);
    IMorDrawContext* context = nullptr;
    hr = KmfCreateDrawContext(&context, kHairline, dc, clone, DocumentUnknown(), nullptr, nullptr, 0, 0, 0);
    if (FAILED(hr) || !context) {
        clone->Release();
        return FAILED(hr) ? hr : E_FAIL;
    }
    bool stopped = false;
    InputWatch input;
    for (Entry* e = first; e && SUCCEEDED(hr); e = dsDListNext(e, nullptr)) {
        // A second pass ends where the first one stopped.
        if (resume && *resume == e) {
            *resume = nullptr;
            stopped = true;
            break;
        }
        Item* item = ItemOf(e);
        if (item->pObject->IsGroupStart()) continue; // its members draw themselves
        if (resume && !*resume && input.Pending()) {
            *resume = e;
            stopped = true;
            break;
        }
        hr = item->pObject->Draw(context);
    }
    context->Release();
    clone->Release();
    if (FAILED(hr)) return hr;
    if (resume && !stopped) *resume = *resume ? nullptr : kPassComplete;
    return S_OK;
}

STDMETHODIMP CSelection::HitTest(const POINT* point, int tolerance)
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    if (!point) return E_INVALIDARG;
    for (Entry* e = FirstEntry(); e; e = dsDListNext(e, nullptr))
        if (ItemOf(e)->pObject->HitTest(point, tolerance, 2, nullptr)) return S_OK;
    return S_FALSE;
}

STDMETHODIMP CSelection::GetStartPoints(POINT* points, int capacity, int* count)
{
    if (!Ready()) return E_UNEXPECTED;
    if (!points || !count || capacity <= 0) return E_INVALIDARG;
    *count = 0;
    if (Empty()) return S_FALSE;
    for (Entry* e = FirstEntry(); e && *count < capacity; e = NextTop(e)) {
        POINT p{};
        if (ItemOf(e)->pObject->GetFirstPoint(&p) == S_OK) points[(*count)++] = p;
    }
    return *count > 0 ? S_OK : S_FALSE;
}
