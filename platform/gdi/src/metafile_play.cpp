// Metafile playback: the records of Windows metafiles and enhanced metafiles
// read through the one reader and turned back into calls on a DC.
#include "dc_state.h"
#include "gdi_handles.h"
#include "metafile_internal.h"
#include "metafile_play.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using namespace kvgdi;
using namespace kvgdi::meta;
using namespace kvgdi::meta::play;

// Plays stored pictures onto a DC, hands their records to a callback, and turns Windows metafiles
// into enhanced ones. Playback runs along one path: look up the handle, wrap its bits in a Reader,
// build a handle table, save the DC, feed records to playEmf or playWmf until one fails, then undo
// the setup. An enumeration also registers its DC and save level in tActive, so that records
// played singly from the callback keep to that level. Conversion plays the old picture into a
// recording DC.
KV_EXTERN_C
{
    KV_EXPORT HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packed, UINT usage)
    {
        DibLayout lay;
        const auto* bmi = static_cast<const BITMAPINFO*>(packed);
        // No length comes with a packed DIB, so the caller must supply the header, colour table
        // and full-height bits that the header describes; zero lines asks for the full height.
        if (!packed || !dibLayout(bmi, usage, 0, lay)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(nullptr, bmi, usage, &bits, nullptr, 0);
        if (!bm) return nullptr;
        // The bits follow the colour table directly. An 8 by 8 one-bit DIB with a 40-byte header
        // and two 4-byte colours has its 32 bytes of bits at offset 48.
        std::memcpy(bits, static_cast<const uint8_t*>(packed) + lay.headerBytes, lay.bitsBytes);
        HBRUSH b = CreatePatternBrush(bm);
        DeleteObject(bm);
        return b;
    }

    KV_EXPORT BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect)
    {
        MetaFilePtr m = emfOf(emf);
        if (!m || !lookupDc(hdc)) return FALSE;
        Reader reader(m->bits.data(), m->bits.size());
        if (reader.format() != Reader::Format::Emf) return FALSE;
        // At least one entry, even when the header declares no handles, because entry 0 is written
        // next.
        std::vector<HGDIOBJ> table(std::max<size_t>(1, reader.handleCount()), nullptr);
        table[0] = emf;
        const int level = beginEmfPlayback(hdc, reader.emfHeader(), rect);
        EmfContext c{hdc, table.data(), static_cast<UINT>(table.size()), level};
        bool ok = true;
        Record r;
        while (reader.next(r))
            if (!playEmf(c, r)) {
                ok = false;
                break;
            }
        // Runs after a failed record too, so the DC and the table's objects are dealt with on both
        // ways out of the loop.
        endPlayback(hdc, level, table);
        return ok && !reader.damaged() ? TRUE : FALSE;
    }

    KV_EXPORT BOOL WINAPI EnumEnhMetaFile(HDC hdc, HENHMETAFILE emf, ENHMFENUMPROC proc, LPVOID data, const RECT* rect)
    {
        MetaFilePtr m = emfOf(emf);
        if (!m || !proc || (hdc && !lookupDc(hdc))) return FALSE;
        // The bits may go while the callback runs (it may delete the handle).
        const std::vector<uint8_t> bits = m->bits;
        Reader reader(bits.data(), bits.size());
        if (reader.format() != Reader::Format::Emf) return FALSE;
        std::vector<HGDIOBJ> table(std::max<size_t>(1, reader.handleCount()), nullptr);
        table[0] = emf;
        // Without a DC nothing is set up, and the callback just sees the records.
        const int level = hdc ? beginEmfPlayback(hdc, reader.emfHeader(), rect) : 0;
        // Pushed before the first callback and popped after the last. As a stack it lets a
        // callback start an enumeration of its own.
        tActive.push_back(ActivePlayback{hdc, level});
        bool ok = true;
        Record r;
        auto* ht = reinterpret_cast<HANDLETABLE*>(table.data());
        while (reader.next(r))
            if (!proc(hdc, ht, reinterpret_cast<const ENHMETARECORD*>(r.data()), static_cast<INT>(table.size()),
                      reinterpret_cast<LPARAM>(data))) {
                // A callback that returns zero ends the walk, and the call then reports FALSE.
                ok = false;
                break;
            }
        tActive.pop_back();
        endPlayback(hdc, level, table);
        return ok && !reader.damaged() ? TRUE : FALSE;
    }

    KV_EXPORT BOOL WINAPI PlayEnhMetaFileRecord(HDC hdc, LPHANDLETABLE table, const ENHMETARECORD* record,
                                                UINT nHandles)
    {
        // Type and size take 8 bytes, and sizes are multiples of 4, the same rule Reader::next
        // applies to records it walks.
        if (!table || !record || record->nSize < 8 || record->nSize % 4) return FALSE;
        if (hdc && !lookupDc(hdc)) return FALSE;
        // The table belongs to the caller, and nHandles is taken as its length, so it must be the
        // true count.
        EmfContext c{hdc, table->objectHandle, nHandles, activeLevel(hdc)};
        return playEmf(c, kvmeta::Record::ofEnh(record)) ? TRUE : FALSE;
    }

    KV_EXPORT BOOL WINAPI PlayMetaFile(HDC hdc, HMETAFILE mf)
    {
        MetaFilePtr m = wmfOf(mf);
        DcPtr dc = lookupDc(hdc);
        if (!m || !dc) return FALSE;
        Reader reader(m->bits.data(), m->bits.size());
        if (reader.format() != Reader::Format::Wmf) return FALSE;
        // Saved before the clip is moved below, so that RestoreDC brings back the caller's clip
        // along with the other attributes.
        const int level = SaveDC(hdc);
        // The DC's clip is the frame the picture's clipping stays in.
        if (dc->s.clip) {
            dc->s.metaClip = dc->s.metaClip ? (*dc->s.metaClip & *dc->s.clip) : *dc->s.clip;
            dc->s.clip.reset();
        }
        WmfContext c{hdc, std::vector<HGDIOBJ>(reader.handleCount(), nullptr),
                     std::vector<bool>(reader.handleCount(), false), level};
        bool ok = true;
        Record r;
        while (reader.next(r))
            if (!playWmf(c, r)) {
                ok = false;
                break;
            }
        // Restoring first takes the picture's objects out of the DC, so the loop below deletes
        // them unselected.
        RestoreDC(hdc, level);
        for (HGDIOBJ o : c.table)
            if (o) DeleteObject(o);
        return ok && !reader.damaged() ? TRUE : FALSE;
    }

    KV_EXPORT HENHMETAFILE WINAPI SetWinMetaFileBits(UINT size, const BYTE* data, HDC ref, const METAFILEPICT* pict)
    {
        HMETAFILE mf = SetMetaFileBitsEx(size, data);
        if (!mf) return nullptr;
        RECT frame{};
        // Only these two modes carry a size in hundredths of a millimetre, the unit of the frame.
        // Zero or negative extents give no size, and the recording then gets no frame.
        const bool framed =
            pict && (pict->mm == MM_ANISOTROPIC || pict->mm == MM_ISOTROPIC) && pict->xExt > 0 && pict->yExt > 0;
        if (framed) frame = RECT{0, 0, pict->xExt, pict->yExt};
        HDC dc = CreateEnhMetaFileA(ref, nullptr, framed ? &frame : nullptr, nullptr);
        if (!dc) {
            DeleteMetaFile(mf);
            return nullptr;
        }
        if (framed) {
            // The picture's window fills the frame on the reference device.
            const int px = GetDeviceCaps(dc, HORZRES), py = GetDeviceCaps(dc, VERTRES);
            const int mx = std::max(1, GetDeviceCaps(dc, HORZSIZE)), my = std::max(1, GetDeviceCaps(dc, VERTSIZE));
            SetMapMode(dc, pict->mm);
            // In floating point and held to the coordinate range: extents
            // of outside pictures reach 2^31 hundredths of a millimetre.
            const auto device = [](LONG extent, int pixels, int millimetres) {
                // An extent of 2540 on a device 1920 pixels and 508 mm wide gives 2540 * 1920 /
                // 50800 = 96 pixels. The lower bound of 1 keeps a tiny picture from getting a zero
                // extent.
                const double v = std::round(extent * static_cast<double>(pixels) / (millimetres * 100.0));
                return static_cast<INT>(std::clamp(v, 1.0, static_cast<double>(INT_MAX)));
            };
            SetViewportExtEx(dc, device(pict->xExt, px, mx), device(pict->yExt, py, my), nullptr);
        }
        PlayMetaFile(dc, mf);
        DeleteMetaFile(mf);
        return CloseEnhMetaFile(dc);
    }
}
