// Drawing gives back every glyph-cache lock it takes, and no more: after the
// clusters of each script are drawn as outlines (the path that locks each
// glyph's outline in the cache), the stock cache holds no lock, whatever the
// characters the font cannot give an outline of (a surrogate pair's low half,
// a character beyond the font's code page).
#include "engine_fixture.h"

#include "kmf/guids.h"
#include "kmf/runtime/library_testing.h"
#include "kmf/text/style_transport.h"

namespace engine_test {
namespace {

struct Script {
    const char* name;
    std::u16string text;
    int glyphs; // outlines drawn: one per character with ink, one for a pair
};

const Script kScripts[] = {
    {"Latin", u"Hello", 5},
    {"Greek", u"\u03a9\u03bc\u03ad\u03b3\u03b1", 5},
    {"Cyrillic", u"\u0416\u0443\u043a", 3},
    {"CJK", u"\u6f22\u5b57", 2},
    {"combining acute", u"e\u0301", 2},
    {"beyond the basic plane", u"\U0001F600", 1},
    {"all at once", u"Hello \u03a9 \u0416 \u6f22 e\u0301 \U0001F600 x", 12},
};

class GlyphLocks : public EngineTest {};

TEST_F(GlyphLocks, DrawingEachScriptGivesBackEveryLockItTook)
{
    LONG locks = -1;
    ASSERT_EQ(KmfGetGlyphCacheLocks(&locks), S_OK);
    ASSERT_EQ(locks, 0);
    for (BYTE charset : {BYTE(0), BYTE(161)}) {
        LONG font = -1;
        ASSERT_EQ(styleCreateFont(&font, table, "Liberation Sans", 0, 12.0f, charset, 3, -1, -1), S_OK);
        for (const Script& script : kScripts) {
            SCOPED_TRACE(testing::Message() << script.name << ", character set " << int(charset));
            const LONG style = MakeTextStyle(table, {{para, {{script.text, font}}}});
            ASSERT_NE(style, -1);
            GlyphContext dc;
            dc.flags = DCFLAG_HAIRLINE; // every run as outlines
            const tagTEXTPLACEMENT frame = Frame(400000, 100000);
            EXPECT_EQ(engine->LayoutTextData(&frame, style, static_cast<IMorDrawContext*>(&dc), IID_IMorDrawContext),
                      S_OK);
            table->ReleaseStyle(style);
            EXPECT_EQ(dc.megalines, script.glyphs);
            ASSERT_EQ(KmfGetGlyphCacheLocks(&locks), S_OK);
            EXPECT_EQ(locks, 0);
        }
        table->ReleaseStyle(font);
    }
}

} // namespace
} // namespace engine_test
