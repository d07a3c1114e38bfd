// Native files of random drawings against the files saved before the load
// and save were made faster: random pages, layers, guidelines, styles of
// every kind and objects of every kind (nested groups and blends among
// them). Each drawing's file must hold the bytes recorded for it; loaded
// into a new document it must show what the recorded document showed (the
// objects' own records page by page, the export stream, the undo state)
// and save to the bytes recorded for that. The records are one line per drawing
// in data/kmf_corpus.txt.
//
// KMF_FILE_CORPUS_OUT=<file> writes the present code's lines instead, for a
// change that means to alter the file.
#include "iekmf40.h"
#include "kv_test_scratch.h"
#include "preview_drawing.h"
#include "stream_test_util.h"

#include "kbl32c.h"
#include "kmf/document/record_stream.h"
#include "kmf/interfaces/undo.h"
#include "kmf/records/objects.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using FileBytes = std::vector<unsigned char>;
using stream_test::Refs;

// Seeds run from 0 to 39, one recorded line each. The test demands as many lines as drawings, so
// changing this number means writing the data file again.
constexpr int kDrawings = 40;

// A small xorshift generator of the test's own, so the drawings don't hang on a standard library's
// distributions. The recorded digests depend on the exact sequence of draws: one draw added,
// dropped or moved changes everything after it in that drawing. A state of zero would stay zero
// for good, and the seeds used here don't give it.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 7) {}
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Drops the 11 lowest bits and keeps the 32 above them.
        return uint32_t(state >> 11);
    }
    // Gives 0 to n - 1. The n must be positive, since zero would divide by zero.
    int Below(int n) { return int(Next() % uint32_t(n)); }
    // Takes one draw whatever the percentage. Chance(30) is true for 0 to 29 out of 0 to 99.
    bool Chance(int percent) { return Below(100) < percent; }
    // From -20000 to 179999, so some objects get negative coordinates.
    LONG Coord() { return LONG(Below(200000)) - 20000; }
};

// A running 64-bit hash, fed byte by byte, where the order of the bytes counts. Both constants are
// baked into the recorded lines, so changing either one makes all of them stale.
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
        // Hashes the value as it lies in memory, so a type with padding would bring in undefined
        // bytes. The width counts too: an int feeds four bytes, a 64-bit size_t eight.
        Bytes(&v, sizeof v);
    }
    void Record(const stream_test::Bytes& r)
    {
        // The size goes in first to mark where records end. Without it, "ab" then "c" would hash
        // the same as "a" then "bc".
        Value(r.size);
        Bytes(r.data(), r.size);
    }
};

std::vector<tagMORGUIDELINE> Guidelines(Random& r)
{
    std::vector<tagMORGUIDELINE> lines(size_t(1 + r.Below(4)));
    // A braced list is evaluated left to right, so the flag's draw surely comes before the
    // coordinate's. The number of lines, 1 to 4, is drawn before both.
    for (tagMORGUIDELINE& line : lines) line = {DWORD(r.Chance(50) ? GUIDELINE_BOUNDED : 0), r.Coord(), 0, 0};
    return lines;
}

class KmfFileCorpus : public testing::Test {
protected:
    void SetUp() override
    {
        stream_test::InstallEverything();
        // The previews drawn as the program draws them, their outlines lent
        // to the draw context: the files hold their pixels.
        previews = std::make_unique<stream_test::PreviewDrawing>();
        // mkdtemp writes the unique name over the X's, so it needs a writable string that outlives
        // the call.
        std::string pattern = (KvTestScratch() / "kmf_file_corpus.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // The folder must be empty before rmdir can remove it, and all saves of this fixture go to
        // this one file.
        std::remove(Path().c_str());
        ::rmdir(folder.c_str());
        test_docs::RemoveDocumentLinks();
        previews.reset();
    }
    std::string Path() const { return folder + "/d.kmf"; }

    // Saves over the same path each time and returns the whole content, so a later save doesn't
    // disturb bytes already returned.
    FileBytes Saved(IMorDocument* doc)
    {
        EXPECT_EQ(KmfFileSave(doc, Path().c_str()), S_OK);
        std::ifstream in(Path(), std::ios::binary);
        return FileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Styles of the document the objects pick from.
    struct Styles {
        // Any of these lists can stay empty, and text stays -1 when no text style was made. Users
        // of the struct must cope with both.
        std::vector<LONG> fills, pens, shadows, veils, images;
        LONG text = -1;
    };

    // The order matters: the text style's font takes the first fill, and the bitmap fill takes the
    // first image. A style that can't be created is left out of its list and the drawing goes on
    // without it.
    static Styles MakeStyles(IMorDocument* doc, Random& r)
    {
        Styles s;
        for (int i = 1 + r.Below(4); i > 0; --i) {
            LONG id = -1;
            if (SUCCEEDED(styleCreateSolidFill(&id, doc, RGB(r.Below(256), r.Below(256), r.Below(256)), STYLEREC_FILL,
                                               FALSE)))
                s.fills.push_back(id);
        }
        tagFPOINT arrowPoints[3] = {{0, 0}, {10, 5}, {0, 10}};
        INT arrowTypes[3] = {MPT_LINE, MPT_LINE, MPT_END};
        // The outline only points at these local arrays, so they have to live until the last arrow
        // of the loop below is made.
        tagFMEGAPLINE line{arrowPoints, arrowTypes, 3, 1};
        tagFMEGAPPLINE outline{&line, 1};
        for (int i = r.Below(4); i > 0; --i) {
            LONG arrow = -1, id = -1;
            // Without an arrow the id stays -1 and is handed to the pen like that, so about half
            // of the pens have none.
            if (r.Chance(50)) styleCreateArrow(&arrow, doc, 1.0f + float(r.Below(4)), &outline);
            if (SUCCEEDED(styleCreatePen(&id, doc, kSolidPatternWord, kSolidPatternWord, 1 + r.Below(200),
                                         RGB(r.Below(256), 0, r.Below(256)), PENJOIN_ROUND, PENCAP_ROUND, 0, 0, 0.0f,
                                         1.0f, arrow, -1, 0)))
                s.pens.push_back(id);
        }
        if (r.Chance(50)) {
            tagMORSHADOWSTYLEDATA shade{};
            shade.cbSize = sizeof shade;
            shade.dwType = 1;
            shade.x.nUnits = r.Below(500);
            shade.y.nUnits = r.Below(500);
            // Packing into null gives the size needed, and the second call fills a record of that
            // size.
            const UINT size = stylePackShadow(nullptr, 0, &shade);
            stream_test::Bytes record(size);
            stylePackShadow(record.data(), size, &shade);
            LONG id = -1;
            if (SUCCEEDED(styleCreate(&id, doc, &CLSID_CShadowStyle, record.head()))) s.shadows.push_back(id);
        }
        if (r.Chance(50)) {
            const UINT size = stylePackSolidFill(nullptr, 0, RGB(128, 128, 128), STYLEREC_TRANSPARENCY, FALSE);
            stream_test::Bytes record(size);
            // The size was measured with another colour, which works as long as the packed size
            // doesn't depend on the colour.
            stylePackSolidFill(record.data(), size, RGB(r.Below(256), 128, 128), STYLEREC_TRANSPARENCY, FALSE);
            LONG id = -1;
            if (SUCCEEDED(styleCreate(&id, doc, &CLSID_CFillStyle2, record.head()))) s.veils.push_back(id);
        }
        if (r.Chance(40)) {
            const short bits = KBLCreateImage(2 + r.Below(9), 2 + r.Below(7), 24);
            // Fills all the bytes the image counts as its size, so that no uninitialised ones can
            // reach the saved file and change its digest from run to run.
            if (BYTE* p = KBLGetBits(bits))
                for (DWORD i = 0; i < KBLSizeImage(bits); ++i) p[i] = BYTE(r.Below(256));
            LONG id = -1;
            if (bits && SUCCEEDED(styleCreateBitmap(&id, doc, bits))) s.images.push_back(id);
            KBLDeleteImage(bits);
            LONG fill = -1;
            if (!s.images.empty() &&
                SUCCEEDED(styleCreateBitmapFill(&fill, doc, TRUE, 200, 100, s.images[0], STYLEREC_FILL, FALSE)))
                s.fills.push_back(fill);
        }
        // The chance is drawn before the list is tested, so the draw is used up even when there
        // are no fills.
        if (r.Chance(40) && !s.fills.empty()) {
            LONG font = -1, paragraph = -1, text = -1;
            if (SUCCEEDED(styleCreateFont(&font, doc, "Liberation Sans", 0, 12.0f, 0, s.fills[0], -1, -1)) &&
                SUCCEEDED(styleCreateParagraph(&paragraph, doc, 0, 1.5f, font, -1))) {
                const stream_test::Bytes record = test_docs::TextRecord(u"Cell text", paragraph, font);
                if (SUCCEEDED(styleCreate(&text, doc, &CLSID_CTextStyle, record.head()))) s.text = text;
            }
        }
        return s;
    }

    static LONG Pick(Random& r, const std::vector<LONG>& ids)
    {
        // An empty list returns -1 without a draw, because the test stops at the first condition.
        // Otherwise one draw decides for none in 30 of 100 cases, and a second one chooses the id.
        return ids.empty() || r.Chance(30) ? -1 : ids[size_t(r.Below(int(ids.size())))];
    }

    // At most one style of each kind. With styles to choose from, a fill or pen is set in 70% of
    // cases, but a shadow in 20% of 70%, which is 14%.
    static Refs StyleRefs(Random& r, const Styles& s)
    {
        Refs refs;
        if (const LONG f = Pick(r, s.fills); f != -1) refs.push_back({f, STYLEKIND_FILL});
        if (const LONG p = Pick(r, s.pens); p != -1) refs.push_back({p, STYLEKIND_PEN});
        if (r.Chance(20))
            if (const LONG h = Pick(r, s.shadows); h != -1) refs.push_back({h, STYLEKIND_SHADOW});
        if (r.Chance(20))
            if (const LONG v = Pick(r, s.veils); v != -1) refs.push_back({v, STYLEKIND_TRANSPARENCY});
        return refs;
    }

    static stream_test::Bytes Shape(Random& r, const Styles& s)
    {
        // Drawn before the kind is known, so the bitmap and the table use up these draws too,
        // though they ignore the result.
        const Refs refs = StyleRefs(r, s);
        switch (r.Below(8)) {
        case 0:
        case 1: {
            const LONG x = r.Coord(), y = r.Coord();
            // The added 1 keeps width and height at 1 or more, so the rectangle is never empty.
            return stream_test::RectRecord(x, y, x + 1 + r.Below(30000), y + 1 + r.Below(30000), refs);
        }
        case 2: return stream_test::EllipseRecord(1 + r.Below(30000), 1 + r.Below(30000), refs);
        case 3: return stream_test::StarRecord(refs);
        case 4: return stream_test::PolygonRecord(refs);
        case 5: return stream_test::CurveRecord({r.Coord(), r.Coord()}, {r.Coord(), r.Coord()}, refs);
        case 6:
            // Needs an image style. A drawing without one gets a fixed rectangle instead.
            if (!s.images.empty()) return stream_test::BitmapRecord({{s.images[0], STYLEKIND_BITMAP}});
            return stream_test::RectRecord(0, 0, 100, 100, refs);
        default:
            return stream_test::TableRecord(DWORD(1 + r.Below(3)), DWORD(1 + r.Below(3)), Pick(r, s.fills),
                                            Pick(r, s.pens), {}, s.text);
        }
    }

    // Objects into the feeder's current page and layer: shapes, groups of
    // them (nested at times) and blends of two.
    static void Objects(stream_test::Feeder& feed, Random& r, const Styles& s, int count, int depth = 0)
    {
        for (int i = 0; i < count; ++i) {
            const int what = r.Below(20);
            // One in twenty starts a group. With depth 3 as the limit, groups nest at most three
            // deep, and at the limit the same draw gives a plain shape. The group's members don't
            // count towards this call's count.
            if (what == 0 && depth < 3) {
                EXPECT_EQ(feed.Run(stream_test::GroupRecord(OBJREC_GROUP)), S_OK);
                Objects(feed, r, s, 1 + r.Below(5), depth + 1);
                EXPECT_EQ(feed.Run(stream_test::GroupRecord(OBJREC_GROUP_END)), S_OK);
            } else if (what == 1 && depth == 0) {
                // A blend is fed as its own record, a rectangle, a curve and a second rectangle,
                // then closed by the record that also ends a group. Blends are made only at the
                // top level; inside a group the same draw gives a shape.
                EXPECT_EQ(feed.Run(stream_test::BlendRecord(1 + r.Below(6))), S_OK);
                EXPECT_EQ(feed.Run(stream_test::RectRecord(0, 0, 100, 100, StyleRefs(r, s))), S_OK);
                EXPECT_EQ(feed.Run(stream_test::CurveRecord({0, 0}, {r.Coord(), r.Coord()})), S_OK);
                EXPECT_EQ(feed.Run(stream_test::RectRecord(500, 500, 600, 600, StyleRefs(r, s))), S_OK);
                EXPECT_EQ(feed.Run(stream_test::GroupRecord(OBJREC_GROUP_END)), S_OK);
            } else {
                const stream_test::Bytes shape = Shape(r, s);
                EXPECT_EQ(feed.Run(shape), S_OK) << shape.kind();
            }
        }
    }

    // The caller owns the returned document and must release it. Null means it could not be
    // created.
    static IMorDocument* Drawing(Random& r)
    {
        const int pages = 1 + r.Below(3);
        IMorDocument* doc = stream_test::NewDocument(ULONG(pages), r.Chance(50));
        if (!doc) return nullptr;
        // Styles come before any object, since the object records refer to them by id.
        const Styles s = MakeStyles(doc, r);
        stream_test::Feeder feed(doc);
        const int layers = 1 + r.Below(3);
        // Starts at 1 because layer 0 is there already: with layers at 3, two are added and
        // objects go to layers 0 to 2.
        for (int k = 1; k < layers; ++k) {
            static const DWORD kFlags[] = {DOCLAYER_VISIBLE | DOCLAYER_PRINTABLE, DOCLAYER_LOCKED, DOCLAYER_VISIBLE, 0};
            EXPECT_EQ(feed.Run(stream_test::LayerRecord("Layer " + std::to_string(k), kFlags[r.Below(4)])), S_OK);
        }
        // The biggest drawings have a few hundred objects.
        const int scale = r.Chance(15) ? 300 : 25;
        // Runs from 0 up to and including the page count, so page 0 is filled as well as the
        // numbered pages. It gets objects on a given layer in only 30% of cases.
        for (int page = 0; page <= pages; ++page) {
            if (r.Chance(40)) {
                EXPECT_EQ(feed.Run(stream_test::PositionRecord(page, 0)), S_OK);
                EXPECT_EQ(feed.Run(stream_test::GuidelinesRecord(Guidelines(r))), S_OK);
            }
            for (int layer = 0; layer < layers; ++layer) {
                if (page == 0 && r.Chance(70)) continue;
                // The position record chooses where the following objects land, so it has to be
                // fed before them.
                EXPECT_EQ(feed.Run(stream_test::PositionRecord(page, layer)), S_OK);
                Objects(feed, r, s, r.Below(scale));
            }
        }
        return doc;
    }

    // What the loaded document shows.
    static void Show(Digest& d, IMorDocument* doc)
    {
        const int pages = doc->GetPageCount();
        d.Value(pages);
        // The counts go into the digest along with the content, so an object that moves to another
        // page changes the digest even if its record stays the same.
        d.Value(KmfCountDocumentObjects(doc));
        for (int page = 0; page <= pages; ++page) {
            const std::vector<CAbsObject*> objects = stream_test::ObjectsOf(doc, page);
            d.Value(objects.size());
            for (CAbsObject* o : objects) d.Record(stream_test::DataOf(o));
        }
        for (const stream_test::Bytes& record : stream_test::Export(doc)) d.Record(record);
        IMorUndoManager* undo = nullptr;
        if (SUCCEEDED(doc->GetUndoManager(&undo)) && undo) {
            char* name = nullptr;
            const HRESULT hr = undo->GetUndoName(&name);
            // The result is hashed even when it is a failure, so having nothing to undo is part of
            // the recorded state.
            d.Value(hr);
            // A value up to 0xFFFF is a resource number in place of a pointer, by the Windows
            // convention, and reading it as a string would crash.
            if (SUCCEEDED(hr) && name && reinterpret_cast<uintptr_t>(name) > 0xFFFF) d.Bytes(name, std::strlen(name));
            undo->Release();
        }
    }

    static std::string Line(int seed, const FileBytes& file, const Digest& loaded, int objects)
    {
        Digest bytes;
        bytes.Bytes(file.data(), file.size());
        std::ostringstream out;
        // The first three fields are decimal. std::hex stays in force once set, so both digests
        // are in hex. Lines are compared as text, so any change of format breaks them all.
        out << seed << ' ' << objects << ' ' << file.size() << ' ' << std::hex << bytes.h << ' ' << loaded.h;
        return out.str();
    }

    std::string folder;
    std::unique_ptr<stream_test::PreviewDrawing> previews;
};

TEST_F(KmfFileCorpus, FilesAndLoadedDrawingsEqualTheRecordedOnes)
{
    std::vector<std::string> got;
    for (int seed = 0; seed < kDrawings; ++seed) {
        SCOPED_TRACE(seed);
        Random r(uint64_t(seed) + 500);
        IMorDocument* doc = Drawing(r);
        ASSERT_NE(doc, nullptr);
        const FileBytes file = Saved(doc);
        const int objects = KmfCountDocumentObjects(doc);
        // Gone before the load, so what the loaded document shows can come only from the bytes.
        // The zero also proves that the save kept no reference.
        EXPECT_EQ(doc->Release(), 0u);
        IMorDocument* loaded = stream_test::NewDocument(0);
        ASSERT_EQ(KmfFileLoadBytes(loaded, file.data(), file.size()), S_OK);
        Digest d;
        // Taken before the second save, so the digest shows the document as the load left it.
        Show(d, loaded);
        // Saved again; not always the first file's bytes (the master page's
        // guidelines can change on the way), but always the recorded ones.
        const FileBytes again = Saved(loaded);
        d.Value(again.size());
        d.Bytes(again.data(), again.size());
        EXPECT_EQ(loaded->Release(), 0u);
        got.push_back(Line(seed, file, d, objects));
    }
    // Returns before any comparison, but the checks made during the loop above still count.
    if (const char* out = std::getenv("KMF_FILE_CORPUS_OUT")) {
        std::ofstream file(out);
        for (const std::string& line : got) file << line << '\n';
        return;
    }
    std::ifstream file(KMF_FILE_CORPUS);
    ASSERT_TRUE(file) << KMF_FILE_CORPUS;
    std::vector<std::string> want;
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) want.push_back(line);
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "drawing " << i << " (seed, objects, file size, file digest, loaded digest)";
}

} // namespace
