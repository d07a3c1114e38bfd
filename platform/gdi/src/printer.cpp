// Printer DCs: a print job on a QPrinter (a CUPS destination or a PDF file),
// drawn through the DC layer's hook onto the job's QPainter in printer pixels.
#include "coordinates.h"
#include "dc_hook.h"
#include "dc_state.h"
#include "draw_target.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "mapping.h"
#include "path_recording.h"
#include "metafile_internal.h"
#include "page_deflate.h"
#include "pixels.h"
#include "printer_internal.h"
#include "raster_ops.h"
#include "text_internal.h"
#include "win/atomic_file.h"
#include "win/gdi_surface.h"
#include "win/gdi_text.h"
#include "world_map.h"

#include <QCoreApplication>
#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <atomic>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <unordered_map>

#ifndef ERROR_INVALID_PRINTER_NAME
// Supplied here when the included headers don't define it; CreateDCA reports it for a missing or
// unknown device.
#define ERROR_INVALID_PRINTER_NAME 1801
#endif

namespace kvgdi::printing {

namespace job_detail {

// Paper width and height are held in portrait, and landscape swaps them only when pixels are asked
// for. The margins belong to the page as turned and are not swapped. The same setup feeds the DC's
// capabilities and the job's QPrinter, so what a program measures matches what is printed.
struct PageSetup {
    double widthMm = 210, heightMm = 297;
    double marginLeftMm = 0, marginTopMm = 0, marginRightMm = 0, marginBottomMm = 0;
    int dpiX = 600, dpiY = 600;
    bool landscape = false;
    int copies = 1;
    bool collate = false;

    // Rounds to the nearest pixel: 210 mm at 600 dpi is 4960.6, so 4961.
    int px(double mm, int dpi) const { return static_cast<int>(std::lround(mm * dpi / 25.4)); }
    int physicalW() const { return px(landscape ? heightMm : widthMm, dpiX); }
    int physicalH() const { return px(landscape ? widthMm : heightMm, dpiY); }
    int offsetX() const { return px(marginLeftMm, dpiX); }
    int offsetY() const { return px(marginTopMm, dpiY); }
    // At least one pixel, even if the margins eat the whole page. A4 at 600 dpi with 10 mm margins
    // at the sides gives 4961 - 236 - 236 = 4489.
    int printableW() const { return std::max(1, physicalW() - offsetX() - px(marginRightMm, dpiX)); }
    int printableH() const { return std::max(1, physicalH() - offsetY() - px(marginBottomMm, dpiY)); }
};

// The running program's name: the application's own, else its file's.
QString programName()
{
    // The application name is asked for only when an application object exists; a program without
    // one goes on to its executable's name.
    const QString named = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    if (!named.isEmpty()) return named;
    // With an error code the failed link read gives an empty path, and so an empty name, instead
    // of an exception.
    std::error_code ec;
    return QString::fromLocal8Bit(std::filesystem::read_symlink("/proc/self/exe", ec).filename().c_str());
}

// A document without a name is called by its file's, without the extension.
std::string fileTitle(const std::string& path)
{
    // "/tmp/report.pdf" gives "report"; an empty path stays empty, and startDoc then sets no name.
    return path.empty() ? std::string() : std::filesystem::path(path).stem().string();
}

// Paper sizes of DEVMODEA in millimetres (portrait).
bool paperOf(int code, double& w, double& h)
{
    // An unknown code returns false and leaves w and h as they were.
    switch (code) {
    case DMPAPER_LETTER: w = 215.9, h = 279.4; return true;
    case DMPAPER_LEGAL: w = 215.9, h = 355.6; return true;
    case DMPAPER_A3: w = 297, h = 420; return true;
    case DMPAPER_A4: w = 210, h = 297; return true;
    case DMPAPER_A5: w = 148, h = 210; return true;
    default: return false;
    }
}

// Overlays the settings whose flag is set in dmFields on the page handed in, so the caller fills
// in its defaults first. The order matters: later, more specific fields override earlier ones.
void applyDevMode(PageSetup& p, const DEVMODEA* dm)
{
    if (!dm) return;
    // The result may be ignored, since an unlisted paper code keeps the size already held.
    if (dm->dmFields & DM_PAPERSIZE) paperOf(dm->dmPaperSize, p.widthMm, p.heightMm);
    // Tenths of a millimetre: 2100 becomes 210.0. It comes after the paper code so that an
    // explicit size wins.
    if ((dm->dmFields & DM_PAPERWIDTH) && dm->dmPaperWidth > 0) p.widthMm = dm->dmPaperWidth / 10.0;
    if ((dm->dmFields & DM_PAPERLENGTH) && dm->dmPaperLength > 0) p.heightMm = dm->dmPaperLength / 10.0;
    if (dm->dmFields & DM_ORIENTATION) p.landscape = dm->dmOrientation == DMORIENT_LANDSCAPE;
    // Negative qualities are symbolic grades such as DMRES_HIGH, not dots per inch, and leave the
    // resolution alone. A positive one sets both axes, until dmYResolution below replaces the
    // vertical one.
    if ((dm->dmFields & DM_PRINTQUALITY) && dm->dmPrintQuality > 0) p.dpiX = p.dpiY = dm->dmPrintQuality;
    if ((dm->dmFields & DM_YRESOLUTION) && dm->dmYResolution > 0) p.dpiY = dm->dmYResolution;
    if ((dm->dmFields & DM_COPIES) && dm->dmCopies > 0) p.copies = dm->dmCopies;
    if (dm->dmFields & DM_COLLATE) p.collate = dm->dmCollate == DMCOLLATE_TRUE;
}

// Shared by all the process's jobs and atomic, as DCs may start them on different threads. It
// starts at 1 so that a job number differs from zero and from SP_ERROR.
std::atomic<int> gNextJob{1};

// The finished job put in place of its file: its bytes are made durable
// once, then the temporary is renamed over the target in one step, so that
// the target is the earlier file or this one whole, never a part of it. The
// folder is not flushed as well: that second wait would be every job's, and
// a crash just after a job ended leaves the earlier file, never a broken one.
int putInPlace(const std::string& temporary, const std::string& target)
{
    int err = 0;
    // Reading access is enough to flush the file. O_NOFOLLOW refuses a symbolic link standing
    // where the temporary should be.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
    } else {
        // EINVAL means that the target of the descriptor does not support flushing, which is no
        // reason to lose the finished job.
        if (::fdatasync(fd) != 0 && errno != EINVAL) err = errno;
        ::close(fd);
    }
    // Renaming comes strictly after the flush: in the other order a crash could leave the new name
    // on bytes that never reached the disk.
    if (!err && ::rename(temporary.c_str(), target.c_str()) != 0) err = errno;
    // Whichever step failed, the temporary goes and the target is left as it was. The first error
    // is what the caller gets.
    if (err) ::unlink(temporary.c_str());
    return err;
}

QColor qcolor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace job_detail
using namespace job_detail;

// One job at a time per DC, as a state machine: startDoc leads from Idle to InDoc, startPage to
// InPage, endPage back to InDoc and endDoc to Idle, while abort leads to Idle from anywhere.
// Drawing calls arrive through the hook and do nothing outside a page. One painter serves all the
// pages of a job; it is created by painterReady and dropped by endDoc or abort.
class PrinterJob final : public DcHook {
public:
    PrinterJob(PageSetup page, std::string destination, std::string pdfPath)
        : page_(page), destination_(std::move(destination)), pdfPath_(std::move(pdfPath))
    {}
    // A DC deleted in mid-job leaves no temporary file behind. When idle, abort does nothing and
    // its error is ignored.
    ~PrinterJob() override { abort(); }

    const PageSetup& page() const { return page_; }
    // Filled by passThrough and cleared by the next startDoc, not by endDoc, so they can still be
    // fetched after the job has ended.
    std::vector<std::string> comments;

    // Chooses the output, sets up the printer and returns the job number. The state changes only
    // at the very end: a failure on the way leaves the job Idle, and startDoc may be called again.
    int startDoc(const DOCINFOA* di)
    {
        if (state_ != State::Idle) return SP_ERROR;
        // An output name in the DOCINFO takes precedence over the DC's own PDF path, and over its
        // printer as well: with any file name the job becomes a PDF.
        std::string output = pdfPath_;
        if (di && di->cbSize >= static_cast<INT>(sizeof(INT) + 2 * sizeof(LPCSTR)) && di->lpszOutput && *di->lpszOutput)
            output = di->lpszOutput;
        if (output.empty() && destination_.empty()) return SP_ERROR;
        if (!output.empty()) {
            printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer_->setOutputFormat(QPrinter::PdfFormat);
            // Written aside (the kernel's writer names the temporary, which
            // the next job to the same file removes should this one be
            // killed) and put in place at EndDoc, so that an aborted job
            // leaves no file and a finished one appears whole.
            final_ = output;
            KvAtomicFile aside(output);
            if (aside.open(true) != 0) return SP_ERROR;
            // From here on the job answers for the temporary: endDoc renames or removes it, abort
            // removes it.
            temp_ = aside.release();
            if (temp_.empty()) return SP_ERROR;
            printer_->setOutputFileName(QString::fromLocal8Bit(temp_.c_str()));
        } else {
            const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromLocal8Bit(destination_.c_str()));
            if (info.isNull()) return SP_ERROR;
            printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
            printer_->setOutputFormat(QPrinter::NativeFormat);
        }
        // QPrinter takes a single resolution, so the horizontal one is used and baseTransform
        // makes up for a different vertical one.
        printer_->setResolution(page_.dpiX);
        // Puts the painter's origin at the corner of the printable area, where the DC's own
        // coordinates start. With a full page everything would shift by the margins.
        printer_->setFullPage(false);
        printer_->setCopyCount(page_.copies);
        printer_->setCollateCopies(page_.collate);
        // The portrait size; the orientation given to the layout below does the swapping, so
        // swapping here too would turn the page back.
        const QPageSize size(QSizeF(page_.widthMm, page_.heightMm), QPageSize::Millimeter);
        printer_->setPageLayout(
            QPageLayout(size, page_.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                        QMarginsF(page_.marginLeftMm, page_.marginTopMm, page_.marginRightMm, page_.marginBottomMm),
                        QPageLayout::Millimeter));
        // A PDF names the program that made it and the document it holds; the
        // comments passed through for a PostScript stream go into neither.
        const std::string title = di && di->lpszDocName && *di->lpszDocName ? di->lpszDocName : fileTitle(output);
        if (!title.empty()) printer_->setDocName(QString::fromLocal8Bit(title.c_str()));
        printer_->setCreator(programName());
        // What an earlier job on this DC left behind must not show up in this one.
        comments.clear();
        ps_.reset();
        pages_ = 0;
        state_ = State::InDoc;
        return gNextJob.fetch_add(1);
    }

    // Opens a page without creating the painter, which waits for the first output or for endPage.
    int startPage()
    {
        if (state_ != State::InDoc) return SP_ERROR;
        // Beginning the painter already opens the first page, so newPage is needed from the second
        // on. That call is also what finishes the page before.
        if (pages_ > 0 && painter_) {
            const PageDeflateScope pageOut; // the page before is written now
            if (!printer_->newPage()) return SP_ERROR;
        }
        // A PostScript clip lasts for its page. Clearing clipSet_ makes the first output of the
        // new page set the transform and the clip again.
        ps_.reset();
        clipSet_ = false;
        state_ = State::InPage;
        return 1;
    }

    // Marks the page as done and counts it, but does not write it out: that happens in the next
    // startPage or in endDoc.
    int endPage()
    {
        if (state_ != State::InPage) return SP_ERROR;
        // A page with nothing drawn is a page too.
        if (!painterReady()) return SP_ERROR;
        ++pages_;
        state_ = State::InDoc;
        return 1;
    }

    // Finishes the job and, for a PDF, moves the file to its final name. A page still open is
    // ended first; if that fails the job stays as it is and can still be aborted.
    int endDoc()
    {
        if (state_ == State::Idle) return SP_ERROR;
        if (state_ == State::InPage && endPage() < 0) return SP_ERROR;
        bool ok = true;
        if (painter_) {
            const PageDeflateScope pageOut; // the last page is written now
            ok = painter_->end();
            // The painter goes before the printer it paints on.
            painter_.reset();
        }
        printer_.reset();
        // Images are remembered for one job, since the next one writes to a new document.
        images_.clear();
        knownBytes_ = 0;
        state_ = State::Idle;
        if (!temp_.empty()) {
            // The file is put in place only if the painter ended well and at least one page was
            // finished. A document without pages leaves no file, yet counts as a success.
            if (ok && pages_ > 0)
                ok = putInPlace(temp_, final_) == 0;
            else
                ::unlink(temp_.c_str());
            temp_.clear();
        }
        return ok ? 1 : SP_ERROR;
    }

    // Drops the job from any active state. Called when idle it reports SP_ERROR and changes
    // nothing.
    int abort()
    {
        if (state_ == State::Idle) return SP_ERROR;
        if (painter_) {
            // Must come before end(), which would otherwise complete the document and send it on.
            printer_->abort();
            painter_->end();
            painter_.reset();
        }
        printer_.reset();
        images_.clear();
        knownBytes_ = 0;
        state_ = State::Idle;
        if (!temp_.empty()) {
            // The error code keeps a failed removal from throwing, which matters because the
            // destructor comes through here.
            std::error_code ec;
            std::filesystem::remove(temp_, ec);
            temp_.clear();
        }
        return 1;
    }

    // Draws nothing itself: the text may change the PostScript clip, which clipTo applies at the
    // next output, and comments found in it are collected.
    void passThrough(const char* text, size_t n) { ps_.feed(text, n, comments); }

    // ---- drawing ---------------------------------------------------------------
    // Inside a path bracket the output calls only build the path (the layer
    // records them into it): what the page shows comes when it is filled or
    // stroked.
    static bool intoPath(const Dc& dc) { return recording(dc); }

    // Fills or strokes the path the DC has recorded. Its points are already in device units, so
    // unlike in the other calls they don't go through dev.
    void paintPath(Dc& dc, bool fill, bool stroke) override
    {
        // Bezier points come in threes after their start.
        QPainterPath curved;
        const auto& pts = dc.s.path;
        for (size_t i = 0; i < pts.size(); ++i) {
            const BYTE t = pts[i].type & ~PT_CLOSEFIGURE;
            if (t == PT_BEZIERTO && i + 2 < pts.size() && curved.elementCount() > 0) {
                curved.cubicTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
                // Steps to the curve's end point, so that the close flag tested below is that of
                // the last of the three.
                i += 2;
            } else if (t == PT_MOVETO || curved.elementCount() == 0) {
                curved.moveTo(pts[i].x, pts[i].y);
            } else {
                curved.lineTo(pts[i].x, pts[i].y);
            }
            if (pts[i].type & PT_CLOSEFIGURE) curved.closeSubpath();
        }
        // The whole path is filled as one, so figures inside others become holes or not according
        // to the DC's fill mode.
        curved.setFillRule(dc.s.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        draw(dc, curved, fill, stroke);
    }
    // Starts at the DC's current position, which is read here and not moved.
    void lineTo(Dc& dc, int x, int y) override
    {
        if (intoPath(dc)) return;
        QPainterPath p;
        p.moveTo(dev(dc, dc.s.pos.x, dc.s.pos.y));
        p.lineTo(dev(dc, x, y));
        draw(dc, p, false, true);
    }
    void poly(Dc& dc, PolyCall call, const POINT* pts, size_t n) override
    {
        if (intoPath(dc)) return;
        QPainterPath p;
        // The "To" calls begin at the current position and use every point given; the others spend
        // pts[0] on the start.
        const bool fromPos = call == PolyCall::PolylineTo || call == PolyCall::PolyBezierTo;
        size_t i = 0;
        if (fromPos) {
            p.moveTo(dev(dc, dc.s.pos.x, dc.s.pos.y));
        } else {
            if (n == 0) return;
            p.moveTo(dev(dc, pts[0].x, pts[0].y));
            i = 1;
        }
        if (call == PolyCall::PolyBezier || call == PolyCall::PolyBezierTo) {
            // Takes whole triples and leaves out a remainder: for PolyBezier with n = 8 the curves
            // start at i = 1 and 4, and the last point is unused.
            for (; i + 2 < n; i += 3)
                p.cubicTo(dev(dc, pts[i].x, pts[i].y), dev(dc, pts[i + 1].x, pts[i + 1].y),
                          dev(dc, pts[i + 2].x, pts[i + 2].y));
        } else {
            for (; i < n; ++i) p.lineTo(dev(dc, pts[i].x, pts[i].y));
        }
        if (call == PolyCall::Polygon) {
            p.closeSubpath();
            p.setFillRule(dc.s.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        }
        draw(dc, p, call == PolyCall::Polygon, true);
    }
    // The points of all polygons lie one after another in pts, so at runs on while i restarts for
    // each. They share one path, which lets the fill rule see overlaps between them. Open ones are
    // stroked and not filled.
    void polyPoly(Dc& dc, bool closed, const POINT* pts, const DWORD* counts, size_t nPolys) override
    {
        if (intoPath(dc)) return;
        QPainterPath p;
        size_t at = 0;
        for (size_t k = 0; k < nPolys; ++k) {
            for (DWORD i = 0; i < counts[k]; ++i, ++at) {
                const QPointF q = dev(dc, pts[at].x, pts[at].y);
                if (i == 0)
                    p.moveTo(q);
                else
                    p.lineTo(q);
            }
            if (closed) p.closeSubpath();
        }
        p.setFillRule(dc.s.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        draw(dc, p, closed, true);
    }
    void polyDraw(Dc& dc, const POINT* pts, const BYTE* types, size_t n) override
    {
        if (intoPath(dc)) return;
        QPainterPath p;
        p.moveTo(dev(dc, dc.s.pos.x, dc.s.pos.y));
        for (size_t i = 0; i < n; ++i) {
            const BYTE t = types[i] & ~PT_CLOSEFIGURE;
            if (t == PT_BEZIERTO && i + 2 < n) {
                p.cubicTo(dev(dc, pts[i].x, pts[i].y), dev(dc, pts[i + 1].x, pts[i + 1].y),
                          dev(dc, pts[i + 2].x, pts[i + 2].y));
                // Leaves i on the third point, whose type carries the close flag for the curve.
                i += 2;
            } else if (t == PT_MOVETO) {
                p.moveTo(dev(dc, pts[i].x, pts[i].y));
            } else {
                p.lineTo(dev(dc, pts[i].x, pts[i].y));
            }
            if (types[i] & PT_CLOSEFIGURE) p.closeSubpath();
        }
        draw(dc, p, false, true);
    }
    // Builds the outline and hands it to draw, which fills it with the DC's brush and then strokes
    // it with its pen.
    void shape(Dc& dc, ShapeCall call, const RECT& box, SIZE corner) override
    {
        if (intoPath(dc)) return;
        // Under rotation or shear a box is no longer upright, so the shape is made in logical
        // units and its path mapped. The direct way below maps only two corners.
        if (dc.skewed()) {
            // The logical shape through the whole transform.
            const QRectF r = QRectF(QPointF(box.left, box.top), QPointF(box.right, box.bottom)).normalized();
            QPainterPath p;
            if (call == ShapeCall::Rectangle)
                p.addRect(r);
            else if (call == ShapeCall::Ellipse)
                p.addEllipse(r);
            else
                p.addRoundedRect(r, std::abs(corner.cx) / 2.0, std::abs(corner.cy) / 2.0);
            draw(dc, deviceTransform(dc).map(p), true, true);
            return;
        }
        const QRectF r = devRect(dc, box);
        QPainterPath p;
        switch (call) {
        case ShapeCall::Rectangle: p.addRect(r); break;
        case ShapeCall::Ellipse: p.addEllipse(r); break;
        case ShapeCall::RoundRect:
            // GDI gives the full width and height of the corner's ellipse, Qt wants the radii: a
            // corner of 20 at scale 3 has a radius of 30.
            p.addRoundedRect(r, std::abs(corner.cx * dc.scaleX()) / 2, std::abs(corner.cy * dc.scaleY()) / 2);
            break;
        }
        draw(dc, p, true, true);
    }
    void setPixel(Dc& dc, int x, int y, COLORREF c) override
    {
        if (!painterReady()) return;
        clipTo(dc);
        const QPointF at = dev(dc, x, y);
        // One printer pixel on the pixel grid, whatever the mapping's scale.
        painter_->fillRect(QRectF(std::round(at.x()), std::round(at.y()), 1, 1), qcolor(c));
    }
    // A null brush stands for the DC's own. Operations other than the three handled draw nothing
    // on either way through.
    void patBlt(Dc& dc, const RECT& box, DWORD rop, const std::shared_ptr<Brush>& brush) override
    {
        if (!painterReady()) return;
        if (dc.skewed()) {
            clipTo(dc);
            const QPainterPath p = turnedBox(dc, box);
            const std::shared_ptr<Brush>& b = brush ? brush : dc.s.brush;
            switch (rop) {
            case BLACKNESS: painter_->fillPath(p, Qt::black); break;
            case WHITENESS: painter_->fillPath(p, Qt::white); break;
            case PATCOPY:
                // A hatched brush paints only its lines, so in OPAQUE mode the background colour
                // goes down first to fill the gaps.
                if (b && b->style == BS_HATCHED && dc.s.bkMode == OPAQUE) painter_->fillPath(p, qcolor(dc.s.bk));
                painter_->fillPath(p, brushOf(dc, b));
                break;
            default: break;
            }
            return;
        }
        const QRectF r = devRect(dc, box);
        clipTo(dc);
        switch (rop) {
        case BLACKNESS: painter_->fillRect(r, Qt::black); break;
        case WHITENESS: painter_->fillRect(r, Qt::white); break;
        case PATCOPY: fillWith(dc, r, brush ? brush : dc.s.brush); break;
        default: break; // raster operations with the page's pixels have no vector form
        }
    }
    void region(Dc& dc, RegionCall call, const QRegion& logical, const std::shared_ptr<Brush>& brush, int w,
                int h) override
    {
        // Inverting needs the pixels already on the page, so nothing is drawn for it.
        if (!painterReady() || call == RegionCall::Invert) return;
        QRegion rgn = deviceRegion(dc, logical);
        if (call == RegionCall::Frame) {
            // The frame's thickness in printer pixels, at least 1 so that a small scale doesn't
            // make it vanish.
            const int fw = std::max(1, static_cast<int>(std::lround(std::abs(w * dc.scaleX()))));
            const int fh = std::max(1, static_cast<int>(std::lround(std::abs(h * dc.scaleY()))));
            // The inner part is what stays inside when the region is moved by the thickness each
            // way. For columns 0 to 9 and a width of 2 the moves leave 2 to 7, so the frame is 0,
            // 1, 8 and 9.
            const QRegion inner =
                rgn & rgn.translated(fw, 0) & rgn.translated(-fw, 0) & rgn.translated(0, fh) & rgn.translated(0, -fh);
            rgn -= inner;
        }
        QPainterPath p;
        p.addRegion(rgn);
        clipTo(dc);
        painter_->setPen(Qt::NoPen);
        painter_->fillPath(p, brushOf(dc, call == RegionCall::Paint || !brush ? dc.s.brush : brush));
    }
    void dib(Dc& dc, const DibCall& c) override
    {
        if (!painterReady() || c.w == 0 || c.h == 0) return;
        // The DIB's pixels through a memory DC: every format the layer reads.
        const int iw = c.toDevice ? std::abs(c.w) : std::abs(c.sw), ih = c.toDevice ? std::abs(c.h) : std::abs(c.sh);
        // At most 2^26 pixels, which at 4 bytes each is a 256 MiB image.
        if (iw <= 0 || ih <= 0 || static_cast<int64_t>(iw) * ih > (int64_t(1) << 26)) return;
        QImage img(iw, ih, QImage::Format_RGB32);
        // Parts the DIB does not cover stay white, like paper, rather than holding undefined
        // memory.
        img.fill(Qt::white);
        HDC mem = kvGdiCreateSurfaceDC(&img, nullptr);
        if (c.toDevice)
            SetDIBitsToDevice(mem, 0, 0, static_cast<DWORD>(iw), static_cast<DWORD>(ih), c.sx, c.sy, c.startScan,
                              c.lines, c.bits, c.bmi, c.usage);
        else
            StretchDIBits(mem, 0, 0, iw, ih, c.sx, c.sy, c.sw, c.sh, c.bits, c.bmi, c.usage, SRCCOPY);
        kvGdiDeleteSurfaceDC(mem);
        // The copy into the image was plain; the caller's raster operation is applied only here,
        // against the page. The scaling to the destination's size is left to the painter as well.
        drawImage(dc, img, RECT{c.x, c.y, c.x + c.w, c.y + c.h}, c.rop);
    }
    // Copies from another DC's pixels by way of a QImage. The COLORREF parameter is unnamed
    // because it isn't used.
    void blit(Dc& dc, int x, int y, int w, int h, const Pixels& src, int sx, int sy, int sw, int sh, COLORREF,
              DWORD rop) override
    {
        if (!painterReady()) return;
        // Codes that don't involve the source, such as PATCOPY, are fills of the destination box
        // with the DC's brush.
        if (!rop3UsesSource(rop3Code(rop))) {
            patBlt(dc, RECT{x, y, x + w, y + h}, rop, nullptr);
            return;
        }
        // Limited to the source's bounds because get does no checking of its own.
        const QRect area = QRect(sx, sy, sw, sh).normalized() & QRect(0, 0, src.w, src.h);
        if (area.isEmpty() || static_cast<int64_t>(area.width()) * area.height() > (int64_t(1) << 26)) return;
        QImage img(area.width(), area.height(), QImage::Format_RGB32);
        for (int j = 0; j < area.height(); ++j) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(j));
            for (int i = 0; i < area.width(); ++i) {
                // Going through get and toColor makes the loop independent of the source's depth,
                // palette and masks.
                const COLORREF c = src.toColor(src.get(area.left() + i, area.top() + j));
                row[i] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
            }
        }
        drawImage(dc, img, RECT{x, y, x + w, y + h}, rop);
    }
    // Paints the rectangle first, then the text one character at a time at positions computed from
    // the advances, so that Qt's own layout cannot change the widths the program measured.
    void textOut(Dc& dc, int x, int y, UINT options, const RECT* rc, const char* text, UINT count,
                 const INT* dx) override
    {
        if (intoPath(dc)) return;
        if (!painterReady()) return;
        clipTo(dc);
        if (rc && dc.skewed()) {
            const QPainterPath box = turnedBox(dc, *rc);
            if (options & ETO_OPAQUE) painter_->fillPath(box, qcolor(dc.s.bk));
            if (options & ETO_CLIPPED) {
                painter_->setClipPath(box, Qt::IntersectClip);
                // The painter's clip no longer matches the remembered one; without this the next
                // clipTo would skip its work and later output would stay cut to this box.
                clipSet_ = false; // narrower than the DC's now
            }
        } else {
            // Done before the test for empty text below, so a call with no characters still fills
            // its rectangle, a common way to paint a solid box.
            if (rc && (options & ETO_OPAQUE)) painter_->fillRect(devRect(dc, *rc), qcolor(dc.s.bk));
            if (rc && (options & ETO_CLIPPED)) {
                painter_->setClipRect(devRect(dc, *rc), Qt::IntersectClip);
                clipSet_ = false; // narrower than the DC's now
            }
        }
        // Glyph indices have no text to hand the page.
        if (!count || !text || (options & ETO_GLYPH_INDEX)) return;
        const meta::WideText wide = meta::wideTextOf(dc, options, text, count, dx);
        // The font as the memory DC realizes it, so that the page shows the
        // face, size and cell the program measured; Qt only draws its glyphs.
        // Under rotation or shear: laid out upright at the average scale,
        // then mapped through the rest of the transform, as on bitmaps.
        const bool skew = dc.skewed();
        // One average scale for both axes under rotation or shear; the rest of the transform comes
        // in through penFrame further down.
        const double sx = skew ? deviceScale(dc) : std::abs(dc.scaleX());
        const double sy = skew ? sx : std::abs(dc.scaleY());
        // Written this way round so that NaN is turned away along with zero.
        if (!(sx > 0)) return;
        kvgdi::text::RealizedPtr f = kvgdi::text::fontOf(dc);
        if (!f) return;
        // The font is realized anew at printer size instead of being stretched: a height of -12 at
        // scale 5 becomes -60. Face and metrics below come from that larger font.
        if (sx != 1.0 || sy != 1.0) {
            LOGFONTA scaled = f->lf;
            scaled.lfHeight = roundCoord(scaled.lfHeight * sy);
            scaled.lfWidth = roundCoord(scaled.lfWidth * sx);
            f = kvgdi::text::realize(scaled);
            if (!f) return;
        }
        const LOGFONTA& lf = f->lf;
        QFont font(f->info ? QString::fromStdString(f->info->family) : QString::fromStdString(f->faceName));
        // Pixels rather than points, so the size doesn't depend on the painter's resolution.
        // Without a known size it falls back to a sixth of an inch, 100 pixels at 600 dpi.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(f->ppem > 0 ? f->ppem : page_.dpiY / 6.0))));
        // Weight 0 means "don't care" and becomes 400, the normal weight; the clamp keeps to the
        // range Qt accepts.
        font.setWeight(
            static_cast<QFont::Weight>(std::clamp(lf.lfWeight ? static_cast<int>(lf.lfWeight) : 400, 1, 1000)));
        font.setItalic(lf.lfItalic);
        font.setUnderline(lf.lfUnderline);
        font.setStrikeOut(lf.lfStrikeOut);
        font.setKerning(false); // the advances below already hold the layout
        const QString s = QString::fromUtf16(wide.text.data(), static_cast<qsizetype>(wide.text.size()));
        // The logical advances (the caller's, else the font's) in pixels.
        const bool pdy = options & ETO_PDY;
        const size_t n = wide.text.size();
        // Too few advances for the text: nothing is drawn, as the loop below would read past their
        // end.
        if (wide.dx.size() < n * (pdy ? 2 : 1)) return;
        std::vector<double> adv(n), advY(n);
        double total = 0;
        for (size_t i = 0; i < n; ++i) {
            adv[i] = (pdy ? wide.dx[2 * i] : wide.dx[i]) * sx;
            advY[i] = pdy ? wide.dx[2 * i + 1] * sy : 0;
            total += adv[i];
        }
        const double ascent = f->tm.tmAscent, descent = f->tm.tmDescent;
        // Alignment moves the start of the baseline along the baseline and
        // towards the ascent: in the rotated frame, not the page's axes.
        const UINT align = dc.s.textAlign;
        // With TA_UPDATECP the text starts at the current position and x and y are ignored.
        const QPointF origin = (align & TA_UPDATECP) ? dev(dc, dc.s.pos.x, dc.s.pos.y) : dev(dc, x, y);
        // The alignment values overlap in their bits: TA_CENTER contains TA_RIGHT, and TA_BASELINE
        // contains TA_BOTTOM. Masking with the larger one and comparing the result tells them
        // apart, where testing single bits would not.
        const UINT h = align & TA_CENTER, v = align & TA_BASELINE;
        const double along = h == TA_RIGHT ? -total : h == TA_CENTER ? -total / 2 : 0;
        // How far the baseline lies below the reference point: one ascent for text hung from its
        // top, minus the descent for text standing on its bottom, nothing for the baseline itself.
        const double down = v == TA_TOP ? ascent : v == TA_BOTTOM ? -descent : 0;
        painter_->save();
        painter_->translate(origin);
        if (skew) painter_->setTransform(penFrame(dc), true);
        // GDI counts tenths of a degree counterclockwise, QPainter whole degrees clockwise: 900
        // becomes -90.
        if (lf.lfEscapement != 0) painter_->rotate(-lf.lfEscapement / 10.0);
        painter_->translate(along, down);
        // The cell behind the text, unless ETO_OPAQUE already had the rectangle filled.
        if (dc.s.bkMode == OPAQUE && !(options & ETO_OPAQUE))
            painter_->fillRect(QRectF(0, -ascent, total, ascent + descent), qcolor(dc.s.bk));
        painter_->setFont(font);
        painter_->setPen(qcolor(dc.s.text));
        double at = 0, atY = 0;
        for (qsizetype i = 0; i < s.size();) {
            // A surrogate pair is one glyph; its second unit advances nothing.
            const qsizetype len = s.at(i).isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
            painter_->drawText(QPointF(at, atY), s.mid(i, len));
            // Adds the advances of both units of a pair, so the position stays right even if the
            // second one isn't zero.
            for (qsizetype k = 0; k < len; ++k) {
                at += adv[static_cast<size_t>(i + k)];
                atY += advY[static_cast<size_t>(i + k)];
            }
            i += len;
        }
        // Brings back transform, font and pen. A clip set for ETO_CLIPPED was made before save()
        // and stays until the next clipTo.
        painter_->restore();
    }

private:
    enum class State { Idle, InDoc, InPage };

    // The painter starts with the job's first output.
    bool painterReady()
    {
        // Guards every drawing call: outside a page there is nothing to draw on.
        if (state_ != State::InPage || !printer_) return false;
        if (painter_) return true;
        painter_ = std::make_unique<QPainter>();
        // A fresh painter has no clip, whatever was remembered from the one before.
        clipSet_ = false;
        if (!painter_->begin(printer_.get())) {
            // A painter that failed to begin is dropped, so that the next call tries again and no
            // other method takes it for a working one.
            painter_.reset();
            return false;
        }
        return true;
    }

    QPointF dev(const Dc& dc, double x, double y) const { return dc.devPtF(x, y); }
    // A logical box under rotation or shear: the parallelogram it becomes.
    static QPainterPath turnedBox(const Dc& dc, const RECT& r)
    {
        QPainterPath p;
        p.addRect(QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)).normalized());
        return deviceTransform(dc).map(p);
    }
    QRectF devRect(const Dc& dc, const RECT& r) const
    {
        // Normalized because a mapping with a reversed axis, such as y upwards, swaps the corners.
        return QRectF(dev(dc, r.left, r.top), dev(dc, r.right, r.bottom)).normalized();
    }

    // Printer pixels: the painter's units across are 1/dpiX inch, so rows
    // are scaled when the resolutions differ.
    void baseTransform()
    {
        painter_->resetTransform();
        // With 600 dpi across and 1200 down the factor is 0.5: 1200 rows become 600 units, which
        // is one inch.
        if (page_.dpiY != page_.dpiX) painter_->scale(1.0, static_cast<double>(page_.dpiX) / page_.dpiY);
    }

    // The DC's clip on the painter, in printer pixels. Only a clip other
    // than the last one is set again: the PDF engine writes out each clip it
    // is given, with the whole graphics state after it.
    void clipTo(const Dc& dc)
    {
        QRegion clip = effectiveClip(dc);
        if (!clipSet_ || clip != clipRegion_ || ps_.generation() != clipGeneration_) {
            // The clip is given in printer pixels, so the transform has to be in place before it.
            // As this is skipped for an unchanged clip, whoever changes the transform must put it
            // back; draw, drawImage and textOut do so with save and restore.
            baseTransform();
            painter_->setClipRegion(clip);
            // Narrows the DC's clip by the PostScript one. Its generation is compared above, since
            // a new path would not show in the region.
            if (const QPainterPath* ps = ps_.clip()) painter_->setClipPath(*ps, Qt::IntersectClip);
            clipRegion_ = std::move(clip);
            clipGeneration_ = ps_.generation();
            clipSet_ = true;
        }
        // Set on each call, as the remembered clip says nothing about the mode.
        painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // Translates the DC's pen, in device units, to a Qt pen; NoPen tells draw to leave out the
    // stroke.
    QPen penOf(const Dc& dc) const
    {
        if (!dc.s.pen) return Qt::NoPen;
        Pen tmp;
        const Pen& p = devicePen(dc, tmp);
        if (p.dash() == PS_NULL) return Qt::NoPen;
        QPen q(qcolor(p.dcPen ? dc.s.dcPen : p.color));
        q.setWidthF(std::max(1, p.width));
        switch (p.dash()) {
        case PS_DASH: q.setStyle(Qt::DashLine); break;
        case PS_DOT:
        case PS_ALTERNATE: q.setStyle(Qt::DotLine); break;
        case PS_DASHDOT: q.setStyle(Qt::DashDotLine); break;
        case PS_DASHDOTDOT: q.setStyle(Qt::DashDotDotLine); break;
        case PS_USERSTYLE:
            if (!p.user.empty()) {
                QList<qreal> d;
                // Qt measures dashes in pen widths, the DC's pen in units of length: 12 and 8 with
                // a width of 4 become 3 and 2. The lower bound avoids dashes of length zero.
                for (DWORD v : p.user) d << std::max<qreal>(0.01, static_cast<qreal>(v) / std::max(1, p.width));
                // Qt takes dashes and gaps in pairs, so an odd list has its last entry doubled.
                if (d.size() % 2) d << d.back();
                q.setDashPattern(d);
            }
            break;
        default: break;
        }
        // Extended geometric pens carry their own caps and joins. Other wide pens are round at
        // ends and corners.
        if (p.geometric() && p.ext) {
            const DWORD cap = p.style & PS_ENDCAP_MASK, join = p.style & PS_JOIN_MASK;
            q.setCapStyle(cap == PS_ENDCAP_FLAT ? Qt::FlatCap : cap == PS_ENDCAP_SQUARE ? Qt::SquareCap : Qt::RoundCap);
            q.setJoinStyle(join == PS_JOIN_MITER   ? Qt::MiterJoin
                           : join == PS_JOIN_BEVEL ? Qt::BevelJoin
                                                   : Qt::RoundJoin);
            q.setMiterLimit(dc.s.miter);
        } else if (p.width > 1) {
            q.setCapStyle(Qt::RoundCap);
            q.setJoinStyle(Qt::RoundJoin);
        } else {
            // Qt's default is a square cap, which would lengthen thin lines by half a pixel at
            // each end.
            q.setCapStyle(Qt::FlatCap);
        }
        return q;
    }

    // Returns a brush for the lines or pixels alone; the ground behind a hatch is painted by the
    // callers, which know the area.
    QBrush brushOf(const Dc& dc, const std::shared_ptr<Brush>& b) const
    {
        if (!b || b->style == BS_NULL) return Qt::NoBrush;
        const COLORREF c = b->dcBrush ? dc.s.dcBrush : b->color;
        if (b->style == BS_HATCHED) {
            static const Qt::BrushStyle hatch[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                   Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
            // The table is in the order of the hatch values 0 to 5; anything beyond becomes a
            // cross.
            return QBrush(qcolor(c), b->hatch < 6 ? hatch[b->hatch] : Qt::CrossPattern);
        }
        if ((b->style == BS_PATTERN || b->style == BS_DIBPATTERN || b->style == BS_DIBPATTERNPT) && b->pattern) {
            const Pixels px = b->pattern->view();
            QImage img(px.w, px.h, QImage::Format_RGB32);
            for (int y = 0; y < px.h; ++y)
                for (int x = 0; x < px.w; ++x) {
                    // A monochrome pattern takes the DC's colours.
                    COLORREF k = px.toColor(px.get(x, y));
                    // Set bits take the background colour and clear bits the text colour, as for
                    // monochrome bitmaps in GDI. That is why the image is built at each use: the
                    // DC's colours may have changed since.
                    if (px.bpp == 1 && px.monoDdb) k = px.get(x, y) ? dc.s.bk : dc.s.text;
                    img.setPixel(x, y, qRgb(GetRValue(k), GetGValue(k), GetBValue(k)));
                }
            return QBrush(img);
        }
        return QBrush(qcolor(c));
    }

    void fillWith(const Dc& dc, const QRectF& r, const std::shared_ptr<Brush>& b)
    {
        if (b && b->style == BS_HATCHED && dc.s.bkMode == OPAQUE) painter_->fillRect(r, qcolor(dc.s.bk));
        painter_->fillRect(r, brushOf(dc, b));
    }

    // Common end of the path-based calls. Filling comes before stroking so that the outline lies
    // on top of the fill.
    void draw(const Dc& dc, const QPainterPath& path, bool fill, bool stroke)
    {
        if (!painterReady()) return;
        clipTo(dc);
        if (fill && dc.s.brush && dc.s.brush->style != BS_NULL) {
            if (dc.s.brush->style == BS_HATCHED && dc.s.bkMode == OPAQUE) painter_->fillPath(path, qcolor(dc.s.bk));
            painter_->fillPath(path, brushOf(dc, dc.s.brush));
        }
        if (stroke) {
            const QPen pen = penOf(dc);
            if (pen.style() == Qt::NoPen) return;
            // A pen of one pixel shows no difference in its tip, so it is stroked directly.
            if (!dc.skewed() || pen.widthF() <= 1) {
                painter_->strokePath(path, pen);
                return;
            }
            // Under shear or unequal scales a wide pen's tip becomes an
            // ellipse, as the pixel DCs stroke it: the line is stroked in the
            // pen's frame, which the painter then maps onto the page.
            const QTransform frame = penFrame(dc);
            painter_->save();
            // In Qt's order the left factor acts first: from the pen's frame to printer pixels,
            // then through the painter's own transform.
            painter_->setTransform(frame * painter_->transform());
            // The path goes through the inverse so that the frame brings its points back to where
            // they were; only the pen's tip is distorted.
            painter_->strokePath(frame.inverted().map(path), pen);
            painter_->restore();
        }
    }

    // Paints an image onto a logical rectangle. SRCAND gets a mode of its own, every other code is
    // treated as a plain copy.
    void drawImage(const Dc& dc, const QImage& img, const RECT& dest, DWORD rop)
    {
        clipTo(dc);
        if (dc.skewed()) {
            // The image onto its logical rectangle, through the whole transform.
            painter_->save();
            painter_->setTransform(deviceTransform(dc) * painter_->transform());
            // The target rectangle is normalized, which loses its direction, so reversed edges are
            // shown by mirroring the image instead.
            const bool mirrorX = dest.right < dest.left, mirrorY = dest.bottom < dest.top;
            // Multiplying stands in for the bitwise AND: white leaves the page as it is and black
            // turns it black, so for black and white masks the two agree.
            if (rop == SRCAND) painter_->setCompositionMode(QPainter::CompositionMode_Multiply);
            painter_->drawImage(QRectF(QPointF(dest.left, dest.top), QPointF(dest.right, dest.bottom)).normalized(),
                                mirrorX || mirrorY ? img.mirrored(mirrorX, mirrorY) : img);
            painter_->restore();
            return;
        }
        const QPointF a = dev(dc, dest.left, dest.top), b = dev(dc, dest.right, dest.bottom);
        // Compared after mapping, so a reversed axis and a reversed rectangle cancel out.
        const bool mirrorX = b.x() < a.x(), mirrorY = b.y() < a.y();
        // Looked up after mirroring, because the mirrored copy is what the page receives.
        const QImage shown = known(mirrorX || mirrorY ? img.mirrored(mirrorX, mirrorY) : img);
        if (rop == SRCAND) painter_->setCompositionMode(QPainter::CompositionMode_Multiply);
        painter_->drawImage(QRectF(a, b).normalized(), shown);
        // There is no save and restore on this way, so the mode is put back by hand.
        painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // The image drawn before with the same pixels, else img, kept: the PDF
    // engine writes an image once for all the draws of one QImage, where
    // each call's fresh copy would be written again, compressed again.
    QImage known(const QImage& img)
    {
        const size_t bytes = static_cast<size_t>(img.sizeInBytes());
        // An image above the limit could never be kept. One of 4096 by 4096 at 4 bytes a pixel is
        // exactly 64 MiB and still is.
        if (bytes == 0 || bytes > kKnownLimit) return img;
        // Size and format are mixed in so that images with equal bytes but different shapes mostly
        // get different keys. The key only narrows the search; the comparison below decides.
        const uint64_t key = hashBytes(img.constBits(), bytes) ^ (static_cast<uint64_t>(img.width()) << 32) ^
                             static_cast<uint64_t>(img.height()) ^ static_cast<uint64_t>(img.format()) << 48;
        auto [from, to] = images_.equal_range(key);
        for (auto it = from; it != to; ++it) {
            const QImage& k = it->second;
            // Equal row lengths are required as well, since the bytes are compared in one go,
            // padding included.
            if (k.size() == img.size() && k.format() == img.format() && k.bytesPerLine() == img.bytesPerLine() &&
                std::memcmp(k.constBits(), img.constBits(), bytes) == 0)
                return k;
        }
        // When full, everything is forgotten at once. That costs repeated images in the output,
        // not correctness: a later draw simply writes its image again.
        if (knownBytes_ + bytes > kKnownLimit) {
            images_.clear();
            knownBytes_ = 0;
        }
        // QImage shares its pixels, so keeping it copies nothing, and returning the kept one gives
        // the engine the identity it recognizes.
        images_.emplace(key, img);
        knownBytes_ += bytes;
        return img;
    }
    static uint64_t hashBytes(const uchar* p, size_t n)
    {
        uint64_t h = 1469598103934665603ull; // FNV-1a, eight bytes a step
        size_t i = 0;
        // For 11 bytes this makes one step of eight, and the loop after it three of one. The copy
        // into v is needed because p + i may be unaligned for a 64-bit read.
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            h = (h ^ v) * 1099511628211ull;
        }
        for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }
    static constexpr size_t kKnownLimit = size_t{64} << 20; // bytes of images kept

    PageSetup page_;
    // newPrinterDc's callers fill in one and leave the other empty: a print queue's name or a file
    // to write.
    std::string destination_, pdfPath_;
    // An empty temp_ means that there is no file to rename or remove, as for jobs sent to a
    // printer.
    std::string temp_, final_;
    State state_ = State::Idle;
    std::unique_ptr<QPrinter> printer_;
    // Declared after printer_, so it is destroyed first and never outlives the device it paints
    // on.
    std::unique_ptr<QPainter> painter_;
    PostScriptClip ps_;
    // The clip last set on the painter (with the base transform), while
    // clipSet_: the DC's region and the PostScript clip's generation.
    bool clipSet_ = false;
    QRegion clipRegion_;
    unsigned clipGeneration_ = 0;
    std::unordered_multimap<uint64_t, QImage> images_; // drawn this job, by pixels
    size_t knownBytes_ = 0;
    // Finished pages. startPage learns from it whether newPage is due, endDoc whether there is
    // anything to keep.
    int pages_ = 0;
};

// The cast relies on newPrinterDc, which gives a DC of the Printer kind a PrinterJob as its hook.
PrinterJob* jobOf(const Dc& dc)
{
    return dc.dcKind == DcKind::Printer ? static_cast<PrinterJob*>(dc.hook.get()) : nullptr;
}

bool isPdfName(const char* s)
{
    // There must be something before the extension, and only the all-lower and all-upper spellings
    // count: "a.pdf" does, ".pdf" and "a.Pdf" don't.
    const size_t n = std::strlen(s);
    return n > 4 && (std::strcmp(s + n - 4, ".pdf") == 0 || std::strcmp(s + n - 4, ".PDF") == 0);
}

// Reports all n bytes as taken, or 0 if the DC is no printer's.
int passThrough(Dc& dc, const char* text, size_t n)
{
    PrinterJob* job = jobOf(dc);
    if (!job) return 0;
    job->passThrough(text, n);
    return static_cast<int>(n);
}

namespace job_detail {
// Creates the DC and its job from one PageSetup. Nothing is opened yet: files and queues are first
// touched by startDoc.
HDC newPrinterDc(const PageSetup& page, std::string destination, std::string pdfPath)
{
    HDC h = newDc(DcKind::Printer);
    DcPtr dc = lookupDc(h);
    // The drawing area is the printable part, with its corner as the origin; this goes with
    // setFullPage(false) in startDoc.
    dc->virtualBounds = QRect(0, 0, page.printableW(), page.printableH());
    // Back from pixels to millimetres, so the size reported fits the rounded pixel count: 4489
    // pixels at 600 dpi are 190 mm.
    auto mm = [](int px, int dpi) { return static_cast<int>(std::lround(px * 25.4 / dpi)); };
    dc->caps[HORZRES] = page.printableW();
    dc->caps[VERTRES] = page.printableH();
    dc->caps[HORZSIZE] = mm(page.printableW(), page.dpiX);
    dc->caps[VERTSIZE] = mm(page.printableH(), page.dpiY);
    dc->caps[LOGPIXELSX] = page.dpiX;
    dc->caps[LOGPIXELSY] = page.dpiY;
    // The whole sheet and the printable area's offset in it, for programs that place things
    // relative to the paper's edge.
    dc->caps[PHYSICALWIDTH] = page.physicalW();
    dc->caps[PHYSICALHEIGHT] = page.physicalH();
    dc->caps[PHYSICALOFFSETX] = page.offsetX();
    dc->caps[PHYSICALOFFSETY] = page.offsetY();
    dc->caps[BITSPIXEL] = 24;
    dc->caps[NUMCOLORS] = -1;
    dc->caps[SIZEPALETTE] = 0;
    dc->hook = std::make_unique<PrinterJob>(page, std::move(destination), std::move(pdfPath));
    return h;
}

// Finds the job behind a handle and sets the last error if there is none, so the entry points
// below need only return their failure value. The job belongs to the DC and lives no longer than
// it.
PrinterJob* jobOfHandle(HDC hdc)
{
    DcPtr dc = lookupDc(hdc);
    PrinterJob* job = dc ? jobOf(*dc) : nullptr;
    if (!job) setLastError(ERROR_INVALID_HANDLE);
    return job;
}
} // namespace job_detail

} // namespace kvgdi::printing

using namespace kvgdi;
using namespace kvgdi::printing;

KV_EXTERN_C
{
    KV_EXPORT HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA* dm)
    {
        if (driver && (std::strcmp(driver, "DISPLAY") == 0 || std::strcmp(driver, "display") == 0))
            return kvGdiCreateScreenDC();
        if (!device || !*device) {
            setLastError(ERROR_INVALID_PRINTER_NAME);
            return nullptr;
        }
        PageSetup page;
        // Checked before any printer is looked up, so a device name ending in .pdf is always a
        // file. The page starts from the defaults, A4 at 600 dpi without margins.
        if (isPdfName(device)) {
            applyDevMode(page, dm);
            return newPrinterDc(page, std::string(), device);
        }
        std::string spool;
        // Here too the job writes a PDF, to the path returned in spool, and no print queue is
        // asked.
        if (testPrinterSpool(device, spool)) {
            applyDevMode(page, dm);
            return newPrinterDc(page, std::string(), spool);
        }
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromLocal8Bit(device));
        if (info.isNull()) {
            setLastError(ERROR_INVALID_PRINTER_NAME);
            return nullptr;
        }
        // The destination's own paper, margins and resolution, then the
        // settings handed in.
        QPrinter probe(info, QPrinter::HighResolution);
        const QPageLayout layout = probe.pageLayout();
        const QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);
        const QMarginsF m = layout.margins(QPageLayout::Millimeter);
        page.widthMm = paper.width();
        page.heightMm = paper.height();
        page.marginLeftMm = m.left();
        page.marginTopMm = m.top();
        page.marginRightMm = m.right();
        page.marginBottomMm = m.bottom();
        // A floor of 72 dpi for printers that report less.
        page.dpiX = page.dpiY = std::max(72, probe.resolution());
        // Last, so that the caller's settings replace the printer's own and fields not flagged
        // keep them.
        applyDevMode(page, dm);
        return newPrinterDc(page, device, std::string());
    }

    KV_EXPORT HDC kvGdiCreatePdfPrinterDC(LPCSTR path, const KVPRINTERPAGE* p)
    {
        if (!path || !*path) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        PageSetup page;
        if (p) {
            // Stated as what must hold and then negated, so a NaN, for which every comparison is
            // false, is refused too. The upper limits keep pixel counts well within an int: 10000
            // mm at 4800 dpi is about 1.9 million. Margins must leave some paper between them.
            if (!(p->widthMm > 0 && p->heightMm > 0 && p->dpiX > 0 && p->dpiY > 0 && p->marginLeftMm >= 0 &&
                  p->marginTopMm >= 0 && p->marginRightMm >= 0 && p->marginBottomMm >= 0 &&
                  p->marginLeftMm + p->marginRightMm < p->widthMm && p->marginTopMm + p->marginBottomMm < p->heightMm &&
                  p->widthMm < 10000 && p->heightMm < 10000 && p->dpiX <= 4800 && p->dpiY <= 4800)) {
                setLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            page.widthMm = p->widthMm;
            page.heightMm = p->heightMm;
            page.marginLeftMm = p->marginLeftMm;
            page.marginTopMm = p->marginTopMm;
            page.marginRightMm = p->marginRightMm;
            page.marginBottomMm = p->marginBottomMm;
            page.dpiX = p->dpiX;
            page.dpiY = p->dpiY;
        }
        // Without a page description the defaults of PageSetup apply. Orientation, copies and
        // collation always do here.
        return newPrinterDc(page, std::string(), path);
    }

    KV_EXPORT INT WINAPI StartDocA(HDC hdc, const DOCINFOA* di)
    {
        // A handle without a job fails with SP_ERROR, the last error being set by jobOfHandle; the
        // other job calls below work alike.
        PrinterJob* job = jobOfHandle(hdc);
        return job ? job->startDoc(di) : SP_ERROR;
    }
    KV_EXPORT INT WINAPI StartPage(HDC hdc)
    {
        PrinterJob* job = jobOfHandle(hdc);
        return job ? job->startPage() : SP_ERROR;
    }
    KV_EXPORT INT WINAPI EndPage(HDC hdc)
    {
        PrinterJob* job = jobOfHandle(hdc);
        return job ? job->endPage() : SP_ERROR;
    }
    KV_EXPORT INT WINAPI EndDoc(HDC hdc)
    {
        PrinterJob* job = jobOfHandle(hdc);
        return job ? job->endDoc() : SP_ERROR;
    }
    KV_EXPORT INT WINAPI AbortDoc(HDC hdc)
    {
        PrinterJob* job = jobOfHandle(hdc);
        return job ? job->abort() : SP_ERROR;
    }

    KV_EXPORT INT kvGdiGetPrinterComments(HDC hdc, LPSTR buffer, INT size)
    {
        PrinterJob* job = jobOfHandle(hdc);
        if (!job) return 0;
        std::string all;
        // Each comment is followed by a newline, the last one too.
        for (const std::string& c : job->comments) all += c + '\n';
        const INT n = static_cast<INT>(all.size());
        // Without a buffer the call returns the size needed, so a caller can ask first and then
        // allocate.
        if (!buffer) return n;
        // No terminating zero is counted or written: the caller must go by the returned length.
        // Nothing is copied if the buffer is too small.
        if (size < n) {
            setLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, all.data(), all.size());
        return n;
    }
}
