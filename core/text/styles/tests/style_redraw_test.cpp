// Styles edited on the document's thread while a view's drawing thread draws
// the objects that use them: the drawing thread never reads a half-written
// style (the ThreadSanitizer build fails on any such read), and the view
// shows the last values once it has drawn again.
#include "every_kind_page.h"
#include "kmf/guids.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/text_styles.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "kmf/runtime/library.h"
#include "style_test_util.h"
#include "view_window.h"
#include "win/com.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/user.h"
#include "win/user_testing.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Stress-tests style edits against a view that is drawing. Both tests build a document page,
// attach a view to a test window and run forty rounds of edits, asking for a redraw after each
// round without waiting for it. They then draw once more, synchronize, pump messages and read
// pixels from the window's surface, using the view's mapper to find where the page rectangles
// landed. This environment starts the library before the first test and ends it after the last,
// while documents, styles and windows belong to the single test.
class Library : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0); }
    void TearDown() override { KmfDone(0); }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. The static
// initialiser registers it before the tests run.
[[maybe_unused]] ::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(new Library);

// A rectangle record with its pen and its fill.
std::vector<DWORD> RectRecord(const RECT& r, LONG pen, LONG fill)
{
    // Room for the fixed record plus four trailing words: two style ids, then the two kinds that
    // say what those ids are. Fields not set below stay zero.
    std::vector<DWORD> words(sizeof(tagMORRECTRECORD) / 4 + 4, 0);
    auto* record = reinterpret_cast<tagMORRECTRECORD*>(words.data());
    record->head.cbSize = static_cast<DWORD>(words.size() * 4);
    record->head.dwKind = OBJREC_RECTANGLE;
    record->head.nRefs = 2;
    // Both offsets count bytes from the start of the record. Two ids take 8 bytes, so the slot
    // kinds follow at + 8, matching the word indexes + 2 and + 3 used at the end.
    record->head.dwRefIds = sizeof(tagMORRECTRECORD);
    record->head.dwRefSlots = sizeof(tagMORRECTRECORD) + 8;
    record->head.nRecordId = -1;
    record->frame.nRefWidth = r.right - r.left;
    record->frame.nRefHeight = r.bottom - r.top;
    record->frame.pt[0] = POINT{r.left, r.top};
    record->frame.pt[1] = POINT{r.right, r.top};
    record->frame.pt[2] = POINT{r.right, r.bottom};
    record->frame.pt[3] = POINT{r.left, r.bottom};
    record->dwCorner = 1;
    words[sizeof(tagMORRECTRECORD) / 4] = static_cast<DWORD>(pen);
    words[sizeof(tagMORRECTRECORD) / 4 + 1] = static_cast<DWORD>(fill);
    words[sizeof(tagMORRECTRECORD) / 4 + 2] = STYLEKIND_PEN;
    words[sizeof(tagMORRECTRECORD) / 4 + 3] = STYLEKIND_FILL;
    return words;
}

constexpr int kWidth = 400, kHeight = 300;

// Each of 300 rectangles holds the only use of its own pen and fill, so that
// an edit changes the style the drawing thread is reading rather than a
// copy; the styles are edited as the command processor edits them (begin,
// apply, end) round after round while the view redraws.
TEST(StyleRedraw, StylesEditedWhileAViewDrawsThemAreReadWhole)
{
    IMorDocument* doc = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                reinterpret_cast<void**>(&doc)),
              S_OK);
    const SIZE pageSize{200000, 150000};
    ASSERT_EQ(doc->CreateModel(3, TRUE, FALSE, nullptr, &pageSize), S_OK);
    IMorStyleTable* styles = nullptr;
    ASSERT_EQ(doc->GetStyleTable(&styles), S_OK);

    RECT page{};
    ASSERT_EQ(doc->GetPageRect(&page), S_OK);
    std::vector<RECT> rects;
    std::vector<LONG> edited; // pens and fills
    for (int i = 0; i < 300; ++i) {
        // Twenty columns and fifteen rows, 10000 units apart, of 6000-unit squares. For i = 25 the
        // column is 5 and the row 1, so the square starts 52000 right of and 12000 below the
        // page's corner.
        const LONG x = page.left + ((i % 20) * 10 + 2) * 1000, y = page.top + ((i / 20) * 10 + 2) * 1000;
        rects.push_back(RECT{x, y, x + 6000, y + 6000});
        const LONG pen = style_test::Create(styles, CLSID_CPenStyle, style_test::SolidPen(300, RGB(0, 0, 0)));
        // The starting blue differs from the colour of the last round, so a view that kept its
        // first picture would fail the pixel check.
        const LONG fill = style_test::Create(styles, CLSID_CFillStyle, style_test::SolidFill(RGB(0, 0, 200)));
        ASSERT_NE(pen, -1);
        ASSERT_NE(fill, -1);
        IMorObject* object = nullptr;
        ASSERT_EQ(KmfCreateInstance(CLSID_CRectObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject,
                                    reinterpret_cast<void**>(&object)),
                  S_OK);
        ASSERT_EQ(object->SetDocument(doc), S_OK);
        const std::vector<DWORD> record = RectRecord(rects.back(), pen, fill);
        ASSERT_EQ(object->SetData(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record.data())), S_OK);
        ASSERT_EQ(doc->AddObject(object, 1, 0, nullptr), S_OK);
        object->Release();
        // The object's uses are the only ones left.
        for (LONG id : {pen, fill}) {
            // With a second use left, EditStyle would hand out a copy under a new id and the check
            // on editing below would fail.
            ASSERT_EQ(styles->ReleaseStyle(id), S_OK);
            // Pens land at even indexes and fills at odd ones, which the edit loop relies on to
            // pick the matching record.
            edited.push_back(id);
        }
    }

    HWND window = kmftest::MakeViewWindow(kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    IMorDocumentViews* views = nullptr;
    ASSERT_EQ(doc->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views)), S_OK);
    IMorView* view = nullptr;
    ASSERT_EQ(views->AddPaintOnHWND(&view, window, 0), S_OK);
    kmftest::SetWindowView(window, view);
    RECT client{0, 0, kWidth, kHeight};
    ASSERT_EQ(view->SetClient(&client), S_OK);
    ASSERT_EQ(view->SetCurrentPage(1), S_OK);
    ASSERT_EQ(view->Synchronize(), S_OK);
    kmftest::PumpViews();

    COLORREF last = 0;
    for (int round = 0; round < 40; ++round) {
        // The channels stay within 0 to 255 for the 40 rounds. In round 39 red is 390 % 250 = 140,
        // green 200 - 156 = 44 and blue 60 + 117 = 177, which is the colour expected on the
        // surface afterwards.
        last = RGB(10 * round % 250, 200 - 4 * round, 60 + 3 * round);
        const style_test::Bytes fill = style_test::SolidFill(last);
        const style_test::Bytes pen = style_test::SolidPen(200 + 20 * round, RGB(round * 5, 0, 0));
        for (size_t k = 0; k < edited.size(); ++k) {
            const LONG id = edited[k];
            const style_test::Bytes& record = k % 2 ? fill : pen;
            LONG editing = -1, done = -1;
            IMorStyle* style = nullptr;
            // TRUE begins the edit and FALSE, further down, ends it under the id this call
            // returned. The style pointer is a reference of its own and is released in between.
            ASSERT_EQ(styles->EditStyle(id, &editing, &style, TRUE), S_OK);
            ASSERT_EQ(editing, id) << "a style with one use is edited as itself";
            ASSERT_EQ(style->Apply(record.head()), S_OK);
            style->Release();
            ASSERT_EQ(styles->EditStyle(editing, &done, nullptr, FALSE), S_OK);
            ASSERT_EQ(done, id);
        }
        // There is no Synchronize here, so the next round's edits can meet a drawing still in
        // progress; waiting would remove the overlap under test.
        ASSERT_EQ(view->DrawDocument(nullptr), S_OK);
    }
    ASSERT_EQ(view->DrawDocument(nullptr), S_OK);
    ASSERT_EQ(view->Synchronize(), S_OK);
    kmftest::PumpViews();

    const QImage* surface = kvWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    IMorMapper* mapper = nullptr;
    ASSERT_EQ(view->GetDefaultMapper(&mapper), S_OK);
    // COLORREF keeps red in its lowest byte and QRgb keeps blue there, so the colour is rebuilt
    // channel by channel. The mask in the comparison drops the alpha byte.
    const QRgb want = qRgb(GetRValue(last), GetGValue(last), GetBValue(last));
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT p{};
        mapper->MapRects(&rects[i], &p, 1, nullptr, nullptr, 0);
        const QRgb seen = surface->pixel((p.left + p.right) / 2, (p.top + p.bottom) / 2);
        EXPECT_EQ(seen & 0xFFFFFF, want & 0xFFFFFF) << "rectangle " << i;
    }
    mapper->Release();

    kmftest::SetWindowView(window, nullptr);
    EXPECT_EQ(view->Release(), 0u);
    DestroyWindow(window);
    views->Release();
    styles->Release();
    EXPECT_EQ(doc->Release(), 0u);
    kmftest::PumpViews();
}

// Texts sharing one font and one paragraph style are redrawn while the font's
// size, weight and face and the paragraph's alignment and line spacing
// change in place, round after round; drawn again at the end, every text
// shows the last alignment (to the right of its line).
TEST(StyleRedraw, FontsAndParagraphsEditedWhileTextsRedrawAreReadWhole)
{
    IMorDocument* doc = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                reinterpret_cast<void**>(&doc)),
              S_OK);
    const SIZE pageSize{200000, 150000};
    ASSERT_EQ(doc->CreateModel(3, TRUE, FALSE, nullptr, &pageSize), S_OK);
    IMorStyleTable* styles = nullptr;
    ASSERT_EQ(doc->GetStyleTable(&styles), S_OK);
    RECT page{};
    ASSERT_EQ(doc->GetPageRect(&page), S_OK);

    every_kind::Builder builder(doc, 1);
    ASSERT_TRUE(builder.MakeStyles());
    std::vector<RECT> boxes;
    for (int i = 0; i < 24; ++i) {
        // Two columns and twelve rows; box 23 starts 104000 right of and 134000 below the page's
        // corner.
        const LONG x = page.left + (i % 2) * 100000 + 4000, y = page.top + (i / 2) * 12000 + 2000;
        boxes.push_back(RECT{x, y, x + 92000, y + 10000});
        builder.Text(boxes.back());
    }
    ASSERT_EQ(builder.placed().size(), boxes.size());
    IMorFontStyle* font = nullptr;
    // These are the shared styles themselves, taken without EditStyle, so the setters below change
    // what the texts are using and no copy is made.
    ASSERT_EQ(styles->GetStyle(builder.fontStyle, reinterpret_cast<void**>(&font), IID_IMorFontStyle), S_OK);
    IMorParagraphStyle* paragraph = nullptr;
    ASSERT_EQ(styles->GetStyle(builder.paragraphStyle, reinterpret_cast<void**>(&paragraph), IID_IMorParagraphStyle),
              S_OK);

    HWND window = kmftest::MakeViewWindow(kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    IMorDocumentViews* views = nullptr;
    ASSERT_EQ(doc->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views)), S_OK);
    IMorView* view = nullptr;
    ASSERT_EQ(views->AddPaintOnHWND(&view, window, 0), S_OK);
    kmftest::SetWindowView(window, view);
    RECT client{0, 0, kWidth, kHeight};
    ASSERT_EQ(view->SetClient(&client), S_OK);
    ASSERT_EQ(view->SetCurrentPage(1), S_OK);
    ASSERT_EQ(view->Synchronize(), S_OK);
    kmftest::PumpViews();

    const DWORD plain = font->GetFlags() & ~FONTATTR_BOLD;
    // The settings cycle with different periods (size over 9 rounds, bold over 2, alignment over
    // 4, spacing over 3), so the combinations keep changing. Round 39 sets size 15, bold,
    // alignment 3 and spacing 1.0.
    for (int round = 0; round < 40; ++round) {
        ASSERT_EQ(font->SetSize(12.0f + static_cast<float>(round % 9)), S_OK);
        ASSERT_EQ(font->SetFlags(round % 2 ? plain | FONTATTR_BOLD : plain), S_OK);
        if (round % 5 == 0) ASSERT_EQ(font->SetFaceByIndex(round % 2), S_OK);
        ASSERT_EQ(paragraph->SetFlags((paragraph->GetFlags() & ~PARAGRAPH_ALIGN_MASK) | DWORD(round % 4)), S_OK);
        ASSERT_EQ(paragraph->SetLineSpacing(1.0f + 0.25f * static_cast<float>(round % 3)), S_OK);
        ASSERT_EQ(view->DrawDocument(nullptr), S_OK);
    }
    // Right-aligned at the end.
    ASSERT_EQ(font->SetSize(16.0f), S_OK);
    // Replaces the alignment value 3 left by round 39; the mask keeps the paragraph's other flags.
    ASSERT_EQ(paragraph->SetFlags((paragraph->GetFlags() & ~PARAGRAPH_ALIGN_MASK) | 1u), S_OK);
    ASSERT_EQ(view->DrawDocument(nullptr), S_OK);
    ASSERT_EQ(view->Synchronize(), S_OK);
    kmftest::PumpViews();

    const QImage* surface = kvWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    IMorMapper* mapper = nullptr;
    ASSERT_EQ(view->GetDefaultMapper(&mapper), S_OK);
    for (size_t i = 0; i < boxes.size(); ++i) {
        RECT p{};
        mapper->MapRects(&boxes[i], &p, 1, nullptr, nullptr, 0);
        // The text's ink (its blue fill) from its left: none in the left half.
        int leftmost = -1;
        // Goes column by column from the left and stops at the first with ink, looking up to 10
        // pixels above and below the box but staying inside the surface. If no ink is found,
        // leftmost stays -1 and fails against any midpoint inside the window.
        for (int x = std::max(0, int(p.left)); x < std::min(kWidth, int(p.right)) && leftmost < 0; ++x)
            for (int y = std::max(0, int(p.top) - 10); y < std::min(kHeight, int(p.bottom) + 10); ++y) {
                const QRgb c = surface->pixel(x, y);
                // White fails the red and green limits, while limits instead of one exact colour
                // let slightly blended pixels count as ink.
                if (qBlue(c) > 120 && qRed(c) < 90 && qGreen(c) < 90) {
                    leftmost = x;
                    break;
                }
            }
        EXPECT_GT(leftmost, (p.left + p.right) / 2) << "text " << i << " from " << p.left << " to " << p.right;
    }
    mapper->Release();

    font->Release();
    paragraph->Release();
    kmftest::SetWindowView(window, nullptr);
    // The window has let go of the view by now, so this must be the last reference; a result other
    // than 0 means something still holds it.
    EXPECT_EQ(view->Release(), 0u);
    DestroyWindow(window);
    views->Release();
    styles->Release();
    EXPECT_EQ(doc->Release(), 0u);
    kmftest::PumpViews();
}

} // namespace
