// Image lists: images of one size from bitmap strips (with a mask bitmap, a
// mask colour or their own alpha), icons, overlays, drawing with the ILD_
// styles (blends included), and the drag image that follows the mouse over
// every window.
#include "icons.h"
#include "image_lists.h"
#include "gdi_bridge.h"
#include "cursors.h"
#include "user_state.h"
#include "window_class.h"

#include "win/commctrl.h"
#include "win/errors.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <map>
#include <mutex>
#include <set>

// Keeps image lists as QImages behind HIMAGELIST handles, each handle being the pointer to its
// list. Pictures are cut or scaled to the list's size and their transparency settled as they are
// added, so drawing only has to compose finished images. g_lists holds the live handles under
// g_listsMx, and entry points consult it before touching a list. The strips for GetImageInfo are
// derived from the images, so calls that change the images drop them. A drag keeps its state in
// one DragState: BeginDrag fills it, DragEnter and the calls after it move the window, and EndDrag
// clears it.
struct KvImageList {
    int cx = 16;
    int cy = 16;
    UINT flags = 0;
    // Kept for ImageList_Duplicate to pass on; the vector of images grows by itself.
    int grow = 4;
    // The background ImageList_DrawEx uses for CLR_DEFAULT. CLR_NONE means the image is drawn
    // transparently.
    COLORREF bk = CLR_NONE;
    std::vector<QImage> images; // ARGB32 premultiplied, transparency applied
    // Adding one lets the zeroed array mean no overlay: image 0 is stored as 1, and image -1 is
    // stored as 0, which clears the slot.
    int overlays[16] = {};      // overlay index (1-15) -> image + 1
    // GetImageInfo's strips: made on demand, owned by the list.
    HBITMAP stripImage = nullptr;
    // Stays null for a list without ILC_MASK, even once stripImage exists.
    HBITMAP stripMask = nullptr;
};

namespace kvuser {

namespace {

std::mutex g_listsMx;
// A handle is dereferenced after it is found here; a stale one is just a pointer value to compare.
std::set<HIMAGELIST> g_lists;

// The lock is let go on return, so the caller must see to it that the list is not destroyed while
// it goes on using the handle.
bool live(HIMAGELIST h)
{
    std::lock_guard lk(g_listsMx);
    if (g_lists.count(h)) return true;
    setError(ERROR_INVALID_HANDLE);
    return false;
}

// To be called after any change to the images or their size, so that the next
// ImageList_GetImageInfo rebuilds the strips. Handles it gave out earlier end here.
void dropStrips(KvImageList& l)
{
    if (l.stripImage) DeleteObject(l.stripImage);
    if (l.stripMask) DeleteObject(l.stripMask);
    l.stripImage = l.stripMask = nullptr;
}

// The images a bitmap strip holds, cut at the list's width.
std::vector<QImage> cut(const KvImageList& l, const QImage& strip)
{
    std::vector<QImage> out;
    if (strip.isNull() || l.cx <= 0) return out;
    // Columns left over at the end are ignored: a strip 50 wide at 16 gives 3 images and drops 2
    // columns. A strip narrower than one image still gives one.
    int n = std::max(1, strip.width() / l.cx);
    for (int i = 0; i < n; ++i) {
        QImage img(l.cx, l.cy, QImage::Format_ARGB32_Premultiplied);
        // Whatever the strip does not reach, below or to the right, stays transparent.
        img.fill(Qt::transparent);
        QPainter p(&img);
        // Copies the alpha as it is instead of blending it.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, strip, i * l.cx, 0, l.cx, std::min(l.cy, strip.height()));
        // An image copied while a painter is active on it is copied deeply; ending the painter
        // first lets push_back share the pixels.
        p.end();
        out.push_back(img);
    }
    return out;
}

// The mask is one strip laid out like the images, white where they are clear. Pixels beyond the
// mask's width or height keep what they have.
void applyMaskBitmap(std::vector<QImage>& images, const QImage& mask, int cx)
{
    for (size_t i = 0; i < images.size(); ++i) {
        QImage& img = images[i];
        img = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height() && y < mask.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // The column in the mask strip: pixel 3 of image 2 at width 16 is column 35.
                int mx = static_cast<int>(i) * cx + x;
                if (mx < mask.width() && qGray(mask.pixel(mx, y)) > 127) img.setPixel(x, y, 0);
            }
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

void applyMaskColor(std::vector<QImage>& images, COLORREF c)
{
    // A COLORREF has red in its low byte and a QRgb has blue there, so the key is rebuilt:
    // 0x000000FF becomes 0xFF0000. Alpha is left out on both sides of the comparison.
    QRgb key = qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFFu;
    for (QImage& img : images) {
        // Straight alpha brings back the picture's own colour for the comparison. Half-clear red
        // is held premultiplied as 0x80800000, which would not match a key of 0xFF0000.
        img = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((row[x] & 0xFFFFFFu) == key) row[x] = 0;
        }
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

// Without ILC_MASK (and without alpha of its own) an image is opaque.
void makeOpaque(const KvImageList& l, std::vector<QImage>& images, bool sourceAlpha)
{
    // 0xFE takes the ILC_MASK bit off, leaving the colour depth to compare. Transparency survives
    // in a masked list, or in a 32-bit list when the bitmap brought alpha.
    if ((l.flags & ILC_MASK) || ((l.flags & 0xFE) == ILC_COLOR32 && sourceAlpha)) return;
    for (QImage& img : images) {
        QImage o(img.size(), QImage::Format_ARGB32_Premultiplied);
        // Clear pixels turn black and half-clear ones are mixed with black, so half-clear white
        // ends as mid grey.
        o.fill(Qt::black);
        QPainter p(&o);
        p.drawImage(0, 0, img);
        p.end();
        img = o;
    }
}

// Looks at the bitmap for the depth, because the image is 32-bit in any case. imageOfBitmap has
// already made a bitmap with all alpha bytes 0 opaque, so such a bitmap gives false.
bool hasAlpha(HBITMAP b, const QImage& img)
{
    BITMAP bm{};
    if (!GetObjectA(b, sizeof bm, &bm) || bm.bmBitsPixel != 32) return false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 255) return true;
    return false;
}

QImage blended(const QImage& src, QColor with, double amount)
{
    // Shares pixels with src until the painter writes, then gets its own, so the source image
    // stays as it was.
    QImage out = src;
    QPainter p(&out);
    // Tints just where the image has pixels and keeps its alpha, so clear areas stay clear.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    with.setAlphaF(amount);
    p.fillRect(out.rect(), with);
    p.end();
    return out;
}

// ---- the drag image ------------------------------------------------------------------------------

class DragWindow : public QWidget {
public:
    DragWindow()
        : QWidget(nullptr,
                  Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput)
    {
        setObjectName(QStringLiteral("kvDragImage"));
        // The window lies under the mouse pointer, so it must let mouse events through to the
        // windows below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        // Without this, showing the picture could take activation away from the window being
        // dragged in.
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(0.75);
        p.drawImage(0, 0, image);
    }
};

struct DragState {
    HIMAGELIST list = nullptr; // a private copy of the dragged image
    // The point of the image that stays at the drag position.
    QPoint hot;
    QPoint cursorHot;
    // Null means that positions are screen coordinates.
    HWND lock = nullptr;
    QPoint at; // relative to the lock window
    // True between ImageList_DragEnter and ImageList_DragLeave. The window shows when both this
    // and shown are set.
    bool entered = false;
    // The program's own switch, set by ImageList_DragShowNolock, so it can hide the picture
    // without leaving the window.
    bool shown = false;
    // Becomes null by itself when the widget is deleted, which placeDragWindow and
    // ImageList_EndDrag rely on.
    QPointer<DragWindow> window;
};

DragState& drag()
{
    static DragState s;
    return s;
}

QPoint lockOrigin()
{
    auto& d = drag();
    if (!d.lock) return {};
    RECT r{};
    GetWindowRect(d.lock, &r);
    return QPoint(r.left, r.top);
}

// Brings the widget in line with the DragState; callers change the state first and then call this.
void placeDragWindow()
{
    auto& d = drag();
    // Widgets may be touched on the GUI thread alone. From another thread the state stays changed
    // and takes effect at the next call on the GUI thread.
    if (!onGuiThread()) return;
    if (!d.window) {
        d.window = new DragWindow;
    }
    if (d.list && live(d.list) && !d.list->images.empty()) {
        d.window->image = d.list->images.front();
        d.window->resize(d.window->image.size());
    }
    // With the lock window at (100, 50), the position (20, 30) and the hot spot (8, 8), the window
    // goes to (112, 72).
    d.window->move(lockOrigin() + d.at - d.hot);
    bool show = d.entered && d.shown;
    if (show != d.window->isVisible()) d.window->setVisible(show);
    // The image may have changed while size and place did not, so a repaint is asked for each
    // time.
    d.window->update();
}

} // namespace

QImage imageListImage(HIMAGELIST h, int i)
{
    {
        std::lock_guard lk(g_listsMx);
        // Checked here rather than through live(), so a stale handle gives a null image without
        // setting the error code.
        if (!g_lists.count(h)) return {};
    }
    if (i < 0 || static_cast<size_t>(i) >= h->images.size()) return {};
    return h->images[static_cast<size_t>(i)];
}

QSize imageListSize(HIMAGELIST h)
{
    std::lock_guard lk(g_listsMx);
    if (!g_lists.count(h)) return {};
    return QSize(h->cx, h->cy);
}

HIMAGELIST imageListOf(const QImage& image)
{
    if (image.isNull()) return nullptr;
    // ILC_MASK keeps the image's transparency. Create refuses sides over 4096, and then the result
    // is null.
    HIMAGELIST l = ImageList_Create(image.width(), image.height(), ILC_MASK | ILC_COLOR32, 1, 1);
    if (l) l->images.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return l;
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int initial, int grow)
    {
        if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096 || initial < 0) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto* l = new KvImageList;
        l->cx = cx;
        l->cy = cy;
        l->flags = flags;
        l->grow = std::max(1, grow);
        // Only room is reserved and the list starts with no images. The cap keeps a huge count
        // from claiming memory up front.
        l->images.reserve(static_cast<size_t>(std::min(initial, 4096)));
        // Registered last, so other threads cannot find the list before it is filled in.
        std::lock_guard lk(g_listsMx);
        g_lists.insert(l);
        return l;
    }

    BOOL WINAPI ImageList_Destroy(HIMAGELIST h)
    {
        {
            std::lock_guard lk(g_listsMx);
            // Check and removal are one step under the lock, so when a handle is destroyed twice,
            // just one call gets to the delete.
            if (!g_lists.erase(h)) {
                setError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
        }
        // A program may destroy the list ImageList_GetDragImage gave it; the drag must not keep
        // that pointer.
        if (drag().list == h) drag().list = nullptr;
        dropStrips(*h);
        delete h;
        return TRUE;
    }

    int WINAPI ImageList_GetImageCount(HIMAGELIST h)
    {
        return live(h) ? static_cast<int>(h->images.size()) : 0;
    }

    BOOL WINAPI ImageList_SetImageCount(HIMAGELIST h, UINT n)
    {
        if (!live(h) || n > 65536) return FALSE;
        QImage blank(h->cx, h->cy, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        // New places are filled with clear images for ImageList_Replace to set later; a smaller
        // count cuts images off the end.
        h->images.resize(n, blank);
        dropStrips(*h);
        return TRUE;
    }

    int WINAPI ImageList_Add(HIMAGELIST h, HBITMAP bmp, HBITMAP mask)
    {
        if (!live(h)) return -1;
        QImage strip = imageOfBitmap(bmp);
        if (strip.isNull()) return -1;
        auto images = cut(*h, strip);
        // A list without ILC_MASK ignores the mask bitmap, and makeOpaque then settles the
        // transparency.
        if (mask && (h->flags & ILC_MASK)) {
            QImage m = imageOfBitmap(mask);
            if (!m.isNull()) applyMaskBitmap(images, m, h->cx);
        }
        makeOpaque(*h, images, hasAlpha(bmp, strip));
        // The index of the first new image. A strip of 3 added to a list of 4 returns 4 and fills
        // 4 to 6.
        int first = static_cast<int>(h->images.size());
        h->images.insert(h->images.end(), images.begin(), images.end());
        dropStrips(*h);
        return first;
    }

    int WINAPI ImageList_AddMasked(HIMAGELIST h, HBITMAP bmp, COLORREF mask)
    {
        if (!live(h)) return -1;
        QImage strip = imageOfBitmap(bmp);
        if (strip.isNull()) return -1;
        auto images = cut(*h, strip);
        // CLR_NONE keys nothing out, and the images keep the alpha they came with.
        if (mask != CLR_NONE) applyMaskColor(images, mask);
        int first = static_cast<int>(h->images.size());
        h->images.insert(h->images.end(), images.begin(), images.end());
        dropStrips(*h);
        return first;
    }

    int WINAPI ImageList_ReplaceIcon(HIMAGELIST h, int i, HICON icon)
    {
        if (!live(h)) return -1;
        QImage img = iconImage(icon);
        if (img.isNull()) return -1;
        // An icon of another size is stretched to fill the image, whatever its proportions.
        QImage fit = img.scaled(h->cx, h->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        dropStrips(*h);
        // An index of -1 appends and returns the new position.
        if (i == -1) {
            h->images.push_back(fit);
            return static_cast<int>(h->images.size()) - 1;
        }
        if (i < 0 || static_cast<size_t>(i) >= h->images.size()) return -1;
        h->images[static_cast<size_t>(i)] = fit;
        return i;
    }

    BOOL WINAPI ImageList_Replace(HIMAGELIST h, int i, HBITMAP bmp, HBITMAP mask)
    {
        if (!live(h) || i < 0 || static_cast<size_t>(i) >= h->images.size()) return FALSE;
        QImage strip = imageOfBitmap(bmp);
        if (strip.isNull()) return FALSE;
        auto images = cut(*h, strip);
        if (images.empty()) return FALSE;
        if (mask && (h->flags & ILC_MASK)) applyMaskBitmap(images, imageOfBitmap(mask), h->cx);
        makeOpaque(*h, images, hasAlpha(bmp, strip));
        // Of a wider strip, only the first image is used.
        h->images[static_cast<size_t>(i)] = images.front();
        dropStrips(*h);
        return TRUE;
    }

    BOOL WINAPI ImageList_Remove(HIMAGELIST h, int i)
    {
        if (!live(h)) return FALSE;
        if (i == -1) {
            h->images.clear();
        } else {
            if (i < 0 || static_cast<size_t>(i) >= h->images.size()) return FALSE;
            // Later images move down one, so indexes the caller holds above i now name their
            // neighbours.
            h->images.erase(h->images.begin() + i);
        }
        dropStrips(*h);
        return TRUE;
    }

    COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST h, COLORREF c)
    {
        if (!live(h)) return CLR_NONE;
        COLORREF old = h->bk;
        h->bk = c;
        return old;
    }

    COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST h)
    {
        return live(h) ? h->bk : CLR_NONE;
    }

    BOOL WINAPI ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy)
    {
        if (!live(h)) return FALSE;
        if (cx) *cx = h->cx;
        if (cy) *cy = h->cy;
        return TRUE;
    }

    BOOL WINAPI ImageList_SetIconSize(HIMAGELIST h, int cx, int cy)
    {
        if (!live(h) || cx <= 0 || cy <= 0) return FALSE;
        h->cx = cx;
        h->cy = cy;
        // The old images have the old size and would no longer fit.
        h->images.clear(); // as Win32 does
        dropStrips(*h);
        return TRUE;
    }

    BOOL WINAPI ImageList_GetImageInfo(HIMAGELIST h, int i, IMAGEINFO* info)
    {
        if (!live(h) || !info || i < 0 || static_cast<size_t>(i) >= h->images.size()) return FALSE;
        // Built for the whole list at the first request and reused until dropStrips.
        if (!h->stripImage) {
            int n = static_cast<int>(h->images.size());
            QImage strip(h->cx * n, h->cy, QImage::Format_ARGB32_Premultiplied);
            // Clear areas are black in the picture and white in the mask, the pairing GDI needs to
            // AND the mask and then OR the picture.
            strip.fill(Qt::black);
            QImage mask(h->cx * n, h->cy, QImage::Format_RGB32);
            mask.fill(Qt::white);
            QPainter ps(&strip);
            for (int k = 0; k < n; ++k) {
                ps.drawImage(k * h->cx, 0, h->images[static_cast<size_t>(k)]);
                const QImage& img = h->images[static_cast<size_t>(k)];
                // A mask has no half tones, so alpha is split in the middle: 127 counts as clear
                // and 128 as part of the image.
                for (int y = 0; y < h->cy; ++y)
                    for (int x = 0; x < h->cx; ++x)
                        if (qAlpha(img.pixel(x, y)) >= 128) mask.setPixel(k * h->cx + x, y, 0xFF000000u);
            }
            ps.end();
            h->stripImage = bitmapOfImage(strip);
            h->stripMask = (h->flags & ILC_MASK) ? bitmapOfImage(mask) : nullptr;
        }
        // Both bitmaps remain the list's. The caller must not delete them, and they last until the
        // list is next changed.
        info->hbmImage = h->stripImage;
        info->hbmMask = h->stripMask;
        info->Unused1 = info->Unused2 = 0;
        // Image 2 at width 16 spans columns 32 to 48, the right edge excluded.
        info->rcImage = {i * h->cx, 0, (i + 1) * h->cx, h->cy};
        return TRUE;
    }

    HICON WINAPI ImageList_GetIcon(HIMAGELIST h, int i, UINT)
    {
        if (!live(h) || i < 0 || static_cast<size_t>(i) >= h->images.size()) return nullptr;
        const QImage& img = h->images[static_cast<size_t>(i)];
        return addIconObject(img, img.width() / 2, img.height() / 2, true);
    }

    BOOL WINAPI ImageList_SetOverlayImage(HIMAGELIST h, int image, int overlay)
    {
        if (!live(h) || overlay < 1 || overlay > 15 || image < -1 || image >= static_cast<int>(h->images.size()))
            return FALSE;
        h->overlays[overlay] = image + 1;
        return TRUE;
    }

    BOOL WINAPI ImageList_DrawEx(HIMAGELIST h, int i, HDC dc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                                 UINT style)
    {
        if (!live(h) || i < 0 || static_cast<size_t>(i) >= h->images.size() || !dc) return FALSE;
        QImage img = h->images[static_cast<size_t>(i)];
        // The overlay number sits in bits 8 to 11 of the style, so 0x0200 means overlay 2.
        int overlay = static_cast<int>((style & ILD_OVERLAYMASK) >> 8);
        // Images can have been removed since the overlay was set, so its index is checked against
        // the present count.
        if (overlay > 0 && overlay < 16 && h->overlays[overlay] > 0 &&
            static_cast<size_t>(h->overlays[overlay] - 1) < h->images.size()) {
            // Paints on the local copy, which detaches from the list's image at the first write.
            QPainter p(&img);
            p.drawImage(0, 0, h->images[static_cast<size_t>(h->overlays[overlay] - 1)]);
        }
        // Zero or less asks for the list's full size.
        if (dx <= 0) dx = h->cx;
        if (dy <= 0) dy = h->cy;
        if (bk == CLR_DEFAULT) bk = h->bk;
        bool transparent = (style & ILD_TRANSPARENT) || bk == CLR_NONE;
        if (style & (ILD_BLEND50 | ILD_BLEND25)) {
            // Without a colour of its own, the blend takes the system's highlight colour, the look
            // of a selected item.
            COLORREF with = (fg == CLR_DEFAULT || fg == CLR_NONE) ? GetSysColor(COLOR_HIGHLIGHT) : fg;
            img = blended(img, qcolorOf(with), (style & ILD_BLEND50) ? 0.5 : 0.25);
        }
        // dx and dy can crop the image but not stretch it; values above the list's size are cut
        // back.
        RECT rc{x, y, x + std::min(dx, h->cx), y + std::min(dy, h->cy)};
        // A masked image laid over the DC as it is, the common toolbar case.
        if (transparent && !(style & (ILD_MASK | ILD_IMAGE)) && img.width() == rc.right - rc.left &&
            img.height() == rc.bottom - rc.top && drawMaskedImageOnDc(dc, x, y, img))
            return TRUE;
        // The general path, for partly clear pixels, a background, a cropped image, or the mask
        // and image styles.
        return paintOnDc(dc, rc,
                         [&](QPainter& p) {
                             if (style & ILD_MASK) {
                                 // The mask: black where the image is, white around it.
                                 for (int yy = 0; yy < rc.bottom - rc.top; ++yy)
                                     for (int xx = 0; xx < rc.right - rc.left; ++xx)
                                         p.fillRect(xx, yy, 1, 1,
                                                    qAlpha(img.pixel(xx, yy)) >= 128 ? Qt::black : Qt::white);
                                 return;
                             }
                             if (!transparent) p.fillRect(0, 0, rc.right - rc.left, rc.bottom - rc.top, qcolorOf(bk));
                             if (style & ILD_IMAGE) {
                                 // RGB32 has no alpha, so the image is laid down without
                                 // transparency.
                                 p.drawImage(0, 0, img.convertToFormat(QImage::Format_RGB32));
                                 return;
                             }
                             p.drawImage(0, 0, img);
                         })
                   ? TRUE
                   : FALSE;
    }

    BOOL WINAPI ImageList_Draw(HIMAGELIST h, int i, HDC dc, int x, int y, UINT style)
    {
        return ImageList_DrawEx(h, i, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
    }

    HIMAGELIST WINAPI ImageList_Duplicate(HIMAGELIST h)
    {
        if (!live(h)) return nullptr;
        HIMAGELIST c = ImageList_Create(h->cx, h->cy, h->flags, 0, h->grow);
        if (!c) return nullptr;
        // The strips are not copied, as each list deletes its own.
        c->images = h->images;
        c->bk = h->bk;
        std::memcpy(c->overlays, h->overlays, sizeof c->overlays);
        return c;
    }

    HIMAGELIST WINAPI ImageList_Merge(HIMAGELIST a, int ia, HIMAGELIST b, int ib, int dx, int dy)
    {
        if (!live(a) || !live(b) || ia < 0 || ib < 0 || static_cast<size_t>(ia) >= a->images.size() ||
            static_cast<size_t>(ib) >= b->images.size())
            return nullptr;
        // The canvas covers both images wherever the offset puts the second. Two 16x16 images at
        // (-4, 8) give left -4, top 0 and a size of 20x24, with the first drawn at (4, 0) and the
        // second at (0, 8).
        int left = std::min(0, dx), top = std::min(0, dy);
        int w = std::max(a->cx, dx + b->cx) - left, hh = std::max(a->cy, dy + b->cy) - top;
        HIMAGELIST m = ImageList_Create(w, hh, ILC_MASK | ILC_COLOR32, 1, 1);
        QImage img(w, hh, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.drawImage(-left, -top, a->images[static_cast<size_t>(ia)]);
        p.drawImage(dx - left, dy - top, b->images[static_cast<size_t>(ib)]);
        p.end();
        m->images.push_back(img);
        return m;
    }

    HIMAGELIST WINAPI ImageList_LoadImageA(HINSTANCE hi, LPCSTR name, int cx, int grow, COLORREF mask, UINT type,
                                           UINT flags)
    {
        if (type != IMAGE_BITMAP) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto bmp = static_cast<HBITMAP>(LoadImageA(hi, name, IMAGE_BITMAP, 0, 0, flags));
        if (!bmp) return nullptr;
        BITMAP bm{};
        GetObjectA(bmp, sizeof bm, &bm);
        // Without a width the images are taken as square: a 64x16 strip gives 4 images of 16x16.
        if (cx <= 0) cx = bm.bmHeight;
        HIMAGELIST l = ImageList_Create(cx, bm.bmHeight, (mask != CLR_NONE ? ILC_MASK : 0) | ILC_COLOR32,
                                        std::max(1, static_cast<int>(bm.bmWidth / std::max(1, cx))), grow);
        if (l) {
            if (mask != CLR_NONE)
                ImageList_AddMasked(l, bmp, mask);
            else
                ImageList_Add(l, bmp, nullptr);
        }
        // The list holds its own pixels by now, so the bitmap can go.
        DeleteObject(bmp);
        return l;
    }

    BOOL WINAPI ImageList_BeginDrag(HIMAGELIST h, int i, int dx, int dy)
    {
        if (!live(h) || i < 0 || static_cast<size_t>(i) >= h->images.size()) return FALSE;
        // Ends a drag still under way, so that its window and list are freed before the state is
        // filled again.
        ImageList_EndDrag();
        auto& d = drag();
        // A copy of its own lets the program change or destroy h during the drag.
        d.list = ImageList_Create(h->cx, h->cy, ILC_MASK | ILC_COLOR32, 1, 1);
        d.list->images.push_back(h->images[static_cast<size_t>(i)]);
        d.hot = QPoint(dx, dy);
        // Nothing appears until ImageList_DragEnter gives a window and a position.
        d.entered = false;
        d.shown = true;
        return TRUE;
    }

    void WINAPI ImageList_EndDrag()
    {
        auto& d = drag();
        if (d.window) {
            d.window->hide();
            delete d.window.data();
        }
        if (d.list) {
            HIMAGELIST l = d.list;
            // Cleared before the list is destroyed, so the state does not point at a freed list.
            d.list = nullptr;
            ImageList_Destroy(l);
        }
        d.entered = false;
        d.lock = nullptr;
    }

    BOOL WINAPI ImageList_DragEnter(HWND lock, int x, int y)
    {
        auto& d = drag();
        if (!d.list) return FALSE;
        d.lock = lock;
        d.at = QPoint(x, y);
        d.entered = true;
        placeDragWindow();
        return TRUE;
    }

    BOOL WINAPI ImageList_DragLeave(HWND)
    {
        auto& d = drag();
        // The list, position and lock window are kept, so a later ImageList_DragEnter takes up the
        // same drag.
        d.entered = false;
        if (d.window) d.window->hide();
        return TRUE;
    }

    BOOL WINAPI ImageList_DragMove(int x, int y)
    {
        auto& d = drag();
        if (!d.list) return FALSE;
        d.at = QPoint(x, y);
        placeDragWindow();
        return TRUE;
    }

    BOOL WINAPI ImageList_DragShowNolock(BOOL show)
    {
        auto& d = drag();
        if (!d.list) return FALSE;
        d.shown = show != FALSE;
        placeDragWindow();
        return TRUE;
    }

    BOOL WINAPI ImageList_SetDragCursorImage(HIMAGELIST h, int i, int dx, int dy)
    {
        auto& d = drag();
        if (!d.list || !live(h) || i < 0 || static_cast<size_t>(i) >= h->images.size()) return FALSE;
        // The cursor's picture joins the dragged image at its offset.
        QImage base = d.list->images.front();
        QImage cur = h->images[static_cast<size_t>(i)];
        // The canvas grows to hold both: a 16x16 cursor at (24, 24) on a 32x32 image makes 40x40.
        // The base stays at the origin, so the drag's hot spot still fits.
        int w = std::max(base.width(), dx + cur.width()), hh = std::max(base.height(), dy + cur.height());
        QImage merged(w, hh, QImage::Format_ARGB32_Premultiplied);
        merged.fill(Qt::transparent);
        QPainter p(&merged);
        p.drawImage(0, 0, base);
        p.drawImage(dx, dy, cur);
        p.end();
        // Replaces the dragged image, so another call draws on top of the merged one.
        d.list->images.front() = merged;
        d.list->cx = w;
        d.list->cy = hh;
        placeDragWindow();
        return TRUE;
    }

    HIMAGELIST WINAPI ImageList_GetDragImage(POINT * pt, POINT * hot)
    {
        auto& d = drag();
        if (!d.list) return nullptr;
        if (pt) {
            // Reported in screen coordinates, although the drag keeps its position relative to the
            // lock window.
            QPoint g = lockOrigin() + d.at;
            *pt = {g.x(), g.y()};
        }
        if (hot) *hot = {d.hot.x(), d.hot.y()};
        // The drag's own list, not a copy: it ends with ImageList_EndDrag.
        return d.list;
    }

    void WINAPI InitCommonControls()
    {
        ensureSystemClasses();
    }

    BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc)
    {
        if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
        // The classes asked for in the structure are not looked at; the same set-up runs for every
        // request.
        ensureSystemClasses();
        return TRUE;
    }
}
