// Bitmaps, icons and cursors from modules and files: LoadBitmapA,
// LoadIconA, module cursors, LoadImageA, CopyImage, icon handles and their
// drawing, CreateMappedBitmap. Resource data comes from libraries and
// language packs, so every header, count and size is checked first.
#include "icons.h"
#include "gdi_bridge.h"
#include "atoms.h"
#include "cursors.h"
#include "user_state.h"

#include "win/commctrl.h"
#include "win/errors.h"
#include "win/resource.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QStyle>

#include <cstring>
#include <map>
#include <mutex>

namespace kvuser {

namespace {

// Decodes bitmaps, icons and cursors from module resources and image files, and turns them into
// bitmap or icon handles. PNG data is known by its signature and decoded by Qt; packed DIBs go
// through checkPackedDib, whose offsets the later pixel reads rely on. An icon or cursor is found
// in two steps, first its group, then the entry that suits the size. Icons and cursors share the
// table st().cursors, which is read under st().mx, and the drawing functions work on an image
// taken from it.
const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool isPng(const BYTE* p, size_t n)
{
    // The length is tested first, so short data is not read past its end.
    return n >= 8 && std::memcmp(p, kPng, 8) == 0;
}

WORD rd16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

DWORD rd32(const BYTE* p)
{
    // Each byte is widened before the shift; as a plain int, the top byte would run into the sign
    // bit.
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

// The bytes of a resource, or false with the last error set.
bool resourceBytes(HINSTANCE inst, LPCSTR name, LPCSTR type, const BYTE** data, size_t* size)
{
    // The pointer handed out leads into the loaded resource itself, so callers must neither write
    // through it nor free it.
    HRSRC r = FindResourceA(inst, name, type);
    if (!r) return false;
    HGLOBAL g = LoadResource(inst, r);
    if (!g) return false;
    *data = static_cast<const BYTE*>(LockResource(g));
    *size = SizeofResource(inst, r);
    return *data != nullptr;
}

// A packed DIB (header, colours, bits) checked against its size; the colour
// table length and the image size follow from the header.
bool checkPackedDib(const BYTE* p, size_t n, size_t* colorsOffset, size_t* bitsOffset, int heightDivisor = 1)
{
    // The fields read below all lie within this smallest header.
    if (n < sizeof(BITMAPINFOHEADER)) return false;
    DWORD hsize = rd32(p);
    // Longer headers are accepted; the colours are then looked for after the length the header
    // states.
    if (hsize < sizeof(BITMAPINFOHEADER) || hsize > n) return false;
    auto w = static_cast<LONG>(rd32(p + 4));
    auto h = static_cast<LONG>(rd32(p + 8));
    WORD planes = rd16(p + 12), bpp = rd16(p + 14);
    DWORD comp = rd32(p + 16), used = rd32(p + 32);
    // The limits keep the size products below small. An icon's DIB holds two images in its height,
    // so with a divisor of 2 it may be 32768 high. A negative height, meaning top row first,
    // passes here.
    if (planes != 1 || w <= 0 || w > 16384 || h == 0 || h < -16384 || h > 16384 * heightDivisor) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    if (comp != BI_RGB && comp != BI_BITFIELDS) return false;
    // Zero used colours means a full table, 16 entries at 4 bits. Above 8 bits a table is
    // optional, and only the entries the header claims are skipped.
    size_t colors = bpp <= 8 ? (used ? used : (1u << bpp)) : used;
    if (bpp <= 8 && colors > (1u << bpp)) return false;
    // Three 4-byte colour masks follow the header only when it has the plain size; longer headers
    // hold them inside.
    size_t masks = (comp == BI_BITFIELDS && hsize == sizeof(BITMAPINFOHEADER)) ? 12 : 0;
    size_t off = hsize + masks + colors * 4;
    // Widened before the sign changes. For an icon, a height of 64 gives 32 rows, so the mask is
    // not required at this point.
    long long rows = (h < 0 ? -static_cast<long long>(h) : h) / heightDivisor;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 * 4 gives
    // 32 bytes.
    size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    // off > n is tested first, or n - off would wrap round.
    if (off > n || static_cast<unsigned long long>(rows) * stride > n - off) return false;
    *colorsOffset = hsize + masks;
    *bitsOffset = off;
    return true;
}

// Makes either a DIB section, which keeps the format of the data, or a bitmap matching the screen.
// Data that fails the check sets ERROR_INVALID_DATA.
HBITMAP bitmapFromPackedDib(const BYTE* p, size_t n, bool dibSection)
{
    size_t colors = 0, bits = 0;
    if (!checkPackedDib(p, n, &colors, &bits)) {
        setError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // The header and colours are copied: the resource's alignment is the library's.
    std::vector<BYTE> head(p, p + bits);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(head.data());
    if (dibSection) {
        void* out = nullptr;
        HBITMAP h = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &out, nullptr, 0);
        // Without a pointer to the bits there is nothing to fill.
        if (!h || !out) return h;
        auto height = static_cast<LONG>(rd32(p + 8));
        size_t stride = ((static_cast<size_t>(rd32(p + 4)) * rd16(p + 14) + 31) / 32) * 4;
        // The stride is worked out as in checkPackedDib, so the copy stays within the bytes
        // checked there. Rows keep their stored order because the section is made from the same
        // header, sign of the height included.
        std::memcpy(out, p + bits, stride * static_cast<size_t>(height < 0 ? -height : height));
        return h;
    }
    // The screen's context decides the format of the new bitmap; it is borrowed and must be given
    // back.
    HDC screen = GetDC(nullptr);
    HBITMAP h = CreateDIBitmap(screen, &bmi->bmiHeader, CBM_INIT, p + bits, bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return h;
}

// A Win32 icon image (a DIB of twice the height: colours, then the AND mask) or a PNG.
QImage iconFromData(const BYTE* p, size_t n)
{
    if (isPng(p, n)) {
        // A tool loads its cursor on every start; the same bytes always decode to the same image, and QImage is
        // shared copy-on-write, so decoded images are kept, keyed by their bytes.
        static std::mutex mx;
        static std::map<QByteArray, QImage> decoded;
        QByteArray key(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
        {
            std::lock_guard lk(mx);
            auto it = decoded.find(key);
            if (it != decoded.end()) return it->second;
        }
        QImage img;
        img.loadFromData(p, static_cast<int>(n), "PNG");
        // A PNG that cannot be decoded gives a null image, which is kept like the others, so the
        // same bytes fail again without a new attempt.
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Decoding ran without the lock, so another thread may have stored the same key by now.
        // emplace then keeps the earlier entry, and this call returns its own equal image.
        std::lock_guard lk(mx);
        // At 256 images the whole store is emptied. Images already handed out stay valid, since
        // they share their pixels by reference count.
        if (decoded.size() >= 256) decoded.clear();
        decoded.emplace(std::move(key), img);
        return img;
    }
    size_t colors = 0, bits = 0;
    // With the divisor 2 only the colour rows must be present; whether the mask is there too is
    // tested below.
    if (!checkPackedDib(p, n, &colors, &bits, 2)) return {};
    auto w = static_cast<int>(rd32(p + 4));
    auto h2 = static_cast<int>(rd32(p + 8));
    // checkPackedDib lets negative and odd heights through, but the two halves need a positive,
    // even one.
    if (h2 <= 0 || h2 % 2) return {};
    int h = h2 / 2;
    int bpp = rd16(p + 14);
    size_t stride = ((static_cast<size_t>(w) * static_cast<size_t>(bpp) + 31) / 32) * 4;
    size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    size_t colorBytes = stride * static_cast<size_t>(h);
    // The mask is used only when all of it is there. A 32 by 32 icon at 4 bits has 512 bytes of
    // colour and 128 of mask, so 640 must follow the colour table.
    bool haveMask = n - bits >= colorBytes + maskStride * static_cast<size_t>(h);
    QImage img(w, h, QImage::Format_ARGB32);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom first: y = 0 reads row h - 1.
        const BYTE* row = p + bits + stride * static_cast<size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            QRgb c = 0;
            switch (bpp) {
            // The bytes of a pixel are stored as blue, green, red, alpha.
            case 32: c = qRgba(row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]); break;
            case 24: c = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
            default: {
                // The leftmost pixel sits in the highest bits: at 4 bits x = 0 shifts by 4 and x =
                // 1 by 0; at 1 bit x = 0 shifts by 7.
                size_t index;
                if (bpp == 8)
                    index = row[x];
                else if (bpp == 4)
                    index = (row[x / 2] >> ((1 - x % 2) * 4)) & 0xF;
                else if (bpp == 1)
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                else
                    index = 0;
                size_t at = colors + index * 4;
                // The table may be shorter than the pixel values allow. An index past it gives
                // black instead of taking pixel bytes for a colour.
                c = at + 3 < bits ? qRgb(p[at + 2], p[at + 1], p[at]) : qRgb(0, 0, 0);
                break;
            }
            }
            if (bpp == 32 && qAlpha(c)) anyAlpha = true;
            // Below 32 bits a pixel has no alpha of its own, so it starts opaque and the mask
            // decides later.
            img.setPixel(x, y, bpp == 32 ? c : (c | 0xFF000000u));
        }
    }
    // When every alpha byte is 0 the fourth byte was simply not used; taken literally, the whole
    // icon would be invisible.
    if (bpp == 32 && !anyAlpha)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, img.pixel(x, y) | 0xFF000000u);
    // Real alpha wins over the mask, which would otherwise cut hard edges into soft ones.
    if (haveMask && !(bpp == 32 && anyAlpha)) {
        // The mask follows the colour rows, also bottom row first, with one bit per pixel; a set
        // bit makes the pixel fully transparent.
        const BYTE* mask = p + bits + colorBytes;
        for (int y = 0; y < h; ++y) {
            const BYTE* row = mask + maskStride * static_cast<size_t>(h - 1 - y);
            for (int x = 0; x < w; ++x)
                if ((row[x / 8] >> (7 - x % 8)) & 1) img.setPixel(x, y, 0);
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The best entry of an icon or cursor group for the size: the same size, else
// the smallest larger one, else the largest. Returns its id, 0 when damaged.
WORD pickFromGroup(const BYTE* p, size_t n, bool cursor, int cx, int cy)
{
    // The group starts with a zero word, then the type, 1 for icons and 2 for cursors, then the
    // count.
    if (n < 6 || rd16(p) != 0 || rd16(p + 2) != (cursor ? 2 : 1)) return 0;
    WORD count = rd16(p + 4);
    // n - 6 cannot wrap after the test above. Each entry takes 14 bytes.
    if (count == 0 || n - 6 < static_cast<size_t>(count) * 14) return 0;
    int best = -1;
    long bestScore = 1L << 30;
    for (int i = 0; i < count; ++i) {
        const BYTE* e = p + 6 + i * 14;
        int w, h;
        if (cursor) {
            w = rd16(e);
            // A cursor entry counts image and mask in its height, so 32 by 64 means 32 by 32. A
            // height of 1 would halve to 0 and is used as it stands.
            h = rd16(e + 2) / 2;
            if (h == 0) h = rd16(e + 2);
        } else {
            // The size is a single byte here, and 0 stands for 256.
            w = e[0] ? e[0] : 256;
            h = e[1] ? e[1] : 256;
        }
        // Entries that are too small start at 100000, so one that is large enough wins. For 32 by
        // 32, a 48 by 48 entry scores 32, a 64 by 64 one 64 and a 16 by 16 one 100032. On a tie
        // the first entry stays, and colour depth plays no part.
        long d = (w >= cx && h >= cy) ? (w - cx) + (h - cy) : 100000 + (cx - w) + (cy - h);
        if (d < bestScore) {
            bestScore = d;
            best = i;
        }
    }
    // The id of the image resource is the last word of the entry, at offset 12.
    return best < 0 ? 0 : rd16(p + 6 + best * 14 + 12);
}

// Finds the group, picks an entry and decodes the image resource it names. The image keeps the
// entry's own size, which may differ from cx and cy. hotX and hotY are written only for cursors,
// so for icons the caller sets the point itself.
QImage loadGroupImage(HINSTANCE inst, LPCSTR name, bool cursor, int cx, int cy, int* hotX, int* hotY)
{
    const BYTE* g = nullptr;
    size_t gn = 0;
    if (!resourceBytes(inst, name, cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON, &g, &gn)) return {};
    WORD id = pickFromGroup(g, gn, cursor, cx, cy);
    if (!id) {
        setError(ERROR_INVALID_DATA);
        return {};
    }
    const BYTE* d = nullptr;
    size_t dn = 0;
    if (!resourceBytes(inst, MAKEINTRESOURCEA(id), cursor ? RT_CURSOR : RT_ICON, &d, &dn)) return {};
    if (cursor) {
        // A cursor resource has two words for the hot spot before its image; they must be taken
        // off, or the decoder would read them as the header.
        if (dn < 4) {
            setError(ERROR_INVALID_DATA);
            return {};
        }
        *hotX = rd16(d);
        *hotY = rd16(d + 2);
        d += 4;
        dn -= 4;
    }
    QImage img = iconFromData(d, dn);
    if (img.isNull()) setError(ERROR_INVALID_DATA);
    return img;
}

QImage systemIcon(int id, int size)
{
    // The style needs a QApplication. Without one, or with a plain core application, the result is
    // a null image.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    QStyle::StandardPixmap sp;
    switch (id) {
    case 32513: sp = QStyle::SP_MessageBoxCritical; break;
    case 32514: sp = QStyle::SP_MessageBoxQuestion; break;
    case 32515: sp = QStyle::SP_MessageBoxWarning; break;
    case 32516: sp = QStyle::SP_MessageBoxInformation; break;
    case 32512:
    case 32517: sp = QStyle::SP_ComputerIcon; break;
    default: return {};
    }
    QIcon icon = QApplication::style()->standardIcon(sp);
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage readImageFile(LPCSTR path)
{
    // The path is taken as UTF-8, and backslashes are turned into the separators Qt expects.
    QFile f(QString::fromUtf8(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray all = f.readAll();
    QImage img;
    // No format is named, so Qt finds it from the content.
    img.loadFromData(all);
    return img;
}

// The colours of LR_LOADMAP3DCOLORS and CreateMappedBitmap's defaults.
void mapColors(QImage& img, const std::vector<std::pair<QRgb, QRgb>>& map)
{
    // This format has four bytes per pixel, which the QRgb access below needs, and colours not
    // multiplied by alpha, so that they compare equal to the map's.
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            for (auto& [from, to] : map)
                if ((row[x] & 0xFFFFFFu) == (from & 0xFFFFFFu)) {
                    // Only the colour changes; the pixel keeps its alpha.
                    row[x] = (row[x] & 0xFF000000u) | (to & 0xFFFFFFu);
                    // The first match ends the search, so replacements do not chain: with A to B
                    // and B to C, a pixel of colour A ends as B.
                    break;
                }
    }
}

QRgb rgbOf(COLORREF c)
{
    // The two types order their bytes differently: the COLORREF 0x000000FF is red and becomes
    // 0xFFFF0000.
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Scales first, then recolours, so the colour maps see the pixels of the final size.
HBITMAP finishBitmap(QImage img, int cx, int cy, UINT flags)
{
    if (img.isNull()) return nullptr;
    // A size of zero or less keeps that side: 100 by 50 with cx = 20 and cy = 0 becomes 20 by 50.
    if (cx > 0 || cy > 0)
        img = img.scaled(cx > 0 ? cx : img.width(), cy > 0 ? cy : img.height(), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
    if (flags & LR_LOADTRANSPARENT) {
        // The top left pixel names the transparent colour. Every pixel of that colour takes the
        // window colour; no real transparency is made.
        QRgb first = img.pixel(0, 0);
        mapColors(img, {{first, rgbOf(GetSysColor(COLOR_WINDOW))}});
    }
    // Runs on the result of the step above, so a window colour equal to one of these greys is
    // mapped once more.
    if (flags & LR_LOADMAP3DCOLORS)
        mapColors(img, {{qRgb(128, 128, 128), rgbOf(GetSysColor(COLOR_3DSHADOW))},
                        {qRgb(192, 192, 192), rgbOf(GetSysColor(COLOR_3DFACE))},
                        {qRgb(223, 223, 223), rgbOf(GetSysColor(COLOR_3DLIGHT))}});
    return bitmapOfImage(img);
}

QImage imageOfIcon(HICON icon)
{
    // The image is returned by value, so callers use it without the lock. An unknown handle and an
    // entry without an image both give a null image.
    std::lock_guard lk(st().mx);
    auto it = st().cursors.find(icon);
    if (it == st().cursors.end()) return {};
    return it->second.image;
}

} // namespace

QImage iconImage(HICON icon)
{
    return imageOfIcon(icon);
}

bool packedDibBitsOffset(const BYTE* p, size_t n, size_t* bitsOffset)
{
    size_t colors = 0;
    return checkPackedDib(p, n, &colors, bitsOffset);
}

// Works through a temporary DIB section, which is deleted again before returning.
QImage imageOfPackedDib(const BYTE* p, size_t n)
{
    HBITMAP b = bitmapFromPackedDib(p, n, true);
    if (!b) return {};
    QImage img = imageOfBitmap(b);
    DeleteObject(b);
    return img;
}

// A size of zero or less means the system's icon size. The size only chooses the entry; nothing is
// scaled, so the icon can come out larger or smaller.
HICON loadIconResource(HINSTANCE inst, LPCSTR name, int cx, int cy)
{
    if (cx <= 0) cx = GetSystemMetrics(SM_CXICON);
    if (cy <= 0) cy = GetSystemMetrics(SM_CYICON);
    int hx = 0, hy = 0;
    QImage img = loadGroupImage(inst, name, false, cx, cy, &hx, &hy);
    return img.isNull() ? nullptr : addIconObject(img, img.width() / 2, img.height() / 2, true);
}

HCURSOR loadModuleCursor(HINSTANCE inst, LPCSTR name)
{
    int hx = 0, hy = 0;
    // The hot spot comes from the resource here, unlike for icons, which get their centre.
    QImage img =
        loadGroupImage(inst, name, true, GetSystemMetrics(SM_CXCURSOR), GetSystemMetrics(SM_CYCURSOR), &hx, &hy);
    return img.isNull() ? nullptr : addIconObject(img, hx, hy, false);
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    HBITMAP WINAPI LoadBitmapA(HINSTANCE inst, LPCSTR name)
    {
        if (!inst) {
            setError(ERROR_RESOURCE_NAME_NOT_FOUND); // the old system bitmaps are not offered
            return nullptr;
        }
        const BYTE* p = nullptr;
        size_t n = 0;
        if (!resourceBytes(inst, name, RT_BITMAP, &p, &n)) return nullptr;
        // A bitmap resource may also hold a PNG, which has no DIB header to check and goes to Qt.
        if (isPng(p, n)) {
            QImage img;
            img.loadFromData(p, static_cast<int>(n), "PNG");
            return bitmapOfImage(img);
        }
        return bitmapFromPackedDib(p, n, false);
    }

    HICON WINAPI LoadIconA(HINSTANCE inst, LPCSTR name)
    {
        if (!inst) {
            // Without a module only number ids are known, so a name given as text is refused
            // before it is used as a number.
            if (!isIntAtom(name)) {
                setError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return nullptr;
            }
            // System icons are shared: one handle per id.
            static std::mutex mx;
            static std::map<int, HICON> shared;
            int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
            // Held until the new handle is stored, so two threads asking for the same id cannot
            // make two icons.
            std::lock_guard lk(mx);
            auto it = shared.find(id);
            if (it != shared.end()) return it->second;
            QImage img = systemIcon(id, GetSystemMetrics(SM_CXICON));
            // A failure is not stored, so a call made before the QApplication exists can still
            // succeed later.
            if (img.isNull()) {
                setError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return nullptr;
            }
            HICON h = addIconObject(img, img.width() / 2, img.height() / 2, true, true);
            shared[id] = h;
            return h;
        }
        return loadIconResource(inst, name, 0, 0);
    }

    HANDLE WINAPI LoadImageA(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy, UINT flags)
    {
        if (type == IMAGE_BITMAP) {
            if (flags & LR_LOADFROMFILE) return finishBitmap(readImageFile(name), cx, cy, flags);
            // With nothing to scale or recolour, a DIB goes straight to its handle, the only way
            // here that honours LR_CREATEDIBSECTION. A PNG falls through to LoadBitmapA.
            if (!(flags & (LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS)) && !cx && !cy) {
                const BYTE* p = nullptr;
                size_t n = 0;
                if (!inst || !resourceBytes(inst, name, RT_BITMAP, &p, &n)) return nullptr;
                if (!isPng(p, n)) return bitmapFromPackedDib(p, n, (flags & LR_CREATEDIBSECTION) != 0);
            }
            HBITMAP b = LoadBitmapA(inst, name);
            if (!b) return nullptr;
            QImage img = imageOfBitmap(b);
            // finishBitmap makes a new bitmap from the image, so the one loaded in between must be
            // deleted here.
            DeleteObject(b);
            return finishBitmap(img, cx, cy, flags);
        }
        if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
            bool cursor = type == IMAGE_CURSOR;
            // The system size fills only the sides given as 0. An image file without
            // LR_DEFAULTSIZE keeps its own size: with 0 by 0, a 48 by 48 file stays as it is.
            if ((flags & LR_DEFAULTSIZE) || (!cx && !cy && !(flags & LR_LOADFROMFILE))) {
                if (!cx) cx = GetSystemMetrics(cursor ? SM_CXCURSOR : SM_CXICON);
                if (!cy) cy = GetSystemMetrics(cursor ? SM_CYCURSOR : SM_CYICON);
            }
            // System icons and cursors come as the other loaders give them; the size asked for is
            // not applied.
            if (!inst && !(flags & LR_LOADFROMFILE))
                return cursor ? static_cast<HANDLE>(LoadCursorA(nullptr, name))
                              : static_cast<HANDLE>(LoadIconA(nullptr, name));
            QImage img;
            int hx = 0, hy = 0;
            if (flags & LR_LOADFROMFILE) {
                img = readImageFile(name);
                // readImageFile gives no hot spot, so the centre serves for cursors too.
                hx = img.width() / 2;
                hy = img.height() / 2;
            } else {
                // The size only selects an entry here, with 32 for a side left at 0; the scaling
                // to the exact size comes below.
                img = loadGroupImage(inst, name, cursor, cx ? cx : 32, cy ? cy : 32, &hx, &hy);
                if (!cursor) {
                    hx = img.width() / 2;
                    hy = img.height() / 2;
                }
            }
            if (img.isNull()) return nullptr;
            if ((cx && cx != img.width()) || (cy && cy != img.height())) {
                int nw = cx ? cx : img.width(), nh = cy ? cy : img.height();
                // Worked out before img is replaced, since it needs the old size: a hot spot at 8
                // in a width of 32 moves to 12 in a width of 48.
                hx = hx * nw / std::max(1, img.width());
                hy = hy * nh / std::max(1, img.height());
                img = img.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            return addIconObject(img, hx, hy, !cursor, (flags & LR_SHARED) != 0);
        }
        setError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    HANDLE WINAPI CopyImage(HANDLE h, UINT type, int cx, int cy, UINT flags)
    {
        if (type == IMAGE_BITMAP) {
            QImage img = imageOfBitmap(static_cast<HBITMAP>(h));
            if (img.isNull()) return nullptr;
            HBITMAP out = finishBitmap(img, cx, cy, 0);
            // The original goes only once the copy exists, so after a failure the caller still has
            // a valid handle.
            if (out && (flags & LR_COPYDELETEORG)) DeleteObject(h);
            return out;
        }
        if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
            QImage img = imageOfIcon(static_cast<HICON>(h));
            if (img.isNull()) return nullptr;
            if (cx > 0 || cy > 0)
                img = img.scaled(cx > 0 ? cx : img.width(), cy > 0 ? cy : img.height(), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
            HICON out = addIconObject(img, img.width() / 2, img.height() / 2, type == IMAGE_ICON);
            // As for bitmaps, a failed copy leaves the original alone.
            if (out && (flags & LR_COPYDELETEORG)) DestroyIcon(static_cast<HICON>(h));
            return out;
        }
        setError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    BOOL WINAPI DestroyIcon(HICON h)
    {
        // Icons and cursors live in the same table, so one function can end both.
        return DestroyCursor(h);
    }

    HICON WINAPI CopyIcon(HICON h)
    {
        int hx = 0, hy = 0;
        bool icon = true;
        QImage img;
        {
            // The fields are copied in a scope of their own, so the lock is free again before
            // addIconObject runs.
            std::lock_guard lk(st().mx);
            auto it = st().cursors.find(h);
            if (it == st().cursors.end()) {
                setError(ERROR_INVALID_CURSOR_HANDLE);
                return nullptr;
            }
            img = it->second.image;
            hx = it->second.hotX;
            hy = it->second.hotY;
            icon = it->second.icon;
        }
        return addIconObject(img, hx, hy, icon);
    }

    HICON WINAPI CreateIconIndirect(PICONINFO ii)
    {
        // The mask is required even when a colour bitmap is given.
        if (!ii || !ii->hbmMask) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        QImage mask = imageOfBitmap(ii->hbmMask);
        if (mask.isNull()) return nullptr;
        QImage img;
        if (ii->hbmColor) {
            img = imageOfBitmap(ii->hbmColor).convertToFormat(QImage::Format_ARGB32);
            // White in the mask is transparent (unless the colour image brings alpha).
            bool alpha = false;
            // A single pixel that is not fully opaque shows that the image has its own alpha, and
            // the mask is then ignored. The search ends with the row that holds it.
            for (int y = 0; y < img.height() && !alpha; ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) != 255) alpha = true;
            // Both sizes limit the loops, so where the mask is smaller the remaining pixels stay
            // opaque.
            if (!alpha)
                for (int y = 0; y < img.height() && y < mask.height(); ++y)
                    for (int x = 0; x < img.width() && x < mask.width(); ++x)
                        if (qGray(mask.pixel(x, y)) > 127) img.setPixel(x, y, 0);
        } else {
            // A monochrome icon: the mask's upper half is AND, its lower half XOR.
            int h = mask.height() / 2;
            // The icon is half as high as the mask bitmap: 32 by 64 gives a 32 by 32 icon.
            img = QImage(mask.width(), h, QImage::Format_ARGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < mask.width(); ++x) {
                    bool andBit = qGray(mask.pixel(x, y)) > 127, xorBit = qGray(mask.pixel(x, y + h)) > 127;
                    // AND 0 gives black or, with XOR 1, white; AND 1 with XOR 0 is transparent.
                    // AND 1 with XOR 1 would invert the screen on Windows, which a stored pixel
                    // cannot do, so it becomes black.
                    img.setPixel(x, y, andBit ? (xorBit ? 0xFF000000u : 0u) : (xorBit ? 0xFFFFFFFFu : 0xFF000000u));
                }
        }
        // An icon gets its centre whatever hot spot the caller filled in; only a cursor uses the
        // given one.
        return addIconObject(img, ii->fIcon ? img.width() / 2 : static_cast<int>(ii->xHotspot),
                             ii->fIcon ? img.height() / 2 : static_cast<int>(ii->yHotspot), ii->fIcon != FALSE);
    }

    BOOL WINAPI GetIconInfo(HICON h, PICONINFO ii)
    {
        if (!ii) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        QImage img;
        {
            std::lock_guard lk(st().mx);
            auto it = st().cursors.find(h);
            if (it == st().cursors.end()) {
                setError(ERROR_INVALID_CURSOR_HANDLE);
                return FALSE;
            }
            // Only the stored values are taken under the lock; the bitmaps are made after it is
            // released.
            img = it->second.image;
            ii->fIcon = it->second.icon;
            ii->xHotspot = static_cast<DWORD>(it->second.hotX);
            ii->yHotspot = static_cast<DWORD>(it->second.hotY);
        }
        if (img.isNull()) {
            // A system cursor without an image of ours.
            img = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels, so it must be filled before it is read.
            img.fill(Qt::transparent);
        }
        QImage mask(img.size(), QImage::Format_ARGB32);
        QImage plain = img.convertToFormat(QImage::Format_ARGB32);
        // An alpha below 128 becomes white in the mask, which CreateIconIndirect reads back as
        // transparent.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                mask.setPixel(x, y, qAlpha(plain.pixel(x, y)) < 128 ? 0xFFFFFFFFu : 0xFF000000u);
        // Both bitmaps are new and belong to the caller, who has to delete them.
        ii->hbmColor = bitmapOfImage(plain);
        ii->hbmMask = bitmapOfImage(mask);
        return ii->hbmColor && ii->hbmMask;
    }

    BOOL WINAPI DrawIconEx(HDC dc, int x, int y, HICON h, int cx, int cy, UINT, HBRUSH flicker, UINT flags)
    {
        QImage img = imageOfIcon(h);
        if (img.isNull()) {
            setError(ERROR_INVALID_CURSOR_HANDLE);
            return FALSE;
        }
        // A size of zero or less means the system's icon size with DI_DEFAULTSIZE, else the
        // image's own size.
        if (cx <= 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : img.width();
        if (cy <= 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : img.height();
        // With neither part asked for, the whole icon is drawn.
        if (!(flags & (DI_MASK | DI_IMAGE))) flags |= DI_NORMAL;
        RECT rc{x, y, x + cx, y + cy};
        // The brush fills the whole area first, so it shows through wherever the icon is
        // transparent.
        if (flicker) FillRect(dc, &rc, flicker);
        QImage scaled = (cx == img.width() && cy == img.height())
                            ? img
                            : img.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return paintOnDc(dc, rc,
                         [&](QPainter& p) {
                             // DI_NORMAL is DI_MASK and DI_IMAGE together, so the test needs
                             // equality; a plain nonzero test would also be true for one of them.
                             if ((flags & DI_NORMAL) == DI_NORMAL) {
                                 p.drawImage(0, 0, scaled);
                             } else if (flags & DI_IMAGE) {
                                 // The colours alone, as if every pixel were opaque.
                                 QImage opaque = scaled.convertToFormat(QImage::Format_RGB32);
                                 p.drawImage(0, 0, opaque);
                             } else {
                                 // The mask: black where the icon is, white where it is not.
                                 for (int yy = 0; yy < scaled.height(); ++yy)
                                     for (int xx = 0; xx < scaled.width(); ++xx)
                                         p.fillRect(xx, yy, 1, 1,
                                                    qAlpha(scaled.pixel(xx, yy)) < 128 ? Qt::white : Qt::black);
                             }
                         })
                   ? TRUE
                   : FALSE;
    }

    BOOL WINAPI DrawStateA(HDC dc, HBRUSH, DRAWSTATEPROC, LPARAM data, WPARAM, int x, int y, int cx, int cy, UINT flags)
    {
        // Only icons are drawn, plain or disabled. Any other type or flag gives FALSE before
        // anything is painted.
        if ((flags & 0x000f) != DST_ICON || (flags & ~UINT(0x000f) & ~UINT(DSS_DISABLED))) return FALSE;
        QImage img = imageOfIcon(reinterpret_cast<HICON>(data));
        if (img.isNull()) {
            setError(ERROR_INVALID_CURSOR_HANDLE);
            return FALSE;
        }
        img = img.convertToFormat(QImage::Format_ARGB32);
        // The size sets the area to paint, not a scale; the image is drawn in its own size.
        if (cx <= 0) cx = img.width();
        if (cy <= 0) cy = img.height();
        RECT rc{x, y, x + cx, y + cy};
        if (!(flags & DSS_DISABLED))
            return paintOnDc(dc, rc, [&](QPainter& p) { p.drawImage(0, 0, img); }) ? TRUE : FALSE;
        // The ink as a shape, drawn twice: highlight one pixel off, shadow in place.
        auto shape = [&](COLORREF c) {
            QImage out(img.size(), QImage::Format_ARGB32);
            out.fill(Qt::transparent);
            const QRgb ink = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
            for (int yy = 0; yy < img.height(); ++yy)
                for (int xx = 0; xx < img.width(); ++xx) {
                    QRgb px = img.pixel(xx, yy);
                    // A pixel counts as ink when it is at least half opaque and not pure white, so
                    // a white background inside the icon leaves no mark.
                    if (qAlpha(px) >= 128 && (px & 0xffffff) != 0xffffff) out.setPixel(xx, yy, ink);
                }
            return out;
        };
        QImage light = shape(GetSysColor(COLOR_BTNHIGHLIGHT)), dark = shape(GetSysColor(COLOR_BTNSHADOW));
        return paintOnDc(dc, rc,
                         [&](QPainter& p) {
                             // The highlight is shifted by one pixel, so a 32 pixel image would
                             // reach to 33; the clip keeps it inside the area.
                             p.setClipRect(0, 0, cx, cy);
                             // The highlight must come first, so that the shadow covers it and
                             // only its edge at the lower right remains.
                             p.drawImage(1, 1, light);
                             p.drawImage(0, 0, dark);
                         })
                   ? TRUE
                   : FALSE;
    }

    BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON h)
    {
        // Zero sizes with DI_DEFAULTSIZE draw at the system's icon size, whatever size the image
        // has.
        return DrawIconEx(dc, x, y, h, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
    }

    HBITMAP WINAPI CreateMappedBitmap(HINSTANCE inst, INT_PTR id, UINT, LPCOLORMAP map, int n)
    {
        HBITMAP b = LoadBitmapA(inst, MAKEINTRESOURCEA(id));
        if (!b) return nullptr;
        QImage img = imageOfBitmap(b);
        // The loaded bitmap is only a source; the caller gets a new one made from the recoloured
        // image.
        DeleteObject(b);
        std::vector<std::pair<QRgb, QRgb>> pairs;
        // A map from the caller replaces the default one completely; the two are not merged.
        if (map && n > 0) {
            for (int i = 0; i < n; ++i) pairs.emplace_back(rgbOf(map[i].from), rgbOf(map[i].to));
        } else {
            // By default black, the two greys and white follow the system's button colours, so the
            // picture fits the current scheme.
            pairs = {{qRgb(0, 0, 0), rgbOf(GetSysColor(COLOR_BTNTEXT))},
                     {qRgb(128, 128, 128), rgbOf(GetSysColor(COLOR_BTNSHADOW))},
                     {qRgb(192, 192, 192), rgbOf(GetSysColor(COLOR_BTNFACE))},
                     {qRgb(255, 255, 255), rgbOf(GetSysColor(COLOR_BTNHIGHLIGHT))}};
        }
        mapColors(img, pairs);
        return bitmapOfImage(img);
    }
}
