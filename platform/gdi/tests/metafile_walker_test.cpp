// The record walker: tables of records, whole and damaged, against the calls
// it makes on a back-end that writes each call down; the walk over a whole
// metafile, a back-end that refuses a record and bits cut short.
#include "win/metafile_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace walker_test {
namespace {

using kvmeta::Record;

// ---- records -----------------------------------------------------------------------------

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    // The lowest byte goes first, so 0x00020001 becomes 01 00 02 00. Read as two 16-bit values it
    // is the pair (1,2), which is how the small-point cases pack a point into one word.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// An enhanced record of the type with the 32-bit words after its size field;
// size, when given, is the size field (it may claim less than the words).
std::vector<uint8_t> emf(uint32_t type, std::initializer_list<uint32_t> words, uint32_t size = 0)
{
    std::vector<uint8_t> out;
    put32(out, type);
    // The size is in bytes and counts the eight bytes of type and size themselves: two words give
    // 16. A size of zero means "work it out", so a zero size field cannot be asked for here.
    put32(out, size ? size : static_cast<uint32_t>(8 + 4 * words.size()));
    for (uint32_t w : words) put32(out, w);
    return out;
}

// A Windows record of the function with the 16-bit parameters.
std::vector<uint8_t> wmf(uint16_t function, std::initializer_list<int> params)
{
    std::vector<uint8_t> out;
    // Windows records count their size in 16-bit words, header included: two words of size and one
    // of function, then the parameters. A line with two parameters is 5 words, or 10 bytes.
    put32(out, static_cast<uint32_t>(3 + params.size()));
    put16(out, function);
    // The cast keeps the low 16 bits, so a negative coordinate is stored in two's complement: -3
    // becomes 0xFFFD.
    for (int p : params) put16(out, static_cast<uint16_t>(p));
    return out;
}

Record emfRecord(const std::vector<uint8_t>& bits)
{
    uint32_t size = 0;
    std::memcpy(&size, bits.data() + 4, 4);
    // The record ends at whichever is smaller, the claimed size or the bytes that exist, so an
    // overlong size field cannot lead past the vector. Only the low 16 bits of the type are taken.
    // The bits must hold at least the eight header bytes.
    return Record(bits.data(), std::min<size_t>(size, bits.size()), bits[0] | (bits[1] << 8));
}

Record wmfRecord(const std::vector<uint8_t>& bits)
{
    // The length is that of the vector, not the size field, so the function's two bytes at offset
    // 4 must be present. A short parameter list therefore makes a short record.
    return Record(bits.data(), bits.size(), static_cast<uint32_t>(bits[4] | (bits[5] << 8)));
}

std::string pointText(POINT p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

std::string rectText(const RECT& r)
{
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "]";
}

// ---- back-ends that write the calls down ----------------------------------------------------

// Each call as text, with " short" when the record lacks fixed fields and
// " bad" when the walker's reads left the record.
class EmfLog final : public kvmeta::EmfBackend {
public:
    std::string log;

    bool windowExt(SIZE s) override { return add("windowExt " + std::to_string(s.cx) + " " + std::to_string(s.cy)); }
    bool moveTo(POINT p) override { return add("moveTo " + pointText(p)); }
    bool rectangle(const RECT& r) override { return add("rectangle " + rectText(r)); }
    bool poly(const kvmeta::EmfPoly& p) override
    {
        std::string s = "poly " + std::to_string(static_cast<int>(p.kind)) + (p.points.small ? " small" : "");
        // The points are widened only once they are known to fit. A count of 5 with room for one
        // point logs "unfit" and no coordinates.
        if (!p.points.fits()) return add(s + " unfit");
        for (const POINT& q : p.points.widened()) s += " " + pointText(q);
        return add(s);
    }
    bool polyPoly(const kvmeta::EmfPolyPoly& p) override
    {
        std::string s = "polyPoly " + std::to_string(p.figures) + " of " + std::to_string(p.total);
        // Without the counts there is nothing to index, so this returns before count(i) is called.
        if (!p.counts) return add(s + " unfit");
        size_t sum = 0;
        // The number of points comes from adding up the figures' own counts, not from the total
        // the record states. With counts 1 and 2 the sum is 3, and three points are asked for.
        for (size_t i = 0; i < p.figures; ++i) sum += p.count(i);
        const kvmeta::PointSpan pts = p.points(sum);
        // The fit is part of the loop condition, so no point is read from a span that does not
        // fit.
        for (size_t i = 0; pts.fits() && i < sum; ++i) s += " " + pointText(pts[i]);
        return add(s);
    }
    bool text(const kvmeta::EmfText& t) override
    {
        std::string s = "text " + pointText(POINT{t.x, t.y}) + " " + std::to_string(t.count);
        // Only the low byte of each 16-bit character is logged, which is enough for the ASCII used
        // here: 0x00690048 is stored as 48 00 69 00 and gives "Hi". Narrow text logs its count
        // alone.
        if (t.chars && t.wide)
            for (uint32_t i = 0; i < t.count; ++i) s += static_cast<char>(t.chars[2 * i]);
        if (!t.chars) s += " unfit";
        if (t.dx) s += " dx";
        return add(s);
    }
    bool createFont(const kvmeta::EmfFont& f) override
    {
        std::string face;
        // Zero characters are dropped, so the padding after the name does not reach the log. An
        // empty face leaves two spaces in a row before " short", and the expected string has to
        // keep both.
        for (char16_t c : f.face)
            if (c) face += static_cast<char>(c);
        return add("createFont " + std::to_string(f.index) + " " + std::to_string(f.font.lfHeight) + " " + face);
    }
    bool modifyWorldTransform(const XFORM& xf, DWORD mode) override
    {
        char buf[64];
        // One scale and one offset stand for the whole matrix. The cast matches %lu whatever
        // integer type DWORD is on the platform.
        std::snprintf(buf, sizeof buf, "modifyWorld %g %g %lu", xf.eM11, xf.eDx, static_cast<unsigned long>(mode));
        return add(buf);
    }
    bool blt(const kvmeta::EmfBlt& b) override
    {
        return add("blt " + std::to_string(b.stretch) + " " + std::to_string(b.cx) + "x" + std::to_string(b.cy) +
                   " from " + std::to_string(b.cxSrc) + "x" + std::to_string(b.cySrc) + " dib " +
                   std::to_string(b.dib.infoAt) + "+" + std::to_string(b.dib.infoSize));
    }
    bool path(kvmeta::PathOp op) override { return add("path " + std::to_string(static_cast<int>(op))); }
    bool selectObject(uint32_t i) override { return add("select " + std::to_string(i)); }

private:
    bool add(const std::string& s)
    {
        if (!log.empty()) log += "; ";
        // The state of the record is asked for here, after the caller has built its text, so reads
        // the back-end itself made through the points or counts are included in " bad". The two
        // marks are independent: a record can be short without being bad, and the other way round.
        log += s + (whole() ? "" : " short") + (record().bad() ? " bad" : "");
        return true;
    }
};

class WmfLog final : public kvmeta::WmfBackend {
public:
    std::string log;
    int records = 0;
    // Zero matches none of the functions whose calls the tests log, so by default nothing is
    // refused.
    uint16_t refuse = 0; // a function whose records the back-end refuses

    // Counts records even when they lead to no other call, as an escape does.
    void beginRecord(uint32_t) override { ++records; }
    bool windowExt(SIZE s) override { return add("windowExt " + std::to_string(s.cx) + " " + std::to_string(s.cy)); }
    bool windowOrg(POINT p) override { return add("windowOrg " + pointText(p)); }
    bool lineTo(POINT p) override { return add("lineTo " + pointText(p)); }
    bool rectangle(const RECT& r) override { return add("rectangle " + rectText(r)); }
    bool roundRect(const RECT& r, SIZE k) override
    {
        return add("roundRect " + rectText(r) + " " + std::to_string(k.cx) + "x" + std::to_string(k.cy));
    }
    bool poly(const kvmeta::WmfPoly& p) override
    {
        std::string s = std::string(p.polygon ? "polygon " : "polyline ") + std::to_string(p.count);
        for (const POINT& q : p.points) s += " " + pointText(q);
        return add(s);
    }
    bool patBlt(const kvmeta::WmfPatBlt& t) override
    {
        // The rectangle format is borrowed to print four numbers: the last two are width and
        // height, not right and bottom. The bitmap blit below does the same for its destination
        // and its source.
        return add("patBlt " + rectText(RECT{t.x, t.y, t.w, t.h}) + " " + std::to_string(t.rop));
    }
    bool dibBlt(const kvmeta::WmfBlit& t, bool stretch) override
    {
        return add("dibBlt " + std::to_string(stretch) + " " + rectText(RECT{t.x, t.y, t.w, t.h}) + " from " +
                   rectText(RECT{t.xSrc, t.ySrc, t.wSrc, t.hSrc}) + " dib at " + std::to_string(t.dib.at));
    }
    bool textOut(const kvmeta::WmfTextOut& t) override
    {
        std::string s = "textOut " + std::to_string(t.count);
        // The pointer is tested before the count is turned into a size_t, since a count of -4
        // would become an enormous length. The position is logged only together with the text.
        if (t.chars) s += " " + std::string(t.chars, static_cast<size_t>(t.count)) + " at " + pointText(t.at);
        return add(s);
    }
    bool createPen(const LOGPEN& p) override
    {
        return add("createPen " + std::to_string(p.lopnStyle) + " " + std::to_string(p.lopnWidth.x) + " " +
                   std::to_string(p.lopnColor));
    }
    bool regionPaint(const kvmeta::WmfRegionPaint& p) override
    {
        return add("regionPaint " + std::to_string(static_cast<int>(p.op)) + " " + std::to_string(p.region) + " " +
                   std::to_string(p.brush) + " " + std::to_string(p.stroke.cx) + "x" + std::to_string(p.stroke.cy));
    }

private:
    bool add(const std::string& s)
    {
        if (!log.empty()) log += "; ";
        log += s + (whole() ? "" : " short") + (record().bad() ? " bad" : "");
        // The call is in the log before the answer is given, so a refused record still shows up as
        // the last entry.
        return record().type() != refuse;
    }
};

struct Case {
    const char* name;
    std::vector<uint8_t> bits;
    const char* calls;
};

// ---- enhanced records ------------------------------------------------------------------------

TEST(MetafileWalker, EnhancedRecordsBecomeTheirCalls)
{
    // The transform cases need floats, but emf() takes 32-bit words, so the floats are given by
    // their IEEE bit patterns.
    const uint32_t kOne = 0x3F800000u;   // 1.0f
    const uint32_t kTwelve = 0x41400000; // 12.0f
    // Missing fields are expected to read as zero: an extent with only its width logs "100 0 short
    // bad". The wide text's offsets count from the start of the record: 8 header bytes and 17
    // words put the characters at 76, and one word holds both, so the advances start at 80. The
    // stock object is 0x80000000 plus 7, printed in decimal. A case with an empty string expects
    // the walker to make no logged call.
    const Case cases[] = {
        {"extent", emf(EMR_SETWINDOWEXTEX, {100, 200}), "windowExt 100 200"},
        {"extent cut short", emf(EMR_SETWINDOWEXTEX, {100}), "windowExt 100 0 short bad"},
        {"move", emf(EMR_MOVETOEX, {static_cast<uint32_t>(-5), 7}), "moveTo (-5,7)"},
        {"rectangle", emf(EMR_RECTANGLE, {1, 2, 30, 40}), "rectangle [1,2,30,40]"},
        // Bounds, count, then 16-bit pairs.
        {"small points", emf(EMR_POLYLINE16, {0, 0, 0, 0, 2, 0x00020001, 0xFFFD0004}), "poly 2 small (1,2) (4,-3)"},
        {"points", emf(EMR_POLYGON, {0, 0, 0, 0, 1, 9, 8}), "poly 1 (9,8)"},
        {"more points than fit", emf(EMR_POLYBEZIER, {0, 0, 0, 0, 5, 9, 8}), "poly 0 unfit bad"},
        {"no count", emf(EMR_POLYLINETO, {0, 0, 0, 0}), "poly 4 unfit short bad"},
        {"figures", emf(EMR_POLYPOLYLINE16, {0, 0, 0, 0, 2, 3, 1, 2, 0x00010001, 0x00020002, 0x00030003}),
         "polyPoly 2 of 3 (1,1) (2,2) (3,3)"},
        {"figures past the record", emf(EMR_POLYPOLYGON, {0, 0, 0, 0, 3, 3, 1}), "polyPoly 3 of 3 unfit bad"},
        // Bounds, reference, mode, scales, then the text: at (3, 4), 2
        // characters at offset 76, options, rectangle, advances at 80.
        {"wide text", emf(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 3, 4, 2, 76, 0, 0, 0, 0, 0, 80, 0x0069'0048u, 5, 6}),
         "text (3,4) 2Hi dx"},
        {"text outside", emf(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 3, 4, 2, 400, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "text (3,4) 2 unfit bad"},
        {"text without its fields", emf(EMR_EXTTEXTOUTA, {0, 0, 0, 0, 1, 0, 0, 3, 4, 0}), "text (3,4) 0 short bad"},
        // Too short for the font: read no further.
        {"font cut short", emf(EMR_EXTCREATEFONTINDIRECTW, {2, static_cast<uint32_t>(-12)}), "createFont 0 0  short"},
        {"modify", emf(EMR_MODIFYWORLDTRANSFORM, {kOne, 0, 0, kOne, kTwelve, 0, MWT_LEFTMULTIPLY}),
         "modifyWorld 1 12 2"},
        {"modify without its mode", emf(EMR_MODIFYWORLDTRANSFORM, {kOne, 0, 0, kOne, kTwelve, 0}),
         "modifyWorld 1 12 0 short bad"},
        {"stretch without its source extent",
         emf(EMR_STRETCHBLT, {0, 0, 0, 0, 1, 2, 30, 40, SRCCOPY, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "blt 1 30x40 from 0x0 dib 0+0 short bad"},
        {"path", emf(EMR_STROKEANDFILLPATH, {0, 0, 0, 0}), "path 4"},
        {"stock object", emf(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | BLACK_PEN}), "select 2147483655"},
        {"comment", emf(EMR_GDICOMMENT, {4, 0x11223344}), ""},
    };
    for (const Case& c : cases) {
        // A fresh log for each case keeps entries from running together. The walk must return true
        // for the damaged records too: damage shows in the marks, and false is left for a refusal.
        EmfLog log;
        const Record r = emfRecord(c.bits);
        EXPECT_TRUE(kvmeta::walkEmfRecord(r, log)) << c.name;
        EXPECT_EQ(log.log, c.calls) << c.name;
    }
}

TEST(MetafileWalker, TheFontOfAWholeRecord)
{
    // These eight words and the header make 40 bytes: the index, then the font's fields up to the
    // face name. The name is appended straight after them as 16-bit characters.
    std::vector<uint8_t> bits = emf(EMR_EXTCREATEFONTINDIRECTW, {3, static_cast<uint32_t>(-12), 0, 0, 0, 700, 0, 0});
    for (char16_t c : std::u16string(u"Serif")) put16(bits, c);
    // 104 bytes are the header, the index and a full 92-byte LOGFONTW; the added zeros end the
    // face name.
    bits.resize(104, 0);
    // emf() wrote a size of 40, and emfRecord() would cut the record there, losing the name.
    // Changing the lowest byte is enough because both sizes are below 256.
    bits[4] = 104;
    EmfLog log;
    kvmeta::walkEmfRecord(emfRecord(bits), log);
    EXPECT_EQ(log.log, "createFont 3 -12 Serif");
}

// ---- Windows records -------------------------------------------------------------------------

TEST(MetafileWalker, WindowsParametersComeLastFieldFirst)
{
    // A missing parameter is the one stored last, so it is the field named first: an extent of
    // {200} has its height and reads a width of 0. Polygons and polylines keep their points in x,
    // y order after the count. The pen's colour is two words, low one first: 0x00FF and 0x0100
    // make 0x010000FF, or 16777471. The bitmap at 22 follows 6 header bytes and eight 16-bit
    // parameters.
    const Case cases[] = {
        {"extent", wmf(META_SETWINDOWEXT, {200, 100}), "windowExt 100 200"},
        {"extent cut short", wmf(META_SETWINDOWEXT, {200}), "windowExt 0 200 short bad"},
        {"origin", wmf(META_SETWINDOWORG, {-3, 7}), "windowOrg (7,-3)"},
        {"line", wmf(META_LINETO, {2, 1}), "lineTo (1,2)"},
        {"rectangle", wmf(META_RECTANGLE, {40, 30, 2, 1}), "rectangle [1,2,30,40]"},
        {"rounded", wmf(META_ROUNDRECT, {6, 5, 40, 30, 2, 1}), "roundRect [1,2,30,40] 5x6"},
        {"polygon", wmf(META_POLYGON, {2, 1, 2, 3, 4}), "polygon 2 (1,2) (3,4)"},
        {"polyline past the record", wmf(META_POLYLINE, {3, 1, 2}), "polyline 3 bad"},
        {"no points", wmf(META_POLYLINE, {-1}), "polyline -1"},
        {"text", wmf(META_TEXTOUT, {2, 'H' | ('i' << 8), 20, 10}), "textOut 2 Hi at (10,20)"},
        {"text of no length", wmf(META_TEXTOUT, {-4}), "textOut -4"},
        {"text cut short", wmf(META_TEXTOUT, {2, 'H' | ('i' << 8)}), "textOut 2 Hi at (0,0) bad"},
        {"pen", wmf(META_CREATEPENINDIRECT, {PS_DASH, 3, 0, 0x00FF, 0x0100}), "createPen 1 3 16777471"},
        {"pen cut short", wmf(META_CREATEPENINDIRECT, {PS_DASH, 3}), "createPen 1 3 0 short bad"},
        {"frame", wmf(META_FRAMEREGION, {1, 2, 4, 3}), "regionPaint 1 1 2 3x4"},
        {"paint", wmf(META_PAINTREGION, {5}), "regionPaint 3 5 0 0x0"},
        // rop, a reserved word, ySrc, xSrc, destination height, width, y, x: no bitmap.
        {"pattern blit", wmf(META_DIBBITBLT, {0x0021, 0x00F0, 0, 0, 0, 40, 30, 2, 1}), "patBlt [1,2,30,40] 15728673"},
        // rop, ySrc, xSrc, height, width, y, x, then the bitmap.
        {"bitmap blit", wmf(META_DIBBITBLT, {0x0020, 0x00CC, 6, 5, 40, 30, 2, 1, 40, 0}),
         "dibBlt 0 [1,2,30,40] from [5,6,30,40] dib at 22"},
        {"escape", wmf(META_ESCAPE, {15, 0}), ""},
    };
    for (const Case& c : cases) {
        WmfLog log;
        EXPECT_TRUE(kvmeta::walkWmfRecord(wmfRecord(c.bits), log)) << c.name;
        EXPECT_EQ(log.log, c.calls) << c.name;
        // Each record must be announced exactly once, whether or not it led to a logged call.
        EXPECT_EQ(log.records, 1) << c.name;
    }
}

// ---- whole metafiles -------------------------------------------------------------------------

// A Windows metafile of the records, with a placeable header in front.
std::vector<uint8_t> windowsMetafile(std::initializer_list<std::vector<uint8_t>> records)
{
    std::vector<uint8_t> body;
    for (const auto& r : records) body.insert(body.end(), r.begin(), r.end());
    const std::vector<uint8_t> eof = wmf(META_EOF, {});
    body.insert(body.end(), eof.begin(), eof.end());
    // The vector is given its full header size first because write() fills existing bytes; the put
    // calls after it then append behind the placeable header.
    std::vector<uint8_t> out(kvmeta::PlaceableHeader::kSize);
    kvmeta::PlaceableHeader ph;
    ph.right = 100;
    ph.bottom = 100;
    ph.unitsPerInch = 1440;
    ph.write(out.data());
    put16(out, 1); // in memory
    put16(out, 9); // header words
    put16(out, 0x0300);
    // The size is in 16-bit words and leaves out the placeable header. For the extent, line and
    // rectangle used below, the records and the end record take 20 words and the header 9, so the
    // field holds 29.
    put32(out, static_cast<uint32_t>((18 + body.size()) / 2));
    put16(out, 0); // objects
    put32(out, 0); // largest record
    put16(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(MetafileWalker, WalksAWholeMetafileUntilARefusal)
{
    const std::vector<uint8_t> bits = windowsMetafile(
        {wmf(META_SETWINDOWEXT, {100, 100}), wmf(META_LINETO, {2, 1}), wmf(META_RECTANGLE, {4, 3, 2, 1})});
    {
        kvmeta::Reader reader(bits.data(), bits.size());
        ASSERT_TRUE(reader.hasPlaceable());
        WmfLog log;
        EXPECT_EQ(kvmeta::walkRecords(reader, log), kvmeta::WalkEnd::Done);
        EXPECT_EQ(log.log, "windowExt 100 100; lineTo (1,2); rectangle [1,2,3,4]");
        // The end record stops the walk without being announced, so three records are counted and
        // not four.
        EXPECT_EQ(log.records, 3);
    }
    kvmeta::Reader reader(bits.data(), bits.size());
    WmfLog log;
    // The same bits are walked again with a new reader and log. The line's call is logged and then
    // refused, and the rectangle after it must never be reached.
    log.refuse = META_LINETO;
    EXPECT_EQ(kvmeta::walkRecords(reader, log), kvmeta::WalkEnd::Refused);
    EXPECT_EQ(log.log, "windowExt 100 100; lineTo (1,2)");
}

TEST(MetafileWalker, ARecordRunningPastTheBitsIsDamage)
{
    // The record claims 50 words, or 100 bytes, but has 8 bytes of its own and only the 6 of the
    // end record behind it. The intact line in front shows that calls made before the damage
    // stand, while the overlong line makes none.
    std::vector<uint8_t> overlong;
    put32(overlong, 50); // words, past the end of the bits
    put16(overlong, META_LINETO);
    put16(overlong, 0);
    const std::vector<uint8_t> bits = windowsMetafile({wmf(META_LINETO, {2, 1}), overlong});
    kvmeta::Reader reader(bits.data(), bits.size());
    WmfLog log;
    EXPECT_EQ(kvmeta::walkRecords(reader, log), kvmeta::WalkEnd::Damaged);
    EXPECT_EQ(log.log, "lineTo (1,2)");
}

} // namespace
} // namespace walker_test
