// The MIME types of the clipboard formats and the conversions between them
// (win/clipboard_mime.h), shared by the clipboard and drag-and-drop.
#include "atoms.h"
#include "clipboard_blocks.h"
#include "clipboard_state.h"
#include "gdi_bridge.h"

#include "win/clipboard_mime.h"
#include "win/errors.h"
#include "win/memory.h"
#include "win/metafile.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kvuser::clip {

namespace {

// The name of a registered format in a MIME type and back.
std::string mimeName(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string r = kvClipboardRegisteredPrefix;
    // Escapes byte by byte, so "Rich Text" ends in "Rich%20Text". '%' is itself escaped, which
    // lets nameOfMime undo the result exactly. The loop variable must stay unsigned: a byte above
    // 127 held in a signed char would make c >> 4 a negative index into hex.
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '+' || c == '-') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

// The reverse of mimeName. The name is written out only on success, so a false return leaves the
// caller's string as it was. The prefix is compared with its case as given.
bool nameOfMime(const std::string& mime, std::string* name)
{
    size_t pre = sizeof kvClipboardRegisteredPrefix - 1;
    if (mime.size() <= pre || mime.compare(0, pre, kvClipboardRegisteredPrefix) != 0) return false;
    auto hexv = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string n;
    for (size_t i = pre; i < mime.size(); ++i) {
        char c = mime[i];
        if (c == '%') {
            // Both digits must be there: in a string ending in "%4", i + 2 equals the size and the
            // name is refused, while an ending "%41" just fits.
            if (i + 2 >= mime.size()) return false;
            int a = hexv(mime[i + 1]), b = hexv(mime[i + 2]);
            if (a < 0 || b < 0) return false;
            n += static_cast<char>(a * 16 + b);
            i += 2;
        } else {
            n += c;
        }
    }
    // An escaped zero byte (%00) is refused because the name goes on to RegisterClipboardFormatA
    // as a C string, which would end early at it and register another name.
    if (n.empty() || n.size() > 255 || n.find('\0') != std::string::npos) return false;
    *name = n;
    return true;
}

// A 32-bit DIB that carries alpha (a transparent picture's copy) read
// straight, its alpha kept; null for any other DIB, which goes the bitmap
// way.
QImage alphaImageOfDib(const std::string& dib)
{
    BITMAPINFOHEADER h{};
    if (dib.size() < sizeof h) return {};
    std::memcpy(&h, dib.data(), sizeof h);
    // Height may have either sign, as a negative one marks rows stored top-down. The bounds keep
    // the negation below from overflowing and limit the size of the image.
    if (h.biSize < sizeof h || h.biBitCount != 32 || h.biCompression != BI_RGB || h.biPlanes != 1 || h.biWidth <= 0 ||
        h.biWidth > 65535 || h.biHeight == 0 || h.biHeight > 65535 || h.biHeight < -65535)
        return {};
    const int w = static_cast<int>(h.biWidth), rows = static_cast<int>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    const size_t stride = static_cast<size_t>(w) * 4;
    // The header and all the rows must be present before any pixel is read. A 2 by 3 picture with
    // a 40-byte header needs 40 + 8 * 3 = 64 bytes.
    if (dib.size() < h.biSize + stride * static_cast<size_t>(rows)) return {};
    const auto* bits = reinterpret_cast<const BYTE*>(dib.data()) + h.biSize;
    bool alpha = false;
    // Alpha is the fourth byte of a pixel. If it is zero throughout, the field is taken as unused;
    // keeping it would turn an ordinary picture wholly transparent.
    for (size_t i = 3; i < stride * static_cast<size_t>(rows) && !alpha; i += 4) alpha = bits[i] != 0;
    if (!alpha) return {};
    QImage img(w, rows, QImage::Format_ARGB32);
    // QImage has its top row first, while a positive height stores the bottom row first. With 3
    // rows, y = 0 then copies stored row 2. A 32-bit row needs no padding, so one stride serves
    // both sides.
    for (int y = 0; y < rows; ++y)
        std::memcpy(img.scanLine(y), bits + static_cast<size_t>(h.biHeight > 0 ? rows - 1 - y : y) * stride, stride);
    return img;
}

// Folds ASCII letters alone, so the result doesn't depend on the locale and bytes of other
// characters pass unchanged.
std::string lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool isTextMime(const std::string& mime)
{
    // Spaces go as well as case, so "text/plain; charset=UTF-8" matches. Text with any other
    // charset is not recognised, since the bytes are handled as UTF-8.
    std::string m = lower(mime);
    m.erase(std::remove(m.begin(), m.end(), ' '), m.end());
    return m == "text/plain" || m == "text/plain;charset=utf-8";
}

// ---- the placeable header of a Windows metafile ----------------------------------------------------
constexpr DWORD kPlaceableKey = 0x9AC6CDD7u;
constexpr size_t kPlaceableSize = 22;

// Stores the low byte first whatever the machine's byte order. The string must already reach at +
// 2 bytes.
void put16(std::string& s, size_t at, WORD v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

WORD get16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

// Builds the header that carries a METAFILEPICT's extents, which the metafile bits themselves
// lack. The extents count hundredths of a millimetre, hence 2540 units to the inch; negative ones
// become 0.
std::string placeableHeader(LONG xExt, LONG yExt)
{
    LONG right = std::max<LONG>(0, xExt), bottom = std::max<LONG>(0, yExt), inch = 2540;
    // The fields are 16 bits wide, so the box and the units per inch are halved together, which
    // keeps the physical size. An extent of 40000 becomes 20000 at 1270 per inch, and
    // kvClipboardDecode gets back 20000 * 2540 / 1270 = 40000. Stopping at 1 keeps inch from
    // reaching zero, which the decoder refuses; what is still too large is then clamped.
    while ((right > 32767 || bottom > 32767) && inch > 1) {
        right /= 2;
        bottom /= 2;
        inch /= 2;
    }
    right = std::min<LONG>(right, 32767);
    bottom = std::min<LONG>(bottom, 32767);
    std::string h(kPlaceableSize, '\0');
    put16(h, 0, static_cast<WORD>(kPlaceableKey & 0xFFFF));
    put16(h, 2, static_cast<WORD>(kPlaceableKey >> 16));
    put16(h, 10, static_cast<WORD>(right));
    put16(h, 12, static_cast<WORD>(bottom));
    put16(h, 14, static_cast<WORD>(inch));
    // The checksum is the XOR of the ten words before it, so it has to be computed after all the
    // other fields are set.
    WORD sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= get16(reinterpret_cast<const BYTE*>(h.data() + i));
    put16(h, 20, sum);
    return h;
}

} // namespace

} // namespace kvuser::clip

using namespace kvuser;
using namespace kvuser::clip;

std::vector<std::string> kvClipboardMimeTypes(UINT format)
{
    // The text formats share the types of CF_TEXT, and CF_BITMAP those of CF_DIB. The conversion
    // to the exact format happens in kvClipboardEncode and kvClipboardDecode.
    UINT base = isTextFormat(format) ? UINT(CF_TEXT) : format == CF_BITMAP ? UINT(CF_DIB) : format;
    std::vector<std::string> out;
    for (auto& e : kvClipboardMimeTable)
        if (e.format == base) out.emplace_back(e.mime);
    // Registered formats have numbers from 0xC000 to 0xFFFF that are given out at run time, so
    // they are matched by name. A well-known name gives its standard type, any other the escaped
    // private one. Either way the list has one entry, the types[0] that encoding and decoding
    // compare with.
    if (out.empty() && format >= 0xC000 && format <= 0xFFFF) {
        std::string n = atomName(format);
        if (n.empty()) return out;
        for (auto& e : kvClipboardNamedMimeTable)
            if (lower(n) == lower(e.name)) {
                out.emplace_back(e.mime);
                return out;
            }
        out.push_back(mimeName(n));
    }
    return out;
}

UINT kvClipboardFormatOfMime(const std::string& mime)
{
    if (isTextMime(mime)) return CF_TEXT;
    std::string m = lower(mime);
    for (auto& e : kvClipboardMimeTable)
        if (m == e.mime) return e.format;
    // m is in lower case here, so a table entry matches only if it is written in lower case.
    // Registering a name that already exists returns its existing number.
    for (auto& e : kvClipboardNamedMimeTable)
        if (m == e.mime) return RegisterClipboardFormatA(e.name);
    std::string name;
    // The original spelling is passed, not m, so the registered name keeps its capitals. A type
    // that nothing recognises gives 0.
    if (!nameOfMime(mime, &name)) return 0;
    return RegisterClipboardFormatA(name.c_str());
}

// Reads the handle without freeing it; it stays the caller's. False means that the format can't be
// given as this type or that the data could not be read.
bool kvClipboardEncode(UINT format, HANDLE data, const std::string& mime, std::string* bytes)
{
    if (!data || !bytes) return false;
    if (isTextFormat(format)) {
        if (!isTextMime(mime)) return false;
        return textOf(format, data, bytes);
    }
    if (isBitmapFormat(format)) {
        QImage img;
        std::string dib;
        // dib keeps the bytes as they came, so "image/bmp" below writes them out unchanged and img
        // just proves that they can be read. The alpha reading is tried first, so that
        // transparency reaches the PNG.
        if (format == CF_DIB) {
            dib = blockBytes(data);
            img = alphaImageOfDib(dib);
            if (img.isNull()) img = imageOfPackedDib(reinterpret_cast<const BYTE*>(dib.data()), dib.size());
        } else {
            img = imageOfBitmap(static_cast<HBITMAP>(data));
            std::vector<BYTE> d = packedDibOfImage(img);
            dib.assign(d.begin(), d.end());
        }
        if (img.isNull()) return false;
        if (mime == "image/png") {
            QByteArray a;
            QBuffer buf(&a);
            buf.open(QIODevice::WriteOnly);
            if (!img.save(&buf, "PNG")) return false;
            bytes->assign(a.constData(), static_cast<size_t>(a.size()));
            return true;
        }
        if (mime == "image/bmp") {
            // The pixel offset in a BMP file counts from the start of the file, so the 14-byte
            // file header is added to it. A 40-byte DIB header with no colours gives 14 + 40 = 54.
            size_t bitsAt = 0;
            if (!packedDibBitsOffset(reinterpret_cast<const BYTE*>(dib.data()), dib.size(), &bitsAt)) return false;
            std::string f(14, '\0');
            f[0] = 'B';
            f[1] = 'M';
            auto put32 = [&](size_t at, DWORD v) {
                for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
            };
            put32(2, static_cast<DWORD>(14 + dib.size()));
            put32(10, static_cast<DWORD>(14 + bitsAt));
            *bytes = f + dib;
            return true;
        }
        return false;
    }
    if (format == CF_METAFILEPICT) {
        if (mime != "image/x-wmf" || GlobalSize(data) < sizeof(METAFILEPICT)) return false;
        auto* p = static_cast<const METAFILEPICT*>(GlobalLock(data));
        if (!p) return false;
        // Copied out so that the block is unlocked before the metafile calls and their early
        // returns.
        METAFILEPICT mfp = *p;
        GlobalUnlock(data);
        // The first call, without a buffer, asks for the size; the second must deliver exactly
        // that many bytes.
        UINT n = GetMetaFileBitsEx(mfp.hMF, 0, nullptr);
        if (!n) return false;
        std::string bits(n, '\0');
        if (GetMetaFileBitsEx(mfp.hMF, n, bits.data()) != n) return false;
        *bytes = placeableHeader(mfp.xExt, mfp.yExt) + bits;
        return true;
    }
    if (format == CF_ENHMETAFILE) {
        if (mime != "image/x-emf") return false;
        auto emf = static_cast<HENHMETAFILE>(data);
        UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
        if (!n) return false;
        std::string bits(n, '\0');
        if (GetEnhMetaFileBits(emf, n, reinterpret_cast<LPBYTE>(bits.data())) != n) return false;
        *bytes = bits;
        return true;
    }
    // Registered formats travel as raw bytes, under the one type that kvClipboardMimeTypes gives
    // them.
    if (format >= 0xC000 && format <= 0xFFFF) {
        std::vector<std::string> types = kvClipboardMimeTypes(format);
        if (types.empty() || types[0] != mime) return false;
        if (!validBlock(data)) return false;
        *bytes = blockBytes(data);
        return true;
    }
    return false;
}

// A BMP file (p, size: at least its 14-byte file header) that stores its
// rows uncompressed must hold them all after its pixel offset: the reader
// would otherwise make an image of the declared size, up to hundreds of
// megabytes, from a few bytes. Compressed files are left to the reader.
static bool uncompressedBmpFits(const BYTE* p, size_t size)
{
    auto u16 = [p](size_t at) { return static_cast<uint32_t>(p[at] | (p[at + 1] << 8)); };
    auto u32 = [u16](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // 14 bytes of file header and the 4 bytes that give the size of the next header are needed
    // before its kind can be told.
    if (size < 18) return false;
    const uint32_t header = u32(14);
    uint64_t width = 0, height = 0, bpp = 0;
    if (header == 12 && size >= 26) {
        width = u16(18);
        height = u16(20);
        bpp = u16(24);
    } else if (header >= 40 && size >= 54) {
        const uint32_t compression = u32(30);
        if (compression != BI_RGB && compression != BI_BITFIELDS) return true;
        // Widened to 64 bits before the sign is dropped, as the lowest 32-bit value has no
        // positive counterpart in 32 bits.
        const int64_t w = static_cast<int32_t>(u32(18));
        const int64_t h = static_cast<int32_t>(u32(22));
        width = static_cast<uint64_t>(w < 0 ? -w : w);
        height = static_cast<uint64_t>(h < 0 ? -h : h);
        bpp = u16(28);
    } else {
        return false;
    }
    const uint64_t offset = u32(10);
    // Rows are padded to whole 4-byte units: 10 pixels of 24 bits make 240 bits, (240 + 31) / 32 =
    // 8 units, 32 bytes.
    const uint64_t stride = (width * bpp + 31) / 32 * 4;
    // The order of the tests matters: offset <= size keeps the subtraction from wrapping, and
    // height == 0 keeps the division from failing. Dividing instead of multiplying avoids overflow
    // with huge declared sizes.
    return offset <= size && (height == 0 || stride <= (size - offset) / height);
}

// The counterpart of kvClipboardEncode. The result is a new handle for the caller, of the kind
// kvClipboardFreeData expects for the format; null means the type doesn't fit or the bytes can't
// be read.
HANDLE kvClipboardDecode(UINT format, const std::string& mime, const void* bytes, size_t size)
{
    auto* p = static_cast<const BYTE*>(bytes);
    if (!p && size) return nullptr;
    if (isTextFormat(format)) {
        if (!isTextMime(mime)) return nullptr;
        return textBlock(format, std::string(reinterpret_cast<const char*>(p), size));
    }
    if (isBitmapFormat(format)) {
        QImage img;
        std::string dib;
        if (mime == "image/png") {
            if (size > static_cast<size_t>(INT_MAX)) return nullptr;
            img = QImage::fromData(p, static_cast<int>(size), "PNG");
        } else if (mime == "image/bmp") {
            if (size < 14 || p[0] != 'B' || p[1] != 'M') return nullptr;
            DWORD off = static_cast<DWORD>(p[10] | (p[11] << 8) | (p[12] << 16) | (static_cast<DWORD>(p[13]) << 24));
            size_t bitsAt = 0;
            // A file whose pixels follow its colours is already a packed DIB.
            if (packedDibBitsOffset(p + 14, size - 14, &bitsAt) && off == 14 + bitsAt) {
                // The bytes after the file header are kept as they are, so a CF_DIB result holds
                // the same header, colours and pixels as the file.
                dib.assign(reinterpret_cast<const char*>(p + 14), size - 14);
                img = imageOfPackedDib(p + 14, size - 14);
            } else if (size <= static_cast<size_t>(INT_MAX) && uncompressedBmpFits(p, size)) {
                // Here dib stays empty, which makes the code below build a fresh packed DIB from
                // the image.
                img = QImage::fromData(p, static_cast<int>(size), "BMP");
            }
        } else {
            return nullptr;
        }
        if (img.isNull()) return nullptr;
        if (format == CF_BITMAP) return bitmapOfImage(img);
        if (dib.empty()) {
            std::vector<BYTE> d = packedDibOfImage(img);
            return d.empty() ? nullptr : blockOf(d.data(), d.size());
        }
        return blockOf(dib.data(), dib.size());
    }
    if (format == CF_METAFILEPICT) {
        if (mime != "image/x-wmf") return nullptr;
        // Bits without a placeable header are accepted too; their extents then stay 0, as no size
        // is known.
        METAFILEPICT mfp{MM_ANISOTROPIC, 0, 0, nullptr};
        const BYTE* bits = p;
        size_t n = size;
        if (size >= kPlaceableSize && (get16(p) | (static_cast<DWORD>(get16(p + 2)) << 16)) == kPlaceableKey) {
            auto left = static_cast<SHORT>(get16(p + 6)), top = static_cast<SHORT>(get16(p + 8));
            auto right = static_cast<SHORT>(get16(p + 10)), bottom = static_cast<SHORT>(get16(p + 12));
            WORD inch = get16(p + 14);
            if (!inch) return nullptr;
            // Turns the box into hundredths of a millimetre: 1440 units at 1440 per inch give
            // 2540. The absolute value allows for a box whose corners are swapped.
            mfp.xExt = static_cast<LONG>(std::abs(right - left) * 2540LL / inch);
            mfp.yExt = static_cast<LONG>(std::abs(bottom - top) * 2540LL / inch);
            bits = p + kPlaceableSize;
            n = size - kPlaceableSize;
        }
        if (!n || n > 0x7FFFFFFFu) return nullptr;
        mfp.hMF = SetMetaFileBitsEx(static_cast<UINT>(n), bits);
        if (!mfp.hMF) return nullptr;
        HGLOBAL h = blockOf(&mfp, sizeof mfp);
        // The block would have carried the metafile handle to the caller; without it nobody could
        // delete the metafile.
        if (!h) DeleteMetaFile(mfp.hMF);
        return h;
    }
    if (format == CF_ENHMETAFILE) {
        if (mime != "image/x-emf" || !size || size > 0x7FFFFFFFu) return nullptr;
        return SetEnhMetaFileBits(static_cast<UINT>(size), p);
    }
    if (format >= 0xC000 && format <= 0xFFFF) {
        std::vector<std::string> types = kvClipboardMimeTypes(format);
        if (types.empty() || types[0] != mime) return nullptr;
        return blockOf(p, size);
    }
    return nullptr;
}

void kvClipboardFreeData(UINT format, HANDLE data)
{
    if (!data) return;
    switch (format) {
    case CF_BITMAP:
    case CF_DSPBITMAP:
    case CF_PALETTE: DeleteObject(static_cast<HGDIOBJ>(data)); return;
    case CF_ENHMETAFILE:
    case CF_DSPENHMETAFILE: DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data)); return;
    case CF_METAFILEPICT:
    case CF_DSPMETAFILEPICT:
        // The block owns a metafile, whose handle must be read out before the block is freed. A
        // block too small for the structure is freed without looking inside.
        if (GlobalSize(data) >= sizeof(METAFILEPICT)) {
            if (auto* p = static_cast<const METAFILEPICT*>(GlobalLock(data))) {
                HMETAFILE mf = p->hMF;
                GlobalUnlock(data);
                if (mf) DeleteMetaFile(mf);
            }
        }
        GlobalFree(data);
        return;
    case CF_OWNERDISPLAY: return;
    default: break;
    }
    if (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) return; // the owner's to free
    if (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST) {
        DeleteObject(static_cast<HGDIOBJ>(data));
        return;
    }
    GlobalFree(data);
}

std::vector<UINT> kvClipboardFormatsOfMimeData(const QMimeData* m)
{
    std::vector<UINT> out;
    if (!m) return out;
    for (const QString& t : m->formats()) {
        UINT f = kvClipboardFormatOfMime(t.toStdString());
        // Several types can lead to one format, as "text/plain" does with and without its charset,
        // so repeats are dropped. The source's order is kept.
        if (f && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
    if (m->hasImage() && std::find(out.begin(), out.end(), UINT(CF_DIB)) == out.end()) out.push_back(CF_DIB);
    if (m->hasText() && std::find(out.begin(), out.end(), UINT(CF_TEXT)) == out.end()) out.push_back(CF_TEXT);
    // Collected apart because adding to out while looping over it could invalidate the iterators.
    // A source with plain text alone ends up offering CF_TEXT, CF_UNICODETEXT and CF_OEMTEXT.
    std::vector<UINT> extra;
    for (UINT f : out) {
        if (f == CF_TEXT) extra.insert(extra.end(), {CF_UNICODETEXT, CF_OEMTEXT});
        if (f == CF_DIB) extra.push_back(CF_BITMAP);
    }
    for (UINT f : extra)
        if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    return out;
}

HANDLE kvClipboardFromMimeData(const QMimeData* m, UINT f)
{
    if (!m) return nullptr;
    UINT base = isTextFormat(f) ? UINT(CF_TEXT) : isBitmapFormat(f) ? UINT(CF_DIB) : f;
    // Types are tried in table order until one decodes, so a damaged PNG doesn't hide a usable
    // BMP. base picks the types, but f goes to the decoder, so the handle is in the format asked
    // for.
    for (const std::string& t : kvClipboardMimeTypes(base)) {
        QString q = QString::fromStdString(t);
        if (!m->hasFormat(q)) continue;
        QByteArray a = m->data(q);
        if (HANDLE made = kvClipboardDecode(f, t, a.constData(), static_cast<size_t>(a.size()))) return made;
    }
    // Reached when no listed type was present or decodable; Qt may still be able to supply the
    // text or, below, the picture itself.
    if (base == CF_TEXT && m->hasText()) {
        QByteArray a = m->text().toUtf8();
        return kvClipboardDecode(f, "text/plain;charset=utf-8", a.constData(), static_cast<size_t>(a.size()));
    }
    if (base == CF_DIB && m->hasImage()) {
        QImage img = qvariant_cast<QImage>(m->imageData());
        if (img.isNull()) return nullptr;
        if (f == CF_BITMAP) return bitmapOfImage(img);
        std::vector<BYTE> dib = packedDibOfImage(img);
        return dib.empty() ? nullptr : blockOf(dib.data(), dib.size());
    }
    return nullptr;
}
