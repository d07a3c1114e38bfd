// A pen as the geometry kernel takes it (bounds, blends): the pen's data and
// its arrow heads opened as outlines. Internal to core/document/kinds.
#pragma once

#include <memory>

#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/styles.h"
#include "kmf/records/styles.h"

namespace kmf::kinds {

// A pen as the bounds functions take it: the pen's data and its arrow heads
// opened as outlines, valid while the style table keeps the styles.
// What a pen pack is made of: the pen's data and its arrow heads' (each
// null for none).
struct PenParts {
    const tagMORPENSTYLEDATA* pen;
    const tagMORARROWDATA* start;
    const tagMORARROWDATA* end;
};

class PenPack {
public:
    PenPack() = default;
    explicit PenPack(const PenParts& parts) { Fill(parts); }
    PenPack(const tagMORPENSTYLEDATA* pen, const tagMORARROWDATA* start, const tagMORARROWDATA* end)
    {
        Fill(PenParts{pen, start, end});
    }
    ~PenPack() { Close(); }
    // Opens the parts (a pack filled before is closed first): the pack, or
    // null for no pen.
    tagPenStylePack* Fill(const PenParts& parts)
    {
        Close();
        // An invisible pen has no line-type pattern and counts as none.
        const tagMORPENSTYLEDATA* pen = parts.pen;
        if (!pen || pen->dwPattern[0] == 0 || pen->dwPattern[1] == 0) return nullptr;
        m_pen = *pen;
        m_pack.lpPenData = &m_pen;
        Open(parts.start, m_start, m_pack.lpStartArrow, m_pack.fStartInset);
        Open(parts.end, m_end, m_pack.lpEndArrow, m_pack.fEndInset);
        m_pack.nWidth = pen->nWidth;
        m_valid = true;
        return &m_pack;
    }
    PenPack(const PenPack&) = delete;
    PenPack& operator=(const PenPack&) = delete;
    tagPenStylePack* get() { return m_valid ? &m_pack : nullptr; }

private:
    void Close()
    {
        fmpplFMegaPackCloseFMPPL(&m_start);
        fmpplFMegaPackCloseFMPPL(&m_end);
        m_start = tagFMEGAPPLINE{nullptr, 0};
        m_end = tagFMEGAPPLINE{nullptr, 0};
        m_pack = tagPenStylePack{};
        m_valid = false;
    }
    static void Open(const tagMORARROWDATA* arrow, tagFMEGAPPLINE& view, tagFMEGAPPLINE*& slot, float& inset)
    {
        slot = nullptr;
        inset = 0.0f;
        if (!arrow) return;
        // The arrow's pack sits in its style's data; the view only reads it.
        auto* pack = const_cast<tagFMEGAPACK*>(&arrow->outline);
        if (fmpplFMegaPackOpenFMPPL(pack, &view)) slot = &view;
    }

    tagMORPENSTYLEDATA m_pen{};
    tagPenStylePack m_pack{};
    tagFMEGAPPLINE m_start{nullptr, 0};
    tagFMEGAPPLINE m_end{nullptr, 0};
    bool m_valid = false;
};

// The data of the style id names when it is of the class given, else null:
// a record may name any style under any kind, and the data of one class is
// no record of another. Valid while the table keeps the style.
inline const void* TypedStyleData(IMorStyleTable* styles, LONG id, REFCLSID clsid)
{
    if (!styles || id == -1) return nullptr;
    IMorStyle* style = nullptr;
    if (FAILED(styles->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle)) || !style) return nullptr;
    CLSID actual{};
    void* data = nullptr;
    if (FAILED(style->GetClassID(&actual)) || actual != clsid || FAILED(style->GetData(&data))) data = nullptr;
    style->Release();
    return data;
}

// The id of a style's index-th reference, -1 for none.
inline LONG StyleRef(IMorStyleTable* styles, LONG id, UINT index)
{
    if (!styles || id == -1) return -1;
    IMorStyle* style = nullptr;
    LONG ref = -1;
    if (SUCCEEDED(styles->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle)) && style) {
        if (FAILED(style->GetRef(index, &ref))) ref = -1;
        style->Release();
    }
    return ref;
}

inline const tagMORPENSTYLEDATA* PenData(IMorStyleTable* styles, LONG id)
{
    return static_cast<const tagMORPENSTYLEDATA*>(TypedStyleData(styles, id, CLSID_CPenStyle));
}

// The pen id names with its arrow heads; no pen when it names none.
inline PenParts PenPartsOf(IMorStyleTable* styles, LONG id)
{
    const tagMORPENSTYLEDATA* pen = PenData(styles, id);
    const void* start = pen ? TypedStyleData(styles, StyleRef(styles, id, 0), CLSID_CArrowStyle) : nullptr;
    const void* end = pen ? TypedStyleData(styles, StyleRef(styles, id, 1), CLSID_CArrowStyle) : nullptr;
    return PenParts{pen, static_cast<const tagMORARROWDATA*>(start), static_cast<const tagMORARROWDATA*>(end)};
}

// The table an object draws its styles from, released at the end of the
// scope (null without a document).
class StyleTableRef {
public:
    explicit StyleTableRef(IMorStyleTable* styles) : m_styles(styles) {}
    ~StyleTableRef()
    {
        if (m_styles) m_styles->Release();
    }
    StyleTableRef(const StyleTableRef&) = delete;
    StyleTableRef& operator=(const StyleTableRef&) = delete;
    IMorStyleTable* get() const { return m_styles; }

private:
    IMorStyleTable* m_styles;
};

} // namespace kmf::kinds
