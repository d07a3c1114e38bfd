// Metafile playback: what the players of enhanced and Windows metafiles
// share with each other and with the playback calls (metafile_play.cpp).
#pragma once

#include "win/gdi.h"
#include "win/metafile_reader.h"
#include "win/metafile_walker.h"

#include <QRegion>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvgdi::meta::play {

using kvmeta::Reader;
using kvmeta::Record;

// ---- fields of records (playback_fields.cpp) ---------------------------------------
std::vector<POINT> points32(const Record& r, size_t off, size_t n);
std::vector<POINT> points16(const Record& r, size_t off, size_t n);
// Region data (header and rectangles, right and bottom excluded).
bool regionData(const kvmeta::RegionBlock& block, QRegion& out);
HRGN newRegion(const QRegion& r);
// A DIB inside a record: its header, colour table and bits, all within the
// record.
struct DibRef {
    const BITMAPINFO* bmi = nullptr;
    const void* bits = nullptr;
    std::vector<uint8_t> header; // aligned copy of the header and colour table
};
bool dibAt(const Record& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, UINT usage, UINT lines,
           DibRef& out);
// A packed DIB (header, table, bits) at off running to the record's end.
bool packedDibAt(const Record& r, size_t off, UINT usage, DibRef& out);
// A monochrome pattern brush from a one-bit DIB: the DC's text and
// background colours paint it.
HBRUSH monoBrush(const DibRef& d);
LOGFONTA fontFromWide(const kvmeta::EmfFont& f);

// ---- enhanced metafiles (emf_playback.cpp) -------------------------------------------
// The handle table of a playback and the DC's save level below which the
// picture's RestoreDC records may not go.
struct EmfContext {
    HDC dc;
    HGDIOBJ* table;
    UINT count;
    int baseLevel;
    // A record named an object outside the table or carried a bitmap that
    // does not fit: the picture is damaged, even where the record was skipped.
    bool broken = false;
};

// Plays one record; false when a field lies outside it.
bool playEmf(EmfContext& c, const Record& r);
// Sets a DC up for a picture: a saved state, the default attributes and
// objects, the picture's frame fitted into rect, and the DC's clip as the
// clip that the picture's clipping stays inside. Returns the level saved.
int beginEmfPlayback(HDC hdc, const ENHMETAHEADER& h, const RECT* rect);
// Enumerations running on this thread: PlayEnhMetaFileRecord keeps their
// pictures' RestoreDC records above the level each began at.
struct ActivePlayback {
    HDC dc;
    int level;
};
extern thread_local std::vector<ActivePlayback> tActive;
int activeLevel(HDC dc);
void endPlayback(HDC hdc, int level, std::vector<HGDIOBJ>& table);

// ---- Windows metafiles (wmf_playback.cpp) ---------------------------------------------
struct WmfContext {
    HDC dc;
    std::vector<HGDIOBJ> table;    // objects; regions kept as region handles
    std::vector<bool> placeholder; // entries taken by objects the layer does not make
    int baseLevel;
    bool broken = false; // as EmfContext::broken
};

bool playWmf(WmfContext& c, const Record& r);

} // namespace kvgdi::meta::play
