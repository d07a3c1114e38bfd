// A draw context for tests: it records the calls that drawing code makes
// (by name, with the drawing state at the time), keeps the flags, the
// applied matrices and the colour transform's state on a stack that
// SaveRestoreState pushes and pops, and hands out the style table, clip
// rectangle, device type and colour transform that the test gave it.
#pragma once

#include <string>
#include <vector>

#include "kmf/document/text_frame.h"
#include "kmf/guids.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/styles.h"

namespace kmf_fake_draw {

// A snapshot by value: later changes to the context do not alter calls already recorded. Without a
// colour transform the last three fields keep their defaults.
struct Call {
    std::string name;
    DWORD flags = 0;        // the draw context's flags when the call came
    int matrices = 0;       // matrices applied and not yet restored
    BOOL replacing = FALSE; // the colour transform replaced colours
    DWORD replaceRgb = 0;
    float brightness = 0.0f;
};

// The recording and the simulated state share the same members: each recorded call copies the
// state as it stands, so whether a method records before or after changing the state decides what
// the entry shows.
class RecordingDrawContext final : public IMorDrawContext {
public:
    // The getters add a reference for their caller, but the context holds none itself, so the test
    // must keep both objects alive while drawing code uses it.
    IMorStyleTable* styles = nullptr;     // no reference
    IMorColorTransform* colors = nullptr; // no reference
    RECT clip{0, 0, 0, 0};
    tagDEVICETYPE device{};
    DWORD flags = 0;
    std::vector<Call> calls;
    std::vector<tagTRANSFORMMATRIX2D> applied; // in force, innermost last
    struct TextCall {
        tagTEXTPLACEMENT placement;
        LONG textStyle;
    };
    std::vector<TextCall> texts; // DrawTextObject's arguments, in order

    // The names of the calls recorded, in order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Call& call : calls) names.push_back(call.name);
        return names;
    }
    // Recorded by the fake objects of a test too, so that the order of
    // object drawing and context calls shows in one list.
    void Record(const std::string& name)
    {
        // Reads the colour transform at this moment too, because drawing code may change or
        // restore it before the test looks at the list.
        Call call;
        call.name = name;
        call.flags = flags;
        call.matrices = static_cast<int>(applied.size());
        if (colors) {
            tagCOLORDATALITE colour{};
            colors->GetReplaceColor(&call.replacing, &colour);
            call.replaceRgb = colour.value;
            colors->GetBrightness(&call.brightness);
        }
        calls.push_back(call);
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorDrawContext) {
            *out = static_cast<IMorDrawContext*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants and Release never deletes, so the lifetime belongs to whoever
    // declared the context, and it can live on the stack.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP GetMapper(IMorMapper** out) override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetDocument(IMorDocument** out) override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override
    {
        *out = styles;
        // S_FALSE passes a SUCCEEDED test, so a caller has to check the pointer as well; it is
        // null here.
        if (!styles) return S_FALSE;
        styles->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetColorTransform(IMorColorTransform** out) override
    {
        *out = colors;
        if (!colors) return S_FALSE;
        colors->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetClipRect(RECT* out) override
    {
        *out = clip;
        // The edges are or-ed together, so only the all-zero rectangle means no clip: {0, 0, 100,
        // 50} answers S_OK. The rectangle is written in both cases.
        return (clip.left | clip.top | clip.right | clip.bottom) ? S_OK : S_FALSE;
    }
    STDMETHODIMP GetDeviceType(tagDEVICETYPE** out) override
    {
        *out = &device;
        // Hands out the member itself, not a copy, so the pointer is valid only as long as the
        // context.
        return S_OK;
    }
    STDMETHODIMP SetROP2(int, int* oldMode) override
    {
        // The mode is not kept; the old one is reported as 0 every time.
        if (oldMode) *oldMode = 0;
        Record("SetROP2");
        return S_OK;
    }
    STDMETHODIMP SaveRestoreState(BOOL push) override
    {
        if (push) {
            // The number of matrices is enough to save, because ApplyMatrix only appends. With 1
            // in force at the save and 2 applied since, the restore cuts the list from 3 back to
            // 1.
            m_saved.push_back(Saved{flags, applied.size()});
            if (colors) colors->SaveRestoreState(TRUE);
            Record("Save");
            return S_OK;
        }
        // A restore without a matching save fails, changes nothing and leaves no entry in the
        // list.
        if (m_saved.empty()) return E_FAIL;
        flags = m_saved.back().flags;
        applied.resize(m_saved.back().matrices);
        m_saved.pop_back();
        // The colour transform keeps its own stack, so it must be pushed and popped in step with
        // this one. It is restored before recording, so the Restore entry shows the outer state
        // again.
        if (colors) colors->SaveRestoreState(FALSE);
        Record("Restore");
        return S_OK;
    }
    STDMETHODIMP GetTarget(HDC* dc, int* image, int* second, DWORD* reserved) override
    {
        // There is no real target: the call succeeds with null and zeros, and what SetTarget
        // receives is not kept.
        if (dc) *dc = nullptr;
        if (image) *image = 0;
        if (second) *second = 0;
        if (reserved) *reserved = 0;
        return S_OK;
    }
    STDMETHODIMP SetTarget(HDC, int, int, DWORD) override
    {
        Record("SetTarget");
        return S_OK;
    }
    STDMETHODIMP GetFlags(DWORD* out) override
    {
        *out = flags;
        return S_OK;
    }
    STDMETHODIMP SetFlags(DWORD value) override
    {
        // Flag changes make no entry of their own; they show in the flags of the next call
        // recorded.
        flags = value;
        return S_OK;
    }
    STDMETHODIMP AddFlags(DWORD bits) override
    {
        flags |= bits;
        return S_OK;
    }
    STDMETHODIMP RemoveFlags(DWORD bits) override
    {
        flags &= ~bits;
        return S_OK;
    }
    STDMETHODIMP ApplyMatrix(const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D*, const POINT*, const POINT*,
                             float) override
    {
        // Only the first matrix is kept; the other arguments are ignored. It is added before
        // recording, so the first ApplyMatrix entry shows 1 matrix. A null one is recorded with
        // the count unchanged.
        if (pre) applied.push_back(*pre);
        Record("ApplyMatrix");
        return S_OK;
    }
    STDMETHODIMP SetStyle(LONG, int, LONG* oldId) override
    {
        // The style asked for is not kept, and the previous one is reported as -1 each time.
        if (oldId) *oldId = -1;
        Record("SetStyle");
        return S_OK;
    }
    // Path and drawing calls have no effect beyond their entry in the list; their arguments are
    // dropped, except those of DrawTextObject.
    STDMETHODIMP BeginPath() override { return Named("BeginPath"); }
    STDMETHODIMP EndPath() override { return Named("EndPath"); }
    STDMETHODIMP AbortPath() override { return Named("AbortPath"); }
    STDMETHODIMP ClearPath() override { return Named("ClearPath"); }
    STDMETHODIMP FillOutlines() override { return Named("FillOutlines"); }
    STDMETHODIMP StrokeOutlines() override { return Named("StrokeOutlines"); }
    STDMETHODIMP FillAndStrokeOutlines() override { return Named("FillAndStrokeOutlines"); }
    STDMETHODIMP GetOutlines(IUnknown** list) override
    {
        *list = nullptr;
        return E_NOTIMPL;
    }
    // Methods that answer E_NOTIMPL are not recorded, so a test cannot see from the list that they
    // were tried.
    STDMETHODIMP SetOutlines(IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseObject(IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP CreatePathBuilder(IUnknown** builder) override
    {
        *builder = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP AddMegaline(const tagMEGAPPLINE*) override { return Named("AddMegaline"); }
    STDMETHODIMP DrawBitmap(const POINT*, LONG) override { return Named("DrawBitmap"); }
    STDMETHODIMP DrawCrossedFrame(const POINT*) override { return Named("DrawCrossedFrame"); }
    STDMETHODIMP DrawBlend(const tagMEGAPPLINE* const*, int, const LONG*, const LONG*, int, const void*, int, float,
                           int) override
    {
        return Named("DrawBlend");
    }
    STDMETHODIMP DrawText(const void*, LONG, LONG, const WCHAR*) override { return Named("DrawText"); }
    STDMETHODIMP DrawTextObject(const void* frame, LONG textStyle) override
    {
        // The untyped frame is read as a tagTEXTPLACEMENT and copied, so the caller may discard it
        // afterwards. A null frame adds no text but is still recorded, so texts can be shorter
        // than the number of DrawTextObject entries.
        if (frame) texts.push_back({*static_cast<const tagTEXTPLACEMENT*>(frame), textStyle});
        return Named("DrawTextObject");
    }
    STDMETHODIMP DrawGlyphs(const POINT*, const float*, const WCHAR*, int, LONG, float,
                            const tagCOLORDATALITE*) override
    {
        return Named("DrawGlyphs");
    }
    STDMETHODIMP Reserved37() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved38(void*) override { return E_NOTIMPL; }
    STDMETHODIMP EndDraw() override { return Named("EndDraw"); }

private:
    // What one save keeps: the flags, and how many matrices were in force rather than the matrices
    // themselves.
    struct Saved {
        DWORD flags;
        size_t matrices;
    };
    HRESULT Named(const char* name)
    {
        Record(name);
        return S_OK;
    }
    std::vector<Saved> m_saved;
};

} // namespace kmf_fake_draw
