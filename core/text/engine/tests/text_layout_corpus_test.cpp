// Layout of random texts against the layouts recorded before the measuring
// was memoised: random paragraphs of the pinned faces in random sizes and
// attributes, alignments and line spacings, laid into random frames
// (widths from a glyph to a page, every vertical placement, reference line
// and orientation, flipped, mirrored, turned and curved base lines), then
// edited by typing and deleting. Every glyph run the context is given
// (codes, positions, angles, style, scale), every path call and outline
// box, the layout and paragraph figures go into one digest per case, which
// must equal the recorded one (data/layout_corpus.txt).
//
// KMF_LAYOUT_CORPUS_OUT=<file> writes the digests of the present code
// instead, for a change that means to alter the layout.
#include "engine_fixture.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/records/styles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace engine_test {
namespace {

// The recorded cases. An unoptimised build (the sanitisers', the CI's)
// checks the first of them only: there the glyph outlines of the many faces
// and sizes take most of a case's time.
constexpr int kRecordedCases = 320;
#ifdef NDEBUG
constexpr int kCheckedCases = kRecordedCases;
#else
constexpr int kCheckedCases = 48;
#endif

// A small generator of its own, so that the cases are the same wherever
// the test runs.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 11);
    }
    int Below(int n) { return int(Next() % uint32_t(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
};

// FNV-1a over everything the case shows.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    template <class T>
    void Value(const T& v)
    {
        Bytes(&v, sizeof v);
    }
    void Text(const std::string& s)
    {
        Value(s.size());
        Bytes(s.data(), s.size());
    }
};

const char16_t kAlphabet[] = u"etaoinshrdlucmfwypvbgkqjxzETAOINSHRDLUAVWTYLPFKo.,;:!?-'\"()0123456789"
                             u"\u00e9\u00fc\u00e0\u00df\u00c4\u00f1\u00a0\u00e7";
// Pairs that the faces kern.
const char16_t* const kPairs[] = {u"AV", u"To", u"Wa", u"LT", u"Yo", u"P.", u"Fa", u"VA", u"Ty", u"rn"};

class LayoutCorpus : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        const char* faces[] = {"DejaVu Sans", "Liberation Sans", "Liberation Serif", "Nimbus Sans"};
        const DWORD attributes[] = {0, FONTATTR_BOLD, FONTATTR_ITALIC, FONTATTR_BOLD | FONTATTR_ITALIC,
                                    FONTATTR_UNDERLINE};
        Random r(7);
        for (int i = 0; i < 12; ++i) {
            const LONG id =
                Font(faces[i % 4], float(4 + r.Below(60)) + (r.Chance(30) ? 0.5f : 0.0f), attributes[r.Below(5)]);
            ASSERT_NE(id, -1);
            fonts.push_back(id);
        }
        const float spacings[] = {0.8f, 1.0f, 1.0f, 1.5f, 2.0f};
        for (DWORD align = 0; align < 5; ++align)
            for (float s : spacings) {
                const LONG id = Paragraph(align, s);
                ASSERT_NE(id, -1);
                paragraphs.push_back(id);
            }
    }
    void TearDown() override
    {
        for (LONG id : fonts) table->ReleaseStyle(id);
        for (LONG id : paragraphs) table->ReleaseStyle(id);
        EngineTest::TearDown();
    }

    std::u16string Word(Random& r)
    {
        std::u16string w;
        if (r.Chance(20)) w += kPairs[r.Below(10)];
        const int n = 1 + r.Below(9);
        for (int i = 0; i < n; ++i) w.push_back(kAlphabet[r.Below(int(std::size(kAlphabet)) - 1)]);
        return w;
    }

    std::vector<ParagraphText> Text(Random& r)
    {
        std::vector<ParagraphText> text;
        const int paras = 1 + r.Below(5);
        for (int p = 0; p < paras; ++p) {
            ParagraphText paragraph{paragraphs[size_t(r.Below(int(paragraphs.size())))], {}};
            const int runs = 1 + r.Below(4);
            for (int k = 0; k < runs; ++k) {
                RunText run{u"", fonts[size_t(r.Below(int(fonts.size())))]};
                const int words = r.Chance(10) ? 0 : 1 + r.Below(r.Chance(20) ? 60 : 12);
                for (int w = 0; w < words; ++w) {
                    run.chars += Word(r);
                    const int spaces = r.Chance(10) ? 2 + r.Below(6) : 1;
                    for (int s = 0; s < spaces; ++s) run.chars.push_back(r.Chance(3) ? u'\t' : u' ');
                }
                paragraph.runs.push_back(run);
            }
            if (p + 1 < paras || r.Chance(80)) paragraph.runs.back().chars.push_back(u'\r');
            if (paragraph.runs.back().chars.empty()) paragraph.runs.back().chars = u"x";
            text.push_back(paragraph);
        }
        return text;
    }

    // A base line of two to five points, straight or curved.
    static tagMEGAPACK* Path(Random& r, LONG width)
    {
        const bool curved = r.Chance(60);
        const int n = curved ? 4 : 2 + r.Below(3);
        tagMEGAPACK* path = mpplMegaPackAlloc(1, DWORD(n));
        mpplMegaPackAlloc_AssignPline(path, 0, DWORD(n));
        POINT* pts = mpplMegaPackLinePoints(path, 0);
        INT* types = mpplMegaPackLineTypes(path, 0);
        for (int i = 0; i < n; ++i) {
            pts[i] = POINT{LONG(i) * width / (n - 1), LONG(r.Below(40000)) - 20000};
            types[i] = MPT_LINE;
        }
        if (curved) {
            types[0] = MPT_BEZIER;
            types[1] = MPT_CONTROL1;
            types[2] = MPT_CONTROL2;
        }
        types[n - 1] = MPT_END;
        return path;
    }

    static void Show(Digest& d, GlyphContext& dc)
    {
        d.Value(dc.runs.size());
        for (const GlyphRun& run : dc.runs) {
            d.Value(run.codes.size());
            d.Bytes(run.codes.data(), run.codes.size() * 2);
            d.Bytes(run.positions.data(), run.positions.size() * sizeof(POINT));
            d.Bytes(run.angles.data(), run.angles.size() * sizeof(float));
            d.Value(run.style);
            d.Value(run.scale);
        }
        for (const std::string& c : dc.calls) d.Text(c);
        d.Value(dc.megalines);
        d.Bytes(dc.megalineBounds.data(), dc.megalineBounds.size() * sizeof(RECT));
        dc = GlyphContext{};
    }

    void Figures(Digest& d, int* lines)
    {
        DWORD overflow = 0;
        tagTEXTLAYOUTINFO info{};
        info.cbSize = sizeof info;
        EXPECT_EQ(engine->GetLayoutInfo(&overflow, &info), S_OK);
        d.Value(overflow);
        d.Value(info);
        *lines = info.nLines;
        for (LONG p = 0; p < 6; ++p) {
            tagTEXTPARAINFO para{};
            para.cbSize = sizeof para;
            engine->GetParagraphInfo(p, &para);
            d.Value(para);
        }
    }

    // One case: its digest and the lines of its first layout.
    std::string Case(int seed)
    {
        Random r(uint64_t(seed) + 1000);
        const std::vector<ParagraphText> text = Text(r);
        const LONG style = MakeTextStyle(table, text);
        EXPECT_NE(style, -1);
        const LONG widths[] = {1, 3000, 20000, 60000, 160000, 400000};
        const LONG width = widths[r.Below(6)] + LONG(r.Below(5000));
        const LONG height = r.Chance(20) ? LONG(r.Below(30000)) : 40000 + LONG(r.Below(400000));
        DWORD flags = DWORD(r.Below(4));
        flags |= DWORD(r.Below(3)) << 4;
        flags |= DWORD(r.Below(4)) << 8;
        if (r.Chance(20)) flags |= TEXTPLACE_FLIPPED;
        if (r.Chance(20)) flags |= TEXTPLACE_TOP_ON_PATH;
        if (r.Chance(10)) flags |= TEXTPLACE_WHITE_BOX;
        tagTEXTPLACEMENT frame = Frame(width, height, flags);
        if (r.Chance(25)) {
            // A turned frame.
            frame.ptBaseEnd = POINT{width * 4 / 5, width * 3 / 5};
            frame.ptHeightEnd = POINT{-height * 3 / 5, height * 4 / 5};
        }
        if (r.Chance(15)) frame.ptHeightEnd = POINT{-frame.ptHeightEnd.x, -frame.ptHeightEnd.y}; // mirrored
        tagMEGAPACK* path = r.Chance(30) ? Path(r, width) : nullptr;
        frame.lpPath = path;
        engine->SetPlainDrawing(r.Chance(70));
        engine->SetClipOverflow(r.Chance(50));

        Digest d;
        GlyphContext dc;
        EXPECT_EQ(engine->LayoutTextData(&frame, style, static_cast<IMorDrawContext*>(&dc), IID_IMorDrawContext), S_OK);
        int lines = 0;
        Show(d, dc);
        Figures(d, &lines);
        // Typing and deleting at random places, each change drawn again.
        if (r.Chance(40)) {
            EXPECT_EQ(engine->LayoutTextData(&frame, style, nullptr, GUID_NULL), S_OK);
            EXPECT_EQ(engine->SetOutput(static_cast<IMorDrawContext*>(&dc), IID_IMorDrawContext), S_OK);
            IMorTextEdit* edit = nullptr;
            EXPECT_EQ(engine->GetEditInterface(&edit), S_OK);
            edit->ShowCaret(TRUE);
            for (int step = 0; step < 6; ++step) {
                for (int m = r.Below(20); m > 0; --m) edit->MoveCharRight(FALSE);
                switch (r.Below(4)) {
                case 0: edit->TypeChar(WCHAR(kAlphabet[r.Below(20)])); break;
                case 1: edit->DeleteBackward(1 + r.Below(3)); break;
                case 2: edit->InsertParagraphBreak(); break;
                default: edit->DeleteForward(1); break;
                }
                Show(d, dc);
                int ignored = 0;
                Figures(d, &ignored);
            }
            edit->ShowCaret(FALSE);
            edit->Release();
            engine->DetachOutput(nullptr, nullptr);
        }
        mpplMegaPackFree(path);
        table->ReleaseStyle(style);
        engine->Reset();
        std::ostringstream out;
        out << seed << ' ' << lines << ' ' << std::hex << d.h;
        return out.str();
    }

    std::vector<LONG> fonts;
    std::vector<LONG> paragraphs;
};

TEST_F(LayoutCorpus, LayoutsEqualTheRecordedOnes)
{
    const char* out = std::getenv("KMF_LAYOUT_CORPUS_OUT");
    const int cases = out ? kRecordedCases : kCheckedCases;
    std::vector<std::string> got;
    for (int seed = 0; seed < cases; ++seed) got.push_back(Case(seed));
    if (out) {
        std::ofstream file(out);
        for (const std::string& line : got) file << line << '\n';
        return;
    }
    std::ifstream file(KMF_LAYOUT_CORPUS);
    ASSERT_TRUE(file) << KMF_LAYOUT_CORPUS;
    std::vector<std::string> want;
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) want.push_back(line);
    ASSERT_EQ(want.size(), size_t(kRecordedCases));
    int lines = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << "case " << i << " (seed, lines of the first layout, digest)";
        lines += std::atoi(got[i].c_str() + got[i].find(' ') + 1);
    }
    // The cases break into many lines, not into one each.
    EXPECT_GT(lines, 4 * cases);
}

} // namespace
} // namespace engine_test
