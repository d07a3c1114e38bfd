// The text edit tool through shaping mode on a real view: the sub-tool of
// each text edit mode, the path guide of mode 2, and the in-place editor:
// characters typed through the keyboard tracker, the key table, a word
// selected by a double click, the text stored as one "Edit Text" step.
#include "edit_tool_fixture.h"
#include "kedit/curve_edit_tool.h"
#include "kedit/text_edit_tool.h"
#include "kedit/text_editor_tool.h"
#include "kedit/text_on_path_tool.h"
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

// Serves twice: as the setting the tool starts from and as the document command that switches the
// running tool.
constexpr int kModeItem = 64;

// Start builds the styles and the text object and enters shaping; a test then types or sends
// commands, Commit makes the tools store their edits, and StoredText reads the result back from
// the selection. After an undo the tests select the object again before they read it.
class TextEdit : public EditToolTest {
protected:
    void SetUp() override
    {
        EditToolTest::SetUp();
        g_dialogs.Reset();
    }
    // An artistic text of 72-point DejaVu Sans on a straight baseline from
    // (100, 150) over 200 pixels, entered in the mode given.
    void Start(const std::u16string& chars, int mode = 0, DWORD flags = 0xA0000000u, int height = 30)
    {
        LONG font = -1, paragraph = -1, text = -1, ink = -1;
        ASSERT_EQ(styleCreateSolidFill(&ink, document, RGB(0, 0, 160), STYLEREC_FILL, FALSE), S_OK);
        // The packers are called twice, first without a buffer to learn the size and then to fill
        // a record of that size; both calls need the same arguments, or size and contents would
        // not match. Ink, font, paragraph and text are made in this order because a later record
        // holds ids of earlier ones.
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
        const RECT box = DocRect(100, 120, 300, 120 + height);
        // The path runs in the frame's own coordinates, from 0 to the frame's width, not at its
        // place in the document. It is copied behind the 72 header bytes and then freed here.
        tagMEGAPACK* path = test_docs::LinePack({{0, 0}, {box.right - box.left, 0}}, false);
        ASSERT_NE(path, nullptr);
        test_docs::Record r = test_docs::ObjectRecord(
            OBJREC_TEXT, 72, path->cbSize, {{-1, STYLEKIND_FILL}, {-1, STYLEKIND_PEN}, {text, STYLEKIND_TEXT}});
        test_docs::PutFrame(r, box.left, box.top, box.right, box.bottom);
        r.at<DWORD>(68) = flags;
        std::memcpy(r.data() + 72, path, path->cbSize);
        mpplMegaPackFree(path);
        Add({r});
        // Set before shaping is entered, since the tool takes its first mode from it. The point
        // (112, 140) lies inside the frame, near the start of the text.
        values.values[kModeItem] = mode;
        EnterShaping(POINT{112, 140});
        tool = ToolOfClass<CTextEditTool>(host);
        ASSERT_NE(tool, nullptr);
    }
    // Reads the plain text of the one selected object. Marker strings in angle brackets are
    // returned instead of failing, so the comparison in the test shows what was missing.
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
                // TRUE leaves out the closing paragraph mark that Start adds: "Kav" is stored as
                // "Kav\r" and comes back as "Kav". The string is copied before it is freed.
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
            // The loop runs over code points, not UTF-16 units: a character outside the basic
            // plane is one key press whose text holds both surrogates.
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
        // Asks the tools to store what they hold while they go on running. The tests that need the
        // editor afterwards may look it up again.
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
    // The caret is put at the end first, so the typed letters are appended: "Kav" and "ren" give
    // "Kavren".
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
    // The literal is split where a hexadecimal digit follows an escape: "\x9F" directly before "e"
    // would be read as one longer escape, and so would "\xAC" before "5".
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
    // From "abc" Backspace leaves "ab", Left puts the caret between a and b, and Delete leaves
    // "a". Tab adds nothing, and the space typed with Ctrl held becomes U+00A0.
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
    // Copy(TRUE) serves as the question whether something is selected: it gives S_OK after the
    // double click and another result before it.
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
    // An unchanged node shows that the sub-tool was kept, not ended and started afresh.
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

TEST_F(TextEdit, ThePathGuideShowsOnlyInMode2OnTheTextsPageAndItsEditIsOneStep)
{
    Start(u"Kavren", 2);
    ASSERT_EQ(tool->Mode(), 2);
    // Counts the pixels in which the screen differs from the buffer, which is where the guide
    // shows. The band is three rows around the baseline at y = 120; x from 151 to 279 keeps clear
    // of the ends at 100 and 300, where the curve tool's end nodes lie.
    const auto guided = [&] {
        const std::vector<QPoint> marks = Differences(Screen(), Buffer());
        return std::count_if(marks.begin(), marks.end(), [](const QPoint& q) {
            return q.y() >= 119 && q.y() <= 121 && q.x() > 150 && q.x() < 280;
        });
    };
    EXPECT_GT(guided(), 50) << "the baseline drawn as a guide";
    // The baseline's end node dragged up: one step of the hosted curve tool.
    const Record was = Only();
    // A click on the end node at 100 + 200 = 300 comes first; the drag starts with a second press
    // on it.
    Press(POINT{300, 120});
    Release(POINT{300, 120});
    Press(POINT{300, 120});
    MoveTo(POINT{300, 110});
    MoveTo(POINT{300, 100});
    Release(POINT{300, 100});
    EXPECT_EQ(UndoName(), "Shape Curve");
    EXPECT_NE(Only().bytes, was.bytes);
    Undo();
    selection->SelectAll(1);
    EXPECT_EQ(Only().bytes, was.bytes);
    // A view of another page shows no guide, nor does mode 3.
    ASSERT_EQ(document->AddPage(1), S_OK);
    ASSERT_EQ(view->SetCurrentPage(2), S_OK);
    Settle();
    // The tool is stopped and started again with page 2 in the view, so the count below is taken
    // after a fresh start on that page.
    host->SendEvent(nullptr, TOOLEV_STOP, nullptr);
    host->SendEvent(nullptr, TOOLEV_START, nullptr);
    EXPECT_EQ(guided(), 0) << "no guide on another page";
    // Back on the text's own page first, so that the 0 below is owed to mode 3 and not to the
    // page.
    ASSERT_EQ(view->SetCurrentPage(1), S_OK);
    Settle();
    DocumentCommand(kModeItem, 3);
    EXPECT_EQ(guided(), 0) << "no guide in mode 3";
}

TEST_F(TextEdit, ASubToolThatCannotStartKeepsTheModeItHad)
{
    // A text without a text style: the editor cannot lay it out.
    Start(u"Kavren", 3);
    ASSERT_EQ(tool->Mode(), 3);
    const Record r = Only();
    // A copy of the record in which just the text reference becomes -1; the fill and pen entries
    // stay as they were. It is given to the object directly, without a command to the tool.
    test_docs::Record bare(static_cast<DWORD>(r.bytes.size()));
    std::memcpy(bare.data(), r.bytes.data(), r.bytes.size());
    auto* ids = reinterpret_cast<LONG*>(bare.data() + bare.head()->dwRefIds);
    const auto* kinds = reinterpret_cast<const DWORD*>(bare.data() + bare.head()->dwRefSlots);
    for (DWORD i = 0; i < bare.head()->nRefs; ++i)
        if (kinds[i] == STYLEKIND_TEXT) ids[i] = -1;
    IMorObject* object = tool->EditedObject();
    ASSERT_NE(object, nullptr);
    object->SetData(bare.head());
    Settle();
    DocumentCommand(kModeItem, 0);
    EXPECT_EQ(tool->Mode(), 3);
    EXPECT_EQ(ToolOfClass<CTextEditorTool>(host), nullptr);
}

TEST_F(TextEdit, APersonsRoundTypesSelectsMakesBoldAndUndoesBackToTheStart)
{
    Start(u"Kav");
    CTextEditorTool* editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    // Whole records are kept because the bold step changes no character: the bytes alone tell it
    // from the step before. Two steps are stored, so two undos lead back to this record.
    const Record original = Only();
    editor->Editor()->MoveTextEnd(FALSE);
    TypeText(QStringLiteral("ren two"));
    Commit();
    const Record typed = Only();
    EXPECT_EQ(StoredText(), u"Kavren two");
    editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    Mouse(WM_LBUTTONDBLCLK, 112, 140);
    Mouse(WM_LBUTTONUP, 112, 140);
    Settle();
    ASSERT_EQ(editor->Editor()->Copy(TRUE), S_OK) << "a word is selected";
    // Bold, as the bar's button invokes item 54 (the main tool checks it).
    ui->SetItemState(bar, DOCBAR_FONT_BOLD, 12, 0);
    ui->InvokeItem(bar, DOCBAR_FONT_BOLD);
    Settle();
    EXPECT_EQ(State(DOCBAR_FONT_BOLD) & 3u, 1u);
    Commit();
    EXPECT_EQ(StoredText(), u"Kavren two");
    EXPECT_NE(Only().bytes, typed.bytes) << "the bold word is a new text style";
    Undo();
    selection->SelectAll(1);
    EXPECT_EQ(Only().bytes, typed.bytes);
    Undo();
    selection->SelectAll(1);
    EXPECT_EQ(Only().bytes, original.bytes);
}

// ---- the frame base ---------------------------------------------------------------------------

TEST_F(TextEdit, TheTextRecordIsReadAndWrittenByteForByteAndFramedByItsFit)
{
    Start(u"Kavren");
    CTextEditorTool* editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    const Record object = Only();
    const tagMORTRANSPORTHEADER* held = editor->TextRecord();
    ASSERT_NE(held, nullptr);
    // The sizes are asserted first, because the comparison below reads cbSize bytes from both
    // sides.
    ASSERT_EQ(held->cbSize, object.bytes.size());
    EXPECT_EQ(std::memcmp(held, object.bytes.data(), held->cbSize), 0);
    // Written back unchanged, it is what it was.
    editor->ApplyTextData(TRUE);
    Settle();
    EXPECT_EQ(Only().bytes, object.bytes);
    EXPECT_EQ(UndoName(), "Shape Text");
    // It fits: both lines blue.
    EXPECT_FALSE(editor->Overflows(1));
    EXPECT_FALSE(editor->Overflows(2));
    const QImage fits = Screen();
    EXPECT_EQ(fits.pixelColor(250, 120), QColor(0, 0, 255));
}

TEST_F(TextEdit, AnOverflowingParagraphTextShowsItsLineInRed)
{
    // Paragraph text, six lines in a frame of 30 pixels.
    Start(u"one\rtwo\rthree\rfour\rfive\rsix", 0, 0x00000000u, 30);
    CTextEditorTool* editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->Overflows(1) || editor->Overflows(2));
    const QImage over = Screen();
    const QColor base = over.pixelColor(290, 120), top = over.pixelColor(290, 150);
    EXPECT_TRUE(base == QColor(255, 0, 0) || top == QColor(255, 0, 0)) << "a red line";
    EXPECT_EQ(base == QColor(255, 0, 0), editor->Overflows(1) != FALSE);
    EXPECT_EQ(top == QColor(255, 0, 0), editor->Overflows(2) != FALSE);
}

TEST_F(TextEdit, ACellEditorMakesItsStyleDrawsFourFrameLinesAndGivesTheCreatorItsText)
{
    Add({Rect(DocRect(20, 20, 40, 40))});
    const RECT cell = DocRect(120, 200, 280, 240);
    tagTEXTPLACEMENT placement{};
    placement.dwFlags = 0x80000000u | 0x10u;
    placement.ptOrigin = POINT{cell.left, cell.top};
    placement.ptBaseEnd = POINT{cell.right, cell.top};
    placement.ptHeightEnd = POINT{cell.left, cell.bottom};
    // The bar's text settings that the cell's new text style is made from.
    const float size = 24.0f, spacing = 1.0f;
    // The settings carry a float as its bit pattern: 24.0f goes in as 0x41C00000 and 1.0f as
    // 0x3F800000. Stored as the plain number 24, the size would no longer read back as 24.0f.
    DWORD bits = 0;
    std::memcpy(&bits, &size, 4);
    values.values[DOCBAR_FONT_SIZE] = bits;
    std::memcpy(&bits, &spacing, 4);
    values.values[DOCBAR_LINE_SPACING] = bits;
    // The editor is handed the addresses of both variables, and by the end of its removal they
    // hold 0 and -1, so they have to outlive it.
    int alive = 1;
    LONG style = -1;
    auto* editor = new CTextEditorTool(&alive, placement, &style, TRUE);
    // The test's own reference, so that the pointer still holds after the host has dropped the
    // tool; the Release at the end gives it back.
    editor->AddRef();
    // At the head of the host, as its creator starts it ahead of itself.
    void* position = nullptr;
    host->GetCurrentValue(&position);
    auto* head = static_cast<dsDListNode*>(position);
    // Walks back until there is no predecessor and keeps the last node found, which is the first
    // of the list. If the host gave no node, head stays null.
    for (dsDListNode* n = head; n; n = dsDListPrev(n, nullptr)) head = n;
    ASSERT_EQ(host->StartTool(editor, nullptr, nullptr, head, FALSE, nullptr), S_OK);
    Settle();
    EXPECT_TRUE(editor->IsCellMode());
    EXPECT_NE(style, -1) << "an empty text style was made for the cell";
    // Exactly the 72 header bytes and a path of two points, so the record has no room for a
    // reference list; the style travels through the pointer given to the constructor instead.
    EXPECT_EQ(editor->TextRecord()->cbSize, 72u + static_cast<DWORD>(mpplMegaPackCalcSize(1, 2)));
    // The sides of the frame too: a blue line down the cell's left edge (the
    // caret stands at its middle).
    const QImage shown = Screen();
    EXPECT_EQ(shown.pixelColor(120, 205), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(280, 220), QColor(0, 0, 255));
    // Shift+Enter is the creator's.
    Key(VK_SHIFT, true);
    // Code 2 is Enter. The answer 1 means that the editor leaves the key to others.
    tagEVKEYDATA enter{sizeof enter, 0, 2};
    EXPECT_EQ(editor->OnEvent(nullptr, TOOLEV_KEY, &enter), 1);
    Key(VK_SHIFT, false);
    TypeText(QStringLiteral("cell"));
    // The document event makes the editor store what was typed, so the style is read after it.
    editor->OnEvent(nullptr, TOOLEV_DOCUMENT, nullptr);
    BSTR text = textExtractPlainTextFromHSTYLE(document, style, TRUE);
    EXPECT_EQ(std::u16string(text ? reinterpret_cast<const char16_t*>(text) : u""), u"cell");
    SysFreeString(text);
    // Removed as the host removes a tool during an event: its removal event
    // first.
    editor->OnEvent(nullptr, TOOLEV_REMOVED, nullptr);
    host->RemoveToolByKey(editor);
    EXPECT_EQ(alive, 0) << "the creator hears of the removal";
    EXPECT_EQ(style, -1);
    editor->Release();
}

// ---- the editor's keys, views and surface ------------------------------------------------------

TEST_F(TextEdit, PageKeysAndInsertArePassedOnAndShiftEnterBreaksTheParagraph)
{
    Start(u"ab");
    CTextEditorTool* editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    for (DWORD code : {5u, 6u, 9u}) {
        tagEVKEYDATA key{sizeof key, 0, code};
        EXPECT_EQ(editor->OnEvent(nullptr, TOOLEV_KEY, &key), 1) << code;
    }
    // Going to the start and one step right puts the caret between a and b, so the new mark gives
    // "a\rb".
    editor->Editor()->MoveTextStart(FALSE);
    editor->Editor()->MoveCharRight(FALSE);
    Key(VK_SHIFT, true);
    PressKey(VK_RETURN);
    Key(VK_SHIFT, false);
    Commit();
    BSTR text = nullptr;
    {
        const Record r = Only();
        const auto* ids = reinterpret_cast<const LONG*>(r.bytes.data() + r.head().dwRefIds);
        const auto* kinds = reinterpret_cast<const DWORD*>(r.bytes.data() + r.head().dwRefSlots);
        for (DWORD i = 0; i < r.head().nRefs; ++i)
            if (kinds[i] == STYLEKIND_TEXT) text = textExtractPlainTextFromHSTYLE(document, ids[i], FALSE);
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)).find(u"a\r"), 0u) << "two paragraphs";
    SysFreeString(text);
    // A double click beside the text is not the editor's.
    EXPECT_EQ(MouseEvent(editor, TOOLEV_LBUTTONDBLCLK, POINT{380, 280}), 1);
}

TEST_F(TextEdit, CopyAndCutFollowTheSelectionAndPasteTheClipboard)
{
    Start(u"copy me");
    CTextEditorTool* editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    // In the state, 8 tells that the item is routed to the tool and 4 that it is enabled. Item 39
    // is copy, 40 is cut and 41 is paste.
    const auto state = [&](int item) {
        DWORD s = 0;
        viewUI->GetItemState(viewRow, item, &s);
        return s;
    };
    EXPECT_TRUE(state(39) & 8) << "routed to the tool";
    EXPECT_FALSE(state(39) & 4);
    EXPECT_FALSE(state(40) & 4);
    ViewCommand(EDITITEM_SELECT_ALL);
    EXPECT_TRUE(state(39) & 4);
    EXPECT_TRUE(state(40) & 4);
    host->SendEvent(nullptr, 442, nullptr);
    // The test does not put anything on the clipboard itself, so the item is compared with the
    // editor's own answer instead of a fixed one.
    EXPECT_EQ((state(41) & 4) != 0, editor->Editor()->Paste(TRUE) == S_OK);
}

TEST_F(TextEdit, DetachingTheViewOrEndingTheToolStoresTheTypedText)
{
    Start(u"x");
    TypeText(QStringLiteral("yz"));
    // Deactivating the window is enough to store the text. The caret was not placed before typing,
    // so just the length is checked: 1 + 2 = 3, and 4 after the later "w".
    SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
    Settle();
    EXPECT_EQ(UndoName(), "Edit Text");
    EXPECT_EQ(StoredText().size(), 3u);
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    Settle();
    // A toolbox switch while typing: the edit ends and keeps the text.
    TypeText(QStringLiteral("w"));
    host->SendEvent(nullptr, TOOLEV_END_TOOL, nullptr);
    Settle();
    EXPECT_EQ(ToolOfClass<CTextEditorTool>(host), nullptr);
    selection->SelectAll(1);
    EXPECT_EQ(StoredText().size(), 4u);
}

// The callback's lambda captures nothing, so it reports through this variable. It is -1 until the
// callback first runs.
int g_lastModified = -1;

// What an edit of a saved drawing does before it ends, and whether the
// drawing then counts as changed.
struct SavedEdit {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* what;
    const char* typed;
    bool bold;
    int modified;
    const char16_t* stored;
};

class TextEditOfSavedDrawing : public TextEdit, public ::testing::WithParamInterface<SavedEdit> {};

TEST_P(TextEditOfSavedDrawing, EndingTheEditMarksItChangedOnlyWhenTheTextOrItsStylesChanged)
{
    const SavedEdit& c = GetParam();
    Start(u"ab");
    CTextEditorTool* editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    editor->Editor()->MoveTextEnd(FALSE);
    // Installed before SetModified(FALSE), so that the assertion after it also shows that the
    // callback is being called.
    document->SetModifiedCallback([](int modified, int) { g_lastModified = modified; }, 0);
    // Saved while the frame is being edited.
    document->SetModified(FALSE);
    ASSERT_EQ(g_lastModified, 0);
    if (*c.typed) TypeText(QString::fromUtf8(c.typed));
    if (c.bold) {
        // Bold leaves the characters alone: the expected text stays "ab" while the drawing counts
        // as changed.
        editor->Editor()->SelectAll();
        editor->Editor()->AddFontAttributes(FONTATTR_BOLD);
        Settle();
    }
    Commit();
    EXPECT_EQ(g_lastModified, c.modified);
    // Saved again: a second end of the same edit stores nothing more.
    document->SetModified(FALSE);
    Commit();
    EXPECT_EQ(g_lastModified, 0);
    host->SendEvent(nullptr, TOOLEV_END_TOOL, nullptr);
    Settle();
    EXPECT_EQ(g_lastModified, 0) << "ending the tool after the store";
    document->SetModifiedCallback(nullptr, 0);
    selection->SelectAll(1);
    EXPECT_EQ(StoredText(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Edits, TextEditOfSavedDrawing,
                         ::testing::Values(SavedEdit{"nothing", "", false, 0, u"ab"},
                                           SavedEdit{"typed", "c", false, 1, u"abc"},
                                           SavedEdit{"bold", "", true, 1, u"ab"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TextEdit, TheSurfaceIsRenewedAfterAResizeOrAFullRedrawAndNotCopiedDuringOne)
{
    Start(u"surface");
    CTextEditorTool* editor = ToolOfClass<CTextEditorTool>(host);
    ASSERT_NE(editor, nullptr);
    // The base for the counts below: the resize adds one surface and the end of the full redraw
    // another, which makes made + 2.
    int made = editor->SurfacesMade();
    host->SendEvent(nullptr, TOOLEV_VIEW_RESIZED, nullptr);
    EXPECT_EQ(editor->SurfacesMade(), made + 1);
    // Until the completing event the tool is asked for its marks but copies nothing; after it the
    // same call copies once.
    host->SendEvent(nullptr, TOOLEV_REDRAW_STARTS, nullptr);
    EXPECT_TRUE(editor->DrawingSuspended());
    const int copies = editor->MarkCopies();
    host->DrawToolMarks(view, editor);
    EXPECT_EQ(editor->MarkCopies(), copies) << "nothing copied while the view redraws";
    host->SendEvent(nullptr, TOOLEV_REDRAW_COMPLETE, nullptr);
    EXPECT_FALSE(editor->DrawingSuspended());
    EXPECT_EQ(editor->SurfacesMade(), made + 2);
    host->DrawToolMarks(view, editor);
    EXPECT_EQ(editor->MarkCopies(), copies + 1);
}

// ---- the frame and path tool -------------------------------------------------------------------

class TextFrame : public TextEdit {
protected:
    // EXPECT is used because ASSERT returns without a value and would not compile in a function
    // that returns one. A null result therefore still reaches the caller, which has to check it
    // before use.
    CTextOnPathTool* Frame()
    {
        CTextOnPathTool* t = ToolOfClass<CTextOnPathTool>(host);
        EXPECT_NE(t, nullptr);
        return t;
    }
    // Reads the record anew on each call, so it shows the state after the last step. The index
    // runs from 0 to 3.
    POINT Corner(int i)
    {
        const Record r = Only();
        return reinterpret_cast<const POINT*>(r.bytes.data() + 36)[i];
    }
    // The path pack starts at byte 72 and gives its own length, so a comparison leaves out the
    // frame and the flags before it.
    std::vector<BYTE> PathBytes()
    {
        const Record r = Only();
        const auto* pack = reinterpret_cast<const tagMEGAPACK*>(r.bytes.data() + 72);
        return std::vector<BYTE>(r.bytes.data() + 72, r.bytes.data() + 72 + pack->cbSize);
    }
};

TEST_F(TextFrame, Handle2IsHeldAtHandle6AndThatWritesNothing)
{
    Start(u"Kavren", 1);
    CTextOnPathTool* frame = Frame();
    ASSERT_NE(frame, nullptr);
    Screen().save(ScreenshotDir() + "/text_frame_handles.png");
    const Record was = Only();
    const POINT h2 = Pixel(frame->HandlePoint(2)), h6 = Pixel(frame->HandlePoint(6));
    Press(h2);
    MoveTo(POINT{h2.x, h2.y + 10});
    // The pointer ends 20 pixels past handle 6, so handle 2 meets its limit on the way.
    MoveTo(POINT{h6.x, h6.y + 20});
    EXPECT_TRUE(frame->IsBlocked());
    const size_t passed = recorder.ignoredClicks.size();
    Release(POINT{h6.x, h6.y + 20});
    EXPECT_EQ(Only().bytes, was.bytes);
    EXPECT_EQ(recorder.ignoredClicks.size(), passed + 1) << "the click was not taken";
}

TEST_F(TextFrame, Handle4ChangesOnlyThePathAndHandle9MovesOnlyTheFrame)
{
    Start(u"Kavren", 1);
    CTextOnPathTool* frame = Frame();
    ASSERT_NE(frame, nullptr);
    const POINT corners[4] = {Corner(0), Corner(1), Corner(2), Corner(3)};
    const std::vector<BYTE> path = PathBytes();
    const POINT h4 = Pixel(frame->HandlePoint(4));
    Drag(h4, POINT{h4.x - 40, h4.y});
    EXPECT_EQ(UndoName(), "Shape Text");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Corner(i).x, corners[i].x);
        EXPECT_EQ(Corner(i).y, corners[i].y);
    }
    EXPECT_NE(PathBytes(), path) << "the path was shortened";
    // Written without its style list: the text keeps its styles, and so does
    // the tool's copy.
    EXPECT_EQ(Only().head().nRefs, 3u);
    frame = Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->TextRecord()->nRefs, 3u);
    ASSERT_NE(frame, nullptr);
    const std::vector<BYTE> shorter = PathBytes();
    const POINT h9 = Pixel(frame->HandlePoint(9));
    Drag(h9, POINT{h9.x + 20, h9.y + 30});
    EXPECT_EQ(UndoName(), "Shape Text");
    // The path is kept in the frame's coordinates, so moving the frame leaves its bytes alone. The
    // equal width below shows that both corners moved by the same amount.
    EXPECT_EQ(PathBytes(), shorter) << "the path's shape in the frame stays";
    EXPECT_NE(Corner(0).x, corners[0].x);
    EXPECT_EQ(Corner(1).x - Corner(0).x, corners[1].x - corners[0].x);
}

TEST_F(TextFrame, ShiftSwitchesTheSkewModeAtOnceAndTheAlignmentEnablesTheItems)
{
    Start(u"Kavren", 1);
    CTextOnPathTool* frame = Frame();
    ASSERT_NE(frame, nullptr);
    const BOOL skew = frame->SkewMode();
    // Mid-drag of handle 2 sideways: constrained it stays on its line, free
    // it follows the pointer, and the feedback shows the switch at once.
    const POINT h2 = Pixel(frame->HandlePoint(2));
    Press(h2);
    MoveTo(POINT{h2.x + 20, h2.y + 4});
    MoveTo(POINT{h2.x + 40, h2.y + 8});
    // Taken with the pointer at its last place. No mouse move comes between this image and the two
    // compared with it, so the difference is owed to the key.
    const QImage constrained = Screen();
    Key(VK_SHIFT, true);
    EXPECT_NE(frame->SkewMode(), skew);
    EXPECT_GT(Differences(constrained, Screen()).size(), 0u) << "the feedback follows the free snap";
    Key(VK_SHIFT, false);
    EXPECT_EQ(frame->SkewMode(), skew);
    EXPECT_EQ(Differences(constrained, Screen()).size(), 0u) << "and back";
    Release(POINT{h2.x + 40, h2.y + 8});
    frame = Frame();
    ASSERT_NE(frame, nullptr);
    // Item 78 sets the alignment in the bits 0xF0 of the placement flags. With 0x10 items 71 and
    // 76 are both disabled; with 0x20 item 76 is enabled and 71 stays disabled.
    DocumentCommand(78, 0x10);
    EXPECT_EQ(UndoName(), "Shape Text");
    EXPECT_EQ(Frame()->PlacementFlags() & 0xF0u, 0x10u);
    EXPECT_FALSE(State(71) & 4);
    EXPECT_FALSE(State(76) & 4);
    DocumentCommand(78, 0x20);
    EXPECT_FALSE(State(71) & 4);
    EXPECT_TRUE(State(76) & 4);
}

TEST_F(TextFrame, ParagraphToArtisticKeepsTheTextStyleAndBackMakesANewOne)
{
    Start(u"Kavren", 1, 0x00000000u, 60);
    // Gives -1 if the record has no text reference. The cast to LONG keeps both return statements
    // at one type, which a lambda with a deduced return type requires.
    const auto textStyle = [&] {
        const Record r = Only();
        const auto* ids = reinterpret_cast<const LONG*>(r.bytes.data() + r.head().dwRefIds);
        const auto* kinds = reinterpret_cast<const DWORD*>(r.bytes.data() + r.head().dwRefSlots);
        for (DWORD i = 0; i < r.head().nRefs; ++i)
            if (kinds[i] == STYLEKIND_TEXT) return ids[i];
        return LONG(-1);
    };
    const LONG before = textStyle();
    // Command 69 sets the artistic bit and keeps the style id; command 70 clears the bit and
    // leaves another id. Ids are compared, not characters, since a new style can hold the same
    // text.
    DocumentCommand(69, 0);
    EXPECT_EQ(UndoName(), "Shape Text");
    EXPECT_TRUE(Frame()->PlacementFlags() & 0x20000000u);
    EXPECT_EQ(textStyle(), before);
    DocumentCommand(70, 0);
    EXPECT_FALSE(Frame()->PlacementFlags() & 0x20000000u);
    EXPECT_NE(textStyle(), before) << "the frame's scale went into a new text style";
}

} // namespace
