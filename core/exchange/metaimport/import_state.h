// The metafile importer's state and the services its converters share:
// the model of the device state, the coordinate mapping, the sending of
// records and the style references. Internal to core/exchange/metaimport.
//
// Every record the enumeration hands out is decoded by the platform's record
// walker (win/metafile_walker.h), whose reads stay inside the record; a
// converter checks the counts and spans it needs before it builds anything,
// and skips a record that would divide by zero.
#pragma once

#include "kmf/interfaces/command_processor.h"
#include "kmf/records/matrix.h"
#include "kmf/records/metafile_record.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/metafile.h"
#include "win/metafile_reader.h"
#include "win/metafile_walker.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kmf::mfi {

// The rectangle record (kind 50) the outline and bitmap imports send:
// header, frame, corner style and size, four style references.
inline constexpr DWORD kRectRecordSize = 108;

// A transport record being built: 4-byte aligned, its size in the header.
class RecordBuffer {
public:
    RecordBuffer() = default;
    explicit RecordBuffer(DWORD size) : m_words((size + 3) / 4, 0) { head()->cbSize = size; }
    bool empty() const { return m_words.empty(); }
    BYTE* bytes() { return reinterpret_cast<BYTE*>(m_words.data()); }
    const BYTE* bytes() const { return reinterpret_cast<const BYTE*>(m_words.data()); }
    tagMORTRANSPORTHEADER* head() { return reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes()); }
    const tagMORTRANSPORTHEADER* head() const { return reinterpret_cast<const tagMORTRANSPORTHEADER*>(bytes()); }
    DWORD size() const { return m_words.empty() ? 0 : head()->cbSize; }
    DWORD kind() const { return m_words.empty() ? 0 : (head()->dwKind & TRANSPORT_KIND_MASK); }
    template <class T>
    T* at(DWORD offset)
    {
        return reinterpret_cast<T*>(bytes() + offset);
    }
    template <class T>
    const T* at(DWORD offset) const
    {
        return reinterpret_cast<const T*>(bytes() + offset);
    }

private:
    std::vector<DWORD> m_words;
};

// The selected pen as the pen record carries it (sent on first use).
struct PenRecord {
    DWORD pattern1 = 0;
    DWORD pattern2 = 0;
    INT width = 0;
    COLORREF colour = 0;
    INT join = 2;
    INT cap = 0;
};

// The clip of the device state: none (everything shows), a curve record
// (kind 54, no style references) or empty (nothing shows).
struct ClipPath {
    RecordBuffer curve;
    bool empty = false;
    bool none() const { return curve.empty() && !empty; }
};

struct tagMFDCSTATE {
    // The mapping mode the picture set; 0 before any, when the extents
    // recorded are taken as they come.
    INT mapMode = 0;
    POINT winOrg{0, 0};
    SIZE winExt{1, 1};
    POINT vpOrg{0, 0};
    SIZE vpExt{1, 1};
    BOOL worldSet = FALSE;
    tagTRANSFORMMATRIX2D world{1, 0, 0, 1, 0, 0};
    POINT current{0, 0}; // document units
    BOOL fontSelected = FALSE;
    LOGFONTA font{};
    BOOL fillFinal = TRUE;
    COLORREF fillColour = 0;
    LONG fillId = -1;
    BOOL penFinal = TRUE;
    PenRecord pen;
    LONG penId = -1;
    INT miter = 10;
    BOOL inPath = FALSE;
    ClipPath clip;
};

struct tagMFIMPORTSTATE {
    HDC device = nullptr;
    DWORD records = 0;
    BOOL ownPlayback = FALSE;
    IMorCommandProcessor* receiver = nullptr;
    DWORD flags = 0;
    void* context = nullptr;
    LONG originX = 0, originY = 0;
    double scaleX = 1.0, scaleY = 1.0;
    LONG destLeft = 0, destTop = 0, destWidth = 1, destHeight = 1;
    LONG srcLeft = 0, srcTop = 0, srcWidth = 1, srcHeight = 1;
    BOOL collectingClip = FALSE;
    INT clipMode = RGN_COPY;
    // The picture's frame in document units: what "everything" is when a
    // clip must exclude from no clip at all.
    RECT frame{0, 0, 0, 0};
    // The fill of the last background box of a text record and its colour.
    LONG opaqueId = -1;
    COLORREF opaqueColour = 0;
    tagMFDCSTATE dc;
    std::vector<tagMFDCSTATE> saved;
};

// ---- the import (import_entry.cpp) ----
// The record's checks and the two passes; see kmf/records/metafile_record.h.
HRESULT mfiImportEnhMetafile(const tagMORMETAFILERECORD* record, IMorCommandProcessor* receiver, DWORD flags,
                             void* context);
HRESULT mfiImportWinMetafile(const tagMORMETAFILERECORD* record, IMorCommandProcessor* receiver, DWORD flags,
                             void* context);
// The enumeration's callback; always 1.
INT CALLBACK mfiEnumRecordProc(HDC device, HANDLETABLE* table, const ENHMETARECORD* record, INT handles, LPARAM state);
// The import state before the first record: working frame from the frame.
bool mfiInitState(tagMFIMPORTSTATE& state, RECT frame);
// The device state at a header record.
void mfiResetDeviceState(tagMFIMPORTSTATE& state);
// One record converted (a back-end of the record walker), before it is played.
void mfiConvertRecord(tagMFIMPORTSTATE& state, HDC device, HANDLETABLE* table, UINT handles,
                      const kvmeta::Record& record);

// ---- own playback (play_table.cpp) ----
INT mfiPlayRecord(HDC device, HANDLETABLE* table, const ENHMETARECORD* record, UINT handles);
using MfiPlayer = INT (*)(HDC device, HANDLETABLE* table, const kvmeta::Record& record, UINT handles);
struct MfiPlayRow {
    DWORD type;
    MfiPlayer player;
};
inline constexpr int kPlayRows = 71;
extern const MfiPlayRow mfiPlayTable[kPlayRows];

// ---- bitmaps rebuilt as bitmap-library images (bitmap_rebuild.cpp) ----
// The record's bitmap at the offsets and sizes the record gives, checked
// against the record; 0 when it does not fit or cannot be made.
short mfiRebuildBitmap(const kvmeta::Record& record, DWORD infoOffset, DWORD infoSize, DWORD bitsOffset,
                       DWORD bitsSize);

// ---- coordinate mapping (coord_mapping.cpp) ----
POINT mfiMapPoint(const tagMFIMPORTSTATE& state, LONG x, LONG y, bool world);
// A point in the recording device's units (region data): frame and
// document steps only.
POINT mfiMapDevicePoint(const tagMFIMPORTSTATE& state, LONG x, LONG y);
// Lengths, held to [-LONG_MAX, LONG_MAX] so that their magnitude is a LONG.
LONG mfiMapWidth(const tagMFIMPORTSTATE& state, LONG w);
LONG mfiMapHeight(const tagMFIMPORTSTATE& state, LONG h);
// False when the current mapping would divide by zero: records that map
// points are then skipped.
bool mfiMappingUsable(const tagMFIMPORTSTATE& state);

// ---- sending (record_sending.cpp) ----
// Curves, rectangles, ellipses, bitmaps, the bitmap style and the groups:
// the clip store while collecting, the clip step under a clip path, else
// the receiver.
void mfiSendObject(tagMFIMPORTSTATE& state, RecordBuffer& record);
// Straight to the receiver.
void mfiSendDirect(tagMFIMPORTSTATE& state, tagMORTRANSPORTHEADER* record);

// One line of a curve being built, in document units.
struct Figure {
    std::vector<POINT> points;
    std::vector<INT> types;
    bool closed = false;
};
// A curve record (kind 54) of the figures with its frame; with four style
// reference slots when refs, else none. Empty when there is no point.
RecordBuffer mfiBuildCurve(const std::vector<Figure>& figures, bool refs);
// The frame section of an object (width, height and the four corners) from
// its four corners in frame order.
void mfiWriteFrame(RecordBuffer& record, const POINT corners[4]);
// A shape record of the kind and size with its frame and room for the four
// style references (ids, then slots) at its end.
RecordBuffer mfiShapeRecord(DWORD kind, DWORD size, const POINT corners[4]);

// ---- pens, brushes and fonts (style_tracking.cpp) ----
void mfiSelectObject(tagMFIMPORTSTATE& state, HANDLETABLE* table, UINT handles, DWORD index);
// The miter limit as recorded.
void mfiSetMiterLimit(tagMFIMPORTSTATE& state, DWORD recorded);
void mfiSetStyleRefs(tagMFIMPORTSTATE& state, RecordBuffer& record, bool fill, bool pen);
LONG mfiFillStyleId(tagMFIMPORTSTATE& state);
LONG mfiPenStyleId(tagMFIMPORTSTATE& state);

// ---- outlines (outline_import.cpp) ----
// The records' fixed fields are in them (the converter checks).
void mfiConvertPoly(tagMFIMPORTSTATE& state, const kvmeta::EmfPoly& poly);
void mfiConvertPolyPoly(tagMFIMPORTSTATE& state, const kvmeta::EmfPolyPoly& poly);
void mfiConvertLineTo(tagMFIMPORTSTATE& state, POINT to);
// corner: a rounded rectangle's corner size, null for a plain one.
void mfiConvertRectangle(tagMFIMPORTSTATE& state, const RECT& box, const SIZE* corner);
// arc: an arc's or a pie's ends, null for a whole ellipse.
void mfiConvertEllipse(tagMFIMPORTSTATE& state, const RECT& box, const kvmeta::EmfArc* arc);

// ---- paths and clips (path_import.cpp, clip_import.cpp) ----
void mfiConvertDevicePath(tagMFIMPORTSTATE& state, HDC device, bool fill, bool pen, bool close);
void mfiConvertPath(tagMFIMPORTSTATE& state, const POINT* points, const BYTE* types, size_t count, bool fill, bool pen,
                    bool world, bool close);
void mfiConvertPolyDraw(tagMFIMPORTSTATE& state, const kvmeta::EmfPolyDraw& poly);
void mfiClipRect(tagMFIMPORTSTATE& state, const RECT& box, INT mode);
void mfiConvertClipPath(tagMFIMPORTSTATE& state, HDC device, INT mode);
void mfiConvertClipRegion(tagMFIMPORTSTATE& state, const kvmeta::EmfClipRegion& clip);
void mfiStoreClip(tagMFIMPORTSTATE& state, const RecordBuffer& record);
void mfiClipAndSend(tagMFIMPORTSTATE& state, RecordBuffer& record);

// ---- text (text_import.cpp) ----
// The converters of 8-bit and of UTF-16 text records.
void mfiTextA(tagMFIMPORTSTATE& state, HDC device, const kvmeta::EmfText& text);
void mfiTextW(tagMFIMPORTSTATE& state, HDC device, const kvmeta::EmfText& text);
// The fill, font, paragraph and text records of a text; the text's id.
LONG mfiSendTextStyles(tagMFIMPORTSTATE& state, HDC device, const std::u16string& text);
// The text object at the reference point; with TA_UPDATECP the current
// position moves on by the text's width.
void mfiSendTextObject(tagMFIMPORTSTATE& state, HDC device, LONG text, POINT reference, LONG w, LONG h, bool updateCp);

// ---- bitmaps (bitmap_import.cpp) ----
// The destination (x, y, width, height) in the record's logical units.
void mfiConvertBitmap(tagMFIMPORTSTATE& state, int64_t x, int64_t y, int64_t w, int64_t h, DWORD rop,
                      const kvmeta::DibBlock& dib);
void mfiMakeBitmapObject(tagMFIMPORTSTATE& state, POINT p0, POINT p1, const kvmeta::Record& record, DWORD infoOffset,
                         DWORD infoSize, DWORD bitsOffset, DWORD bitsSize, DWORD rop);

} // namespace kmf::mfi
