// An object node for the renderer tests: it fills its bounds with its
// colour (through the context's colour transform, as real objects paint)
// on whatever context draws it, and logs each drawing.
#pragma once

#include "kmf/document/abs_object.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

#include <string>
#include <utility>
#include <vector>

namespace render_test {

struct Draw {
    std::string name;
    HDC dc;
    int image;
    RECT clip;
    DWORD colourMode;
};
inline std::vector<Draw> g_draws;

// An object that fills its bounds with its colour on whatever context draws
// it; raster objects ask for composition.
class PatchObject final : public CAbsObject {
public:
    // With text the object also writes its name at its corner.
    PatchObject(std::string name, RECT bounds, COLORREF colour, bool raster, bool text = false)
        : m_name(std::move(name)), m_bounds(bounds), m_colour(colour), m_raster(raster), m_text(text)
    {}
    IMorObject* GetObject() override { return nullptr; }
    int GetType() override { return 1; }
    BOOL GetClassID(CLSID*) override { return FALSE; }
    BOOL IsGroupStart() override { return FALSE; }
    HRESULT SetLocation(CStdNode*, CStdNode*, CStdNode*) override { return S_OK; }
    HRESULT ApplyPerspective(const POINT*, const POINT*, const POINT*, const POINT*, const POINT*, const POINT*,
                             const POINT*, const POINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Transform(const tagTRANSFORMMATRIX2D*) override { return E_NOTIMPL; }
    HRESULT ClearTransformations() override { return E_NOTIMPL; }
    HRESULT GetFirstPoint(POINT*) override { return E_NOTIMPL; }
    HRESULT SetSelected(IUnknown*, void*) override { return E_NOTIMPL; }
    HRESULT OnUICommand(int, LONG_PTR, IMorUIManager*, int, int, int*, RECT*) override { return E_NOTIMPL; }
    BOOL HitTest(const POINT*, int, DWORD, int*) override { return FALSE; }
    void GetBounds(IMorStyleTable*, RECT* rect, DWORD) override { *rect = m_bounds; }
    HRESULT Export(IMorRecordSink*, void*) override { return E_NOTIMPL; }
    HRESULT Draw(IMorDrawContext* context) override
    {
        HDC dc = nullptr;
        int image = 0;
        context->GetTarget(&dc, &image, nullptr, nullptr);
        RECT clip{};
        context->GetClipRect(&clip);
        tagDEVICETYPE* type = nullptr;
        context->GetDeviceType(&type);
        g_draws.push_back({m_name, dc, image, clip, type ? type->dwReserved : 0});
        // Through the context's colour transform, as the real objects paint.
        COLORREF colour = m_colour;
        IMorColorTransform* transform = nullptr;
        if (SUCCEEDED(context->GetColorTransform(&transform)) && transform) {
            const tagCOLORDATALITE lite{COLORTYPE_RGB, m_colour, nullptr};
            DWORD rgb = colour;
            if (SUCCEEDED(transform->TransformColor(&lite, &rgb))) colour = rgb;
            transform->Release();
        }
        IMorMapper* mapper = nullptr;
        if (FAILED(context->GetMapper(&mapper)) || !mapper) return E_FAIL;
        RECT r{};
        mapper->MapRects(&m_bounds, &r, 1, nullptr, nullptr, 0);
        mapper->Release();
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        if (m_text) {
            SetBkMode(dc, TRANSPARENT);
            TextOutA(dc, r.left, r.top, m_name.c_str(), static_cast<int>(m_name.size()));
        }
        return S_OK;
    }
    BOOL NeedsRasterOutput(RECT* rect, IMorStyleTable*) override
    {
        if (rect) *rect = m_bounds;
        return m_raster ? TRUE : FALSE;
    }
    HRESULT ConvertTo(const CLSID*, DWORD, IUnknown*, const tagOBJECTDATA*) override { return E_NOTIMPL; }

private:
    std::string m_name;
    RECT m_bounds;
    COLORREF m_colour;
    bool m_raster;
    bool m_text;
};

} // namespace render_test
