// Device contexts: their kinds, the state that SaveDC keeps, the mapping from
// logical to device coordinates and the DC table.
#pragma once

#include <mutex>

#include "coordinates.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "win/gdi.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kvgdi {

// Metafile is a Windows metafile DC, EnhMetafile an enhanced one.
enum class DcKind { Display, Memory, Printer, Metafile, EnhMetafile };

struct Dc;
struct DcHook;

struct PathPoint {
    double x, y; // device coordinates
    BYTE type;
};

struct DcState {
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<Bitmap> bitmap;
    ObjectPtr font, palette;
    COLORREF bk = 0xFFFFFF, text = 0;
    int bkMode = OPAQUE, rop2 = R2_COPYPEN, polyFill = ALTERNATE, stretchMode = BLACKONWHITE;
    UINT textAlign = 0; // TA_*
    int charExtra = 0;  // SetTextCharacterExtra
    int graphicsMode = GM_COMPATIBLE, mapMode = MM_TEXT;
    POINT vpOrg{0, 0}, winOrg{0, 0}, brushOrg{0, 0}, pos{0, 0};
    float miter = 10.0f;
    std::optional<QRegion> clip; // device coordinates
    COLORREF dcPen = 0, dcBrush = 0xFFFFFF;
    std::vector<PathPoint> path;
    int pathState = 0; // 0 none, 1 open (recording), 2 closed
    SIZE winExt{1, 1}, vpExt{1, 1};
    // A scale and offset after the window-to-viewport mapping: how metafile
    // playback fits a picture into its output rectangle.
    double xfScaleX = 1, xfScaleY = 1, xfDx = 0, xfDy = 0;
    // The world transform (GM_ADVANCED) and the font-mapper flags.
    double world[6] = {1, 0, 0, 1, 0, 0}; // eM11 eM12 eM21 eM22 eDx eDy
    // What output applies of it: scale and offset when it has no rotation or
    // shear and keeps both axes, else nothing and worldSkew is set: points then
    // go through the whole matrix (devPtF), which the per-axis forms cannot do.
    double wsx = 1, wsy = 1, wdx = 0, wdy = 0;
    bool worldSkew = false;
    int arcDir = AD_COUNTERCLOCKWISE;
    DWORD mapperFlags = 0;
    // During playback: the clip of the DC when playback began, which the
    // picture's own clipping stays inside (device coordinates).
    std::optional<QRegion> metaClip;
};

struct Dc : Object {
    Dc(); // out of line, as the destructor: where the hook's type is complete
    ~Dc() override;
    DcKind dcKind = DcKind::Display;
    DcKind capsKind = DcKind::Display; // the device a memory DC is compatible with
    bool surfaceDc = false;            // made by kvGdiCreateSurfaceDC / kvGdiCreateScreenDC
    bool screenDc = false;             // made by kvGdiCreateScreenDC: GetPixel reads the screen
    QImage* surface = nullptr;
    std::unique_ptr<QImage> privateImage;
    HWND owner = nullptr;
    std::optional<QRect> sysClip;
    DcState s;
    std::vector<DcState> saved;
    std::map<int, int> caps;
    // Recording (metafile) and printer DCs hand their output calls to the
    // hook; they have no pixels of their own.
    std::unique_ptr<DcHook> hook;
    int hookMuted = 0;        // calls made by the layer itself on behalf of another call
    bool mapIdentity = false; // Windows metafile DCs: logical coordinates are device coordinates
    QRect virtualBounds;      // the device area of a DC without pixels
    int styleOffset = 0;      // position in a cosmetic dash pattern, kept along a figure
    // The clip makeTarget worked out last and what it came from: many small
    // calls under one clip region share it.
    struct ClipCache {
        bool valid = false;
        QRect device;
        std::optional<QRect> sys;
        std::optional<QRegion> clip, meta;
        QRect bounds;
        bool rectClip = true;
        std::shared_ptr<const std::vector<QRect>> rects;
    };
    mutable ClipCache clipCache;
    // What drawing touched of a window's image since the window layer last
    // took it (device coordinates); guarded, as the window layer takes it
    // from the GUI thread.
    mutable std::mutex touchedMx;
    mutable QRect touched;
    void markTouched(const QRect& r) const
    {
        if (!owner || r.isEmpty()) return;
        std::lock_guard lk(touchedMx);
        touched |= r;
    }

    // Logical to device coordinates: the window-to-viewport mapping, then
    // the playback transform. devX/devY round to whole device units as every
    // output call does; the F forms keep the fraction.
    double devXF(double x) const
    {
        if (mapIdentity) return x;
        x = x * s.wsx + s.wdx;
        return ((x - s.winOrg.x) * s.vpExt.cx / s.winExt.cx + s.vpOrg.x) * s.xfScaleX + s.xfDx;
    }
    double devYF(double y) const
    {
        if (mapIdentity) return y;
        y = y * s.wsy + s.wdy;
        return ((y - s.winOrg.y) * s.vpExt.cy / s.winExt.cy + s.vpOrg.y) * s.xfScaleY + s.xfDy;
    }
    double logXF(double x) const
    {
        if (mapIdentity) return x;
        const double page = ((x - s.xfDx) / s.xfScaleX - s.vpOrg.x) * s.winExt.cx / s.vpExt.cx + s.winOrg.x;
        return (page - s.wdx) / s.wsx;
    }
    double logYF(double y) const
    {
        if (mapIdentity) return y;
        const double page = ((y - s.xfDy) / s.xfScaleY - s.vpOrg.y) * s.winExt.cy / s.vpExt.cy + s.winOrg.y;
        return (page - s.wdy) / s.wsy;
    }
    // The world transform rotates or shears: output maps whole points.
    bool skewed() const { return s.worldSkew && !mapIdentity; }
    // A logical point in device coordinates through the whole transform, and
    // back (false when the transform collapses the plane).
    QPointF devPtF(double x, double y) const
    {
        if (!skewed()) return QPointF(devXF(x), devYF(y));
        const double* m = s.world;
        return QPointF(devXF(m[0] * x + m[2] * y + m[4]), devYF(m[1] * x + m[3] * y + m[5]));
    }
    bool logPtF(double x, double y, QPointF& out) const
    {
        if (!skewed()) {
            out = QPointF(logXF(x), logYF(y));
            return true;
        }
        const double* m = s.world;
        const double det = m[0] * m[3] - m[1] * m[2];
        if (det == 0 || !std::isfinite(det)) return false;
        const double px = logXF(x) - m[4], py = logYF(y) - m[5];
        out = QPointF((m[3] * px - m[2] * py) / det, (m[0] * py - m[1] * px) / det);
        return true;
    }
    // Device units per logical unit along each axis (negative when flipped).
    double scaleX() const { return mapIdentity ? 1.0 : s.wsx * s.xfScaleX * s.vpExt.cx / s.winExt.cx; }
    double scaleY() const { return mapIdentity ? 1.0 : s.wsy * s.xfScaleY * s.vpExt.cy / s.winExt.cy; }
    // True when the mapping only shifts whole units: a logical x is then
    // device clampCoord(x + dx), exactly as toDevX rounds it (every step of
    // devXF stays an integer below 2^53).
    bool shiftsOnly(int64_t& dx, int64_t& dy) const
    {
        if (mapIdentity) {
            dx = dy = 0;
            return true;
        }
        if (s.worldSkew) return false;
        auto whole = [](double v) { return v == 0.0 || (v == std::floor(v) && std::fabs(v) <= 2147483648.0); };
        auto axis = [&](double ws, double wd, int org, LONG vp, LONG win, int vpOrg, double xs, double xd, int64_t& d) {
            if (ws != 1.0 || xs != 1.0 || vp != win || vp == 0 || vp > (1 << 20) || vp < -(1 << 20) || !whole(wd) ||
                !whole(xd))
                return false;
            d = static_cast<int64_t>(wd) - org + vpOrg + static_cast<int64_t>(xd);
            return true;
        };
        return axis(s.wsx, s.wdx, s.winOrg.x, s.vpExt.cx, s.winExt.cx, s.vpOrg.x, s.xfScaleX, s.xfDx, dx) &&
               axis(s.wsy, s.wdy, s.winOrg.y, s.vpExt.cy, s.winExt.cy, s.vpOrg.y, s.xfScaleY, s.xfDy, dy);
    }
    int toDevX(int64_t x) const { return roundCoord(devXF(static_cast<double>(x))); }
    int toDevY(int64_t y) const { return roundCoord(devYF(static_cast<double>(y))); }
    int toLogX(double x) const { return roundCoord(logXF(x)); }
    int toLogY(double y) const { return roundCoord(logYF(y)); }
    QRect deviceBounds() const;
};
using DcPtr = std::shared_ptr<Dc>;

DcPtr lookupDc(HDC h);
HDC newDc(DcKind kind);
void setSelection(Dc& dc, DcState& st, const ObjectPtr& obj);
void releaseState(DcState& st);
void retainState(DcState& st);

} // namespace kvgdi
