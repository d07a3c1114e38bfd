// The text engine over 10,000 characters of DejaVu Sans in 40 paragraphs,
// laid into a 160 mm column: layout alone (measuring, line breaking,
// placement), layout with every glyph outline rendered into an outline list,
// and the re-layout after typing one character into the loaded text; beside
// layout alone, HarfBuzz shaping with greedy breaking into the same lines.
#include "kmf/guids.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/render/outline_list.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/library_testing.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "kmf/text/text_data.h"
#include "null_interfaces.h"
#include "recording_draw_context.h"
#include "win/com.h"

#include <benchmark/benchmark.h>
#include <hb.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr LONG kColumn = 160000;
// Only the HarfBuzz peer reads this. It has to equal the size given to styleCreateFont below, or
// the two sides would break lines at different widths.
constexpr double kPoints = 10.0;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr LONG kPage = 2000000;

// The least document the engine can lay out with: it answers for its own interface and hands over
// the style table, and the base class covers the rest. The table pointer is null until Library
// fills it.
class Document final : public KmfNullDocument {
public:
    IMorStyleTable* table = nullptr;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorDocument) {
            *out = static_cast<IMorDocument*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the object is a member of the static Library and must not be
    // deleted by a Release. For the same reason QueryInterface hands out the pointer without
    // counting.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override
    {
        // The caller receives a reference of its own to release, so the table has to exist by the
        // time this is called.
        table->AddRef();
        *out = table;
        return S_OK;
    }
};

// 40 paragraphs of 250 characters: words of 1 to 10 letters, each ending in
// its paragraph mark.
const std::vector<std::u16string>& Paragraphs()
{
    static const std::vector<std::u16string> paras = [] {
        std::vector<std::u16string> v;
        uint32_t seed = 12345;
        // A linear congruential generator with a fixed seed, wrapping at 32 bits, so every run
        // gets the same text. The callers shift right by 16 because the low bits of such a
        // generator repeat after short periods.
        auto next = [&] { return seed = seed * 1103515245u + 12345u; };
        const char* letters = "etaoinshrdlucmfwypvbgkqjxz";
        for (int p = 0; p < 40; ++p) {
            std::u16string s;
            while (s.size() < 249) {
                const int len = 1 + int((next() >> 16) % 10);
                // Letters stop at 248 so that the space after them brings the paragraph to exactly
                // 249 characters. The mark makes it 250, and 40 paragraphs give the 10,000
                // characters that the item counts below assume.
                for (int k = 0; k < len && s.size() < 248; ++k) s.push_back(char16_t(letters[(next() >> 16) % 26]));
                s.push_back(u' ');
            }
            s.resize(249);
            s.push_back(u'\r');
            v.push_back(s);
        }
        return v;
    }();
    return paras;
}

// Loads the paragraphs into a style table as one text style, whose id ends up in text. An early
// return leaves ok false, and the benchmarks then skip instead of laying out.
struct Library {
    Document doc;
    LONG text = -1;
    bool ok = false;
    Library()
    {
        if (FAILED(KmfSetClassOverride(CLSID_CDocUnknown, KMF_FAKES_PATH)) || KmfInit(1, nullptr, nullptr) != 0) return;
        KmfCreateInstance(CLSID_CStyleTable, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyleTable,
                          reinterpret_cast<void**>(&doc.table));
        if (!doc.table) return;
        LONG font = -1, paragraph = -1;
        if (FAILED(styleCreateFont(&font, doc.table, "DejaVu Sans", 0, 10.0f, 0, 3, -1, -1))) return;
        // The paragraph style takes the font's id, so the font has to be created first.
        if (FAILED(styleCreateParagraph(&paragraph, doc.table, 2, 1.2f, font, -1))) return;
        const std::vector<std::u16string>& paras = Paragraphs();
        DWORD chars = 0;
        for (const std::u16string& s : paras) chars += DWORD(s.size());
        tagMORTEXTDATA* block = textDataAlloc(40, 40, chars);
        for (DWORD i = 0; i < 40; ++i) {
            textDataAlloc_AssignParagraph(block, i, 1);
            textDataParagraph(block, i)->nStyle = paragraph;
            // Each paragraph consists of a single run that covers all its characters, the
            // paragraph mark included.
            textDataAlloc_AssignStage(block, i, 0, DWORD(paras[i].size()));
            tagMORTEXTRUN* r = textDataRun(block, i, 0);
            r->nFont = font;
            std::memcpy(textDataChars(block, r), paras[i].data(), paras[i].size() * 2);
        }
        // The record is a 32-byte header followed by the text block, held in DWORDs to keep the
        // header aligned. Adding 3 rounds up to a whole DWORD: a block of 101 bytes needs (32 +
        // 101 + 3) / 4 = 34 of them, while cbSize keeps the exact 133.
        std::vector<DWORD> record((32 + block->cbSize + 3) / 4, 0);
        auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data());
        head->cbSize = 32 + block->cbSize;
        head->dwKind = STYLEREC_TEXT | TRANSPORT_BODY_IDS;
        head->nRecordId = -1;
        std::memcpy(reinterpret_cast<BYTE*>(record.data()) + 32, block, block->cbSize);
        // The record holds its own copy by now, so the block can go.
        textDataFree(block);
        IMorStyle* style = nullptr;
        if (FAILED(doc.table->CreateStyle(CLSID_CTextStyle, &text, &style))) return;
        const HRESULT hr = style->Apply(head);
        style->Release();
        LONG published = -1;
        ok = SUCCEEDED(hr) && SUCCEEDED(doc.table->EditStyle(text, &published, nullptr, FALSE));
        // Layouts must use the id that EditStyle returned, not the one from CreateStyle. It stays
        // -1 if EditStyle wrote none.
        text = published;
    }
};

Library& Lib()
{
    // Built on first use, so a run of the HarfBuzz peer alone does not start the library.
    static Library lib;
    return lib;
}

// The base line runs from the origin to the right by the column's width, and the height runs down
// from the same origin, whose coordinates are zero from the initializer.
tagTEXTPLACEMENT Column()
{
    tagTEXTPLACEMENT p{};
    p.ptBaseEnd = POINT{kColumn, 0};
    p.ptHeightEnd = POINT{0, kPage};
    return p;
}

// Call this only after Lib().ok has been checked, since the engine is given the document with its
// style table. The caller releases the engine.
IMorTextEngine* Engine()
{
    IMorTextEngine* engine = nullptr;
    KmfCreateTextEngine(&engine);
    engine->SetDocument(static_cast<IMorDocument*>(&Lib().doc));
    return engine;
}

void BM_LayoutOnly(benchmark::State& state)
{
    if (!Lib().ok) return state.SkipWithError("library or fonts not available");
    IMorTextEngine* engine = Engine();
    const tagTEXTPLACEMENT frame = Column();
    LONG lines = 0;
    for (auto _ : state) {
        engine->LayoutTextData(&frame, Lib().text, nullptr, GUID_NULL);
        tagTEXTLAYOUTINFO info{};
        // The size has to be set before the call, as it tells the callee how large a structure it
        // may fill.
        info.cbSize = sizeof info;
        engine->GetLayoutInfo(nullptr, &info);
        lines = info.nLines;
        benchmark::DoNotOptimize(lines);
    }
    // The line count is reported so that it can be compared with the peer's: the timings are
    // comparable only if both break the text alike.
    state.counters["lines"] = double(lines);
    state.SetItemsProcessed(state.iterations() * 10000);
    engine->Release();
}
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMillisecond);

// The peer: the same paragraphs shaped by HarfBuzz from the font file's
// bytes (read once, as a program reads it), advances scaled to document
// units, broken greedily into lines of the column as the engine breaks
// them (at the last space before the word that overflows, a run of spaces
// hanging past the end) and placed along each line.
struct Shaper {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = nullptr;
    double toUnits = 0;
    Shaper()
    {
        FILE* f = std::fopen(kFontFile, "rb");
        // Without the file all pointers stay null. ok() then stops at the blob, and the HarfBuzz
        // destroy functions accept null.
        if (!f) return;
        std::string bytes;
        char chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
        std::fclose(f);
        // The blob copies the bytes because the string holding them ends with this constructor.
        blob = hb_blob_create(bytes.data(), unsigned(bytes.size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
        face = hb_face_create(blob, 0);
        font = hb_font_create(face);
        const unsigned upem = hb_face_get_upem(face);
        // With the scale set to the units per em, advances come back in font units, and toUnits
        // turns them into micrometres. For 2048 units per em the factor is 10 * 25400 / 72 / 2048,
        // about 1.72.
        hb_font_set_scale(font, int(upem), int(upem));
        toUnits = kPoints * 25400.0 / 72.0 / upem;
        buffer = hb_buffer_create();
    }
    ~Shaper()
    {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    bool ok() const { return blob && hb_face_get_glyph_count(face) > 0; }

    // The lines of the paragraphs; x receives every glyph's place on its line.
    int Layout(std::vector<LONG>& x)
    {
        int lines = 0;
        for (const std::u16string& s : Paragraphs()) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(s.data()), int(s.size()), 0, int(s.size()));
            // Clearing the buffer also drops direction, script and language, so they have to be
            // guessed again for each paragraph before shaping.
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
            x.resize(n);
            unsigned start = 0;
            while (start < n) {
                LONG width = 0;
                unsigned stop = n; // one past the line's last glyph
                int lastSpace = -1;
                for (unsigned i = start; i < n; ++i) {
                    // A cluster is an index into the UTF-16 text, which need not equal the glyph's
                    // index. The test up to 32 also takes in the paragraph mark, so the mark hangs
                    // like a space and never opens a line.
                    const bool space = s[info[i].cluster] <= 32;
                    const LONG w = LONG(pos[i].x_advance * toUnits + 0.5);
                    if (width + w > kColumn) {
                        if (space) {
                            while (i < n && s[info[i].cluster] <= 32) ++i;
                            stop = i;
                        } else {
                            // A word that overflows moves down whole: with the last space at glyph
                            // 40, the next line starts at 41 and those glyphs are placed again
                            // from zero. A word with no space before it is cut at the overflowing
                            // glyph. If that is the line's first glyph, it is taken anyway, so
                            // that the loop moves on.
                            stop = lastSpace > int(start) ? unsigned(lastSpace) + 1 : (i == start ? i + 1 : i);
                        }
                        break;
                    }
                    if (space) lastSpace = int(i);
                    x[i] = width;
                    width += w;
                }
                ++lines;
                start = stop;
            }
        }
        return lines;
    }
};

void BM_LayoutOnly_PeerHarfBuzz(benchmark::State& state)
{
    // The font is read and set up outside the timed loop, so only shaping, breaking and placement
    // count.
    Shaper shaper;
    if (!shaper.ok()) return state.SkipWithError("DejaVu Sans is not installed");
    std::vector<LONG> x;
    int lines = 0;
    for (auto _ : state) {
        lines = shaper.Layout(x);
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["lines"] = double(lines);
    state.counters["goal"] = 2.0;
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LayoutOnly_PeerHarfBuzz)->Unit(benchmark::kMillisecond);

void BM_LayoutAndOutlines(benchmark::State& state)
{
    if (!Lib().ok) return state.SkipWithError("library or fonts not available");
    IMorTextEngine* engine = Engine();
    const tagTEXTPLACEMENT frame = Column();
    for (auto _ : state) {
        IMorOutlineList* list = nullptr;
        // Each pass fills a new list and releases it, so the time includes creating and freeing
        // the list as well as the layout.
        outlineListCreate(&list);
        engine->LayoutTextData(&frame, Lib().text, list, IID_IMorOutlineList);
        int count = 0;
        list->GetCount(&count);
        benchmark::DoNotOptimize(count);
        list->Release();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    engine->Release();
}
BENCHMARK(BM_LayoutAndOutlines)->Unit(benchmark::kMillisecond);

void BM_RelayoutAfterTyping(benchmark::State& state)
{
    if (!Lib().ok) return state.SkipWithError("library or fonts not available");
    IMorTextEngine* engine = Engine();
    const tagTEXTPLACEMENT frame = Column();
    // The text has to be loaded by a full layout before the edit interface can work on it.
    engine->LayoutTextData(&frame, Lib().text, nullptr, GUID_NULL);
    IMorTextEdit* edit = nullptr;
    engine->GetEditInterface(&edit);
    // The caret takes its first place when shown, which needs a context.
    kmf_fake_draw::RecordingDrawContext dc;
    engine->SetOutput(static_cast<IMorDrawContext*>(&dc), IID_IMorDrawContext);
    edit->ShowCaret(TRUE);
    edit->ShowCaret(FALSE);
    edit->MoveTextEnd(FALSE);
    for (auto _ : state) {
        edit->TypeChar(u'x');
        // Deleting the typed character restores the text, so it does not grow from pass to pass.
        // Each pass is two edits, hence the factor 2 in the item count.
        edit->DeleteBackward(1);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    edit->Release();
    // The engine is released while dc, which it was given as output, is still in scope.
    engine->Release();
}
BENCHMARK(BM_RelayoutAfterTyping)->Unit(benchmark::kMillisecond);

} // namespace
