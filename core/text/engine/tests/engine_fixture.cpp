#include "engine_fixture.h"

#include "fonts_env.h"
#include "test_records.h"
#include "kmf/guids.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "kmf/text/text_data.h"
#include "win/oleauto.h"

#include <cstring>

namespace engine_test {

STDMETHODIMP FakeDocument::QueryInterface(REFIID iid, void** out)
{
    if (iid == IID_IUnknown || iid == IID_IMorDocument) {
        *out = static_cast<IMorDocument*>(this);
        return S_OK;
    }
    // Tool host and data transfer appear together, and only while a test has set current.
    // Otherwise the query falls through to E_NOINTERFACE, as for a document without tools.
    if (current && iid == IID_IMorToolHost) {
        *out = static_cast<IMorToolHost*>(&current->host);
        return S_OK;
    }
    if (current && iid == IID_IMorDataTransfer) {
        *out = static_cast<IMorDataTransfer*>(&current->transfer);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP FakeDocument::GetStyleTable(IMorStyleTable** out)
{
    // The caller gets its own reference and has to release it.
    m_table->AddRef();
    *out = m_table;
    return S_OK;
}

STDMETHODIMP FakeUIManager::FindGroup(REFGUID group, int* row)
{
    *row = group == GUID_DocumentSettingsGroup ? 0 : -1;
    return *row == 0 ? S_OK : E_FAIL;
}

STDMETHODIMP FakeUIManager::SetItemState(int row, int item, DWORD state, int)
{
    if (row != 0) return E_FAIL;
    states[item] = state;
    return S_OK;
}

STDMETHODIMP FakeUIManager::GetItemState(int row, int item, DWORD* state)
{
    // Checking count first keeps a read from inserting an entry: an item never set reads as 0 and
    // the map stays as it was.
    if (row != 0) return E_FAIL;
    *state = states.count(item) ? states[item] : 0;
    return S_OK;
}

STDMETHODIMP FakeUIManager::ExecuteItem(int row, int item, LONG_PTR argument, int)
{
    if (row != 0) return E_FAIL;
    values[item] = LONG(argument);
    return S_OK;
}

// The argument carries the address of a LONG that receives the value, whereas ExecuteItem takes
// the value itself in the same parameter. Floats travel as their raw 32 bits, which is why tests
// copy them out of values with memcpy. An item never executed gives S_FALSE and leaves the target
// untouched.
STDMETHODIMP FakeUIManager::QueryItem(int row, int item, LONG_PTR argument)
{
    if (row != 0 || !values.count(item)) return S_FALSE;
    *reinterpret_cast<LONG*>(argument) = values[item];
    return S_OK;
}

STDMETHODIMP GlyphContext::QueryInterface(REFIID iid, void** out)
{
    if (iid == IID_IUnknown || iid == IID_IMorDrawContext) {
        *out = static_cast<IMorDrawContext*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP GlyphContext::GetMapper(IMorMapper** out)
{
    *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP GlyphContext::SetROP2(int mode, int* old)
{
    // The old mode is a fixed answer, not the last one set, so code that restores it is logged as
    // "SetROP2 13".
    if (old) *old = 13;
    calls.push_back("SetROP2 " + std::to_string(mode));
    return S_OK;
}

STDMETHODIMP GlyphContext::SetStyle(LONG id, int kind, LONG* old)
{
    if (old) *old = -7;
    calls.push_back("SetStyle " + std::to_string(kind) + " " + std::to_string(id));
    return S_OK;
}

STDMETHODIMP GlyphContext::AddMegaline(const tagMEGAPPLINE* outline)
{
    ++megalines;
    RECT box{};
    GetMPPLineBounds(outline, nullptr, &box, nullptr);
    megalineBounds.push_back(box);
    calls.push_back("AddMegaline");
    return S_OK;
}

STDMETHODIMP GlyphContext::DrawGlyphs(const POINT* positions, const float* angles, const WCHAR* codes, int count,
                                      LONG style, float scale, const tagCOLORDATALITE*)
{
    GlyphRun run;
    // The arrays are copied because the run is examined after the call, when the caller's buffers
    // may be gone. The colour data is not recorded.
    run.positions.assign(positions, positions + count);
    run.angles.assign(angles, angles + count);
    run.codes.assign(reinterpret_cast<const char16_t*>(codes), size_t(count));
    run.style = style;
    run.scale = scale;
    runs.push_back(run);
    calls.push_back("DrawGlyphs");
    return S_OK;
}

LONG MakeTextStyle(IMorStyleTable* table, const std::vector<ParagraphText>& text)
{
    // The block is allocated once at its full size, so runs and characters are counted first. One
    // paragraph with runs "ab" and "c\r" gives 1 paragraph, 2 runs and 4 characters.
    DWORD runs = 0, chars = 0;
    for (const auto& p : text)
        for (const auto& r : p.runs) {
            ++runs;
            chars += DWORD(r.chars.size());
        }
    tagMORTEXTDATA* block = textDataAlloc(DWORD(text.size()), runs, chars);
    if (!block) return -1;
    for (DWORD i = 0; i < text.size(); ++i) {
        textDataAlloc_AssignParagraph(block, i, DWORD(text[i].runs.size()));
        textDataParagraph(block, i)->nStyle = text[i].style;
        for (DWORD j = 0; j < text[i].runs.size(); ++j) {
            textDataAlloc_AssignStage(block, i, j, DWORD(text[i].runs[j].chars.size()));
            tagMORTEXTRUN* r = textDataRun(block, i, j);
            r->nFont = text[i].runs[j].font;
            if (WCHAR* c = textDataChars(block, r))
                std::memcpy(c, text[i].runs[j].chars.data(), text[i].runs[j].chars.size() * 2);
        }
    }
    // The record is a 32-byte head followed by the whole text block, and cbSize covers both: a
    // block of 200 bytes makes a record of 232.
    test_docs::Record record(32 + block->cbSize);
    record.head()->cbSize = 32 + block->cbSize;
    record.head()->dwKind = STYLEREC_TEXT | TRANSPORT_BODY_IDS;
    record.head()->nRecordId = -1;
    std::memcpy(record.data() + 32, block, block->cbSize);
    textDataFree(block);
    return test_docs::CreateStyle(table, CLSID_CTextStyle, record);
}

// The bracketed results are markers that tell the failures apart in a test's output: no such
// style, a style without data, or no text extracted.
std::u16string TextOf(IMorStyleTable* table, LONG textStyle)
{
    IMorStyle* style = nullptr;
    if (FAILED(table->GetStyle(textStyle, reinterpret_cast<void**>(&style), IID_IMorStyle)) || !style) return u"<none>";
    void* data = nullptr;
    style->GetData(&data);
    style->Release();
    if (!data) return u"<empty>";
    BSTR s = textExtractPlainText(static_cast<const tagMORTEXTDATA*>(data), FALSE);
    std::u16string t = s ? std::u16string(reinterpret_cast<const char16_t*>(s), SysStringLen(s)) : u"<null>";
    SysFreeString(s);
    return t;
}

tagTEXTPLACEMENT Frame(LONG width, LONG height, DWORD flags)
{
    tagTEXTPLACEMENT p{};
    p.dwFlags = flags;
    p.ptOrigin = POINT{0, 0};
    p.ptBaseEnd = POINT{width, 0};
    p.ptHeightEnd = POINT{0, height};
    return p;
}

void EngineTest::SetUp()
{
    table = fonts_test::NewTable();
    ASSERT_NE(table, nullptr);
    doc = new FakeDocument(table);
    ASSERT_EQ(KmfCreateTextEngine(&engine), S_OK);
    ASSERT_EQ(engine->SetDocument(static_cast<IMorDocument*>(doc)), S_OK);
    // The font comes before the paragraph because Paragraph passes sans to the style it creates.
    sans = Font("DejaVu Sans", 24.0f);
    ASSERT_NE(sans, -1);
    para = Paragraph(0);
    ASSERT_NE(para, -1);
}

void EngineTest::TearDown()
{
    if (engine) {
        // A count of 0 shows that the test left no reference to the engine behind. The engine goes
        // first because the document's constant counts would not keep it alive for the engine.
        EXPECT_EQ(engine->Release(), 0u);
    }
    table->ReleaseStyle(sans);
    table->ReleaseStyle(para);
    delete doc;
    table->Release();
}

LONG EngineTest::Font(const char* face, float size, DWORD flags, LONG fill, LONG pen)
{
    LONG id = -1;
    if (FAILED(styleCreateFont(&id, table, face, flags, size, 0, fill, pen, -1))) return -1;
    return id;
}

LONG EngineTest::Paragraph(DWORD alignment, float spacing)
{
    LONG id = -1;
    if (FAILED(styleCreateParagraph(&id, table, alignment, spacing, sans, -1))) return -1;
    return id;
}

IMorFontStyle* EngineTest::FontOf(LONG id)
{
    IMorFontStyle* font = nullptr;
    table->GetStyle(id, reinterpret_cast<void**>(&font), IID_IMorFontStyle);
    return font;
}

// Sums the three ABC widths, where A and C may be negative: 2 + 15 - 1 gives 16. Returns -1 when
// the id has no font object.
LONG EngineTest::Advance(LONG font, WCHAR ch)
{
    IMorFontStyle* f = FontOf(font);
    if (!f) return -1;
    ABC abc{};
    f->GetGlyphMetrics(ch, &abc, nullptr, nullptr);
    f->Release();
    return abc.abcA + LONG(abc.abcB) + abc.abcC;
}

// Tests compare two readings of this count rather than rely on its absolute value. A style that is
// no longer in the table counts as 0.
LONG EngineTest::Uses(LONG id)
{
    IMorStyle* s = nullptr;
    if (FAILED(table->GetStyle(id, reinterpret_cast<void**>(&s), IID_IMorStyle)) || !s) return 0;
    const LONG n = s->GetUseCount();
    s->Release();
    return n;
}

} // namespace engine_test
