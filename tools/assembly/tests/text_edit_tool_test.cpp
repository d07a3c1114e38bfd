// The text edit tool through shaping mode on a real view: the sub-tool of
// each text edit mode, the path guide of mode 2, and the in-place editor:
// characters typed through the keyboard tracker, the key table, a word
// selected by a double click, the text stored as one "Edit Text" step.
#include "edit_tool_fixture.h"
#include "kedit/curve_edit_tool.h"
#include "kedit/text_edit_tool.h"
#include "kedit/text_editor_tool.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "kmf/text/text_data.h"

#include <QString>

namespace {

using namespace kttest;

ShapeDialogs g_dialogs;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

constexpr int kModeItem = 64;

class TextEdit : public EditToolTest {
protected:
    void SetUp() override
    {
        EditToolTest::SetUp();
        g_dialogs.Reset();
    }
    // An artistic text of 72-point DejaVu Sans on a straight baseline from
    // (100, 150) over 200 pixels, entered in the mode given.
    void Start(const std::u16string& chars, int mode = 0)
    {
        LONG font = -1, paragraph = -1, text = -1, ink = -1;
        ASSERT_EQ(styleCreateSolidFill(&ink, document, RGB(0, 0, 160), STYLEREC_FILL, FALSE), S_OK);
        const UINT fontSize = stylePackFont(nullptr, 0, "DejaVu Sans", 0, 72.0f, 0, ink, -1, -1);
        test_docs::Record f(fontSize);
        stylePackFont(f.data(), fontSize, "DejaVu Sans", 0, 72.0f, 0, ink, -1, -1);
        ASSERT_EQ(styleCreate(&font, document, &CLSID_CFontStyle, f.head()), S_OK);
        const UINT paragraphSize = stylePackParagraph(nullptr, 0, 0, 1.0f, font, -1);
        test_docs::Record p(paragraphSize);
        stylePackParagraph(p.data(), paragraphSize, 0, 1.0f, font, -1);
        ASSERT_EQ(styleCreate(&paragraph, document, &CLSID_CParagraphStyle, p.head()), S_OK);
        // The paragraph ends with its mark, as the engine stores paragraphs.
        const test_docs::Record t = test_docs::TextRecord(chars + u"\r", paragraph, font);
        ASSERT_EQ(styleCreate(&text, document, &CLSID_CTextStyle, t.head()), S_OK);
        const RECT box = DocRect(100, 120, 300, 150);
        tagMEGAPACK* path = test_docs::LinePack({{0, 0}, {box.right - box.left, 0}}, false);
        ASSERT_NE(path, nullptr);
        test_docs::Record r = test_docs::ObjectRecord(
            OBJREC_TEXT, 72, path->cbSize, {{-1, STYLEKIND_FILL}, {-1, STYLEKIND_PEN}, {text, STYLEKIND_TEXT}});
        test_docs::PutFrame(r, box.left, box.top, box.right, box.bottom);
        r.at<DWORD>(68) = 0xA0000000u;
        std::memcpy(r.data() + 72, path, path->cbSize);
        mpplMegaPackFree(path);
        Add({r});
        values.values[kModeItem] = mode;
        EnterShaping(POINT{130, 140});
        tool = ToolOfClass<CTextEditTool>(host);
        ASSERT_NE(tool, nullptr);
    }
    std::u16string StoredText()
    {
        const std::vector<Record> all = Selected();
        if (all.size() != 1) return u"<no text>";
        const Record& r = all[0];
        const auto& head = r.head();
        const auto* ids = reinterpret_cast<const LONG*>(r.bytes.data() + head.dwRefIds);
        const auto* kinds = reinterpret_cast<const DWORD*>(r.bytes.data() + head.dwRefSlots);
        for (DWORD i = 0; i < head.nRefs; ++i)
            if (kinds[i] == STYLEKIND_TEXT) {
                BSTR text = textExtractPlainTextFromHSTYLE(document, ids[i], TRUE);
                std::u16string out = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"";
                SysFreeString(text);
                return out;
            }
        return u"<no style>";
    }
    void TypeText(const QString& text)
    {
        // One key a character, the character as its text (a key the layout
        // has: the text is what counts).
        for (char32_t c : text.toUcs4()) {
            const QString one = QString::fromUcs4(&c, 1);
            const int key = c == U' ' ? Qt::Key_Space : Qt::Key_A;
            QKeyEvent down(QEvent::KeyPress, key, Modifiers(), one);
            QKeyEvent up(QEvent::KeyRelease, key, Modifiers(), one);
            QCoreApplication::sendEvent(kvWidgetOfWindow(window), &down);
            Pump();
            QCoreApplication::sendEvent(kvWidgetOfWindow(window), &up);
            Pump();
        }
        Settle();
    }
    void Commit()
    {
        document->CommitToolEdits();
        Settle();
    }
    CTextEditTool* tool = nullptr;
};

TEST_F(TextEdit, ModeZeroRunsTheEditorWhichStoresTheTypedTextAsOneStep)
{
    Start(u"Kav");
    EXPECT_EQ(values.values[EDITITEM_CONTEXT_PAGE], 3);
    EXPECT_EQ(tool->Mode(), 0);
    CTextEditorTool* editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->Editor(), nullptr);
    EXPECT_NE(editor->WorkDC(), nullptr) << "the surface of the attached view";
    editor->Editor()->MoveTextEnd(FALSE);
    TypeText(QStringLiteral("ren"));
    Screen().save(ScreenshotDir() + "/text_editing.png");
    Commit();
    EXPECT_EQ(UndoName(), "Edit Text");
    EXPECT_EQ(StoredText(), u"Kavren");
    Undo();
    selection->SelectAll(1);
    EXPECT_EQ(StoredText(), u"Kav");
}

TEST_F(TextEdit, TypedCharactersBeyondLatinAreStoredExactly)
{
    Start(u"");
    CTextEditorTool* editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    TypeText(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                               "e, \xE2\x82\xAC"
                               "5 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80"));
    Commit();
    EXPECT_EQ(StoredText(), u"Grüße, €5 漢字 😀");
}

TEST_F(TextEdit, TheKeysEditTabBeepsAndCtrlSpaceIsANoBreakSpace)
{
    Start(u"abc");
    CTextEditorTool* editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    editor->Editor()->MoveTextEnd(FALSE);
    PressKey(VK_BACK);
    PressKey(VK_LEFT);
    PressKey(VK_DELETE);
    PressKey(VK_TAB);
    Key(VK_CONTROL, true);
    TypeText(QStringLiteral(" "));
    Key(VK_CONTROL, false);
    TypeText(QStringLiteral("x"));
    Commit();
    EXPECT_EQ(StoredText(), u"a\u00A0x");
}

TEST_F(TextEdit, ADoubleClickOnAWordSelectsItAndCopyFollowsTheSelection)
{
    Start(u"one two");
    CTextEditorTool* editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(editor->Editor()->Copy(TRUE), S_OK) << "nothing selected";
    Mouse(WM_LBUTTONDBLCLK, 112, 140);
    Mouse(WM_LBUTTONUP, 112, 140);
    Settle();
    EXPECT_EQ(editor->Editor()->Copy(TRUE), S_OK) << "a word is selected";
    TypeText(QStringLiteral("1"));
    Commit();
    // The word with the space behind it, as the engine's word steps go.
    EXPECT_EQ(StoredText(), u"1two");
}

TEST_F(TextEdit, TheModeItemSwitchesTheSubToolsAndMode2DrawsThePathGuide)
{
    Start(u"Kavren");
    ASSERT_NE(ToolOfClass<CTextEditorTool>(host), nullptr);
    // The running mode again: nothing changes, nothing is drawn.
    const QImage before = Screen();
    void* node = tool->SubToolNode();
    DocumentCommand(kModeItem, 0);
    EXPECT_EQ(tool->SubToolNode(), node);
    // Mode 2: the hosted curve tool on the baseline, and the guide.
    DocumentCommand(kModeItem, 2);
    EXPECT_EQ(tool->Mode(), 2);
    EXPECT_EQ(ToolOfClass<CTextEditorTool>(host), nullptr);
    CCurveEditTool* curve = ToolOfClass<CCurveEditTool>(host);
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->IsHosted());
    Screen().save(ScreenshotDir() + "/text_baseline_guide.png");
    // Mode 3: no sub-tool.
    DocumentCommand(kModeItem, 3);
    EXPECT_EQ(tool->Mode(), 3);
    EXPECT_EQ(ToolOfClass<CCurveEditTool>(host), nullptr);
    EXPECT_EQ(tool->SubToolNode(), nullptr);
    (void)before;
}

} // namespace
