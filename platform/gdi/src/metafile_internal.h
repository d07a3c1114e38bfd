// Internal model of metafiles in kvgdi: metafile handles, record bytes, DIBs
// inside records, and the recorder that both metafile DCs build on.
#pragma once

#include "dc_hook.h"
#include "dc_state.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "pixels.h"
#include "win/metafile.h"

#include <string>

namespace kvgdi::meta {

// ---- metafile handles ----------------------------------------------------------
struct MetaFileObject : Object {
    explicit MetaFileObject(Kind k) : Object(k) {}
    std::vector<uint8_t> bits;
};
using MetaFilePtr = std::shared_ptr<MetaFileObject>;
HMETAFILE newWmf(std::vector<uint8_t> bits);
HENHMETAFILE newEmf(std::vector<uint8_t> bits);
MetaFilePtr wmfOf(HMETAFILE h);
MetaFilePtr emfOf(HENHMETAFILE h);
bool writeFile(const char* path, const std::vector<uint8_t>& bytes, size_t skip = 0);
bool readFile(const char* path, std::vector<uint8_t>& bytes);
// The Get*Bits answer: the size without a buffer, else the bits copied whole
// (0 and ERROR_INSUFFICIENT_BUFFER when they do not fit).
UINT copyBits(const MetaFilePtr& m, UINT size, void* data);

// ---- record bytes ----------------------------------------------------------------
// Little-endian bytes of records.
class Bytes {
public:
    std::vector<uint8_t> b;
    size_t size() const { return b.size(); }
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    void i16(int v) { u16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void raw(const void* p, size_t n)
    {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    void pad(size_t multiple)
    {
        while (b.size() % multiple) b.push_back(0);
    }
    void rect(const RECT& r)
    {
        i32(r.left);
        i32(r.top);
        i32(r.right);
        i32(r.bottom);
    }
    void patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void patch16(size_t at, uint32_t v)
    {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
};

// ---- DIBs inside records -----------------------------------------------------------
// The sizes of a packed DIB: the header with its masks and colour table, and
// the pixel bits (lines scan lines; 0 all of them). False for a header that
// is not a DIB the layer reads.
struct DibLayout {
    size_t headerBytes = 0, bitsBytes = 0;
    int w = 0, h = 0, bpp = 0;
};
bool dibLayout(const BITMAPINFO* bmi, UINT usage, UINT lines, DibLayout& out);
// A packed DIB of a rectangle of pixels: one bit per pixel with the colour
// table {c0, c1} for monochrome pixels, else 24 bits; bottom-up. headerBytes
// receives the size of the header part.
std::vector<uint8_t> dibOfPixels(const Pixels& px, int x, int y, int w, int h, COLORREF c0, COLORREF c1,
                                 size_t* headerBytes);

// ---- the recorder ------------------------------------------------------------------
// What identifies an object the player holds: the object, and for the DC pen
// and DC brush their colour.
struct ObjKey {
    const Object* obj = nullptr;
    COLORREF color = 0;
    bool operator==(const ObjKey& o) const { return obj == o.obj && color == o.color; }
};

// The attribute records both formats have.
enum class Attr {
    BkColor,
    TextColor,
    BkMode,
    Rop2,
    PolyFill,
    StretchMode,
    TextAlign,
    CharExtra,
    MapMode,
    WindowOrg,
    ViewportOrg,
    WindowExt,
    ViewportExt,
    BrushOrg,
    MoveTo,
    World, // the world transform (enhanced metafiles only)
};

// The state of the DC that plays the records written so far.
struct Played {
    COLORREF bk = 0xFFFFFF, text = 0;
    int bkMode = OPAQUE, rop2 = R2_COPYPEN, polyFill = ALTERNATE, stretchMode = BLACKONWHITE;
    UINT textAlign = 0;
    int charExtra = 0;
    int mapMode = MM_TEXT;
    POINT winOrg{0, 0}, vpOrg{0, 0}, brushOrg{0, 0};
    SIZE winExt{1, 1}, vpExt{1, 1};
    float miter = 10.0f;
    double world[6] = {1, 0, 0, 1, 0, 0};
    bool posKnown = true;
    POINT pos{0, 0};
    ObjKey pen, brush, font; // null: not known (a selection is written before use)
};

// Both metafile DCs: the object table of the records and the attributes of the
// player's DC, brought up to the recording DC's state before each record that
// needs them (sync).
class Recorder : public DcHook {
public:
    explicit Recorder(int firstSlot) : firstSlot_(firstSlot) {}

    void saveDc(Dc& dc) override;
    void restoreDc(Dc& dc, int level) override;
    // Mapping records are written as the calls come: a mapping mode brings
    // the player's own extents for it, which only later extent calls change.
    void mapping(Dc& dc) override { syncMapping(dc); }

    size_t slotCount() const { return slots_.size() + static_cast<size_t>(firstSlot_); }

protected:
    // Writes the records that make the player's DC match dc: mapping,
    // attributes, selected objects (created on first use, deleted once the
    // program deleted them) and, with needPos, the current position.
    void sync(Dc& dc, bool needPos);
    void syncMapping(Dc& dc);
    // The slot of a temporary selection (FillRect's brush): created and
    // selected now; the next sync selects the DC's own brush again.
    void selectTemporary(Dc& dc, const std::shared_ptr<Brush>& brush);
    // The object-table entry of a brush that a record names without selecting
    // it (FillRgn): created when needed; stock brushes by index where the
    // format has them (returned with ENHMETA_STOCK_OBJECT set).
    uint32_t brushHandle(Dc& dc, const std::shared_ptr<Brush>& brush);
    // A table entry for an object that only one call uses (a region of a
    // Windows metafile): reserved, then released with its delete record.
    int reserveSlot();
    void releaseSlot(int slot);
    void positionNowUnknown() { played_.posKnown = false; }
    void positionNow(POINT p)
    {
        played_.posKnown = true;
        played_.pos = p;
    }

    virtual void emitAttr(Attr a, Dc& dc) = 0;
    virtual void emitMiter(float limit) = 0;
    // The record that creates the object of key (alive while the DC holds it)
    // in slot; kind tells pens, brushes and fonts apart.
    virtual void emitCreate(int slot, Dc& dc, Kind kind, const ObjKey& key) = 0;
    // stockIndex >= 0: select that stock object by index (enhanced metafiles).
    virtual void emitSelect(int slot, int stockIndex) = 0;
    virtual void emitDelete(int slot) = 0;
    // Enhanced metafiles select stock objects without creating them.
    virtual bool stockByIndex() const = 0;
    virtual bool hasMiter() const = 0;

    Played played_;

private:
    struct Slot {
        std::weak_ptr<Object> obj;
        ObjKey key;
        Kind kind = Kind::Pen;
        bool used = false;
        bool reserved = false; // by reserveSlot: not an object the table tracks
    };
    void selectObject(Dc& dc, Kind kind, const ObjectPtr& obj, const ObjKey& key, ObjKey& played);
    int slotOf(Dc& dc, Kind kind, const ObjectPtr& obj, const ObjKey& key);
    void purge();
    bool inUse(int slot) const;

    int firstSlot_;
    std::vector<Slot> slots_; // slot firstSlot_ + i
    std::vector<Played> saved_;
};

// The stock-object index of an object (GetStockObject), or -1.
int stockIndexOf(const Object* o);
// The object a DC's pen or brush stands for, with the DC colour of DC_PEN and
// DC_BRUSH.
ObjKey penKey(const Dc& dc);
ObjKey brushKey(const Dc& dc);

// ---- text ---------------------------------------------------------------------------
// The text of ExtTextOutA as UTF-16 in the code page of the DC's font, with the
// advance of each UTF-16 unit (the dx given, or the font's; the second unit
// of a surrogate pair gets 0). Glyph indices pass through as they are.
struct WideText {
    std::u16string text;
    std::vector<INT> dx; // per unit; with ETO_PDY two per unit
};
WideText wideTextOf(Dc& dc, UINT options, const char* text, UINT count, const INT* dx);
// The advances of ExtTextOutA per byte (the dx given or the font's), and the
// extent of the whole run (logical units).
std::vector<INT> byteAdvances(Dc& dc, UINT options, const char* text, UINT count, const INT* dx, SIZE* extent);
// UTF-16 text of a record as bytes of the code page of the font now selected
// in dc, with the advances per byte (a character's advance on its first
// byte) when dx is given (pdy: pairs).
std::string textForFont(Dc& dc, const char16_t* text, size_t n, const INT* dx, bool pdy, std::vector<INT>* byteDx);

} // namespace kvgdi::meta
