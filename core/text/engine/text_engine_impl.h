// The text engine's object: characters, paragraph and line records, the
// placement, the derived frame values, the outputs and the editing state.
// The layout walk is in text_layout.cpp; editing is in the files named below.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/cache.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/interfaces/outline_list.h"
#include "win/com_parts.h"

#include <list>
#include <map>
#include <vector>

namespace kmf::text {

constexpr WCHAR kMark = 13;

enum : DWORD {
    CHAR_MEASURED = 0x1,
    CHAR_HIDDEN = 0x2,
};

struct TChar {
    LONG style = -1;
    LONG advance = 0;
    LONG kerning = 0;
    LONG height = 0;
    LONG ascent = 0;
    LONG descent = 0; // 0 or negative
    LONG leading = 0;
    WCHAR code = 0;
    DWORD flags = 0;
};
using CharList = std::list<TChar>;
using CharIt = CharList::iterator;

enum : DWORD {
    LINE_ENDS_PARAGRAPH = 0x1,
    LINE_VISIBLE = 0x2,
};

struct TLine {
    CharIt first;
    CharIt last;
    int count = 0;
    LONG advance = 0;     // L
    LONG ascent = 0;      // A
    LONG descent = 0;     // D
    LONG leading = 0;     // G
    LONG offset = 0;      // along the down vector
    size_t paragraph = 0; // paragraph record used for its placement
    std::vector<POINT> positions;
    std::vector<float> angles;
    DWORD flags = 0;
};

// A caret or anchor position: before `ch`, which is character `index` of
// line `line`. With eol set it shows after the previous line's end.
struct TPos {
    int line = -1;
    int index = -1;
    CharIt ch;
    BOOL eol = FALSE;
    bool valid() const { return line >= 0; }
};

// Whether line li exists and shows; one step left or right over the visible
// positions, false when there is none (text_positions.cpp).
bool Visible(const std::vector<TLine>& lines, int li);
bool StepLeft(const std::vector<TLine>& lines, TPos& p);
bool StepRight(const std::vector<TLine>& lines, TPos& p);

enum class RenderMode { None = 0, Draw = 1, Hit = 2, Select = 3 };

class CTextEngine;

// The engine's editing interface: its own identity, the engine's count. Its
// methods are in text_movement.cpp (caret, movements, selection),
// text_clipboard.cpp, text_typing.cpp (deleting, inserting) and
// text_formatting.cpp.
class CTextEdit final : public KvCountedPart<CTextEdit, KvIids<IMorTextEdit, IID_IMorTextEdit>> {
public:
    explicit CTextEdit(CTextEngine* engine) : m_engine(engine) {}
    CTextEngine* Outer() const { return m_engine; }
    STDMETHODIMP ShowCaret(BOOL show) override;
    STDMETHODIMP GetCaretCharacter(HTEXTCHAR* out) override;
    STDMETHODIMP SetCaretToCharacter(HTEXTCHAR character, BOOL extend) override;
    STDMETHODIMP SetCaretToPoint(const POINT* point, BOOL extend) override;
    STDMETHODIMP MoveCharLeft(BOOL extend) override;
    STDMETHODIMP MoveCharRight(BOOL extend) override;
    STDMETHODIMP MoveWordLeft(BOOL extend) override;
    STDMETHODIMP MoveWordRight(BOOL extend) override;
    STDMETHODIMP MoveLineUp(BOOL extend) override;
    STDMETHODIMP MoveLineDown(BOOL extend) override;
    STDMETHODIMP MoveLineStart(BOOL extend) override;
    STDMETHODIMP MoveLineEnd(BOOL extend) override;
    STDMETHODIMP MoveTextStart(BOOL extend) override;
    STDMETHODIMP MoveTextEnd(BOOL extend) override;
    STDMETHODIMP MoveParagraphUp(BOOL extend) override;
    STDMETHODIMP MoveParagraphDown(BOOL extend) override;
    STDMETHODIMP Copy(BOOL query) override;
    STDMETHODIMP Cut(BOOL query) override;
    STDMETHODIMP Paste(BOOL query) override;
    STDMETHODIMP ClearSelection() override;
    STDMETHODIMP SelectAll() override;
    STDMETHODIMP SelectLine() override;
    STDMETHODIMP DeleteBackward(LONG count) override;
    STDMETHODIMP DeleteForward(LONG count) override;
    STDMETHODIMP InsertParagraphBreak() override;
    STDMETHODIMP InsertText(BSTR text) override;
    STDMETHODIMP TypeChar(WCHAR ch) override;
    STDMETHODIMP SetParagraphStyle(LONG id) override;
    STDMETHODIMP SetAlignment(LONG alignment) override;
    STDMETHODIMP SetLineSpacing(float factor) override;
    STDMETHODIMP ApplyTypingStyle() override;
    STDMETHODIMP AddFontAttributes(DWORD bits) override;
    STDMETHODIMP RemoveFontAttributes(DWORD bits) override;
    STDMETHODIMP SetFontSize(float size) override;
    STDMETHODIMP SetFontFace(LONG faceIndex) override;
    STDMETHODIMP SetCharset(LONG charset) override;
    STDMETHODIMP ApplyCurrentFill() override;
    STDMETHODIMP ApplyCurrentPen() override;

private:
    CTextEngine* m_engine;
};

class CTextEngine final : public KvComObject<CTextEngine, KvIids<IMorTextEngine, IID_IMorTextEngine>> {
public:
    CTextEngine();
    ~CTextEngine() override;

    STDMETHODIMP SetDocument(IUnknown* document) override;
    STDMETHODIMP LayoutTextData(const tagTEXTPLACEMENT* placement, LONG textStyle, IUnknown* output,
                                REFIID kind) override;
    STDMETHODIMP SetOutput(IUnknown* output, REFIID kind) override;
    STDMETHODIMP DetachOutput(IUnknown** output, IID* kind) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP SetClipOverflow(BOOL clip) override;
    STDMETHODIMP SetPlainDrawing(BOOL plain) override;
    STDMETHODIMP SetFrame(const tagTEXTPLACEMENT* placement) override;
    STDMETHODIMP AddParagraph(LONG paragraphStyle) override;
    STDMETHODIMP AddText(LONG textStyle, BSTR text, BOOL hidden) override;
    STDMETHODIMP EndParagraph() override;
    STDMETHODIMP Layout() override;
    STDMETHODIMP Render() override;
    STDMETHODIMP GetLayoutInfo(DWORD* overflow, tagTEXTLAYOUTINFO* info) override;
    STDMETHODIMP GetParagraphInfo(LONG index, tagTEXTPARAINFO* info) override;
    STDMETHODIMP GetEditInterface(IMorTextEdit** out) override;
    STDMETHODIMP CreateTextData(LONG* textStyle) override;

    // ---- layout (text_layout.cpp) ----
    void PrepareFrame();
    // Measuring, line breaking, vertical and glyph placement.
    void Relayout();
    HRESULT RenderWalk(RenderMode mode);
    // Horizontal positions (before the half-advance shift) of a line.
    void LinePositions(const TLine& line, std::vector<LONG>& x) const;
    LONG ParagraphAlignment(size_t record) const;
    float ParagraphSpacing(size_t record) const;
    tagTRANSFORMMATRIX2D GlyphTransform(const TLine& line, int index, LONG shift) const;
    LONG ReferenceShift(const TLine& line) const;
    IMorFontStyle* Font(LONG style); // borrowed, cached for the engine's life
    void ReleaseFonts();
    void WhiteBox(IMorFontStyle* font, WCHAR code, const tagTRANSFORMMATRIX2D& m, IMorMapper* mapper);

    // ---- positions (text_positions.cpp) ----
    TPos PositionOf(CharIt ch);
    int Compare(const TPos& a, const TPos& b) const;
    size_t ParagraphRecordOfLine(int line) const;

    // ---- caret and highlight (text_caret.cpp) ----
    void SetCaret(const TPos& p, BOOL extend);
    void DrawCaretOrHighlight();
    void DrawCaret();
    void DrawHighlight(const TPos& a, const TPos& b);

    // ---- deleting (text_typing.cpp) ----
    void DeleteRange(CharIt from, CharIt to);
    bool DeleteSelection();
    void EraseChar(CharIt ch);

    // ---- command state and typing style (text_typing_style.cpp) ----
    void UpdateCommandState();
    LONG TypingStyle();
    // A new font style from the command group's face, size, character set
    // and attributes with these fill and pen; -1 without a group.
    LONG TypingFromGroup(LONG fill, LONG pen);
    // Before the character formatting operations: the typing style made
    // again from the command group, keeping its fill and pen.
    void RebuildTyping();
    void ClearTypingStyle();
    // The tools' current style of a kind (10 fill, 12 pen) through the
    // document's tool host, with one use taken; -1 when no tool answers.
    LONG CurrentStyle(LONG kind);
    // The typing style edited to refer to id in reference slot (1 fill,
    // 2 pen); nothing while there is no typing style.
    void TypingTakes(UINT slot, LONG id);

    bool Empty() const { return m_chars.empty(); }

    CTextEdit m_edit;

    // Editing state.
    LONG m_caretHide = 1;
    TPos m_caret;
    TPos m_anchor;
    BOOL m_selecting = FALSE;
    // Hit test result of the last hit walk.
    POINT m_hitPoint{0, 0};
    bool m_hit = false;
    TPos m_hitPos;
    // Selection walk: range and the collected band corners (device points).
    CharIt m_selFrom, m_selTo;

    // Command state.
    IMorUIManager* m_ui = nullptr;
    int m_group = -1;
    LONG m_typing = -1;

    // Outputs, at most one filled.
    IMorOutlineList* m_outlines = nullptr;
    IMorStyledOutlineList* m_styled = nullptr;
    IMorDrawContext* m_dc = nullptr;

    tagTEXTPLACEMENT m_place{};
    tagMEGAPACK* m_path = nullptr; // owned
    DWORD m_flags = 0;             // working copy of the placement flags

    tagTRANSFORMMATRIX2D m_frame{1, 0, 0, 1, 0, 0};
    int m_uniform = 1;
    float m_scale = 1.0f;
    float m_angle = 0.0f;
    double m_downX = 0.0, m_downY = 1.0;
    LONG m_width = 0;  // W
    LONG m_height = 0; // H
    LONG m_total = 0;  // T
    DWORD m_overflow = 0;
    BOOL m_mirrored = FALSE;
    int m_maxCount = 0; // N

    BOOL m_clip = TRUE;
    BOOL m_plain = FALSE;

    CharList m_chars;
    std::vector<TLine> m_lines;
    std::vector<LONG> m_paras;

    IMorCache* m_cache = nullptr;
    IMorStyleTable* m_styles = nullptr;
    IMorDocument* m_document = nullptr; // no reference
    std::map<LONG, IMorFontStyle*> m_fonts;
};

} // namespace kmf::text
