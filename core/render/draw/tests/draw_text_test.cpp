// Text through a real draw context and the real text engine, over the pinned
// fonts: a string and a text data block land as ink inside their lines of
// the frame and nowhere else, by every way to the target; and the setups
// that rightly leave no ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "fonts_env.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "kmf/text/text_data.h"

namespace {

using draw_test::Target;

struct Ink {
    int count = 0;
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
};

// Dark pixels of a white target, and their bounds.
Ink InkOf(const Target& t)
{
    Ink ink;
    for (int y = 0; y < KBLHeight(t.image); ++y)
        for (int x = 0; x < KBLWidth(t.image); ++x) {
            const auto p = t.At(x, y);
            if (p[0] + p[1] + p[2] > 3 * 160) continue;
            ++ink.count;
            ink.box.left = std::min<LONG>(ink.box.left, x);
            ink.box.top = std::min<LONG>(ink.box.top, y);
            ink.box.right = std::max<LONG>(ink.box.right, x);
            ink.box.bottom = std::max<LONG>(ink.box.bottom, y);
        }
    return ink;
}

struct DrawText : draw_test::Fixture {
    LONG font = -1, para = -1;
    void SetUp() override
    {
        ASSERT_EQ(styleCreateFont(&font, table, "DejaVu Sans", 0, 12.0f, 0, 3, -1, -1), S_OK);
        ASSERT_EQ(styleCreateParagraph(&para, table, 0, 1.0f, font, -1), S_OK);
    }
    void TearDown() override
    {
        table->ReleaseStyle(para);
        table->ReleaseStyle(font);
    }
    // The line of the pinned font in device pixels: the advance of a string
    // and the height from the line's top to its bottom (leading, ascent and
    // descent), the engine's line step at spacing 1.
    double Width(const std::u16string& text)
    {
        IMorFontStyle* f = nullptr;
        table->GetStyle(font, reinterpret_cast<void**>(&f), IID_IMorFontStyle);
        if (!f) return 0;
        LONG sum = 0;
        for (char16_t ch : text) {
            ABC abc{};
            f->GetGlyphMetrics(WCHAR(ch), &abc, nullptr, nullptr);
            sum += abc.abcA + LONG(abc.abcB) + abc.abcC;
        }
        f->Release();
        return sum * scale;
    }
    double LineHeight()
    {
        IMorFontStyle* f = nullptr;
        table->GetStyle(font, reinterpret_cast<void**>(&f), IID_IMorFontStyle);
        if (!f) return 0;
        OUTLINETEXTMETRICA* otm = nullptr;
        void* handle = nullptr;
        if (FAILED(f->GetOutlineTextMetrics(&otm, &handle, nullptr)) || !otm) {
            f->Release();
            return 0;
        }
        const TEXTMETRICA& tm = otm->otmTextMetrics;
        const LONG A = otm->otmAscent ? LONG(otm->otmAscent) : tm.tmAscent - tm.tmInternalLeading;
        const LONG h = tm.tmInternalLeading + tm.tmExternalLeading + A + tm.tmDescent;
        f->ReleaseOutlineTextMetrics(handle, nullptr);
        f->Release();
        return h * scale;
    }
    // A frame of device pixels at (left, top).
    tagTEXTPLACEMENT Frame(double left, double top, double width, double height) const
    {
        tagTEXTPLACEMENT p{};
        p.ptOrigin = DocAt(left, top);
        p.ptBaseEnd = DocAt(left + width, top);
        p.ptHeightEnd = DocAt(left, top + height);
        return p;
    }
    // A published text data style of these paragraphs, one run each.
    LONG TextData(const std::vector<std::u16string>& paragraphs)
    {
        DWORD chars = 0;
        for (const auto& p : paragraphs) chars += DWORD(p.size());
        tagMORTEXTDATA* block = textDataAlloc(DWORD(paragraphs.size()), DWORD(paragraphs.size()), chars);
        if (!block) return -1;
        for (DWORD i = 0; i < paragraphs.size(); ++i) {
            textDataAlloc_AssignParagraph(block, i, 1);
            textDataParagraph(block, i)->nStyle = para;
            textDataAlloc_AssignStage(block, i, 0, DWORD(paragraphs[i].size()));
            tagMORTEXTRUN* run = textDataRun(block, i, 0);
            run->nFont = font;
            std::memcpy(textDataChars(block, run), paragraphs[i].data(), paragraphs[i].size() * 2);
        }
        const UINT size = UINT(sizeof(tagMORTRANSPORTHEADER)) + 4 + block->cbSize;
        std::vector<DWORD> record((size + 3) / 4, 0);
        auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data());
        head->cbSize = size;
        head->dwKind = STYLEREC_TEXT | TRANSPORT_BODY_IDS;
        head->nRecordId = -1;
        std::memcpy(reinterpret_cast<BYTE*>(record.data()) + sizeof(tagMORTRANSPORTHEADER) + 4, block, block->cbSize);
        textDataFree(block);
        LONG id = -1, published = -1;
        IMorStyle* style = nullptr;
        if (FAILED(table->CreateStyle(CLSID_CTextStyle, &id, &style))) return -1;
        const HRESULT hr = style->Apply(head);
        style->Release();
        if (FAILED(hr) || FAILED(table->EditStyle(id, &published, nullptr, FALSE))) return -1;
        return published;
    }
};

// The ways to the target: glyphs through the text output (aliased), grey
// glyph bitmaps at quality 6, and outlines through the shape painter.
struct Way {
    const char* name;
    DWORD quality, aaWord, placement;
};
const Way kWays[] = {
    {"glyphs", 4, 0, TEXTPLACE_TOP_ON_PATH},
    {"grey glyphs", 6, 0x20004, TEXTPLACE_TOP_ON_PATH},
    {"outlines", 4, 0, TEXTPLACE_TOP_ON_PATH | TEXTPLACE_OUTLINES},
    {"anti-aliased outlines", 6, 0x20004, TEXTPLACE_TOP_ON_PATH | TEXTPLACE_OUTLINES},
};

// Ink of the first line lies within [x0, x0 + advance] x [y0, y0 + line]
// (a pixel of slack each side) and fills most of it.
void ExpectInkIn(const Ink& ink, double x0, double y0, double width, double height)
{
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.box.left, x0 - 1);
    EXPECT_GE(ink.box.top, y0 - 1);
    EXPECT_LE(ink.box.right, x0 + width + 1);
    EXPECT_LE(ink.box.bottom, y0 + height + 1);
    EXPECT_GE(ink.box.right - ink.box.left, 0.8 * width);
    EXPECT_GE(ink.box.bottom - ink.box.top, 0.5 * height);
}

TEST_F(DrawText, AStringLandsInTheFramesFirstLine)
{
    const double width = Width(u"Hello"), line = LineHeight();
    ASSERT_GT(width, 50);
    ASSERT_GT(line, 20);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        Target target(320, 180, 24);
        target.Fill(255, 255, 255);
        IMorDrawContext* dc = Make(&target, way.quality, way.aaWord);
        tagTEXTPLACEMENT frame = Frame(30, 50, 260, 100);
        frame.dwFlags = way.placement;
        EXPECT_EQ(dc->DrawText(&frame, font, para, reinterpret_cast<const WCHAR*>(u"Hello")), S_OK);
        ExpectInkIn(InkOf(target), 30, 50, width, line);
        dc->Release();
    }
}

// Without a placement flag the first base line lies on the frame's top edge:
// the ink stands above it. -1 takes the paragraph's font.
TEST_F(DrawText, TheBaseLineOnThePathAndTheParagraphsFont)
{
    Target target(320, 180, 24);
    target.Fill(255, 255, 255);
    IMorDrawContext* dc = Make(&target, 4, 0);
    const tagTEXTPLACEMENT frame = Frame(30, 90, 260, 60);
    EXPECT_EQ(dc->DrawText(&frame, -1, para, reinterpret_cast<const WCHAR*>(u"Hello")), S_OK);
    const Ink ink = InkOf(target);
    ASSERT_GT(ink.count, 0);
    EXPECT_LE(ink.box.bottom, 91);
    EXPECT_GE(ink.box.bottom, 88); // 'H' and 'o' end on the base line
    EXPECT_GE(ink.box.top, 90 - LineHeight());
    dc->Release();
}

TEST_F(DrawText, ATextDataBlockLandsLineByLine)
{
    const double width = Width(u"Hello"), line = LineHeight();
    const LONG text = TextData({u"Hello\r", u"Hello\r"});
    ASSERT_NE(text, -1);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        Target target(320, 200, 24);
        target.Fill(255, 255, 255);
        IMorDrawContext* dc = Make(&target, way.quality, way.aaWord);
        tagTEXTPLACEMENT frame = Frame(30, 40, 260, 150);
        frame.dwFlags = way.placement;
        EXPECT_EQ(dc->DrawTextObject(&frame, text), S_OK);
        const Ink ink = InkOf(target);
        ExpectInkIn(ink, 30, 40, width, 2 * line);
        // Each line has its own ink, the second one line step lower.
        Ink first, second;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto p = target.At(x, y);
                if (p[0] + p[1] + p[2] > 3 * 160) continue;
                Ink& band = y < 40 + line ? first : second;
                ++band.count;
                band.box.top = std::min<LONG>(band.box.top, y);
            }
        EXPECT_GT(first.count, 0);
        EXPECT_NEAR(second.count, first.count, first.count / 10);
        EXPECT_NEAR(second.box.top - first.box.top, line, 1.5);
        dc->Release();
    }
    table->ReleaseStyle(text);
}

// What leaves no ink: a font with neither fill nor pen, and
// glyphs on a context made without a device record (it has no colour
// transform); outlines there still draw.
TEST_F(DrawText, WhatDrawsNothing)
{
    LONG bare = -1;
    ASSERT_EQ(styleCreateFont(&bare, table, "DejaVu Sans", 0, 12.0f, 0, -1, -1, -1), S_OK);
    const tagTEXTPLACEMENT frame = Frame(30, 50, 260, 100);
    {
        Target target(320, 180, 24);
        target.Fill(255, 255, 255);
        IMorDrawContext* dc = Make(&target, 4, 0);
        EXPECT_EQ(dc->DrawText(&frame, bare, para, reinterpret_cast<const WCHAR*>(u"Hello")), S_OK);
        EXPECT_EQ(InkOf(target).count, 0);
        dc->Release();
    }
    for (DWORD placement : {0u, TEXTPLACE_OUTLINES}) {
        Target target(320, 180, 24);
        target.Fill(255, 255, 255);
        IMorDrawContext* dc = nullptr;
        ASSERT_EQ(KmfCreateDrawContext(&dc, 0, target.dc, mapper, &doc, nullptr, nullptr, target.image, 0, 0), S_OK);
        tagTEXTPLACEMENT f = frame;
        f.dwFlags = placement;
        EXPECT_EQ(dc->DrawText(&f, font, para, reinterpret_cast<const WCHAR*>(u"Hello")), S_OK);
        if (placement)
            EXPECT_GT(InkOf(target).count, 0);
        else
            EXPECT_EQ(InkOf(target).count, 0);
        dc->Release();
    }
    table->ReleaseStyle(bare);
}

// The white box behind each glyph: on a grey target, outlines with the
// placement bit leave white pixels, inside the line only; without the bit,
// none. The glyphs are still drawn over their boxes.
TEST_F(DrawText, GlyphsOnWhiteBoxes)
{
    const double width = Width(u"Hello"), line = LineHeight();
    for (DWORD box : {0u, TEXTPLACE_WHITE_BOX}) {
        SCOPED_TRACE(box ? "white boxes" : "plain");
        Target target(320, 180, 24);
        target.Fill(128, 128, 128);
        IMorDrawContext* dc = Make(&target, 4, 0);
        tagTEXTPLACEMENT frame = Frame(30, 50, 260, 100);
        frame.dwFlags = TEXTPLACE_TOP_ON_PATH | TEXTPLACE_OUTLINES | box;
        EXPECT_EQ(dc->DrawText(&frame, font, para, reinterpret_cast<const WCHAR*>(u"Hello")), S_OK);
        dc->Release();
        int white = 0, black = 0;
        Ink whites;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto p = target.At(x, y);
                if (p[0] + p[1] + p[2] < 3 * 60) ++black;
                if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                    ++white;
                    whites.box.left = std::min<LONG>(whites.box.left, x);
                    whites.box.top = std::min<LONG>(whites.box.top, y);
                    whites.box.right = std::max<LONG>(whites.box.right, x);
                    whites.box.bottom = std::max<LONG>(whites.box.bottom, y);
                }
            }
        EXPECT_GT(black, 50);
        if (!box) {
            EXPECT_EQ(white, 0);
            continue;
        }
        // The boxes are the font's glyph boxes (left, top, right, bottom
        // about each glyph's origin) along the line.
        RECT expect{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        IMorFontStyle* f = nullptr;
        table->GetStyle(font, reinterpret_cast<void**>(&f), IID_IMorFontStyle);
        ASSERT_NE(f, nullptr);
        LONG along = 0;
        for (char16_t ch : std::u16string(u"Hello")) {
            ABC abc{};
            RECT b{};
            ASSERT_EQ(f->GetGlyphMetrics(WCHAR(ch), &abc, &b, nullptr), S_OK);
            expect.left = std::min<LONG>(expect.left, along + b.left);
            expect.right = std::max<LONG>(expect.right, along + b.right);
            expect.top = std::min<LONG>(expect.top, b.top);
            expect.bottom = std::max<LONG>(expect.bottom, b.bottom);
            along += abc.abcA + LONG(abc.abcB) + abc.abcC;
        }
        f->Release();
        EXPECT_GT(white, 100);
        EXPECT_NEAR(whites.box.left, 30 + expect.left * scale, 1.5);
        EXPECT_NEAR(whites.box.right, 30 + expect.right * scale, 1.5);
        EXPECT_NEAR(whites.box.bottom - whites.box.top, (expect.bottom - expect.top) * scale, 1.5);
        EXPECT_GE(whites.box.top, 50 - 2);
        EXPECT_LE(whites.box.bottom, 50 + line + 2);
        (void)width;
    }
}

// Text of every script in a Western and in a Greek font: each cluster (a
// letter, e with a combining acute, an emoji's surrogate pair) lands as ink
// inside its own box along the line, by every way to the target, the CJK
// and the emoji from the faces substituted for them; the acute stands above
// the plain e.
TEST_F(DrawText, EveryClusterOfEveryScriptHasInkInItsBox)
{
    const std::u16string text = u"Hello \u2013 \u03a9\u03bc\u03ad\u03b3\u03b1 \u0416\u0443\u043a \u6f22\u5b57 "
                                u"e e\u0301 \U0001F600";
    // The clusters: first unit and unit count.
    std::vector<std::pair<size_t, size_t>> clusters;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\u0301' || (text[i] >= 0xDC00 && text[i] < 0xE000))
            ++clusters.back().second;
        else
            clusters.push_back({i, 1});
    }
    const size_t plainE = 21, accentedE = 23;
    ASSERT_EQ(text[plainE], u'e');
    const float size = 8.0f;
    for (BYTE charset : {BYTE(0), BYTE(161)}) {
        LONG sized = -1;
        ASSERT_EQ(styleCreateFont(&sized, table, "Liberation Sans", 0, size, charset, 3, -1, -1), S_OK);
        IMorFontStyle* f = nullptr;
        table->GetStyle(sized, reinterpret_cast<void**>(&f), IID_IMorFontStyle);
        ASSERT_NE(f, nullptr);
        // Each cluster's box along the line, as the layout places it.
        std::vector<std::pair<double, double>> boxes;
        LONG along = 0;
        for (const auto& [first, units] : clusters) {
            ABC abc{};
            if (units == 2 && text[first] >= 0xD800 && text[first] < 0xDC00) {
                // The emoji's advance in the face that has it, read by FreeType.
                const fonts_test::FreeTypeFace dejavu(fonts_test::kDejaVuSans);
                const double pixels =
                    std::round(dejavu.Advance(0x1F600) * double(FONTSTYLE_MEASURE_HEIGHT) / dejavu.UnitsPerEm());
                abc.abcA = LONG(std::lround(pixels * size * 25400.0 / 31104.0));
            } else {
                for (size_t u = 0; u < units; ++u) {
                    ABC part{};
                    ASSERT_EQ(f->GetGlyphMetrics(WCHAR(text[first + u]), &part, nullptr, nullptr), S_OK);
                    abc.abcA += part.abcA + LONG(part.abcB) + part.abcC;
                }
            }
            const LONG advance = abc.abcA + LONG(abc.abcB) + abc.abcC;
            SCOPED_TRACE(testing::Message() << "cluster at " << first);
            EXPECT_GT(advance, 0);
            boxes.push_back({30 + along * scale, 30 + (along + advance) * scale});
            int kerning = 0;
            const size_t next = first + units;
            if (next < text.size() &&
                f->GetKerning(WCHAR(text[next - 1]), WCHAR(text[next]), &kerning, nullptr) == S_OK)
                along += kerning;
            along += advance;
        }
        f->Release();
        ASSERT_LT(boxes.back().second, 620);
        for (const Way& way : kWays) {
            SCOPED_TRACE(testing::Message() << way.name << ", character set " << int(charset));
            Target target(640, 140, 24);
            target.Fill(255, 255, 255);
            IMorDrawContext* dc = Make(&target, way.quality, way.aaWord);
            tagTEXTPLACEMENT frame = Frame(30, 30, 600, 100);
            frame.dwFlags = way.placement;
            EXPECT_EQ(dc->DrawText(&frame, sized, para, reinterpret_cast<const WCHAR*>(text.c_str())), S_OK);
            dc->Release();
            // Dark pixels in a part of each box (inset by a share of its
            // width each side), and their top row.
            auto inkOf = [&](size_t k, double inset, int* top) {
                const double w = boxes[k].second - boxes[k].first;
                int count = 0;
                *top = INT_MAX;
                for (int y = 0; y < 140; ++y)
                    for (int x = int(std::ceil(boxes[k].first + w * inset)); x <= int(boxes[k].second - w * inset);
                         ++x) {
                        const auto p = target.At(x, y);
                        if (p[0] + p[1] + p[2] > 3 * 160) continue;
                        ++count;
                        *top = std::min(*top, y);
                    }
                return count;
            };
            int plainTop = 0, accentTop = 0;
            for (size_t k = 0; k < clusters.size(); ++k) {
                if (text[clusters[k].first] == u' ') continue;
                SCOPED_TRACE(testing::Message() << "cluster at " << clusters[k].first);
                int top = 0;
                EXPECT_GT(inkOf(k, 0.25, &top), 0);
                // The mark stands at its face's own offset over the base.
                inkOf(k, 0.0, &top);
                if (clusters[k].first == plainE) plainTop = top;
                if (clusters[k].first == accentedE) accentTop = top;
            }
            EXPECT_LT(accentTop, plainTop - 2);
        }
        table->ReleaseStyle(sized);
    }
}

// The editing marks on a real context: the caret and the selection
// highlight, inverted on a white target, so that hiding them leaves it white.
struct EditMarks : DrawText {
    virtual double FrameWidth() { return 260; }
    IMorTextEngine* engine = nullptr;
    IMorTextEdit* edit = nullptr;
    IMorDrawContext* dc = nullptr;
    std::unique_ptr<Target> target;
    LONG text = -1;
    void SetUp() override
    {
        DrawText::SetUp();
        target = std::make_unique<Target>(320, 180, 24);
        target->Fill(255, 255, 255);
        dc = Make(target.get(), 4, 0);
        ASSERT_EQ(KmfCreateTextEngine(&engine), S_OK);
        ASSERT_EQ(engine->SetDocument(static_cast<IMorDocument*>(&doc)), S_OK);
        text = TextData({u"Hello world\r"});
        ASSERT_NE(text, -1);
        tagTEXTPLACEMENT frame = Frame(30, 50, FrameWidth(), 100);
        frame.dwFlags = TEXTPLACE_TOP_ON_PATH;
        ASSERT_EQ(engine->LayoutTextData(&frame, text, nullptr, GUID_NULL), S_OK);
        ASSERT_EQ(engine->SetOutput(dc, IID_IMorDrawContext), S_OK);
        ASSERT_EQ(engine->GetEditInterface(&edit), S_OK);
    }
    void TearDown() override
    {
        if (edit) edit->Release();
        if (engine) {
            engine->DetachOutput(nullptr, nullptr);
            engine->Release();
        }
        if (dc) dc->Release();
        if (text != -1) table->ReleaseStyle(text);
        DrawText::TearDown();
    }
    std::vector<BYTE> Pixels() const
    {
        std::vector<BYTE> all;
        for (int y = 0; y < 180; ++y) all.insert(all.end(), target->Row(y), target->Row(y) + 320 * 3);
        return all;
    }
    // Dark pixels and their bounds; every pixel must be black or white.
    Ink Marks() const
    {
        Ink ink = InkOf(*target);
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto p = target->At(x, y);
                EXPECT_TRUE((p[0] == 0 && p[1] == 0 && p[2] == 0) || (p[0] == 255 && p[1] == 255 && p[2] == 255))
                    << x << "," << y;
                if (p[0] != p[1] || p[1] != p[2] || (p[0] != 0 && p[0] != 255)) return ink;
            }
        return ink;
    }
};

// The caret is two pixels wide and spans the line's ascent and descent, at
// the start of the text before its first character; hidden, it is gone.
TEST_F(EditMarks, TheCaretIsTwoPixelsWide)
{
    ASSERT_EQ(edit->ShowCaret(TRUE), S_OK);
    Ink caret = Marks();
    ASSERT_GT(caret.count, 0);
    EXPECT_EQ(caret.box.right - caret.box.left + 1, 2);
    EXPECT_NEAR(caret.box.left, 30, 1);
    EXPECT_GE(caret.box.top, 50 - 1);
    EXPECT_LE(caret.box.bottom, 50 + LineHeight() + 1);
    EXPECT_GE(caret.box.bottom - caret.box.top, 0.6 * LineHeight());
    EXPECT_EQ(caret.count, 2 * (caret.box.bottom - caret.box.top + 1));
    // Moved one character on, the caret keeps its shape at the new place.
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    const Ink moved = Marks();
    EXPECT_EQ(moved.count, caret.count);
    EXPECT_NEAR(moved.box.left, 30 + Width(u"H"), 1);
    EXPECT_EQ(moved.box.top, caret.box.top);
    ASSERT_EQ(edit->ShowCaret(FALSE), S_OK);
    EXPECT_EQ(Marks().count, 0);
}

// The highlight of "Hello" is one black band from the first glyph's left
// edge to the space's, a line advance high; grown and shrunk a character at
// a time, or over the anchor, it is the same as drawn at once, and hiding
// the caret erases it.
TEST_F(EditMarks, TheHighlightIsABandOverTheSelectedGlyphs)
{
    ASSERT_EQ(edit->ShowCaret(TRUE), S_OK);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(edit->MoveCharRight(TRUE), S_OK);
    const Ink band = Marks();
    const double width = Width(u"Hello"), line = LineHeight();
    ASSERT_GT(band.count, 0);
    EXPECT_NEAR(band.box.left, 30, 1);
    EXPECT_NEAR(band.box.right, 30 + width, 1.5);
    EXPECT_NEAR(band.box.top, 50, 1.5);
    EXPECT_NEAR(band.box.bottom, 50 + line, 1.5);
    // Solid: the band's box is all black.
    EXPECT_EQ(band.count, (band.box.right - band.box.left + 1) * (band.box.bottom - band.box.top + 1));
    const std::vector<BYTE> once = Pixels();
    // Hidden: white; shown: drawn whole, the same pixels.
    ASSERT_EQ(edit->ShowCaret(FALSE), S_OK);
    EXPECT_EQ(Marks().count, 0);
    ASSERT_EQ(edit->ShowCaret(TRUE), S_OK);
    EXPECT_EQ(Pixels(), once);
    // Two more, two back.
    ASSERT_EQ(edit->MoveCharRight(TRUE), S_OK);
    ASSERT_EQ(edit->MoveCharRight(TRUE), S_OK);
    EXPECT_GT(Marks().count, band.count);
    ASSERT_EQ(edit->MoveCharLeft(TRUE), S_OK);
    ASSERT_EQ(edit->MoveCharLeft(TRUE), S_OK);
    EXPECT_EQ(Pixels(), once);
    // Back over the anchor to nothing: the caret at the text's start.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(edit->MoveCharLeft(TRUE), S_OK);
    const Ink caret = Marks();
    EXPECT_EQ(caret.box.right - caret.box.left + 1, 2);
    ASSERT_EQ(edit->ShowCaret(FALSE), S_OK);
    EXPECT_EQ(Marks().count, 0);
}

// Selected to the line's end, the band ends at the last glyph's ink, not
// past its advance; a selection crossing its anchor draws as one drawn at
// once.
TEST_F(EditMarks, TheLastGlyphEndsTheBandAtItsInk)
{
    ASSERT_EQ(edit->ShowCaret(TRUE), S_OK);
    ASSERT_EQ(edit->MoveLineEnd(TRUE), S_OK);
    const Ink band = Marks();
    const double width = Width(u"Hello world");
    ASSERT_GT(band.count, 0);
    EXPECT_LE(band.box.right, 30 + width + 1);
    EXPECT_GE(band.box.right, 30 + width - 4);
    ASSERT_EQ(edit->ShowCaret(FALSE), S_OK);
    EXPECT_EQ(Marks().count, 0);
    // From "Hel|lo" select two right, then four left: "H|el|lo" reversed.
    ASSERT_EQ(edit->MoveTextStart(FALSE), S_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    ASSERT_EQ(edit->ShowCaret(TRUE), S_OK);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(edit->MoveCharRight(TRUE), S_OK);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(edit->MoveCharLeft(TRUE), S_OK);
    const std::vector<BYTE> stepped = Pixels();
    ASSERT_EQ(edit->ShowCaret(FALSE), S_OK);
    EXPECT_EQ(Marks().count, 0);
    ASSERT_EQ(edit->ShowCaret(TRUE), S_OK);
    EXPECT_EQ(Pixels(), stepped);
    const Ink reversed = Marks();
    EXPECT_NEAR(reversed.box.left, 30 + Width(u"H"), 1);
    EXPECT_NEAR(reversed.box.right, 30 + Width(u"Hel"), 1.5);
}

// Wrapped after "Hello ": at the end of the first line the caret stands
// after the space, moved on by its advance, on the first line.
struct WrappedEditMarks : EditMarks {
    double FrameWidth() override { return Width(u"Hello w") - 2; }
};

TEST_F(WrappedEditMarks, TheCaretAtAWrappedLinesEndFollowsItsLastCharacter)
{
    ASSERT_EQ(edit->ShowCaret(TRUE), S_OK);
    ASSERT_EQ(edit->MoveLineEnd(FALSE), S_OK);
    const Ink caret = Marks();
    ASSERT_GT(caret.count, 0);
    EXPECT_EQ(caret.box.right - caret.box.left + 1, 2);
    EXPECT_NEAR(caret.box.left, 30 + Width(u"Hello "), 1);
    EXPECT_LE(caret.box.bottom, 50 + LineHeight() + 1);
    // One step right: the start of the second line, one line lower.
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    const Ink next = Marks();
    EXPECT_NEAR(next.box.left, 30, 1);
    EXPECT_NEAR(next.box.top - caret.box.top, LineHeight(), 1.5);
    ASSERT_EQ(edit->ShowCaret(FALSE), S_OK);
    EXPECT_EQ(Marks().count, 0);
}

} // namespace
