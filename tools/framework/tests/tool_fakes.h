// Stand-ins of the core's interfaces for the tool bases' tests: a document
// with its view list, UI manager and layers, a tool host that records what
// tools ask of it, and a view on a real window whose mapper makes one pixel
// ten document units.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/units.h"
#include "kmf/records/document.h"
#include "null_interfaces.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/user.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tooltest {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Pixels times ten are document units.
class TenMapper final : public IMorMapper {
public:
    // The count starts at one for the owner. Release lowers it but deletes nothing, so the fakes
    // can live on the stack or as members, and a test can read refs to look for a leaked
    // reference.
    LONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP Clone(IMorMapper**, BOOL) override { return E_NOTIMPL; }
    // The inverse flag turns pixels into document units by multiplying; otherwise the division
    // cuts towards zero, so 19 becomes 1 and -5 becomes 0. Both matrices are ignored. Each point
    // is read in full before it is written, so src and dst may be the same array.
    STDMETHODIMP MapPoints(const POINT* src, POINT* dst, int count, const tagTRANSFORMMATRIX2D*,
                           const tagTRANSFORMMATRIX2D*, DWORD flags) override
    {
        for (int i = 0; i < count; ++i) {
            if (flags & MAPF_INVERSE)
                dst[i] = POINT{src[i].x * 10, src[i].y * 10};
            else
                dst[i] = POINT{src[i].x / 10, src[i].y / 10};
        }
        return S_OK;
    }
    // The float, rectangle and outline mappings fail and leave their output untouched. A tool
    // under test gets coordinates from this mapper through MapPoints, MapLengths and GetOrigin
    // alone.
    STDMETHODIMP MapPointsF(const POINT*, tagFPOINT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                            DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapRects(const RECT*, RECT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                          DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapRectsF(const RECT*, tagFRECT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                           DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapMegaline(const tagMEGAPPLINE*, tagMEGAPPLINE**, const tagTRANSFORMMATRIX2D*,
                             const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapMegalineInPlace(tagMEGAPPLINE*, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                                    DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapOutline(const tagMEGAPPLINE*, tagFMEGAPPLINE**, const tagTRANSFORMMATRIX2D*,
                            const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapOutlineInPlace(tagFMEGAPPLINE*, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                                   DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP FreeMegaline(tagMEGAPPLINE*) override { return E_NOTIMPL; }
    STDMETHODIMP FreeOutline(tagFMEGAPPLINE*) override { return E_NOTIMPL; }
    // Flags 3 turn pixels into document lengths, 2 the reverse.
    STDMETHODIMP MapLengths(const LONG* src, LONG* dst, int count, DWORD flags) override
    {
        // 25 pixels become 250 units with the inverse flag, and 256 units become 25 pixels without
        // it, the remainder being dropped.
        for (int i = 0; i < count; ++i) dst[i] = (flags & MAPF_INVERSE) ? src[i] * 10 : src[i] / 10;
        return S_OK;
    }
    STDMETHODIMP MapLengthsF(const LONG*, float*, int, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SnapToStep(const POINT*, POINT*, POINT*, BOOL, BOOL) override { return E_NOTIMPL; }
    // Reported by GetOrigin but not applied by MapPoints, so changing it does not shift mapped
    // points.
    POINT origin{0, 0};
    STDMETHODIMP GetOrigin(POINT* out) override
    {
        *out = origin;
        return S_OK;
    }
    STDMETHODIMP ApplyMatrix(const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, const POINT*, const POINT*,
                             float) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SaveRestoreState(BOOL) override { return E_NOTIMPL; }
};

// One item sent to a command group.
struct SentItem {
    int row;
    int item;
    // The raw value as passed. When it was a pointer it may be stale once the call has returned,
    // so tests should read the copies in pair or texts instead.
    LONG_PTR data;
    POINT pair; // the pair the data pointed at, for the position items
};

// Row 1 the document command bar, row 2 the view command bar.
class RecordingUIManager final : public KmfNullUIManager {
public:
    LONG refs = 1;
    // Kept in call order, one entry for each ExecuteItem, whatever the row.
    std::vector<SentItem> sent;
    std::vector<std::pair<int, int>> invoked;
    std::vector<std::pair<int, std::string>> texts; // the application command bar's items
    LONG_PTR itemValue = 0;                         // what QueryItem writes
    DWORD groupFlags = 0;                           // the document command bar's flags word
    std::vector<std::pair<int, DWORD>> states;      // SetItemState: item, state
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // Answers IUnknown and its own interface with a counted reference. Other requests get a
        // null pointer and E_NOINTERFACE, the usual COM contract.
        if (iid == IID_IUnknown || iid == IID_IMorUIManager) {
            *out = static_cast<IMorUIManager*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // The row is the key by which the other methods tell the groups apart. An unknown group gets
    // row -1 and E_FAIL, so a caller that checks either one notices.
    STDMETHODIMP FindGroup(REFGUID group, int* outRow) override
    {
        *outRow = group == GUID_DocumentSettingsGroup ? 1
                  : group == GUID_ViewCommandGroup    ? 2
                  : group == GUID_AppCommandGroup     ? 3
                                                      : -1;
        return *outRow > 0 ? S_OK : E_FAIL;
    }
    STDMETHODIMP ExecuteItem(int row, int item, LONG_PTR data, int) override
    {
        SentItem s{row, item, data, {}};
        // For these four items the data is the address of a POINT, which is copied now because the
        // caller's variable may be gone by the time a test looks. Null data leaves the pair at
        // zero.
        if (data && (item == 109 || item == 110 || item == 31 || item == 32))
            s.pair = *reinterpret_cast<const POINT*>(data);
        sent.push_back(s);
        // On row 3 nonzero data is read as a zero-terminated string and copied; zero data is
        // recorded as an empty text.
        if (row == 3) texts.emplace_back(item, data ? reinterpret_cast<const char*>(data) : "");
        return S_OK;
    }
    STDMETHODIMP InvokeItem(int row, int item) override
    {
        invoked.emplace_back(row, item);
        return S_OK;
    }
    STDMETHODIMP GetGroupInfo(int row, DWORD** outStates) override
    {
        // Hands out the address of groupFlags itself, so bits a tool changes through the pointer
        // are seen at once by a test reading the field. Rows other than 1 fail and leave the
        // pointer alone.
        if (row != 1) return E_FAIL;
        *outStates = &groupFlags;
        return S_OK;
    }
    STDMETHODIMP SetItemState(int, int item, DWORD state, int) override
    {
        // The row is not recorded, so a test that looks at states cannot tell equal item numbers
        // of two groups apart.
        states.emplace_back(item, state);
        return S_OK;
    }
    // The argument carries the address of a LONG_PTR that receives the answer, so it must point at
    // writable storage. The same itemValue is given for any row and item.
    STDMETHODIMP QueryItem(int, int, LONG_PTR argument) override
    {
        *reinterpret_cast<LONG_PTR*>(argument) = itemValue;
        return S_OK;
    }
    std::map<std::pair<int, int>, DWORD> bits; // row and item: the state word the bit calls leave
    STDMETHODIMP SetItemStateBits(int row, int item, DWORD set, int) override
    {
        // A missing entry starts at zero, so setting 4 and then 1 on a new item leaves 5, and
        // clearing 4 leaves 1. These words are separate from the log that SetItemState fills.
        bits[{row, item}] |= set;
        return S_OK;
    }
    STDMETHODIMP ClearItemStateBits(int row, int item, DWORD clear, int) override
    {
        bits[{row, item}] &= ~clear;
        return S_OK;
    }
    // An item whose bits were never touched reads as zero; the lookup adds that zero entry to the
    // map.
    STDMETHODIMP GetItemState(int row, int item, DWORD* out) override
    {
        *out = bits[{row, item}];
        return S_OK;
    }
    int Count(int row, int item) const
    {
        int n = 0;
        // Each comparison adds one or zero, so the result is how often ExecuteItem was called for
        // exactly this row and item.
        for (const SentItem& s : sent) n += s.row == row && s.item == item;
        return n;
    }
};

// The active layer is shown; locked as the test says.
class FakeLayers final : public KmfNullVirtualLayers {
public:
    LONG refs = 1;
    bool visible = true;
    bool locked = false;
    const char* name = "Layer 1"; // null: the name cannot be had
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorVirtualLayers) {
            *out = static_cast<IMorVirtualLayers*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // The active layer is number 1 whatever the test sets; LayerParams does not look at the layer
    // it is asked about.
    STDMETHODIMP GetActiveLayer(int* layer) override
    {
        *layer = 1;
        return S_OK;
    }
    STDMETHODIMP LayerParams(BOOL, int, const int* codes, LONG_PTR* values, int count) override
    {
        // A request for the name alone is told from the state request by its count of one. A null
        // name makes it fail, which lets a test try that path.
        if (count == 1 && codes[0] == LAYERPARAM_NAME) {
            if (!name) return E_FAIL;
            // The address of the test's own string is passed, not a copy, so the text has to
            // outlive its use by the caller.
            values[0] = reinterpret_cast<LONG_PTR>(name);
            return S_OK;
        }
        // The codes are not looked at here: the first value is the visible state and the second
        // the locked state, so a caller has to ask in that order. Further values, and a single
        // code other than the name, stay unwritten although the call succeeds.
        if (count >= 2) {
            values[0] = visible ? 1 : 0;
            values[1] = locked ? 1 : 0;
        }
        return S_OK;
    }
};

// A view on a real window; its UI manager is the document's.
class WindowView final : public KmfNullView {
public:
    LONG refs = 1;
    // Null until a test creates a window; GetHWND then hands out null and fails.
    HWND window = nullptr;
    DWORD drawState = 0x20000;
    TenMapper mapper;
    // Borrowed from the document without a reference, so the document has to outlive the view's
    // use. Null makes GetViewUIManager fail.
    RecordingUIManager* ui = nullptr;
    int page = 1;
    struct ZoomCall {
        int mode;
        // Tells a zoom without data from one at the point (0, 0), since point and rect are zero in
        // both cases.
        bool withData;
        POINT point;
        RECT rect;
    };
    std::vector<ZoomCall> zooms;
    STDMETHODIMP Zoom(int mode, void* data) override
    {
        ZoomCall call{mode, data != nullptr, {}, {}};
        if (data) {
            call.point = *static_cast<const POINT*>(data);
            call.rect = *static_cast<const RECT*>(data);
        }
        zooms.push_back(call);
        return S_OK;
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorView) {
            *out = static_cast<IMorView*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetHWND(HWND* out) override
    {
        *out = window;
        return window ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetDrawState(DWORD* bits) override
    {
        *bits = drawState;
        return S_OK;
    }
    STDMETHODIMP GetDefaultMapper(IMorMapper** out) override
    {
        // The mapper is a member of the view. The reference taken here keeps the count balanced
        // with the caller's Release but does not keep the mapper alive after the view.
        mapper.AddRef();
        *out = &mapper;
        return S_OK;
    }
    STDMETHODIMP GetCurrentPage(int* out) override
    {
        *out = page;
        return S_OK;
    }
    STDMETHODIMP GetViewUIManager(IMorUIManager** out, BOOL) override
    {
        if (!ui) return E_FAIL;
        ui->AddRef();
        *out = ui;
        return S_OK;
    }
};

// A selection whose summary names a page; empty when told.
class FakeSelection final : public KmfNullSelection {
public:
    LONG refs = 1;
    // Governs just the return value of GetInfo; the contents of info are left as the test set
    // them.
    bool empty = true;
    tagMORSELECTIONINFO info{};
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorSelection) {
            *out = static_cast<IMorSelection*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetInfo(tagMORSELECTIONINFO** out) override
    {
        *out = &info;
        // S_FALSE also passes the SUCCEEDED macro, and the summary is handed out in either case,
        // so a caller has to compare with S_OK to notice an empty selection.
        return empty ? S_FALSE : S_OK;
    }
    std::map<int, int> commandAnswers; // the answer to each selection command; 0 for the rest
    std::vector<int> askedPages;
    STDMETHODIMP GetCommandStates(const int* commands, const LONG_PTR*, int count, int page, int, int* states) override
    {
        askedPages.push_back(page);
        // The lookup is guarded by count, so asking for an unlisted command answers 0 without
        // adding an entry to the map.
        for (int i = 0; i < count; ++i) states[i] = commandAnswers.count(commands[i]) ? commandAnswers[commands[i]] : 0;
        return S_OK;
    }
};

// One object with one count behind two interfaces. Both bases lead to IUnknown, so the tests name
// IMorDocument when they pass the document on. The UI manager, selection and layers are members,
// handed out with a counted reference but living exactly as long as the document.
class FakeDocument final : public KmfNullDocument, public KmfNullDocumentViews {
public:
    LONG refs = 1;
    RecordingUIManager ui;
    FakeSelection selection;
    FakeLayers layers;
    // Borrowed pointers in the order of enumeration. The document takes a reference just when it
    // hands a view out, so the test keeps the views alive.
    std::vector<IMorView*> views;
    std::vector<int> viewCommands;
    IMorUnit* unit = nullptr; // the display unit, when set
    STDMETHODIMP GetUnit(IMorUnit** out) override
    {
        // Without a unit the call fails and leaves the output unwritten.
        if (!unit) return E_FAIL;
        unit->AddRef();
        *out = unit;
        return S_OK;
    }
    // Points snap to multiples of this (0: nothing snaps).
    LONG snapStep = 0;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // IUnknown is given by way of IMorDocument whichever interface is asked, so that two
        // queries yield the same pointer, as COM's identity rule demands.
        if (iid == IID_IUnknown || iid == IID_IMorDocument)
            *out = static_cast<IMorDocument*>(this);
        else if (iid == IID_IMorDocumentViews)
            *out = static_cast<IMorDocumentViews*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ++refs;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetUIManager(IMorUIManager** out) override
    {
        ui.AddRef();
        *out = &ui;
        return S_OK;
    }
    STDMETHODIMP GetSelection(IMorSelection** out) override
    {
        selection.AddRef();
        *out = &selection;
        return S_OK;
    }
    STDMETHODIMP GetVirtualLayers(IMorVirtualLayers** out) override
    {
        layers.AddRef();
        *out = &layers;
        return S_OK;
    }
    STDMETHODIMP SnapPoint(IMorMapper*, int, const POINT* in, POINT* out, POINT*, DWORD) override
    {
        *out = *in;
        // Without a step the point comes back unchanged with 1, which tells the caller that
        // nothing snapped.
        if (!snapStep) return 1;
        auto snap = [this](LONG v) {
            // The second modulo makes the remainder positive for negative coordinates too. With
            // step 10, -7 has remainder 3 and goes to -10, while -3 has remainder 7 and goes to 0.
            // A tie goes up: 5 becomes 10 and -5 becomes 0.
            const LONG r = ((v % snapStep) + snapStep) % snapStep;
            return r * 2 < snapStep ? v - r : v - r + snapStep;
        };
        *out = POINT{snap(in->x), snap(in->y)};
        return S_OK;
    }
    STDMETHODIMP GetFirstView(void** position, IMorView** view) override
    {
        *position = reinterpret_cast<void*>(static_cast<LONG_PTR>(0));
        // The position is an index stored in a pointer, never an address. Starting at 0 and
        // passing on to GetNextView returns the first view and leaves 1 as the next position; with
        // no views it gives null and S_FALSE.
        return GetNextView(position, view);
    }
    STDMETHODIMP GetNextView(void** position, IMorView** view) override
    {
        const size_t at = static_cast<size_t>(reinterpret_cast<LONG_PTR>(*position));
        // Past the end the position stays as it is, so asking again gives the same null view and
        // S_FALSE.
        if (at >= views.size()) {
            *view = nullptr;
            return S_FALSE;
        }
        *view = views[at];
        (*view)->AddRef();
        *position = reinterpret_cast<void*>(static_cast<LONG_PTR>(at + 1));
        return S_OK;
    }
    STDMETHODIMP CommandAllViews(IMorView*, int command, void*) override
    {
        // Just notes the command; the views in the list are not called.
        viewCommands.push_back(command);
        return S_OK;
    }
};

// A host that answers each event as told and records what tools ask of it.
class RecordingHost final : public KmfNullToolHost {
public:
    LONG refs = 1;
    std::vector<int> events;
    // Lets a test choose the result of each event. When it is not set, SendEvent returns 1.
    std::function<HRESULT(int event, void* data)> answer;
    // Pointers without a reference, meant for comparison with a known tool, not for calling.
    std::vector<IMorTool*> removed;
    std::vector<IMorTool*> started; // each held with a reference
    // A nonzero token that is passed around and compared but never dereferenced.
    void* currentValue = reinterpret_cast<void*>(0x40);
    std::vector<void*> startKeys;
    DWORD keys = 0; // what GetKeyState reports
    int captures = 0;
    ~RecordingHost()
    {
        // Gives back the references StartTool took. A test that takes a tool out of started has to
        // release it itself.
        for (IMorTool* tool : started) tool->Release();
    }
    STDMETHODIMP StartTool(IMorTool* tool, const GUID*, void*, void* reference, BOOL after, void**) override
    {
        tool->AddRef();
        started.push_back(tool);
        // Keeps the reference node when the tool is to go after it, and null otherwise, in step
        // with started. The tool is not initialised here; a test does that with InitTool.
        startKeys.push_back(after ? reference : nullptr);
        return S_OK;
    }
    STDMETHODIMP GetCurrentValue(void** node) override
    {
        *node = currentValue;
        return S_OK;
    }
    STDMETHODIMP FindTool(IMorTool*, void** node) override
    {
        *node = currentValue;
        // The same node is found for any tool, so where a tool asks to be placed does not depend
        // on which tool it looked up.
        return S_OK;
    }
    STDMETHODIMP GetKeyState(DWORD* bits) override
    {
        *bits = keys;
        return S_OK;
    }
    int releases = 0;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorToolHost) {
            *out = static_cast<IMorToolHost*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP SendEvent(IUnknown*, int event, void* data) override
    {
        // Recorded before the answer runs, so the event is already in the list if the answer looks
        // at it.
        events.push_back(event);
        return answer ? answer(event, data) : 1;
    }
    STDMETHODIMP RemoveToolByKey(IMorTool* tool) override
    {
        // The tool stays in started and keeps its reference. It is not told to let go of its view
        // either, so a test has to send that event itself.
        removed.push_back(tool);
        return S_OK;
    }
    STDMETHODIMP SetCapture(IMorView*) override
    {
        ++captures;
        return S_OK;
    }
    STDMETHODIMP ReleaseCapture(IMorView*) override
    {
        ++releases;
        return S_OK;
    }
};

// A white memory DC in the inverting mode the marks are drawn in.
class MarksCanvas {
public:
    static constexpr int kWidth = 200, kHeight = 150;
    MarksCanvas()
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, kWidth, kHeight};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // On a white ground this mix shows the pen's own colour, since NOT (blue XOR white) is
        // blue, and a second pass brings the white back.
        SetROP2(dc, R2_NOTXORPEN);
    }
    ~MarksCanvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    std::vector<COLORREF> Pixels() const
    {
        std::vector<COLORREF> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) out.push_back(GetPixel(dc, x, y));
        return out;
    }
    HDC dc;

private:
    HBITMAP bitmap;
    HGDIOBJ old;
};

#pragma GCC diagnostic pop

// Starts a tool as the host does: event 13 with the document and the host.
inline HRESULT InitTool(IMorTool* tool, IUnknown* document, IMorToolHost* host)
{
    // The records start with their own size. This one lives on the stack, so it is valid for the
    // length of the OnEvent call and no longer.
    tagEVINITTOOLDATA init{sizeof(tagEVINITTOOLDATA), 2, document, host, GUID{}, nullptr};
    return tool->OnEvent(nullptr, TOOLEV_INIT, &init);
}

inline HRESULT SendMouse(IMorTool* tool, int event, IMorView* view, LONG x, LONG y)
{
    // The position is in window pixels. Buttons and modifiers have no place in the record; a test
    // sets them beforehand in RecordingHost::keys.
    tagEVMOUSEDATA mouse{sizeof(tagEVMOUSEDATA), 1, view, x, y};
    return tool->OnEvent(nullptr, event, &mouse);
}

inline HRESULT SendView(IMorTool* tool, int event, IMorView* view)
{
    tagEVVIEWDATA record{sizeof(tagEVVIEWDATA), 1, view};
    return tool->OnEvent(nullptr, event, &record);
}

inline HRESULT SendKey(IMorTool* tool, int event, DWORD value)
{
    // Names the one key that changed. The keys held at that moment come from RecordingHost::keys,
    // so a test sets both to describe a key press.
    tagEVKEYDATA key{sizeof(tagEVKEYDATA), 0, value};
    return tool->OnEvent(nullptr, event, &key);
}

} // namespace tooltest
