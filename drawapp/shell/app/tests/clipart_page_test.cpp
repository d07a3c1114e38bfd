// The Clip Art page in the running program: which files of a folder it
// lists, how thumbnails sit in their cells, that the shared thumbnail cache
// tells same-named and rewritten files apart, and what Insert, Rename and
// Delete do to drawings and files.
#include "drawing_env.h"

#include "galleries/clipart_page.h"
#include "galleries/gallery_bars.h"

#include "kbl32c.h"
#include "kmf/runtime/reg_settings.h"
#include "win/gdi.h"
#include "win/metafile.h"
#include "win/user_testing.h"

#include <QApplication>
#include <QMenu>
#include <QEvent>
#include <QTimer>

#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <sys/stat.h>

using namespace kdrawtest;

namespace {

namespace fs = std::filesystem;

// Returns null when window 14 is of another class or has no window handle, so each test asserts on
// the result first. The page is toggled only if it is not shown yet, since one left open by an
// earlier test would otherwise be toggled away.
CClipartsPage* clipartPage()
{
    frame();
    if (!IsGalleryPageShown(14)) ToggleGalleryPage(&frame(), 14);
    pumpFor(50);
    auto* page = dynamic_cast<CClipartsPage*>(GetGalleryWindow(14));
    return page && page->m_hWnd ? page : nullptr;
}

// An enhanced metafile of one rectangle of a colour, w x h device pixels,
// framed to what it draws.
void writeEmf(const std::string& path, int w, int h, COLORREF colour)
{
    HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), nullptr, nullptr);
    // A failed ASSERT leaves only this helper, which must return void for it; the calling test
    // runs on with the failure recorded.
    ASSERT_NE(dc, nullptr);
    HBRUSH brush = CreateSolidBrush(colour);
    SelectObject(dc, brush);
    SelectObject(dc, GetStockObject(NULL_PEN));
    // With the null pen a rectangle is filled one pixel short on the right and at the bottom, so
    // one is added to each: for 200 x 100 the call is Rectangle(0, 0, 201, 101).
    Rectangle(dc, 0, 0, w + 1, h + 1);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    ASSERT_NE(emf, nullptr);
    // This frees only the handle; the metafile on disk stays. The brush is deleted last because it
    // was selected into the DC until CloseEnhMetaFile ended it.
    DeleteEnhMetaFile(emf);
    DeleteObject(brush);
}

// Sets access and write time to the same whole second, with no fraction, so that separate files,
// or two versions of one file, can carry exactly equal times.
void setWriteTime(const std::string& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Reads one pixel counted from the top left, through a 24-bit copy so that the byte layout is
// known whatever the image's depth. Gives CLR_INVALID if the conversion fails; x and y are not
// checked against the size.
COLORREF pixelOf(short image, int x, int y)
{
    const short copy = KBLColorConvert(image, 24, 0, 0, FALSE, 0, nullptr);
    if (!copy) return CLR_INVALID;
    // Rows are stored bottom up, three bytes to a pixel in the order blue, green, red. In a 36-row
    // image y = 0 is therefore stored row 35.
    const BYTE* row = KBLGetBits(copy) + size_t(KBLHeight(copy) - 1 - y) * KBLGetScanBytes(copy);
    const COLORREF c = RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    KBLDeleteImage(copy);
    return c;
}

// The share of a picture's pixels that are not (nearly) white.
double inkedShare(short image)
{
    const short copy = KBLColorConvert(image, 24, 0, 0, FALSE, 0, nullptr);
    if (!copy) return 0;
    const int w = KBLWidth(copy), h = KBLHeight(copy);
    int inked = 0;
    for (int y = 0; y < h; ++y) {
        const BYTE* row = KBLGetBits(copy) + size_t(y) * KBLGetScanBytes(copy);
        // The darkest channel decides: pure red counts as inked because its green and blue are 0,
        // while a light grey of 240 does not. Rows need no flipping here, since they are only
        // counted.
        for (int x = 0; x < w; ++x) inked += std::min({row[x * 3], row[x * 3 + 1], row[x * 3 + 2]}) < 230;
    }
    KBLDeleteImage(copy);
    return double(inked) / (w * h);
}

COLORREF centreOf(short image)
{
    return pixelOf(image, KBLWidth(image) / 2, KBLHeight(image) / 2);
}

// Sorting makes the result independent of the order in which the folder was read. It goes by byte
// value, so capitals come first: "Mixed.Emf" before "lower.emf".
std::vector<std::string> shownNames(CClipartGalleryView& view)
{
    std::vector<std::string> names;
    for (const ClipartItem& item : view.m_items) names.push_back(fs::path(item.path).filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder holding these pictures (red rectangles 200 x 100).
std::string pictureFolder(const char* name, std::initializer_list<const char*> files)
{
    const std::string folder = scratch() + "/" + name;
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing. Nested names such as
    // "rename/inner" work because create_directories makes the parents too.
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    for (const char* f : files) writeEmf(folder + "/" + f, 200, 100, RGB(255, 0, 0));
    return folder;
}

// Answers the rename prompt with a fixed name for as long as the object lives, then puts the
// former prompt back. The answer and the flag are static because the hook is a plain function
// pointer, whose lambda can capture nothing; so only one of these should be alive at a time.
struct AskedName {
    static inline std::string answer;
    static inline bool asked = false;
    // Initialised before the constructor body runs, so it holds the prompt that was in place
    // before the swap.
    bool (*kept)(CWnd*, std::string*) = CClipartGalleryView::s_askName;
    explicit AskedName(std::string a)
    {
        answer = std::move(a);
        asked = false;
        CClipartGalleryView::s_askName = [](CWnd*, std::string* name) {
            asked = true;
            *name = answer;
            return true;
        };
    }
    ~AskedName() { CClipartGalleryView::s_askName = kept; }
};

} // namespace

TEST(ClipartPage, AFolderListsItsPicturesOfAnyCaseButNoFoldersOrUnknownFiles)
{
    CClipartsPage* page = clipartPage();
    ASSERT_NE(page, nullptr);
    const std::string folder = pictureFolder("listing", {"upper.EMF", "lower.emf", "Mixed.Emf"});
    std::ofstream(folder + "/notes.xyz") << "not a picture";
    std::ofstream(folder + "/noext") << "not a picture";
    // A directory with a picture's extension, to show that the extension alone does not get an
    // entry listed.
    fs::create_directories(folder + "/folder.emf");
    page->ShowFolder(folder);
    EXPECT_EQ(shownNames(page->m_View), (std::vector<std::string>{"Mixed.Emf", "lower.emf", "upper.EMF"}));
    EXPECT_EQ(page->m_View.m_nCount, 3);
    // Control 1293 must show the folder's path and be disabled, so the path can be read there but
    // not typed.
    char shown[512] = {};
    ::GetDlgItemTextA(page->m_hWnd, 1293, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), folder);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, 1293)));
}

TEST(ClipartPage, ThumbnailsKeepTheirAspectCentredOnTheWindowColour)
{
    CClipartsPage* page = clipartPage();
    ASSERT_NE(page, nullptr);
    const COLORREF window = ::GetSysColor(COLOR_WINDOW), red = RGB(255, 0, 0);
    // For 80 x 40 the scale is 36/80, giving 36 x 18, and (36 - 18) / 2 = 9 puts it in rows 9 to
    // 26; rows 5 and 30 must then show the window colour. The tall case is the same with the axes
    // swapped.
    const struct {
        const char* name;
        int w, h;
        // Points of the 36 x 36 cell and what shows there.
        std::vector<std::pair<POINT, COLORREF>> expect;
    } cases[] = {
        // 2:1 is drawn full width, 18 rows high from row 9.
        {"wide", 80, 40, {{{2, 18}, red}, {{33, 18}, red}, {{18, 5}, window}, {{18, 30}, window}}},
        // 1:2 is drawn full height, 18 columns wide from column 9.
        {"tall", 30, 60, {{{18, 2}, red}, {{18, 33}, red}, {{5, 18}, window}, {{30, 18}, window}}},
        {"square", 60, 60, {{{2, 2}, red}, {{33, 33}, red}, {{2, 33}, red}, {{18, 18}, red}}},
    };
    CClipartGalleryView& view = page->m_View;
    view.SetSizeMode(3);
    // The expected points below hold only for a 36-pixel cell, so a different size ends the test
    // here.
    ASSERT_EQ(view.m_nItemWidth, 36);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A thumbnail as the libraries give it.
        ClipartItem item{"/nowhere/" + std::string(c.name) + ".emf", KBLCreateImage(c.w, c.h, 24)};
        // The item arrives with its image already filled in and its path names a file this test
        // never writes, so what is drawn must come from this image.
        ASSERT_TRUE(KBLFillImageByRGBColor(item.image, red));
        const short target = KBLCreateImage(36, 36, 24);
        HDC screen = ::GetDC(nullptr);
        HDC dc = ::CreateCompatibleDC(screen);
        // The DC draws straight into the target's own bitmap. The old bitmap is selected back
        // before the target is read and deleted, as a bitmap should not be deleted while a DC
        // holds it.
        HGDIOBJ old = ::SelectObject(dc, KBLGetBitmap(target));
        view.OnBeforePaint();
        view.DrawThumbnail(dc, item, RECT{0, 0, 36, 36});
        view.OnAfterPaint();
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        ::ReleaseDC(nullptr, screen);
        for (const auto& [at, colour] : c.expect) EXPECT_EQ(pixelOf(target, at.x, at.y), colour) << at.x << "," << at.y;
        // Deletes whatever handle the item holds now, which need not be the one created above:
        // drawing can put a picture fitted to the cell in its place.
        KBLDeleteImage(item.image);
        KBLDeleteImage(target);
    }
    // A file no library reads: the grey placeholder in a black frame.
    const std::string unreadable = scratch() + "/unreadable.emf";
    std::ofstream(unreadable) << "not a metafile";
    ClipartItem item{unreadable, 0};
    const short target = KBLCreateImage(36, 36, 24);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, KBLGetBitmap(target));
    view.DrawThumbnail(dc, item, RECT{0, 0, 36, 36});
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    // A failed load leaves the item without an image; the placeholder is only drawn, not stored in
    // the item.
    EXPECT_EQ(item.image, 0);
    EXPECT_EQ(pixelOf(target, 0, 18), RGB(0, 0, 0));
    EXPECT_EQ(pixelOf(target, 18, 18), ::GetSysColor(COLOR_BTNFACE));
    KBLDeleteImage(target);
}

// Distinguishes a picture served from the cache from one made afresh by giving each version of a
// file its own colour.
TEST(ClipartPage, TheCacheTellsSameNamedFilesAndRewritesApartButServesAnUnchangedFile)
{
    ASSERT_NE(clipartPage(), nullptr);
    ASSERT_TRUE(ThumbCacheIsOpen());
    const time_t when = 1700000000; // the same hour and minute in every step below
    // The two paths differ only in their folder. Name, picture size and write time are equal, so a
    // cache that went by those alone would return red for both.
    const std::string one = pictureFolder("cache_one", {}) + "/same.emf";
    const std::string two = pictureFolder("cache_two", {}) + "/same.emf";
    writeEmf(one, 120, 90, RGB(255, 0, 0));
    writeEmf(two, 120, 90, RGB(0, 0, 255));
    setWriteTime(one, when);
    setWriteTime(two, when);
    auto colourOf = [](const std::string& path) {
        const short image = LoadClipartThumbnail(path.c_str());
        const COLORREF c = image ? centreOf(image) : CLR_INVALID;
        KBLDeleteImage(image);
        return c;
    };
    EXPECT_EQ(colourOf(one), RGB(255, 0, 0));
    EXPECT_EQ(colourOf(two), RGB(0, 0, 255));
    std::string key;
    ThumbTime time = 0;
    // Goes to the cache directly, to show that the loads above left an entry under this key and
    // time.
    ASSERT_TRUE(ThumbCacheKeyOf(one.c_str(), &key, &time));
    EXPECT_EQ(time, GetFileTimeKey(one.c_str()));
    std::vector<uint8_t> block(11000);
    int size = 0;
    EXPECT_TRUE(ThumbCacheRead(key.c_str(), time, block.data(), int(block.size()), &size));

    // Rewritten blue at the same size: with the old time the cached red is
    // served (the cache is in use); a day later, the new picture.
    writeEmf(one, 120, 90, RGB(0, 0, 255));
    setWriteTime(one, when);
    EXPECT_EQ(colourOf(one), RGB(255, 0, 0));
    setWriteTime(one, when + 86400);
    EXPECT_EQ(colourOf(one), RGB(0, 0, 255));
    // A missing file has the time key 0.
    EXPECT_EQ(GetFileTimeKey((one + ".missing").c_str()), 0);
    // A path too short to carry an extension such as .emf yields no image.
    EXPECT_EQ(LoadClipartThumbnail("ab"), 0);
}

// The colour at the middle of an item's cell as DrawThumbnail draws it.
COLORREF drawnCentre(CClipartGalleryView& view, ClipartItem& item)
{
    // The item is taken by reference because drawing changes it: an item whose image is 0 gets its
    // picture loaded, and keeps it until it is released.
    const int side = view.m_nItemWidth;
    const short target = KBLCreateImage(side, side, 24);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, KBLGetBitmap(target));
    view.DrawThumbnail(dc, item, RECT{0, 0, side, side});
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    const COLORREF c = pixelOf(target, side / 2, side / 2);
    KBLDeleteImage(target);
    return c;
}

// A picture can come from the window's memory, from the cache file or from the clip art file. The
// test shuts out one source after another and tells by the colour which one answered.
TEST(ClipartPage, APictureScrolledAwayComesBackFromMemoryUntilItsFileChanges)
{
    CClipartsPage* page = clipartPage();
    ASSERT_NE(page, nullptr);
    CClipartGalleryView& view = page->m_View;
    const std::string folder = pictureFolder("shelf", {"one.emf"});
    const std::string file = folder + "/one.emf";
    const time_t when = 1700000000;
    // The time is set before the folder is shown, so that the picture remembered for this file
    // carries the time that is set again after the rewrite.
    setWriteTime(file, when);
    view.SetSizeMode(3);
    page->ShowFolder(folder);
    ASSERT_EQ(view.m_nCount, 1);
    // A reference into the view's list: nothing below may load the folder again while it is in
    // use.
    ClipartItem& item = view.m_items[0];
    // Drops an image that the page's own painting may already have loaded, so the next draw starts
    // from an empty item.
    view.ReleaseItem(0);
    EXPECT_EQ(drawnCentre(view, item), RGB(255, 0, 0));
    ASSERT_TRUE(item.fitted);
    EXPECT_EQ(KBLWidth(item.image), 36) << "the cell's picture is kept, not the thumbnail";

    // Rewritten blue under the same time, with the cache file closed: only
    // the window's memory still has the red picture.
    writeEmf(file, 200, 100, RGB(0, 0, 255));
    setWriteTime(file, when);
    // The file is blue and the cache is closed, so the red expected below can come only from
    // memory.
    ASSERT_TRUE(ThumbCacheClose());
    view.ReleaseItem(0);
    EXPECT_EQ(item.image, 0);
    EXPECT_EQ(drawnCentre(view, item), RGB(255, 0, 0));
    // Written again a day later: the new picture.
    setWriteTime(file, when + 86400);
    // The new time no longer matches the remembered picture. With the cache still closed, blue
    // must be read from the file itself.
    view.ReleaseItem(0);
    EXPECT_EQ(drawnCentre(view, item), RGB(0, 0, 255));
    // Other cells: every picture released and drawn again at the new size.
    view.RunCommand(20093); // Small
    // The size change alone must release the image; the draw that follows fills it again, now 22
    // pixels wide.
    EXPECT_EQ(item.image, 0);
    EXPECT_EQ(drawnCentre(view, item), RGB(0, 0, 255));
    EXPECT_EQ(KBLWidth(item.image), 22);
    // The cache and the Large size are put back because later tests use the same cache and the
    // same page.
    EXPECT_TRUE(ThumbCacheOpen());
    view.RunCommand(20095);
}

TEST(ClipartShelf, KeepsTheLatestUsedPicturesWithinItsLimit)
{
    auto picture = [](COLORREF colour) {
        const short image = KBLCreateImage(36, 36, 24);
        KBLFillImageByRGBColor(image, colour);
        return image;
    };
    const short red = picture(RGB(255, 0, 0)), green = picture(RGB(0, 255, 0)), blue = picture(RGB(0, 0, 255));
    // The bytes of one picture: its scan line times 36 rows. A limit of twice that holds two
    // pictures, and a third forces one out.
    const size_t one = size_t(KBLGetScanBytes(red)) * 36;
    const COLORREF white = RGB(255, 255, 255);
    CThumbShelf shelf(2 * one);
    // Keep leaves the handle with the caller, which is why the test deletes red, green and blue
    // itself at the end.
    shelf.Keep("a", 1, white, red);
    shelf.Keep("b", 1, white, green);
    // The caller deletes the image it takes, while the entry stays on the shelf: "a" is taken here
    // and again in the cases below. A take that finds nothing shows as CLR_INVALID.
    auto taken = [&shelf](const char* key, ThumbTime time, int side, COLORREF background) {
        const short image = shelf.Take(key, time, side, side, background);
        const COLORREF c = image ? centreOf(image) : CLR_INVALID;
        if (image) KBLDeleteImage(image);
        return c;
    };
    EXPECT_EQ(taken("a", 1, 36, white), RGB(255, 0, 0)); // a is now the latest used
    shelf.Keep("c", 1, white, blue);                     // b goes
    EXPECT_EQ(shelf.Count(), 2u);
    EXPECT_LE(shelf.Bytes(), 2 * one);
    // These run in order and change the shelf, so the hits come before the mismatches. Asking for
    // "a" at time 2 removes the picture kept for time 1, and the next case, asking for time 1
    // again, finds nothing.
    const struct {
        const char* name;
        const char* key;
        ThumbTime time;
        int side;
        COLORREF background;
        COLORREF expected;
    } cases[] = {
        {"used last, kept", "a", 1, 36, white, RGB(255, 0, 0)},
        {"least recently used, gone", "b", 1, 36, white, CLR_INVALID},
        {"newest, kept", "c", 1, 36, white, RGB(0, 0, 255)},
        {"another cell size", "c", 1, 22, white, CLR_INVALID},
        {"another window colour", "c", 1, 36, RGB(0, 0, 0), CLR_INVALID},
        {"a rewritten file", "a", 2, 36, white, CLR_INVALID},
        {"... which dropped the old picture", "a", 1, 36, white, CLR_INVALID},
    };
    for (const auto& c : cases) EXPECT_EQ(taken(c.key, c.time, c.side, c.background), c.expected) << c.name;
    EXPECT_EQ(shelf.Count(), 0u) << "the mismatches dropped their entries";
    EXPECT_EQ(shelf.Bytes(), 0u);
    for (short image : {red, green, blue}) KBLDeleteImage(image);
}

TEST(ClipartPage, InsertNeedsADocumentAndPutsThePictureInAsOneStep)
{
    CClipartsPage* page = clipartPage();
    ASSERT_NE(page, nullptr);
    CClipartGalleryView& view = page->m_View;
    page->ShowFolder(pictureFolder("insert", {"one.emf"}));
    ASSERT_EQ(view.m_nCount, 1);
    // Opens the context menu at a point and returns its commands with their enabled state, leaving
    // out separators and submenus. The timer is started first because the menu may hold up the
    // right-click message until it closes; the timer then reads the rows and closes it from
    // within.
    auto openMenuAt = [&view](CPoint p) {
        std::vector<std::pair<std::string, bool>> rows;
        QTimer::singleShot(30, [&rows] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* m = qobject_cast<QMenu*>(w);
                if (!m || !m->isVisible()) continue;
                for (QAction* a : m->actions())
                    if (!a->isSeparator() && !a->menu()) rows.emplace_back(a->text().toStdString(), a->isEnabled());
                m->close();
            }
        });
        view.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
        view.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        drain();
        return rows;
    };
    using Rows = std::vector<std::pair<std::string, bool>>;
    const CPoint onItem = CRect(view.GetItemRect(0)).CenterPoint();
    CRect client;
    view.GetClientRect(&client);
    // Near the bottom right corner, four pixels clear of the scroll bar. With a single item in the
    // list no cell reaches there.
    const CPoint beside(client.right - CGalleryListWnd::kScrollWidth - 4, client.bottom - 4);
    // Walks a copy of the list, since closing a document takes it out of the template's own list.
    for (CDocument* doc : std::vector<CDocument*>(docTemplate().GetDocuments())) closeDocument(doc);
    // Rename and Delete work on the file and stay enabled without a document; only Insert needs
    // one.
    EXPECT_EQ(openMenuAt(onItem), (Rows{{"&Insert", false}, {"&Rename...", true}, {"&Delete...", true}}));
    view.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(onItem.x, onItem.y)); // nothing to insert into
    drain();

    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    // Away from any item all three are disabled, even though a drawing is now open.
    EXPECT_EQ(openMenuAt(beside), (Rows{{"&Insert", false}, {"&Rename...", false}, {"&Delete...", false}}));
    EXPECT_EQ(openMenuAt(onItem), (Rows{{"&Insert", true}, {"&Rename...", true}, {"&Delete...", true}}));
    const int before = shapeOf(doc).objects;
    CExeView* drawingView = nullptr;
    for (CView* v : doc->GetViews())
        if ((drawingView = dynamic_cast<CExeView*>(v))) break;
    ASSERT_NE(drawingView, nullptr);
    // Counts the pixels of pure red in the drawing window's surface, giving 0 if there is no
    // surface. The new drawing has none, so any red found later comes from the inserted picture.
    auto redShown = [drawingView] {
        const QImage* shown = kvWindowSurface(drawingView->Canvas().m_hWnd);
        int red = 0;
        for (int y = 0; shown && y < shown->height(); ++y)
            for (int x = 0; x < shown->width(); ++x) red += shown->pixel(x, y) == qRgb(255, 0, 0);
        return red;
    };
    EXPECT_EQ(redShown(), 0);
    // What the drawing's window shows each time it reaches the screen.
    struct ShownPaints : QObject {
        std::function<int()> red;
        std::vector<int> seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // An event filter runs before the widget handles the event, so this records what the
            // surface holds just as it is about to be shown. Returning false lets the painting go
            // on.
            if (e->type() == QEvent::Paint) seen.push_back(red());
            return false;
        }
    } shown;
    shown.red = redShown;
    QWidget* canvas = kvWidgetOfWindow(drawingView->Canvas().m_hWnd);
    ASSERT_NE(canvas, nullptr);
    canvas->installEventFilter(&shown);
    // Nothing is drained between this message and the check on the recorded paints, so the insert
    // has to repaint the canvas before the message returns.
    view.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(onItem.x, onItem.y));
    canvas->removeEventFilter(&shown);
    // The picture is on the screen from the first time the drawing shows
    // after the insert, not the selection's handles alone.
    ASSERT_FALSE(shown.seen.empty());
    EXPECT_GT(shown.seen.front(), 1000) << "red pixels at the first showing";
    EXPECT_GT(redShown(), 1000);
    drain();
    EXPECT_GT(shapeOf(doc).objects, before);
    // The view shows the picture (a red rectangle) where it went.
    const RECT placed = shapeOf(doc).bounds, sheet = pageRect(doc);
    // The middle of the inserted shape, moved from document coordinates to ones counted from the
    // sheet's corner: with edges at 300 and 500 and the sheet starting at 100, x is 400 - 100 =
    // 300.
    const POINT middle{(placed.left + placed.right) / 2 - sheet.left, (placed.top + placed.bottom) / 2 - sheet.top};
    EXPECT_EQ(canvasPixel(drawingView, middle), QColor(255, 0, 0));
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    ASSERT_NE(core, nullptr);
    IMorUndoManager* undo = nullptr;
    core->GetUndoManager(&undo);
    // The document interface is released as soon as it has handed over the undo manager, which
    // holds its own reference until the Release below.
    core->Release();
    ASSERT_NE(undo, nullptr);
    // A single Undo must bring the object count back, which shows that the whole insert was
    // recorded as one step.
    undo->Undo();
    undo->Release();
    drain();
    EXPECT_EQ(shapeOf(doc).objects, before);
    closeDocument(doc);
}

TEST(ClipartPage, DeletingAsksFirstNoKeepsTheFileAndTheFirstItemKeepsSelectionZero)
{
    CClipartsPage* page = clipartPage();
    ASSERT_NE(page, nullptr);
    CClipartGalleryView& view = page->m_View;
    const std::string folder = pictureFolder("delete", {"a.emf", "b.emf"});
    page->ShowFolder(folder);
    ASSERT_EQ(view.m_nCount, 2);
    // A copy of the path, because the list changes once the file is deleted.
    const std::string first = view.m_items[0].path;
    {
        // Answers the question with No and collects its text; exactly one question is expected.
        // The block ends its life before the one answering Yes is made.
        Messages no(IDNO);
        view.m_nSelected = 0;
        view.m_nContextItem = 0;
        view.DeleteItem();
        EXPECT_EQ(no.texts.size(), 1u);
    }
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(view.m_nCount, 2);
    {
        Messages yes(IDYES);
        // Deleting goes by the context item, which is set afresh before each call.
        view.m_nContextItem = 0;
        view.DeleteItem();
    }
    EXPECT_FALSE(fs::exists(first));
    ASSERT_EQ(view.m_nCount, 1);
    EXPECT_NE(view.m_items[0].path, first);
    // The second file moves up to index 0, so the selection stays at 0 and does not become "none".
    EXPECT_EQ(view.m_nSelected, 0);
}

TEST(ClipartPage, RenameTakesAPlainNameInTheSameFolderOnly)
{
    CClipartsPage* page = clipartPage();
    ASSERT_NE(page, nullptr);
    CClipartGalleryView& view = page->m_View;
    // The folder lies one level down so that a rename to "../x.emf" would land in "rename", where
    // the check for a lone "inner" would find it.
    const std::string folder = pictureFolder("rename/inner", {"old.emf"});
    // Of the refused names, the long one has 252 + 4 = 256 characters, one more than the usual
    // limit of 255 for a file name.
    const struct {
        std::string typed;
        bool renamed;
    } cases[] = {
        {"../x.emf", false},
        {"sub/x.emf", false},
        {"..", false},
        {".hidden.emf", false},
        {std::string(252, 'n') + ".emf", false},
        {"", false},
        {"new name.emf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 20));
        // Loaded again in each round, so that every case starts from a list that holds old.emf.
        page->ShowFolder(folder);
        ASSERT_EQ(view.m_nCount, 1);
        AskedName asked(c.typed);
        view.m_nContextItem = 0;
        view.RenameItem();
        // The prompt must appear for bad names too: they are turned down after they are typed.
        EXPECT_TRUE(AskedName::asked);
        const std::string now = c.renamed ? c.typed : "old.emf";
        EXPECT_EQ(filesIn(folder), std::set<std::string>{now});
        EXPECT_EQ(filesIn(scratch() + "/rename"), std::set<std::string>{"inner"});
        ASSERT_EQ(view.m_nCount, 1);
        EXPECT_EQ(fs::path(view.m_items[0].path).filename().string(), c.renamed ? c.typed : "old.emf");
        // Puts the old name back, so the table can be extended or reordered without one case
        // upsetting the next.
        if (c.renamed) fs::rename(folder + "/" + c.typed, folder + "/old.emf");
    }
    // An existing target is refused and both files stay.
    const std::string taken = pictureFolder("rename_taken", {"a.emf", "b.emf"});
    page->ShowFolder(taken);
    const std::string b = bytesOf(taken + "/b.emf");
    // The order of the list is not assumed: whichever file comes first is given the name of the
    // other, so the target exists either way.
    AskedName onto(view.m_items[0].path.find("a.emf") != std::string::npos ? "b.emf" : "a.emf");
    view.m_nContextItem = 0;
    view.RenameItem();
    EXPECT_EQ(filesIn(taken), (std::set<std::string>{"a.emf", "b.emf"}));
    EXPECT_EQ(view.m_nCount, 2);
}

TEST(ClipartPage, StoredSizeModesSetTheCellsAndOutOfRangeOnesKeepFortyByForty)
{
    frame();
    // Stored 0 and 3 both give cells of 36 and differ only in the grid. The stored -1 must end up
    // the same as 4: 40 x 40, gap 4, with grid.
    const struct {
        int stored, side, gap;
        BOOL grid;
    } cases[] = {{0, 36, 4, FALSE}, {1, 22, 3, TRUE}, {2, 29, 3, TRUE},
                 {3, 36, 4, TRUE},  {4, 40, 4, TRUE}, {-1, 40, 4, TRUE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The value has to be stored before the view exists, because the view takes it up while it
        // is being made; hence a new view for each case.
        SaveRegInt("Galleries\\Cliparts", "ItemSize", c.stored, 0);
        auto view = std::make_unique<CClipartGalleryView>();
        ASSERT_TRUE(view->Create(nullptr, "SymbolGalleryView", WS_CHILD, CRect(0, 0, 200, 200), &frame(), 0xFFFF));
        EXPECT_EQ(view->m_nItemWidth, c.side);
        EXPECT_EQ(view->m_nItemHeight, c.side);
        EXPECT_EQ(view->m_nHGap, c.gap);
        EXPECT_EQ(view->m_bGrid, c.grid);
        view->DestroyWindow();
    }
    // The setting is stored outside the test, so it is set back to 0 for views created later.
    SaveRegInt("Galleries\\Cliparts", "ItemSize", 0, 0);
}

TEST(ClipartPage, TheShippedClipArtShowsOnFirstStart)
{
    CClipartsPage* page = clipartPage();
    ASSERT_NE(page, nullptr);
    const std::string shipped = DefaultClipartFolder();
    ASSERT_NE(shipped.find("/share/kavren/clipart/"), std::string::npos) << shipped;
    page->ShowFolder(shipped);
    CClipartGalleryView& view = page->m_View;
    view.RunCommand(20095); // Large
    ASSERT_GT(view.m_nCount, 0);
    for (const ClipartItem& item : view.m_items) EXPECT_EQ(fs::path(item.path).extension(), ".emf") << item.path;
    // Shipped pictures draw something in their thumbnails (every eighth: each
    // first preview goes through the core's import).
    for (size_t i = 0; i < view.m_items.size(); i += 8) {
        // Loading is done here by path and not through the view, so these images belong to the
        // test and are deleted by it.
        const ClipartItem& item = view.m_items[i];
        const short image = LoadClipartThumbnail(item.path.c_str());
        ASSERT_NE(image, 0) << item.path;
        EXPECT_LE(KBLWidth(image), 80);
        EXPECT_LE(KBLHeight(image), 60);
        // At the largest size of 80 x 60, or 4800 pixels, more than 96 of them must be inked.
        EXPECT_GT(inkedShare(image), 0.02) << item.path;
        KBLDeleteImage(image);
    }
    ::SetWindowPos(::GetParent(::GetParent(page->m_hWnd)), nullptr, 0, 0, 320, 420, SWP_NOMOVE | SWP_NOZORDER);
    // Gives the resized window time to paint, since the count below depends on what has been
    // drawn.
    pumpFor(100);
    screenshot(::GetParent(::GetParent(page->m_hWnd)), "gallery_clipart");
    // Only the items shown carry thumbnails.
    int loaded = 0;
    for (const ClipartItem& item : view.m_items) loaded += item.image != 0;
    EXPECT_GT(loaded, 0);
    // Holds only while the window is too small to show the whole folder; that is why it was set to
    // 320 x 420 above.
    EXPECT_LT(loaded, view.m_nCount);
}
