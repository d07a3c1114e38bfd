// The bridge to the desktop's clipboard (QClipboard, on the GUI thread): what
// this process set is offered as MIME data and rendered when asked for; what
// others set is read back as formats.
#include "clipboard.h"
#include "clipboard_blocks.h"
#include "clipboard_desktop.h"
#include "clipboard_state.h"
#include "gdi_bridge.h"
#include "thread_queue.h"
#include "user_state.h"

#include "win/clipboard_mime.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <string>

namespace kvuser::clip {

namespace {

// Carries clipboard content between the shared state and QClipboard, running each QClipboard
// access on the GUI thread. Outgoing content is published as a MIME object that holds only type
// names and a generation; when someone asks for a type, the data is found, rendered by its owner
// or converted from a related format, and then encoded. Incoming content is listed and converted
// on request. When the desktop reports a change, content that is no longer current is dropped and
// its owner notified.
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
    // Capturing by reference is sound only because the call waits until fn has finished.
    runOnThread(gui, [&] {
        fn();
        return LRESULT(0);
    });
    return true;
}

} // namespace

// ---- what this process offers the desktop ----------------------------------------------------------
bool encodeOwn(unsigned generation, const std::string& mime, std::string* bytes);

// A snapshot of the offered types without their data. The generation ties it to the content it was
// published for, so an object that outlives that content returns nothing.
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
        // Qt asks for this type when a program wants an image, so the PNG encoding is made and
        // decoded into a QImage.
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

// Returns the stored handle, has the owner render a promise, or converts from a related format.
// The lock must be held on entry and is held again on return, but may be released in between, so
// callers have to recheck whatever they read before. The handle stays the clipboard's property.
HANDLE ownDataLocked(std::unique_lock<std::mutex>& lk, UINT f, int depth)
{
    ClipState& s = cs();
    if (ClipEntry* e = findEntryLocked(s, f)) {
        if (e->data) return e->data;
        HWND owner = s.owner;
        unsigned gen = s.generation;
        DWORD tid = owner ? windowThread(owner) : 0;
        // A promise whose owner is gone cannot be rendered.
        if (!tid) return nullptr;
        s.renderTid = tid;
        // The owner answers through SetClipboardData, which needs this mutex, perhaps on another
        // thread.
        lk.unlock();
        SendMessageA(owner, WM_RENDERFORMAT, f, 0);
        lk.lock();
        s.renderTid = 0;
        // The clipboard was emptied or taken over during rendering, so whatever is there now is
        // not the content that was asked for.
        if (s.generation != gen) return nullptr;
        // Looked up afresh because SetClipboardData erases the promise and appends a new entry,
        // which leaves the old pointer invalid.
        e = findEntryLocked(s, f);
        return e ? e->data : nullptr;
    }
    // A source format must be present itself; this stops conversions from chaining or going round
    // in circles.
    if (depth > 0) return nullptr;
    HANDLE made = nullptr;
    if (isTextFormat(f)) {
        // The first text format present is the only one tried. For CF_OEMTEXT with just
        // CF_UNICODETEXT set, CF_TEXT is passed over and the Unicode text is converted.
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
        // Fetching the source may have released the lock, so the format can have been set
        // meanwhile. That entry takes precedence and the converted copy is freed.
        if (ClipEntry* e = findEntryLocked(s, f)) { // set while rendering
            kvClipboardFreeData(f, made);
            return e->data;
        }
        // Stored as synthesized, so later requests reuse it, and setting a related format discards
        // it.
        s.entries.push_back({f, made, true});
    }
    return made;
}

// Produces the bytes of one MIME type, but only while the content still has the given generation.
// It fails for a type with no matching format.
bool encodeOwn(unsigned generation, const std::string& mime, std::string* bytes)
{
    UINT f = kvClipboardFormatOfMime(mime);
    if (!f) return false;
    std::unique_lock lk(cs().mx);
    ClipState& s = cs();
    if (!s.ours || s.generation != generation) return false;
    HANDLE h = ownDataLocked(lk, f);
    // A bitmap can serve a request that maps to CF_DIB when no DIB could be obtained.
    if (!h && f == CF_DIB) {
        f = CF_BITMAP;
        h = ownDataLocked(lk, f);
    }
    // Checked a second time because ownDataLocked may have released the lock while the owner
    // rendered.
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
        // Promised formats are offered too, without rendering them. Several formats can share a
        // MIME type, so duplicates are skipped.
        for (UINT f : availableLocked(s))
            for (const std::string& m : kvClipboardMimeTypes(f)) {
                QString q = QString::fromStdString(m);
                if (!types.contains(q)) types << q;
            }
        if (types.contains(QStringLiteral("image/png"))) types << QStringLiteral("application/x-qt-image");
    }
    // Runs after the lock is released, because clipboardTakenOver takes the same mutex on the GUI
    // thread. QClipboard takes ownership of the new object.
    onGui([&] {
        if (auto* cb = QGuiApplication::clipboard()) cb->setMimeData(new OwnMime(gen, types));
    });
}
// ---- what the desktop's clipboard holds ------------------------------------------------------------
bool desktopIsOurs(const QMimeData* m, unsigned generation)
{
    // The cast gives null for foreign or missing data. An object of this process with an older
    // generation does not count as current either.
    auto* own = dynamic_cast<const OwnMime*>(m);
    return own && own->generation() == generation;
}

// The formats the desktop's clipboard offers, in its order, with those that
// stand in for them after.
std::vector<UINT> desktopFormats()
{
    // Stays empty when there is no GUI thread to ask.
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
    // Stays null when there is no GUI thread or the conversion yields nothing. The caller takes
    // charge of the handle.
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
    // Converted copies are left out here and added back below, so the order does not depend on
    // what has been requested so far.
    for (auto& e : s.entries)
        if (!e.synthesized) out.push_back(e.format);
    auto has = [&](UINT f) { return std::find(out.begin(), out.end(), f) != out.end(); };
    std::vector<UINT> extra;
    // One format of a group makes the whole group available after the formats set explicitly:
    // CF_BITMAP alone gives CF_BITMAP, CF_DIB.
    if (has(CF_TEXT) || has(CF_UNICODETEXT) || has(CF_OEMTEXT))
        extra.insert(extra.end(), {CF_TEXT, CF_UNICODETEXT, CF_OEMTEXT});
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
        // Without a GUI application the local entries are the whole clipboard. The lock ends with
        // this block because desktopFormats may wait for the GUI thread.
        if (cs().ours || !QGuiApplication::instance()) return availableLocked(cs());
    }
    return desktopFormats();
}

} // namespace kvuser::clip

namespace kvuser {

using namespace clip;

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
        // Publishing also changes the desktop's clipboard; a matching generation means this is
        // that same content, and it must be kept.
        if (s.ours && desktopIsOurs(m, s.generation)) return;
        if (s.ours)
            tell = dropOwnLocked(s);
        else {
            // The desktop moved from one foreign content to another, so cached conversions are out
            // of date and an import in progress must be rejected.
            ++s.generation;
            retireImportedLocked(s);
        }
        freeRetiredLocked(s);
    }
    // Posted as a notification so that the GUI thread does not wait for an owner on another
    // thread.
    if (tell && liveWindow(tell)) SendNotifyMessageA(tell, WM_DESTROYCLIPBOARD, 0, 0);
}

} // namespace kvuser
