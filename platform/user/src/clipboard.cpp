// The clipboard: data in global blocks (and bitmap and metafile handles)
// under numbered formats, over the desktop's clipboard. What a program puts
// there is offered to the desktop as the MIME types of win/clipboard_mime.h
// and rendered when asked for (delayed formats through WM_RENDERFORMAT to
// the owner); what others put there reads back as formats, converted once
// per change. Text and bitmap formats stand in for each other (CF_TEXT,
// CF_OEMTEXT, CF_UNICODETEXT; CF_DIB, CF_BITMAP). Desktop bytes are outside
// input: every conversion checks what it reads.
#include "gdi_bridge.h"
#include "atoms.h"
#include "clipboard.h"
#include "thread_queue.h"
#include "user_state.h"
#include "window_state.h"

#include "win/clipboard_mime.h"
#include "win/errors.h"
#include "win/memory.h"
#include "win/metafile.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace kvuser {

namespace {

struct ClipEntry {
    UINT format = 0;
    HANDLE data = nullptr; // null: rendered on request by the owner
    bool synthesized = false;
};

struct ClipState {
    std::mutex mx;
    DWORD openTid = 0;
    HWND openWindow = nullptr;
    bool changed = false; // emptied or set since opening: published at closing
    HWND owner = nullptr;
    bool ours = false; // the desktop's clipboard holds what this process set
    unsigned generation = 1;
    std::vector<ClipEntry> entries;
    DWORD renderTid = 0; // the owner's thread while it renders a format
    // Formats read from the desktop's clipboard, for its current content.
    std::map<UINT, HANDLE> imported;
    std::vector<ClipEntry> retired; // freed when nobody has the clipboard open
};

ClipState& cs()
{
    static ClipState s;
    return s;
}

bool isTextFormat(UINT f)
{
    return f == CF_TEXT || f == CF_OEMTEXT || f == CF_UNICODETEXT;
}

bool isBitmapFormat(UINT f)
{
    return f == CF_DIB || f == CF_BITMAP;
}

void freeRetiredLocked(ClipState& s)
{
    if (s.openTid) return;
    for (auto& e : s.retired)
        if (e.data) kvClipboardFreeData(e.format, e.data);
    s.retired.clear();
}

void retireImportedLocked(ClipState& s)
{
    for (auto& [f, h] : s.imported) s.retired.push_back({f, h, false});
    s.imported.clear();
}

// Empties what this process set; the owner to tell, when there is one.
HWND dropOwnLocked(ClipState& s)
{
    for (auto& e : s.entries) s.retired.push_back(e);
    s.entries.clear();
    HWND owner = s.owner;
    s.owner = nullptr;
    s.ours = false;
    ++s.generation;
    retireImportedLocked(s);
    return owner;
}

ClipEntry* findEntryLocked(ClipState& s, UINT f)
{
    for (auto& e : s.entries)
        if (e.format == f) return &e;
    return nullptr;
}

DWORD guiThreadId()
{
    if (!QGuiApplication::instance()) return 0;
    std::lock_guard lk(st().mx);
    return st().guiTid;
}

// Runs fn on the GUI thread (QClipboard lives there), waiting for it; false
// when there is no GUI thread.
bool onGui(const std::function<void()>& fn)
{
    if (!QGuiApplication::instance()) return false;
    if (onGuiThread()) {
        fn();
        return true;
    }
    DWORD gui = guiThreadId();
    if (!gui) return false;
    runOnThread(gui, [&] {
        fn();
        return LRESULT(0);
    });
    return true;
}

bool liveWindow(HWND h)
{
    std::lock_guard lk(st().mx);
    return findLocked(h) != nullptr;
}

DWORD windowThread(HWND h)
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(h);
    return w ? w->tid : 0;
}

std::string blockBytes(HANDLE h)
{
    SIZE_T n = GlobalSize(h);
    const void* p = n ? GlobalLock(h) : nullptr;
    if (!p) return {};
    std::string r(static_cast<const char*>(p), n);
    GlobalUnlock(h);
    return r;
}

bool validBlock(HANDLE h)
{
    return GlobalFlags(h) != GMEM_INVALID_HANDLE;
}

HGLOBAL blockOf(const void* p, size_t n)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n);
    if (!h) return nullptr;
    if (n) {
        void* d = GlobalLock(h);
        if (!d) {
            GlobalFree(h);
            return nullptr;
        }
        std::memcpy(d, p, n);
        GlobalUnlock(h);
    }
    return h;
}

// Text of a text block up to its NUL, as UTF-8.
bool textOf(UINT format, HANDLE h, std::string* out)
{
    if (!validBlock(h)) return false;
    std::string b = blockBytes(h);
    if (format == CF_UNICODETEXT) {
        size_t units = b.size() / 2, len = 0;
        std::u16string w(units, u'\0');
        std::memcpy(w.data(), b.data(), units * 2);
        while (len < units && w[len]) ++len;
        *out = QString::fromUtf16(w.data(), static_cast<qsizetype>(len)).toStdString();
        return true;
    }
    *out = b.substr(0, std::min(b.size(), b.find('\0')));
    return true;
}

HGLOBAL textBlock(UINT format, const std::string& utf8)
{
    if (format == CF_UNICODETEXT) {
        QString q = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        std::vector<char16_t> w(static_cast<size_t>(q.size()) + 1, u'\0');
        std::memcpy(w.data(), q.utf16(), static_cast<size_t>(q.size()) * 2);
        return blockOf(w.data(), w.size() * 2);
    }
    std::string t = utf8.substr(0, std::min(utf8.size(), utf8.find('\0')));
    return blockOf(t.c_str(), t.size() + 1);
}

// The name of a registered format in a MIME type and back.
std::string mimeName(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string r = kvClipboardRegisteredPrefix;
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
            if (i + 2 >= mime.size()) return false;
            int a = hexv(mime[i + 1]), b = hexv(mime[i + 2]);
            if (a < 0 || b < 0) return false;
            n += static_cast<char>(a * 16 + b);
            i += 2;
        } else {
            n += c;
        }
    }
    if (n.empty() || n.size() > 255 || n.find('\0') != std::string::npos) return false;
    *name = n;
    return true;
}

std::string lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool isTextMime(const std::string& mime)
{
    std::string m = lower(mime);
    m.erase(std::remove(m.begin(), m.end(), ' '), m.end());
    return m == "text/plain" || m == "text/plain;charset=utf-8";
}

// ---- the placeable header of a Windows metafile ----------------------------------------------------
constexpr DWORD kPlaceableKey = 0x9AC6CDD7u;
constexpr size_t kPlaceableSize = 22;

void put16(std::string& s, size_t at, WORD v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

WORD get16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

std::string placeableHeader(LONG xExt, LONG yExt)
{
    LONG right = std::max<LONG>(0, xExt), bottom = std::max<LONG>(0, yExt), inch = 2540;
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
    WORD sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= get16(reinterpret_cast<const BYTE*>(h.data() + i));
    put16(h, 20, sum);
    return h;
}

// ---- what this process offers the desktop ----------------------------------------------------------
bool encodeOwn(unsigned generation, const std::string& mime, std::string* bytes);

class OwnMime : public QMimeData {
public:
    OwnMime(unsigned generation, QStringList types) : generation_(generation), types_(std::move(types)) {}
    unsigned generation() const { return generation_; }
    QStringList formats() const override { return types_; }
    bool hasFormat(const QString& mime) const override { return types_.contains(mime); }

protected:
    QVariant retrieveData(const QString& mime, QMetaType type) const override
    {
        if (!types_.contains(mime)) return {};
        if (mime == QLatin1String("application/x-qt-image")) {
            std::string png;
            if (!encodeOwn(generation_, "image/png", &png)) return {};
            QImage img = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()));
            return img.isNull() ? QVariant() : QVariant(img);
        }
        std::string b;
        if (!encodeOwn(generation_, mime.toStdString(), &b)) return {};
        QByteArray a(b.data(), static_cast<qsizetype>(b.size()));
        if (type.id() == QMetaType::QString) return QString::fromUtf8(a);
        return a;
    }

private:
    unsigned generation_;
    QStringList types_;
};

std::vector<UINT> availableLocked(ClipState& s);

// The data of format in what this process set, rendered or made from a
// format that stands in for it; the lock may be given up while the owner renders.
HANDLE ownDataLocked(std::unique_lock<std::mutex>& lk, UINT f, int depth = 0)
{
    ClipState& s = cs();
    if (ClipEntry* e = findEntryLocked(s, f)) {
        if (e->data) return e->data;
        HWND owner = s.owner;
        unsigned gen = s.generation;
        DWORD tid = owner ? windowThread(owner) : 0;
        if (!tid) return nullptr;
        s.renderTid = tid;
        lk.unlock();
        SendMessageA(owner, WM_RENDERFORMAT, f, 0);
        lk.lock();
        s.renderTid = 0;
        if (s.generation != gen) return nullptr;
        e = findEntryLocked(s, f);
        return e ? e->data : nullptr;
    }
    if (depth > 0) return nullptr;
    HANDLE made = nullptr;
    if (isTextFormat(f)) {
        for (UINT from : {CF_TEXT, CF_UNICODETEXT, CF_OEMTEXT}) {
            if (from == f || !findEntryLocked(s, from)) continue;
            HANDLE h = ownDataLocked(lk, from, depth + 1);
            std::string t;
            if (h && textOf(from, h, &t)) made = textBlock(f, t);
            break;
        }
    } else if (f == CF_DIB && findEntryLocked(s, CF_BITMAP)) {
        if (HANDLE h = ownDataLocked(lk, CF_BITMAP, depth + 1)) {
            std::vector<BYTE> dib = packedDibOfImage(imageOfBitmap(static_cast<HBITMAP>(h)));
            if (!dib.empty()) made = blockOf(dib.data(), dib.size());
        }
    } else if (f == CF_BITMAP && findEntryLocked(s, CF_DIB)) {
        if (HANDLE h = ownDataLocked(lk, CF_DIB, depth + 1)) {
            std::string b = blockBytes(h);
            QImage img = imageOfPackedDib(reinterpret_cast<const BYTE*>(b.data()), b.size());
            if (!img.isNull()) made = bitmapOfImage(img);
        }
    }
    if (made) {
        if (ClipEntry* e = findEntryLocked(s, f)) { // set while rendering
            kvClipboardFreeData(f, made);
            return e->data;
        }
        s.entries.push_back({f, made, true});
    }
    return made;
}

bool encodeOwn(unsigned generation, const std::string& mime, std::string* bytes)
{
    UINT f = kvClipboardFormatOfMime(mime);
    if (!f) return false;
    std::unique_lock lk(cs().mx);
    ClipState& s = cs();
    if (!s.ours || s.generation != generation) return false;
    HANDLE h = ownDataLocked(lk, f);
    if (!h && f == CF_DIB) {
        f = CF_BITMAP;
        h = ownDataLocked(lk, f);
    }
    if (!h || s.generation != generation) return false;
    return kvClipboardEncode(f, h, mime, bytes);
}

// Hands what this process set to the desktop's clipboard (GUI thread).
void publish()
{
    QStringList types;
    unsigned gen;
    {
        std::lock_guard lk(cs().mx);
        ClipState& s = cs();
        if (!s.ours) return;
        gen = s.generation;
        for (UINT f : availableLocked(s))
            for (const std::string& m : kvClipboardMimeTypes(f)) {
                QString q = QString::fromStdString(m);
                if (!types.contains(q)) types << q;
            }
        if (types.contains(QStringLiteral("image/png"))) types << QStringLiteral("application/x-qt-image");
    }
    onGui([&] {
        if (auto* cb = QGuiApplication::clipboard()) cb->setMimeData(new OwnMime(gen, types));
    });
}

// ---- what the desktop's clipboard holds ------------------------------------------------------------
bool desktopIsOurs(const QMimeData* m, unsigned generation)
{
    auto* own = dynamic_cast<const OwnMime*>(m);
    return own && own->generation() == generation;
}

// The formats the desktop's clipboard offers, in its order, with those that
// stand in for them after.
std::vector<UINT> desktopFormats()
{
    std::vector<UINT> out;
    onGui([&] {
        auto* cb = QGuiApplication::clipboard();
        out = kvClipboardFormatsOfMimeData(cb ? cb->mimeData() : nullptr);
    });
    return out;
}

// A new handle of format f from the desktop's clipboard.
HANDLE importDesktop(UINT f)
{
    HANDLE made = nullptr;
    onGui([&] {
        auto* cb = QGuiApplication::clipboard();
        made = kvClipboardFromMimeData(cb ? cb->mimeData() : nullptr, f);
    });
    return made;
}

std::vector<UINT> availableLocked(ClipState& s)
{
    std::vector<UINT> out;
    for (auto& e : s.entries)
        if (!e.synthesized) out.push_back(e.format);
    auto has = [&](UINT f) { return std::find(out.begin(), out.end(), f) != out.end(); };
    std::vector<UINT> extra;
    if (has(CF_TEXT) || has(CF_UNICODETEXT) || has(CF_OEMTEXT)) extra.insert(extra.end(), {CF_TEXT, CF_UNICODETEXT, CF_OEMTEXT});
    if (has(CF_DIB) || has(CF_BITMAP)) extra.insert(extra.end(), {CF_DIB, CF_BITMAP});
    for (UINT f : extra)
        if (!has(f)) out.push_back(f);
    return out;
}

// The formats there are now: what this process set, or what the desktop offers.
std::vector<UINT> currentFormats()
{
    {
        std::lock_guard lk(cs().mx);
        if (cs().ours || !QGuiApplication::instance()) return availableLocked(cs());
    }
    return desktopFormats();
}

bool openedHere(ClipState& s)
{
    return s.openTid && s.openTid == currentTid();
}

} // namespace

// The desktop's clipboard changed (GUI thread): content that is not this
// process's own any more is dropped and its owner told.
void clipboardTakenOver()
{
    auto* cb = QGuiApplication::clipboard();
    const QMimeData* m = cb ? cb->mimeData() : nullptr;
    HWND tell = nullptr;
    {
        std::lock_guard lk(cs().mx);
        ClipState& s = cs();
        if (s.ours && desktopIsOurs(m, s.generation)) return;
        if (s.ours) tell = dropOwnLocked(s);
        else {
            ++s.generation;
            retireImportedLocked(s);
        }
        freeRetiredLocked(s);
    }
    if (tell && liveWindow(tell)) SendNotifyMessageA(tell, WM_DESTROYCLIPBOARD, 0, 0);
}

// Before WM_DESTROY: the owner renders what it only promised, and an open
// clipboard loses its window.
void clipboardWindowDestroying(HWND h)
{
    bool render = false;
    {
        std::lock_guard lk(cs().mx);
        ClipState& s = cs();
        if (s.openWindow == h) s.openWindow = nullptr;
        if (s.ours && s.owner == h)
            render = std::any_of(s.entries.begin(), s.entries.end(), [](const ClipEntry& e) { return !e.data; });
        if (render) s.renderTid = currentTid();
    }
    if (render) SendMessageA(h, WM_RENDERALLFORMATS, 0, 0);
    std::lock_guard lk(cs().mx);
    ClipState& s = cs();
    if (render) s.renderTid = 0;
    if (s.owner == h) {
        s.entries.erase(std::remove_if(s.entries.begin(), s.entries.end(), [](const ClipEntry& e) { return !e.data; }),
                        s.entries.end());
        s.owner = nullptr;
    }
}

} // namespace kvuser

using namespace kvuser;

// ---- the shared MIME table ---------------------------------------------------------------------------

std::vector<std::string> kvClipboardMimeTypes(UINT format)
{
    UINT base = isTextFormat(format) ? UINT(CF_TEXT) : format == CF_BITMAP ? UINT(CF_DIB) : format;
    std::vector<std::string> out;
    for (auto& e : kvClipboardMimeTable)
        if (e.format == base) out.emplace_back(e.mime);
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
    for (auto& e : kvClipboardNamedMimeTable)
        if (m == e.mime) return RegisterClipboardFormatA(e.name);
    std::string name;
    if (!nameOfMime(mime, &name)) return 0;
    return RegisterClipboardFormatA(name.c_str());
}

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
        if (format == CF_DIB) {
            dib = blockBytes(data);
            img = imageOfPackedDib(reinterpret_cast<const BYTE*>(dib.data()), dib.size());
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
        METAFILEPICT mfp = *p;
        GlobalUnlock(data);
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
        const int64_t w = static_cast<int32_t>(u32(18));
        const int64_t h = static_cast<int32_t>(u32(22));
        width = static_cast<uint64_t>(w < 0 ? -w : w);
        height = static_cast<uint64_t>(h < 0 ? -h : h);
        bpp = u16(28);
    } else {
        return false;
    }
    const uint64_t offset = u32(10);
    const uint64_t stride = (width * bpp + 31) / 32 * 4;
    return offset <= size && (height == 0 || stride <= (size - offset) / height);
}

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
                dib.assign(reinterpret_cast<const char*>(p + 14), size - 14);
                img = imageOfPackedDib(p + 14, size - 14);
            } else if (size <= static_cast<size_t>(INT_MAX) && uncompressedBmpFits(p, size)) {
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
        METAFILEPICT mfp{MM_ANISOTROPIC, 0, 0, nullptr};
        const BYTE* bits = p;
        size_t n = size;
        if (size >= kPlaceableSize && (get16(p) | (static_cast<DWORD>(get16(p + 2)) << 16)) == kPlaceableKey) {
            auto left = static_cast<SHORT>(get16(p + 6)), top = static_cast<SHORT>(get16(p + 8));
            auto right = static_cast<SHORT>(get16(p + 10)), bottom = static_cast<SHORT>(get16(p + 12));
            WORD inch = get16(p + 14);
            if (!inch) return nullptr;
            mfp.xExt = static_cast<LONG>(std::abs(right - left) * 2540LL / inch);
            mfp.yExt = static_cast<LONG>(std::abs(bottom - top) * 2540LL / inch);
            bits = p + kPlaceableSize;
            n = size - kPlaceableSize;
        }
        if (!n || n > 0x7FFFFFFFu) return nullptr;
        mfp.hMF = SetMetaFileBitsEx(static_cast<UINT>(n), bits);
        if (!mfp.hMF) return nullptr;
        HGLOBAL h = blockOf(&mfp, sizeof mfp);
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
    case CF_PALETTE:
        DeleteObject(static_cast<HGDIOBJ>(data));
        return;
    case CF_ENHMETAFILE:
    case CF_DSPENHMETAFILE:
        DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data));
        return;
    case CF_METAFILEPICT:
    case CF_DSPMETAFILEPICT:
        if (GlobalSize(data) >= sizeof(METAFILEPICT)) {
            if (auto* p = static_cast<const METAFILEPICT*>(GlobalLock(data))) {
                HMETAFILE mf = p->hMF;
                GlobalUnlock(data);
                if (mf) DeleteMetaFile(mf);
            }
        }
        GlobalFree(data);
        return;
    case CF_OWNERDISPLAY:
        return;
    default:
        break;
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
        if (f && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
    if (m->hasImage() && std::find(out.begin(), out.end(), UINT(CF_DIB)) == out.end()) out.push_back(CF_DIB);
    if (m->hasText() && std::find(out.begin(), out.end(), UINT(CF_TEXT)) == out.end()) out.push_back(CF_TEXT);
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
    for (const std::string& t : kvClipboardMimeTypes(base)) {
        QString q = QString::fromStdString(t);
        if (!m->hasFormat(q)) continue;
        QByteArray a = m->data(q);
        if (HANDLE made = kvClipboardDecode(f, t, a.constData(), static_cast<size_t>(a.size()))) return made;
    }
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

// ---- the clipboard calls -----------------------------------------------------------------------------

KV_EXTERN_C
{
    BOOL WINAPI OpenClipboard(HWND h)
    {
        if (h && !getWindow(h)) return FALSE;
        std::lock_guard lk(cs().mx);
        ClipState& s = cs();
        if (s.openTid && s.openTid != currentTid()) {
            setError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!s.openTid) s.changed = false;
        s.openTid = currentTid();
        s.openWindow = h;
        setError(ERROR_SUCCESS);
        return TRUE;
    }

    BOOL WINAPI CloseClipboard()
    {
        bool changed;
        {
            std::lock_guard lk(cs().mx);
            ClipState& s = cs();
            if (!openedHere(s)) {
                setError(ERROR_CLIPBOARD_NOT_OPEN);
                return FALSE;
            }
            s.openTid = 0;
            s.openWindow = nullptr;
            changed = s.changed;
            s.changed = false;
        }
        if (changed) publish();
        std::lock_guard lk(cs().mx);
        freeRetiredLocked(cs());
        return TRUE;
    }

    BOOL WINAPI EmptyClipboard()
    {
        HWND tell;
        {
            std::lock_guard lk(cs().mx);
            ClipState& s = cs();
            if (!openedHere(s)) {
                setError(ERROR_CLIPBOARD_NOT_OPEN);
                return FALSE;
            }
            tell = s.ours ? dropOwnLocked(s) : nullptr;
            if (!s.ours) {
                ++s.generation;
                retireImportedLocked(s);
            }
            s.ours = true;
            s.owner = s.openWindow;
            s.changed = true;
        }
        if (tell && liveWindow(tell)) SendMessageA(tell, WM_DESTROYCLIPBOARD, 0, 0);
        return TRUE;
    }

    HANDLE WINAPI SetClipboardData(UINT format, HANDLE data)
    {
        if (!format) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::lock_guard lk(cs().mx);
        ClipState& s = cs();
        bool rendering = s.renderTid && s.renderTid == currentTid();
        if (!openedHere(s) && !rendering) {
            setError(ERROR_CLIPBOARD_NOT_OPEN);
            return nullptr;
        }
        if (!s.ours) { // set without emptying: the desktop's content gives way
            ++s.generation;
            retireImportedLocked(s);
            s.ours = true;
            s.owner = s.openWindow;
        }
        if (rendering && !data) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // What stood in for this format, or the promise, is replaced.
        for (auto it = s.entries.begin(); it != s.entries.end();) {
            bool standIn = it->synthesized && ((isTextFormat(format) && isTextFormat(it->format)) ||
                                               (isBitmapFormat(format) && isBitmapFormat(it->format)));
            if (it->format == format || standIn) {
                if (it->data && it->data != data) s.retired.push_back(*it);
                it = s.entries.erase(it);
            } else {
                ++it;
            }
        }
        s.entries.push_back({format, data, false});
        if (!rendering) s.changed = true;
        setError(ERROR_SUCCESS);
        return data;
    }

    HANDLE WINAPI GetClipboardData(UINT format)
    {
        std::unique_lock lk(cs().mx);
        ClipState& s = cs();
        if (!openedHere(s)) {
            setError(ERROR_CLIPBOARD_NOT_OPEN);
            return nullptr;
        }
        if (s.ours || !QGuiApplication::instance()) {
            HANDLE h = s.ours ? ownDataLocked(lk, format) : nullptr;
            if (!h) setError(ERROR_SUCCESS); // no data is not an error
            return h;
        }
        auto it = s.imported.find(format);
        if (it != s.imported.end()) return it->second;
        unsigned gen = s.generation;
        lk.unlock();
        HANDLE h = importDesktop(format);
        lk.lock();
        if (!h) return nullptr;
        if (s.generation != gen || s.ours) { // changed meanwhile
            s.retired.push_back({format, h, false});
            return nullptr;
        }
        auto again = s.imported.find(format);
        if (again != s.imported.end()) {
            s.retired.push_back({format, h, false});
            return again->second;
        }
        s.imported[format] = h;
        return h;
    }

    BOOL WINAPI IsClipboardFormatAvailable(UINT format)
    {
        std::vector<UINT> f = currentFormats();
        return std::find(f.begin(), f.end(), format) != f.end() ? TRUE : FALSE;
    }

    UINT WINAPI EnumClipboardFormats(UINT format)
    {
        {
            std::lock_guard lk(cs().mx);
            if (!openedHere(cs())) {
                setError(ERROR_CLIPBOARD_NOT_OPEN);
                return 0;
            }
        }
        std::vector<UINT> f = currentFormats();
        setError(ERROR_SUCCESS);
        if (!format) return f.empty() ? 0 : f[0];
        auto it = std::find(f.begin(), f.end(), format);
        if (it == f.end() || it + 1 == f.end()) return 0;
        return *(it + 1);
    }

    int WINAPI CountClipboardFormats()
    {
        return static_cast<int>(currentFormats().size());
    }

    HWND WINAPI GetClipboardOwner()
    {
        HWND owner;
        {
            std::lock_guard lk(cs().mx);
            owner = cs().ours ? cs().owner : nullptr;
        }
        return owner && liveWindow(owner) ? owner : nullptr;
    }

    HWND WINAPI GetOpenClipboardWindow()
    {
        HWND h;
        {
            std::lock_guard lk(cs().mx);
            h = cs().openTid ? cs().openWindow : nullptr;
        }
        return h && liveWindow(h) ? h : nullptr;
    }

    int WINAPI GetPriorityClipboardFormat(UINT * list, int count)
    {
        std::vector<UINT> f = currentFormats();
        if (f.empty()) return 0;
        if (!list || count <= 0) return -1;
        for (int i = 0; i < count; ++i)
            if (std::find(f.begin(), f.end(), list[i]) != f.end()) return static_cast<int>(list[i]);
        return -1;
    }
}
