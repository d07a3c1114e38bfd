// The metafile import's test bench: a receiver that keeps every record it
// is sent (and numbers the styles as a document would), an enhanced-metafile
// writer that lays records out field by field, and the metafile record
// around a picture's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kmf/interfaces/command_processor.h"
#include "kmf/records/metafile_record.h"
#include "win/metafile.h"

namespace mfi_test {

// One record as the receiver got it.
struct Sent {
    std::vector<uint8_t> bytes;
    DWORD kind() const { return u32(4) & TRANSPORT_KIND_MASK; }
    DWORD size() const { return static_cast<DWORD>(bytes.size()); }
    uint32_t u32(size_t at) const
    {
        uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }
    float f32(size_t at) const
    {
        float f = 0;
        const uint32_t v = u32(at);
        std::memcpy(&f, &v, 4);
        return f;
    }
    LONG id() const { return i32(24); }
    // The (id, slot) pairs of the header.
    std::vector<std::pair<LONG, DWORD>> refs() const;
    POINT corner(int i) const { return POINT{i32(36 + 8 * i), i32(40 + 8 * i)}; }
    // The curve's lines (kind 54 at 68; text objects at 72).
    struct Line {
        std::vector<POINT> points;
        std::vector<INT> types;
        bool closed = false;
    };
    std::vector<Line> lines(size_t packAt = 68) const;
    // The text of a text record (kind 18): every paragraph's characters.
    std::u16string text() const;
};

// A bitmap style's image as it was when sent (the import frees it after).
struct SentImage {
    int width = 0, height = 0, bpp = 0;
    std::vector<uint32_t> palette;
    // Colour (red | green << 8 | blue << 16) at column x, row y from the top.
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class RecordingReceiver final : public IMorCommandProcessor {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD flags, void* context) override;
    STDMETHODIMP CreateContext(void**, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP FreeContext(void*) override { return E_NOTIMPL; }
    STDMETHODIMP SetContextOption(void*, int, LONG_PTR) override { return E_NOTIMPL; }

    std::vector<Sent> records;
    std::vector<DWORD> flags;
    std::vector<void*> contexts;
    std::vector<SentImage> images;
    LONG nextId = 100;
    // Styles of this kind get no id (as a receiver that refuses them).
    DWORD refuseKind = 0;

    std::vector<DWORD> Kinds() const;
    std::vector<Sent> OfKind(DWORD kind) const;
    // The record that the receiver numbered with this id.
    const Sent* Style(LONG id) const;
};

// Enhanced-metafile bits written record by record.
class EmfWriter {
public:
    // bounds: the header's bounds (device units); frame in hundredths of a
    // millimetre; handles: the object table's size.
    EmfWriter(RECT bounds, RECT frame, WORD handles = 8);
    EmfWriter& add(DWORD type, std::initializer_list<int64_t> words);
    // Raw bytes after the type and size (padded to four).
    EmfWriter& addBytes(DWORD type, const std::vector<uint8_t>& body);
    std::vector<uint8_t> finish();

private:
    std::vector<uint8_t> m_bits;
    DWORD m_records = 1;
};

// Little helpers to build record bodies.
void Put32(std::vector<uint8_t>& out, int64_t v);
void Put16(std::vector<uint8_t>& out, int v);
void PutFloat(std::vector<uint8_t>& out, float v);

// Pictures of bounds 0..1000 square, imported onto kTenFrame: ten
// document units per logical unit. Styled: a green solid brush selected,
// and with pen the stock black pen.
inline constexpr RECT kTenFrame{0, 0, 10000, 10000};
EmfWriter Picture();
EmfWriter StyledPicture(bool pen);
// Bodies of point records: bounds, count, points (32- or 16-bit).
std::vector<uint8_t> PolyBody(const std::vector<POINT>& pts, bool small = false);
std::vector<uint8_t> PolyPolyBody(const std::vector<std::vector<POINT>>& lines, bool small = false);

// The metafile record (kind 57) of the bits, with the frame's corners.
std::vector<DWORD> MetafileRecord(const std::vector<uint8_t>& bits, bool enhanced, RECT frame);

// Imports the bits into the receiver; the import's result.
HRESULT Import(RecordingReceiver& receiver, const std::vector<uint8_t>& bits, RECT frame, bool enhanced = true);

// Bits of a picture drawn into an enhanced-metafile DC (frame in hundredths
// of a millimetre, null: what is drawn).
template <class Draw>
std::vector<uint8_t> Recorded(const RECT* frame, Draw draw);
std::vector<uint8_t> BitsOf(HENHMETAFILE emf);

// The bits of a file of the test folder's corpus.
std::vector<uint8_t> ReadFile(const std::string& path);

} // namespace mfi_test

#include "win/gdi.h"

template <class Draw>
std::vector<uint8_t> mfi_test::Recorded(const RECT* frame, Draw draw)
{
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, frame, nullptr);
    draw(dc);
    return BitsOf(CloseEnhMetaFile(dc));
}
