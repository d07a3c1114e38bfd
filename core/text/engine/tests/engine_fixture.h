// What the engine tests share: a document that answers with a real style
// table, a draw context that records the glyphs and paths it is given, text
// data styles built from paragraph descriptions, and fonts of the pinned faces.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/interfaces/ui_manager.h"
#include "current_styles.h"
#include "null_interfaces.h"

namespace engine_test {

// A text handed to the engine as a BSTR, freed at scope end.
struct Bstr {
    explicit Bstr(const char16_t* s) : p(SysAllocString(reinterpret_cast<const WCHAR*>(s))) {}
    ~Bstr() { SysFreeString(p); }
    BSTR p;
};

// The command groups of a document, as far as the text engine uses them:
// one group (the text commands) whose items keep states and values.
class FakeUIManager final : public IMorUIManager {
public:
    std::map<int, DWORD> states;
    std::map<int, LONG> values;
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Init(IUnknown*, IUnknown*, IUnknown*) override { return S_OK; }
    STDMETHODIMP AddGroup(REFGUID, int, DWORD*, int, int*) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveGroup(int) override { return E_NOTIMPL; }
    STDMETHODIMP FindGroup(REFGUID group, int* row) override;
    STDMETHODIMP GetGroupInfo(int, DWORD**) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemHandler(int, int, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP InvokeItem(int, int) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemState(int row, int item, DWORD state, int) override;
    STDMETHODIMP SetItemStateBits(int, int, DWORD, int) override { return E_NOTIMPL; }
    STDMETHODIMP ClearItemStateBits(int, int, DWORD, int) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemState(int row, int item, DWORD* state) override;
    STDMETHODIMP ExecuteItem(int row, int item, LONG_PTR argument, int) override;
    STDMETHODIMP QueryItem(int row, int item, LONG_PTR argument) override;
    STDMETHODIMP UpdateGroup(int) override { return S_OK; }
};

class FakeDocument final : public KmfNullDocument {
public:
    explicit FakeDocument(IMorStyleTable* table) : m_table(table) { m_table->AddRef(); }
    ~FakeDocument() { m_table->Release(); }
    FakeUIManager* ui = nullptr;
    CurrentStyles* current = nullptr; // the tools' current fill and pen, when set
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override;
    STDMETHODIMP GetUIManager(IMorUIManager** out) override
    {
        *out = ui;
        return ui ? S_OK : E_NOTIMPL;
    }

private:
    IMorStyleTable* m_table;
};

struct GlyphRun {
    std::vector<POINT> positions;
    std::vector<float> angles;
    std::u16string codes;
    LONG style = -1;
    float scale = 0;
};

// Records DrawGlyphs runs and the names of path calls.
class GlyphContext final : public IMorDrawContext {
public:
    DWORD flags = 0;
    tagDEVICETYPE device{};
    std::vector<GlyphRun> runs;
    std::vector<std::string> calls;
    int megalines = 0;
    std::vector<RECT> megalineBounds;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetMapper(IMorMapper** out) override;
    STDMETHODIMP GetDocument(IMorDocument**) override { return E_NOTIMPL; }
    STDMETHODIMP GetStyleTable(IMorStyleTable**) override { return E_NOTIMPL; }
    STDMETHODIMP GetColorTransform(IMorColorTransform**) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipRect(RECT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDeviceType(tagDEVICETYPE** out) override
    {
        *out = &device;
        return S_OK;
    }
    STDMETHODIMP SetROP2(int, int* old) override;
    STDMETHODIMP SaveRestoreState(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetTarget(HDC*, int*, int*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP SetTarget(HDC, int, int, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetFlags(DWORD* out) override
    {
        *out = flags;
        return S_OK;
    }
    STDMETHODIMP SetFlags(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP AddFlags(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveFlags(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP ApplyMatrix(const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, const POINT*, const POINT*,
                             float) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetStyle(LONG id, int kind, LONG* old) override;
    STDMETHODIMP BeginPath() override { return Named("BeginPath"); }
    STDMETHODIMP EndPath() override { return Named("EndPath"); }
    STDMETHODIMP AbortPath() override { return Named("AbortPath"); }
    STDMETHODIMP ClearPath() override { return Named("ClearPath"); }
    STDMETHODIMP FillOutlines() override { return Named("FillOutlines"); }
    STDMETHODIMP StrokeOutlines() override { return Named("StrokeOutlines"); }
    STDMETHODIMP FillAndStrokeOutlines() override { return Named("FillAndStrokeOutlines"); }
    STDMETHODIMP GetOutlines(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP SetOutlines(IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseObject(IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP CreatePathBuilder(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP AddMegaline(const tagMEGAPPLINE* outline) override;
    STDMETHODIMP DrawBitmap(const POINT*, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP DrawCrossedFrame(const POINT*) override { return E_NOTIMPL; }
    STDMETHODIMP DrawBlend(const tagMEGAPPLINE* const*, int, const LONG*, const LONG*, int, const void*, int, float,
                           int) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP DrawText(const void*, LONG, LONG, const WCHAR*) override { return E_NOTIMPL; }
    STDMETHODIMP DrawTextObject(const void*, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP DrawGlyphs(const POINT* positions, const float* angles, const WCHAR* codes, int count, LONG style,
                            float scale, const tagCOLORDATALITE* colour) override;
    STDMETHODIMP Reserved37() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved38(void*) override { return E_NOTIMPL; }
    STDMETHODIMP EndDraw() override { return E_NOTIMPL; }

private:
    HRESULT Named(const char* name)
    {
        calls.push_back(name);
        return S_OK;
    }
};

struct RunText {
    std::u16string chars;
    LONG font;
};
struct ParagraphText {
    LONG style;
    std::vector<RunText> runs;
};

// A published text data style of these paragraphs; -1 on failure.
LONG MakeTextStyle(IMorStyleTable* table, const std::vector<ParagraphText>& text);
// The plain text (marks as \r) of a text data style.
std::u16string TextOf(IMorStyleTable* table, LONG textStyle);

// A straight frame of width x height at the origin, no frame text.
tagTEXTPLACEMENT Frame(LONG width, LONG height, DWORD flags = 0);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A published font style of a pinned face (fill: built-in black).
    LONG Font(const char* face, float size, DWORD flags = 0, LONG fill = 3, LONG pen = -1);
    LONG Paragraph(DWORD alignment, float spacing = 1.0f);
    // The font object of a style id (a reference).
    IMorFontStyle* FontOf(LONG id);
    // Advance (A + B + C) of one character in a font style.
    LONG Advance(LONG font, WCHAR ch);
    LONG Uses(LONG id);

    IMorStyleTable* table = nullptr;
    FakeDocument* doc = nullptr;
    IMorTextEngine* engine = nullptr;
    LONG sans = -1; // DejaVu Sans 24 pt
    LONG para = -1; // left, spacing 1
};

} // namespace engine_test
