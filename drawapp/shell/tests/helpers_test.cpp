// The list insert, the GDI shortcuts, the "none" symbol, the file-name check
// and the folder copy.
#include "shell/draw_helpers.h"
#include "kv_test_scratch.h"
#include "shell/link_list.h"

#include "mfc/afx.h"
#include "mfc/app.h"
#include "win/module.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace cfs = std::filesystem;

// Follows only the next links. Used with backward, it shows that an insert has joined the nodes in
// both directions.
std::vector<int> forward(const LinkList<int>& l)
{
    std::vector<int> out;
    for (auto* n = l.head; n; n = n->next) out.push_back(n->payload);
    return out;
}

// Follows only the prev links from the tail, so a wrong tail or a missed back link shows here even
// when forward is right.
std::vector<int> backward(const LinkList<int>& l)
{
    std::vector<int> out;
    for (auto* n = l.tail; n; n = n->prev) out.push_back(n->payload);
    return out;
}

LinkNode<int>* node(int v)
{
    auto* n = new LinkNode<int>;
    n->payload = v;
    return n;
}

// With no reference node, TRUE puts the node at the head and FALSE at the tail. In an empty list
// both make it head and tail at once, which the first loop checks.
TEST(LinkListInsert, PlacesTheNodeBeforeOrAfterItsReference)
{
    for (BOOL after : {TRUE, FALSE}) {
        LinkList<int> l;
        LinkNode<int>* only = node(1);
        LinkListInsert(l, static_cast<LinkNode<int>*>(nullptr), after, only);
        EXPECT_EQ(l.head, only);
        EXPECT_EQ(l.tail, only);
        EXPECT_FALSE(only->prev || only->next);
        LinkListFree(l);
    }
    LinkList<int> l;
    // Kept by pointer to serve later as a reference in the middle of the list. The list grows as
    // 2; 1 2; 1 2 4; 1 2 4 5; 1 2 3 4 5; and last 0 to 5.
    LinkNode<int>* two = node(2);
    LinkListInsert(l, static_cast<LinkNode<int>*>(nullptr), FALSE, two);
    LinkListInsert(l, static_cast<LinkNode<int>*>(nullptr), TRUE, node(1));  // the new head
    LinkListInsert(l, static_cast<LinkNode<int>*>(nullptr), FALSE, node(4)); // the new tail
    LinkListInsert(l, l.tail, TRUE, node(5));                                // after the tail: the tail
    LinkListInsert(l, two, TRUE, node(3));
    LinkListInsert(l, l.head, FALSE, node(0));
    EXPECT_EQ(forward(l), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(backward(l), (std::vector<int>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(LinkListAt(l, 3)->payload, 3);
    // Six nodes have the indexes 0 to 5, so 6 is the first that gives null.
    EXPECT_EQ(LinkListAt(l, 6), nullptr);
    LinkListFree(l);
    EXPECT_EQ(l.head, nullptr);
}

// Only the characters are judged: an empty name passes, and so does one with an accented letter.
TEST(IsValidFileName, RefusesTheNineCharacters)
{
    struct Case {
        const char* name;
        int valid;
    } cases[] = {{"a/b", 0}, {"x?", 0},    {"Style 1", 1}, {"", 1},  {"a\\b", 0}, {"c:", 0},
                 {"*", 0},   {"\"q\"", 0}, {"<", 0},       {">", 0}, {"|", 0},    {"née.kms", 1}};
    for (const Case& c : cases) EXPECT_EQ(IsValidFileName(CString(c.name)), c.valid) << c.name;
}

// A 24-bit memory DC of the given size, white, as a QImage afterwards.
struct Canvas {
    HDC dc;
    HBITMAP bitmap, old;
    int w, h;
    Canvas(int width, int height) : w(width), h(height)
    {
        // The bitmap is made to match the screen and not the new memory DC, which starts with a
        // one-bit bitmap and would give a monochrome one.
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        // The DC's first bitmap is kept because the destructor has to select it again.
        old = static_cast<HBITMAP>(SelectObject(dc, bitmap));
        RECT all{0, 0, w, h};
        // The canvas starts black, so a pixel that nothing has drawn on reads as RGB(0, 0, 0) in
        // the tests.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    ~Canvas()
    {
        // A bitmap cannot be deleted while a DC holds it, so the old one goes back in first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
};

TEST(DrawHelpers, ShortcutsDrawAndPutTheDcsObjectsBack)
{
    Canvas c(40, 40);
    // The handles the DC holds before any drawing, compared at the end to show that each shortcut
    // put back what it had selected.
    HGDIOBJ pen = GetCurrentObject(c.dc, OBJ_PEN), brush = GetCurrentObject(c.dc, OBJ_BRUSH);
    DrawLine(c.dc, 0, 1, 10, 1, PS_SOLID, 1, RGB(255, 0, 0));
    EXPECT_EQ(c.at(0, 1), RGB(255, 0, 0));
    EXPECT_EQ(c.at(10, 1), RGB(0, 0, 0)); // the end point is not drawn
    RECT box{5, 5, 15, 15};
    DrawFilledRect(c.dc, &box, RGB(0, 255, 0));
    EXPECT_EQ(c.at(5, 5), RGB(0, 255, 0));
    EXPECT_EQ(c.at(13, 13), RGB(0, 255, 0));
    EXPECT_EQ(c.at(14, 14), RGB(0, 0, 0)); // GDI: without a pen the last row and column stay
    DrawFrameRect(c.dc, 20, 20, 30, 30, PS_SOLID, 1, RGB(0, 0, 255));
    EXPECT_EQ(c.at(20, 25), RGB(0, 0, 255));
    EXPECT_EQ(c.at(25, 25), RGB(0, 0, 0)); // hollow
    DrawRect(c.dc, 30, 0, 40, 10, PS_SOLID, 1, RGB(255, 255, 0), RGB(0, 255, 255));
    EXPECT_EQ(c.at(35, 5), RGB(0, 255, 255));
    // In row 35 the triangle reaches from about x = 2 to x = 17, so (10, 35) lies well inside and
    // shows the fill and not the outline.
    POINT tri[3] = {{0, 39}, {10, 20}, {19, 39}};
    DrawPolygon(c.dc, tri, 3, PS_SOLID, 1, RGB(255, 0, 255), RGB(255, 255, 255));
    EXPECT_EQ(c.at(10, 35), RGB(255, 255, 255));
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), brush);
    // The right and bottom edges of the clip do not belong to it, so (5, 5) is the last pixel the
    // red fill reaches and (6, 6) keeps the green of the earlier one.
    ClipToRect(c.dc, 0, 0, 6, 6);
    DrawFilledRect(c.dc, &box, RGB(255, 0, 0));
    SelectClipRgn(c.dc, nullptr); // GetPixel reads only inside the clip
    EXPECT_EQ(c.at(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(c.at(6, 6), RGB(0, 255, 0)); // outside the clip
}

TEST(DrawHelpers, TheNoneSymbolCentresOnItsBox)
{
    static HINSTANCE res = LoadLibraryA("MorvaneRes.dll");
    ASSERT_TRUE(res);
    AfxSetResourceHandle(res);
    Canvas c(40, 30);
    DrawNoneSymbol(c.dc, 0, 0, 40, 30, NONESYMBOL_PEN);
    // (19, 14) is the centre: the doubled X's lines cross there.
    const COLORREF red = RGB(255, 0, 0);
    // The arms run 14 pixels from the centre, from (5, 0) to (33, 28) and from (5, 28) to (33, 0).
    // The neighbour at (6, 0) shows that the line is doubled.
    EXPECT_EQ(c.at(19 - 14, 14 - 14), red);
    EXPECT_EQ(c.at(19 - 13, 14 - 14), red);
    EXPECT_EQ(c.at(19 + 14, 14 + 14), red);
    EXPECT_EQ(c.at(19 - 14, 14 + 14), red);
    EXPECT_EQ(c.at(19 + 14, 14 - 14), red);
    EXPECT_EQ(c.at(38, 0), RGB(255, 255, 255)); // the box is white
    // The image sits at (6, 5): something of it differs from white there.
    int inked = 0;
    // Counts what is neither the white box nor the red cross, in an area 27 wide and 16 high. A
    // low threshold proves that the image is there without fixing its pixels.
    for (int y = 5; y < 5 + 16; ++y)
        for (int x = 6; x < 6 + 27; ++x)
            if (c.at(x, y) != RGB(255, 255, 255) && c.at(x, y) != red) ++inked;
    EXPECT_GT(inked, 10);
    QImage shot(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            COLORREF p = c.at(x, y);
            // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the channels
            // are taken apart and put together anew.
            shot.setPixel(x, y, qRgb(GetRValue(p), GetGValue(p), GetBValue(p)));
        }
    // The picture is for a person to look at; the test checks only that it could be saved. It goes
    // to KV_SCREENSHOTS or, without that, to a folder under the current directory.
    QString dir = qEnvironmentVariable("KV_SCREENSHOTS");
    if (dir.isEmpty()) dir = QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.scaled(160, 120).save(dir + QStringLiteral("/kdraw_none_symbol.png")));
}

// Copies from a folder holding two files, a subfolder and a link into one that already has a.kms.
// Only the two files may arrive, and a.kms must be replaced.
TEST(CopyFolderFiles, CopiesRegularFilesOnly)
{
    std::string pattern = (KvTestScratch() / "kdraw-copy-XXXXXX").string();
    cfs::path root = ::mkdtemp(pattern.data());
    cfs::create_directories(root / "from" / "sub");
    cfs::create_directories(root / "to");
    std::ofstream(root / "from" / "a.kms") << "A";
    std::ofstream(root / "from" / "b.txt") << "B";
    std::ofstream(root / "from" / "sub" / "c.kms") << "C";
    std::ofstream(root / "to" / "a.kms") << "old";
    std::ofstream(root / "secret") << "S";
    // The link points at a real file outside the folder, so a copy that followed links would put
    // "link" into the target and fail the comparison of names.
    cfs::create_symlink(root / "secret", root / "from" / "link");
    // Both folders are passed with a closing slash, the form in which SetUserDataPath passes them.
    CopyFolderFiles((root / "from").string().append("/").c_str(), (root / "to").string().append("/").c_str());
    std::set<std::string> names;
    for (const auto& e : cfs::directory_iterator(root / "to")) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"a.kms", "b.txt"}));
    std::ifstream a(root / "to" / "a.kms");
    std::string text;
    a >> text;
    EXPECT_EQ(text, "A"); // overwritten
    cfs::remove_all(root);
}

} // namespace
