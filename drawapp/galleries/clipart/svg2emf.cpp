// kv-svg2emf: SVG pictures as enhanced metafiles, recorded through the
// suite's own metafile DC. The SVG renderer paints into a paint engine that
// turns every shape into a path record with a solid pen and brush (a
// gradient gives the mean of its stops), every image into StretchDIBits and
// every text into its outlines. The frame is the view box at 96 dpi.
//
//   kv-svg2emf [--note TEXT] IN.svg OUT.emf
//   kv-svg2emf [--note TEXT] --list LIST SOURCE-FOLDER OUT-FOLDER
//
// A list names one SVG a line, relative to the source folder ('#' starts a
// comment); each becomes OUT-FOLDER/<category>-<name>.emf, the category being
// the first folder of its path. All are written in one run.
#include "win/gdi.h"
#include "win/metafile.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Logical units per SVG pixel: paths keep sub-pixel detail in integer records.
constexpr double kSub = 16.0;

// No alpha in a path record: a colour at least half opaque is drawn opaque,
// a fainter one (a shading or gloss laid over others) is left out, which
// keeps the colours beneath it as they are.
constexpr double kVisibleAlpha = 0.5;

// Alpha is dropped here, so callers test it against kVisibleAlpha first.
COLORREF solid(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

// The colour a brush stands for, invalid for none.
QColor brushColour(const QBrush& brush)
{
    // An invalid result tells record() to leave out that fill or outline.
    switch (brush.style()) {
    case Qt::NoBrush: return QColor();
    case Qt::LinearGradientPattern:
    case Qt::RadialGradientPattern:
    case Qt::ConicalGradientPattern: {
        const QGradientStops stops = brush.gradient() ? brush.gradient()->stops() : QGradientStops();
        if (stops.isEmpty()) return QColor();
        double r = 0, g = 0, b = 0, a = 0;
        // Stops count equally, wherever they lie along the gradient, and alpha is averaged too.
        // Alphas 1.0 and 0.2 give 0.6, which is drawn at full opacity but left out at opacity 0.8,
        // where it comes to 0.48.
        for (const QGradientStop& s : stops) {
            r += s.second.redF();
            g += s.second.greenF();
            b += s.second.blueF();
            a += s.second.alphaF();
        }
        const double n = double(stops.size());
        return QColor::fromRgbF(float(r / n), float(g / n), float(b / n), float(a / n));
    }
    case Qt::TexturePattern: {
        // Smooth scaling down to a single pixel blends the texture into one colour.
        const QImage tex = brush.textureImage().scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return tex.isNull() ? brush.color() : tex.pixelColor(0, 0);
    }
    default: return brush.color();
    }
}

// Claiming all features makes the painter hand shapes over with their transform, brush and opacity
// unapplied, so the drawing methods read these from painter() themselves. Lines, rectangles and
// ellipses reach drawPath or drawPolygon through the base class.
class EmfEngine : public QPaintEngine {
public:
    explicit EmfEngine(HDC dc) : QPaintEngine(AllFeatures), m_dc(dc) {}
    // The DC is opened and closed by convert(), so there is nothing to do at either end of
    // painting.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // No state is kept here: each shape asks the painter for its current values.
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return User; }

    void drawPath(const QPainterPath& path) override { record(path, true, true); }

    // A polyline stays open and gets no fill; the other modes are closed and filled.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (count < 2) return;
        QPainterPath path;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i) path.lineTo(points[i]);
        if (mode != PolylineMode) path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        record(path, mode != PolylineMode, true);
    }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override
    {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override
    {
        // The source rectangle grows to whole pixels: 0.4 to 9.6 becomes 0 to 10.
        const QImage part = image.copy(sr.toAlignedRect());
        if (part.isNull()) return;
        // Alpha laid on white, rows bottom-up as a DIB holds them.
        QImage on(part.size(), QImage::Format_RGB888);
        on.fill(Qt::white);
        {
            // This painter lives in its own block so that it has finished before the pixels are
            // read.
            QPainter p(&on);
            p.setOpacity(painter()->opacity());
            p.drawImage(0, 0, part);
        }
        // DIB rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of
        // 16.
        const int w = on.width(), h = on.height(), stride = (w * 3 + 3) & ~3;
        std::vector<BYTE> bits(size_t(stride) * h);
        for (int y = 0; y < h; ++y) {
            // A positive biHeight means the bottom row comes first, so row 0 of the DIB is the
            // last row of the image. The inner loop also swaps red and blue, as a 24-bit DIB
            // stores blue first.
            const uchar* src = on.constScanLine(h - 1 - y);
            BYTE* dst = bits.data() + size_t(y) * stride;
            for (int x = 0; x < w; ++x) {
                dst[x * 3] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3];
            }
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        // StretchDIBits takes an upright rectangle, so the picture goes into the bounding box of
        // its transformed place.
        const QRectF d = painter()->transform().mapRect(r);
        StretchDIBits(m_dc, int(std::lround(d.left() * kSub)), int(std::lround(d.top() * kSub)),
                      int(std::lround(d.width() * kSub)), int(std::lround(d.height() * kSub)), 0, 0, w, h, bits.data(),
                      &info, DIB_RGB_COLORS, SRCCOPY);
    }

private:
    // Maps the shape to device pixels, decides what is visible, selects pen and brush, replays the
    // outline between BeginPath and EndPath, paints it and puts the old objects back. Coordinates
    // are multiplied by kSub only after mapping, so 10.5 pixels become 168 units.
    void record(const QPainterPath& source, bool fill, bool stroke)
    {
        QPainter* p = painter();
        const QTransform& t = p->transform();
        const QPainterPath path = t.map(source);
        if (path.isEmpty()) return;
        const qreal opacity = p->opacity();
        const QColor fillColour = fill ? brushColour(p->brush()) : QColor();
        const bool filled = fillColour.isValid() && fillColour.alphaF() * opacity >= kVisibleAlpha;
        const QPen& pen = p->pen();
        const QColor penColour = stroke && pen.style() != Qt::NoPen ? brushColour(pen.brush()) : QColor();
        const bool stroked = penColour.isValid() && penColour.alphaF() * opacity >= kVisibleAlpha;
        // Leaving before anything is selected keeps invisible shapes out of the metafile
        // altogether.
        if (!filled && !stroked) return;

        HGDIOBJ oldPen = nullptr, oldBrush = nullptr;
        HPEN gdiPen = nullptr;
        HBRUSH gdiBrush = nullptr;
        if (stroked) {
            // The square root of the determinant is one average scale for both directions. Scaled
            // by 2 across and 8 down, the determinant is 16 and the scale 4, so a pen of width 3
            // becomes 12 pixels or 192 units. A cosmetic pen ignores the scale.
            const double scale = std::sqrt(std::fabs(t.determinant()));
            const double width = pen.isCosmetic() ? std::max(1.0, pen.widthF()) : pen.widthF() * scale;
            LOGBRUSH lb{BS_SOLID, solid(penColour), 0};
            DWORD style = PS_GEOMETRIC | PS_SOLID;
            style |= pen.capStyle() == Qt::FlatCap     ? PS_ENDCAP_FLAT
                     : pen.capStyle() == Qt::SquareCap ? PS_ENDCAP_SQUARE
                                                       : PS_ENDCAP_ROUND;
            style |= pen.joinStyle() == Qt::RoundJoin   ? PS_JOIN_ROUND
                     : pen.joinStyle() == Qt::BevelJoin ? PS_JOIN_BEVEL
                                                        : PS_JOIN_MITER;
            // At least one unit wide, since a very thin line would round to nothing: 0.02 pixels
            // is 0.32 units.
            gdiPen = ExtCreatePen(style, DWORD(std::max(1L, std::lround(width * kSub))), &lb, 0, nullptr);
            oldPen = SelectObject(m_dc, gdiPen);
        } else {
            // A stock object is selected even when there is no outline, so oldPen is always set
            // for the restore at the end. It is not kept in gdiPen, so it is not deleted there.
            oldPen = SelectObject(m_dc, GetStockObject(NULL_PEN));
        }
        if (filled) {
            gdiBrush = CreateSolidBrush(solid(fillColour));
            oldBrush = SelectObject(m_dc, gdiBrush);
        } else {
            oldBrush = SelectObject(m_dc, GetStockObject(NULL_BRUSH));
        }
        // Overlapping figures, such as the hole in a ring, are filled by this mode, so it must be
        // set before the path is painted.
        SetPolyFillMode(m_dc, path.fillRule() == Qt::WindingFill ? WINDING : ALTERNATE);

        auto pt = [](const QPointF& q) {
            return POINT{LONG(std::lround(q.x() * kSub)), LONG(std::lround(q.y() * kSub))};
        };
        BeginPath(m_dc);
        bool open = false;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            switch (e.type) {
            case QPainterPath::MoveToElement: {
                if (open && fill) CloseFigure(m_dc);
                const POINT a = pt(e);
                MoveToEx(m_dc, a.x, a.y, nullptr);
                open = true;
                break;
            }
            case QPainterPath::LineToElement: {
                const POINT a = pt(e);
                LineTo(m_dc, a.x, a.y);
                break;
            }
            case QPainterPath::CurveToElement: {
                // Qt stores a curve as three elements in a row, two control points and the end
                // point. PolyBezierTo takes all three at once, and the loop then skips the two
                // already used.
                POINT c[3] = {pt(e), pt(path.elementAt(i + 1)), pt(path.elementAt(i + 2))};
                PolyBezierTo(m_dc, c, 3);
                i += 2;
                break;
            }
            default: break;
            }
        }
        // A filled outline closes its figures; a stroked-only one keeps them as drawn.
        if (open && filled) CloseFigure(m_dc);
        EndPath(m_dc);
        // Painting a path uses it up, so a shape with both fill and outline needs the one call
        // that does both.
        if (filled && stroked)
            StrokeAndFillPath(m_dc);
        else if (filled)
            FillPath(m_dc);
        else
            StrokePath(m_dc);

        // The old objects go back first, because a pen or brush must not be deleted while it is
        // selected in a DC.
        SelectObject(m_dc, oldPen);
        SelectObject(m_dc, oldBrush);
        if (gdiPen) DeleteObject(gdiPen);
        if (gdiBrush) DeleteObject(gdiBrush);
    }

    HDC m_dc;
};

// The paint device QPainter needs: it hands out the engine and reports a fixed 96 dpi, so the
// renderer works in SVG pixels whatever the reference device's resolution is.
class EmfDevice : public QPaintDevice {
public:
    EmfDevice(HDC dc, QSize size) : m_engine(dc), m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return int(std::lround(m_size.width() * 25.4 / 96.0));
        case PdmHeightMM: return int(std::lround(m_size.height() * 25.4 / 96.0));
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return 1 << 24;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    // Mutable because paintEngine() is const but has to return a pointer through which the painter
    // changes the engine.
    mutable EmfEngine m_engine;
    QSize m_size;
};

// Renders one SVG into a metafile on disk. False means that the picture could not be read, has no
// size, or that its metafile could not be created or closed.
bool convert(const QString& in, const std::string& out, const std::string& note)
{
    QSvgRenderer svg(in);
    if (!svg.isValid()) return false;
    QRectF box = svg.viewBoxF();
    // Without a view box the default size stands in; if that is empty too, there is nothing to
    // measure the picture by.
    if (box.isEmpty()) box = QRectF(QPointF(0, 0), svg.defaultSize());
    if (box.isEmpty()) return false;
    // The picture's size in SVG pixels: its width and height, else the view box.
    QSizeF size = svg.defaultSize();
    if (size.isEmpty()) size = box.size();
    // The frame is given in hundredths of a millimetre, and 96 pixels make an inch of 2540 of
    // them. A picture 48 pixels wide gets a frame 1270 wide.
    const double mm100 = 2540.0 / 96.0;
    RECT frame{0, 0, LONG(std::lround(size.width() * mm100)), LONG(std::lround(size.height() * mm100))};
    std::string description = "kv-svg2emf";
    // The description is two strings, program and title, ended by a second null. The nulls are
    // pushed one by one because appending a literal would stop at its first null.
    description.push_back('\0');
    description += note;
    description.push_back('\0');
    description.push_back('\0');
    HDC dc = CreateEnhMetaFileA(nullptr, out.c_str(), &frame, description.data());
    if (!dc) return false;
    // Logical units: kSub per SVG pixel; the frame in the reference device's pixels.
    const double dpi = GetDeviceCaps(dc, LOGPIXELSX);
    // The extents below have an effect only in a scalable mapping mode, so this comes first, and
    // all of it before any shape is recorded. With a 96 dpi reference, a picture 96 pixels wide
    // maps 1536 units onto 96 device pixels.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, int(std::lround(size.width() * kSub)), int(std::lround(size.height() * kSub)), nullptr);
    SetViewportExtEx(dc, int(std::lround(size.width() * dpi / 96.0)), int(std::lround(size.height() * dpi / 96.0)),
                     nullptr);
    {
        // The block ends the painter and its device before the DC is closed below. The device is
        // rounded up to whole pixels, 100.2 to 101, while the rendering keeps the exact size.
        EmfDevice device(dc, QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))));
        QPainter painter(&device);
        svg.render(&painter, QRectF(QPointF(0, 0), size));
    }
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    if (!emf) return false;
    // Frees only the handle; the file on disk stays.
    DeleteEnhMetaFile(emf);
    return true;
}

// Folders between the first and the file drop out, and only the last extension is removed:
// animals/birds/owl.v2.svg gives animals-owl.v2.emf. Names within one category therefore have to
// differ.
std::string outName(const QString& relative)
{
    const QString category = relative.section('/', 0, 0);
    return (category + "-" + QFileInfo(relative).completeBaseName() + ".emf").toStdString();
}

int usage()
{
    std::fprintf(stderr, "usage: kv-svg2emf [--note TEXT] IN.svg OUT.emf\n"
                         "       kv-svg2emf [--note TEXT] --list LIST SOURCE-FOLDER OUT-FOLDER\n");
    // 2 marks a wrong command line, as against 1 for a list or picture that failed.
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // No display needed: fonts and images only.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string note;
    // The note is recognised only as the first option. Taking it out lets the checks below count
    // the remaining arguments alike with and without it.
    if (args.size() >= 2 && args[0] == "--note") {
        note = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() == 2 && args[0] != "--list") return convert(QString::fromStdString(args[0]), args[1], note) ? 0 : 1;
    if (args.size() != 4 || args[0] != "--list") return usage();
    QFile list(QString::fromStdString(args[1]));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "kv-svg2emf: cannot read %s\n", args[1].c_str());
        return 1;
    }
    const QString source = QString::fromStdString(args[2]);
    int failed = 0;
    QTextStream lines(&list);
    while (!lines.atEnd()) {
        // Everything from '#' on is cut, also after a name, so a listed path cannot contain that
        // sign. Lines left empty are skipped.
        const QString line = lines.readLine().section('#', 0, 0).trimmed();
        if (line.isEmpty()) continue;
        const std::string out = args[3] + "/" + outName(line);
        // The listed path always goes into the metafile's title, followed by the note if there is
        // one.
        const std::string text = note.empty() ? line.toStdString() : line.toStdString() + ": " + note;
        // A picture that fails is reported and counted but does not stop the run; the exit code
        // tells at the end whether there were any.
        if (!convert(source + "/" + line, out, text)) {
            std::fprintf(stderr, "kv-svg2emf: %s failed\n", qPrintable(line));
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
