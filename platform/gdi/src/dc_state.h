// Device contexts: their kinds, the state that SaveDC keeps, the mapping from
// logical to device coordinates and the DC table.
#pragma once

#include "coordinates.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "win/gdi.h"

#include <QImage>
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
    // shear and keeps both axes, else nothing.
    double wsx = 1, wsy = 1, wdx = 0, wdy = 0;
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
