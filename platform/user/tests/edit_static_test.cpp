// Edits and statics: typed text becomes EN_UPDATE, EN_CHANGE in that order,
// set text notifies only a single-line edit and clears the modify flag;
// styles filter characters; positions are bytes of the UTF-8 text; the
// caller's buffer sizes hold; statics notify only with SS_NOTIFY and paint
// their images and rectangles.
#include "control_util.h"

#include "win/gdi.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstring>

using namespace kvtest;

namespace {

// Each case makes its own dialog and leaves it in dlg for TearDown to destroy. The notes and the
// dialog hook live outside the fixture, so SetUp clears both, or a case would see what the one
// before it left. A case that destroys the dialog itself must set dlg to null.
struct EditTest : ::testing::Test {
    HWND dlg = nullptr;
    void SetUp() override
    {
        notes().clear();
        dialogHook() = nullptr;
    }
    void TearDown() override
    {
        if (dlg) DestroyWindow(dlg);
        drain();
    }
    HWND item(int id) { return GetDlgItem(dlg, id); }
    std::string textOf(int id)
    {
        char buf[256] = {};
        GetDlgItemTextA(dlg, id, buf, sizeof buf);
        return buf;
    }
    // Sends one key per byte, each byte read as a Latin-1 character, so it suits ASCII only: "é"
    // would arrive as two letters. The focus goes to the edit first, which can add EN_SETFOCUS to
    // the notes. A failed assertion leaves this helper only, and the calling case runs on.
    void type(int id, const std::string& s)
    {
        SetFocus(item(id));
        drain();
        for (char c : s) {
            QWidget* w = qtOf(item(id));
            ASSERT_TRUE(w);
            qtKey(w, qtKeyOf(c), QString(QChar(c)));
        }
    }
};

TEST_F(EditTest, TypingNotifiesUpdateThenChangeAndSetsTheModifyFlag)
{
    dlg = makeDialog({{"Edit", "", 10, ES_AUTOHSCROLL | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 14}});
    ASSERT_TRUE(dlg);
    type(10, "ab");
    EXPECT_EQ(textOf(10), "ab");
    // type() moves the focus, so the focus notes are erased first. Two typed letters must then
    // leave exactly two pairs, one after the other.
    auto codes = codesOf(10);
    codes.erase(
        std::remove_if(codes.begin(), codes.end(), [](UINT c) { return c == EN_SETFOCUS || c == EN_KILLFOCUS; }),
        codes.end());
    EXPECT_EQ(codes, (std::vector<UINT>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
    EXPECT_TRUE(SendMessageA(item(10), EM_GETMODIFY, 0, 0));

    // Setting the text notifies the same way and clears the flag.
    notes().clear();
    SetWindowTextA(item(10), "set");
    EXPECT_EQ(codesOf(10), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
    EXPECT_FALSE(SendMessageA(item(10), EM_GETMODIFY, 0, 0));
    EXPECT_EQ(qtOf<QLineEdit>(item(10))->text(), QStringLiteral("set"));
}

// A dialog face without a font of its own (an alias of the graphics layer),
// one the system's configuration maps, and an installed one: the control draws
// the text as wide as the graphics layer measures it, which the dialog's units
// and its owner's layout were worked out with.
TEST_F(EditTest, AControlDrawsTheFaceItsTextIsMeasuredIn)
{
    dlg = makeDialog({{"Edit", "", 10, ES_AUTOHSCROLL | WS_BORDER | WS_VISIBLE, 5, 5, 100, 14}});
    ASSERT_TRUE(dlg);
    const char* text = "100.00 mm Wide Quality";
    for (const char* face : {"MS Sans Serif", "Arial", "DejaVu Sans"}) {
        SCOPED_TRACE(face);
        HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        SendMessageA(item(10), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE measured{};
        GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &measured);
        SelectObject(dc, old);
        DeleteDC(dc);
        QWidget* w = qtOf(item(10));
        QLineEdit* line =
            w ? (qobject_cast<QLineEdit*>(w) ? qobject_cast<QLineEdit*>(w) : w->findChild<QLineEdit*>()) : nullptr;
        ASSERT_TRUE(line);
        // Two pixels are allowed over the whole 22-character text. A face that differs by a
        // quarter of a pixel per letter ends 5.5 off and fails.
        EXPECT_NEAR(QFontMetrics(line->font()).horizontalAdvance(QString::fromUtf8(text)), measured.cx, 2);
        // The control does not own a font set by WM_SETFONT, so it goes back to its default before
        // the font is deleted.
        SendMessageA(item(10), WM_SETFONT, 0, FALSE);
        DeleteObject(font);
    }
}

TEST_F(EditTest, MarginsStartAtOnePixelAndFollowTheirMessage)
{
    dlg = makeDialog({{"Edit", "", 10, ES_AUTOHSCROLL | WS_BORDER | WS_VISIBLE, 5, 5, 100, 14}});
    ASSERT_TRUE(dlg);
    // Each step starts from the margins the step before left, so the order matters; a zero flag
    // only reads them. MAKELONG packs left, then right, and the flag picks the half that counts:
    // EC_LEFTMARGIN with 5 and 9 takes the 5 and leaves the right at 1, EC_RIGHTMARGIN with 7 and
    // 0 takes the 0 and leaves the left at 5.
    const struct {
        WPARAM which;
        LPARAM margins;
        LRESULT after;
    } steps[] = {
        {0, 0, MAKELONG(1, 1)}, // as created
        {EC_LEFTMARGIN, MAKELONG(5, 9), MAKELONG(5, 1)},
        {EC_RIGHTMARGIN, MAKELONG(7, 0), MAKELONG(5, 0)},
        {EC_USEFONTINFO, 0, MAKELONG(1, 1)},
    };
    for (const auto& s : steps) {
        if (s.which) SendMessageA(item(10), EM_SETMARGINS, s.which, s.margins);
        EXPECT_EQ(SendMessageA(item(10), EM_GETMARGINS, 0, 0), s.after) << s.which;
    }
}

TEST_F(EditTest, SetTextOfAMultiLineEditDoesNotNotify)
{
    dlg = makeDialog({{"Edit", "", 11, ES_MULTILINE | WS_BORDER | WS_VISIBLE, 5, 5, 100, 40}});
    notes().clear();
    SetWindowTextA(item(11), "one\r\ntwo");
    drain();
    EXPECT_TRUE(codesOf(11).empty());
    EXPECT_FALSE(SendMessageA(item(11), EM_GETMODIFY, 0, 0));
    // EM_REPLACESEL is an edit: it notifies and sets the flag.
    SendMessageA(item(11), EM_SETSEL, 0, 0);
    // With the selection empty at offset 0 this inserts rather than replaces. FALSE only says that
    // the insertion need not be undoable.
    SendMessageA(item(11), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("zero "));
    EXPECT_EQ(codesOf(11), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
    EXPECT_TRUE(SendMessageA(item(11), EM_GETMODIFY, 0, 0));
}

TEST_F(EditTest, StylesFilterWhatIsTyped)
{
    dlg = makeDialog({
        {"Edit", "", 20, ES_NUMBER | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 14},
        {"Edit", "", 21, ES_UPPERCASE | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 22, 100, 14},
        {"Edit", "", 22, ES_READONLY | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 39, 100, 14},
        {"Edit", "", 23, WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 56, 100, 14},
    });
    SendMessageA(item(23), EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessageA(item(23), EM_GETLIMITTEXT, 0, 0), 3);
    struct Case {
        int id;
        std::string typed, result;
    } cases[] = {
        {20, "4a2", "42"},
        {21, "abc", "ABC"},
        {22, "abc", ""},
        {23, "abcde", "abc"},
    };
    for (auto& c : cases) {
        // Cleared for each case, so the notes left after the loop belong to the last one. The
        // check for EN_MAXTEXT below relies on edit 23 staying last.
        notes().clear();
        type(c.id, c.typed);
        EXPECT_EQ(textOf(c.id), c.result) << c.id;
    }
    // The limit tells the parent when typing hits it.
    auto codes = codesOf(23);
    // Focus and text notes surround it, so it is searched for instead of comparing the whole list.
    // Of "abcde", the d and e come when the three are full.
    EXPECT_NE(std::find(codes.begin(), codes.end(), UINT(EN_MAXTEXT)), codes.end());
}

TEST_F(EditTest, TheLimitBindsTypingButNotTheProgramsText)
{
    dlg = makeDialog({
        {"Edit", "", 23, WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 14},
        {"Edit", "", 24, ES_MULTILINE | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 22, 100, 30},
    });
    for (int id : {23, 24}) {
        SendMessageA(item(id), EM_LIMITTEXT, 3, 0);
        SetWindowTextA(item(id), "abcdef");
        EXPECT_EQ(textOf(id), "abcdef") << id;
        // Typing past the limit adds nothing; the text stays whole.
        type(id, "g");
        EXPECT_EQ(textOf(id), "abcdef") << id;
        // A text that fits takes typing up to the limit.
        SetWindowTextA(item(id), "a");
        // The caret is put behind the a, so the typed letters are appended: b and c fill the limit
        // of 3, d and e are dropped. With the caret at the start the result would be "bca".
        SendMessageA(item(id), EM_SETSEL, 1, 1);
        type(id, "bcde");
        EXPECT_EQ(textOf(id), "abc") << id;
    }
}

TEST_F(EditTest, PositionsCountBytesOfTheUtf8Text)
{
    dlg = makeDialog({{"Edit", "", 30, WS_BORDER | WS_VISIBLE, 5, 5, 100, 14}});
    SetWindowTextA(item(30), "a\xC3\xA9 b"); // "aé b": é is two bytes
    // The bytes are a at 0, é at 1 and 2, the space at 3 and b at 4. So 1 to 3 selects one letter,
    // where Qt, counting UTF-16 units, has it at 1 to 2.
    SendMessageA(item(30), EM_SETSEL, 1, 3);
    DWORD s = 0, e = 0;
    SendMessageA(item(30), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 1u);
    EXPECT_EQ(e, 3u);
    EXPECT_EQ(qtOf<QLineEdit>(item(30))->selectedText(), QString::fromUtf8("\xC3\xA9"));
    // Two bytes replace the two of é, and the caret lands behind them at 1 + 2 = 3 with nothing
    // selected.
    SendMessageA(item(30), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("XY"));
    EXPECT_EQ(textOf(30), "aXY b");
    SendMessageA(item(30), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 3u);
    EXPECT_EQ(e, 3u);
    // -1 selects to the end.
    SendMessageA(item(30), EM_SETSEL, 0, -1);
    SendMessageA(item(30), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(e, 5u);
}

TEST_F(EditTest, LinesOfAMultiLineEditAndTheCallersBuffer)
{
    dlg = makeDialog({{"Edit", "", 40, ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_VISIBLE, 5, 5, 150, 60}});
    SetWindowTextA(item(40), "first\r\nsecond line\r\nx");
    HWND e = item(40);
    EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 3);
    // Offsets count the CR LF of each line end.
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 1, 0), 7);
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 2, 0), 20);
    EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, 7, 0), 11);
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, 8, 0), 1);
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, 20, 0), 2);
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 5, 0), -1);
    EXPECT_EQ(GetWindowTextLengthA(e), 21);
    SendMessageA(e, EM_SETSEL, 7, 13);
    DWORD s = 0, en = 0;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&en));
    EXPECT_EQ(s, 7u);
    EXPECT_EQ(en, 13u);
    EXPECT_EQ(qtOf<QPlainTextEdit>(e)->textCursor().selectedText(), QStringLiteral("second"));
    // EM_GETLINE: the first word is the room; the line is not terminated and
    // nothing past the room is written.
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    WORD room = 4;
    // The room is read from the same bytes the line is then written to, so it has to be set again
    // before another call. The # in the fifth byte shows where the writing stopped.
    std::memcpy(buf, &room, sizeof room);
    EXPECT_EQ(SendMessageA(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buf)), 4);
    EXPECT_EQ(std::string(buf, 5), "seco#");
    // GetWindowTextA with a small buffer stops inside it, terminated.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(GetWindowTextA(e, buf, 4), 3);
    // The size of 4 includes the terminator, so three letters fit and 3 is returned. Both strings
    // are built with a length because a null byte lies inside them.
    EXPECT_EQ(std::string(buf, 5), std::string("fir\0#", 5));
}

TEST_F(EditTest, ASubclassSeesCharactersFirst)
{
    dlg = makeDialog({{"Edit", "", 50, WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 14}});
    // A window procedure is a plain function pointer, so the lambda cannot capture; the old
    // procedure reaches it through a static.
    static WNDPROC old;
    old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        item(50), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_CHAR && wp == 'x') return 0; // dropped
            if (m == WM_CHAR && wp == 'q') wp = 'Q'; // changed
            return CallWindowProcA(old, h, m, wp, lp);
        })));
    type(50, "axqb");
    EXPECT_EQ(textOf(50), "aQb");
    SetWindowLongPtrA(item(50), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

// Letters of other layouts, and a dead key's letter, reach the edit as its
// UTF-8 text, each once.
TEST_F(EditTest, LettersOfEveryLayoutAreTyped)
{
    dlg = makeDialog({{"Edit", "", 55, WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 14}});
    SetFocus(item(55));
    drain();
    QWidget* w = qtOf(item(55));
    ASSERT_TRUE(w);
    const struct {
        int key;
        const char* text;
    } keys[] = {{Qt::Key_Eacute, "é"}, {Qt::Key_Udiaeresis, "ü"}, {Qt::Key_ssharp, "ß"}, {0x3A9, "Ω"},
                {0x416, "Ж"},          {Qt::Key_Dead_Acute, ""},  {Qt::Key_A, "a"}};
    // Sent straight to qtKey, since type() would split these letters into bytes. The dead acute
    // carries no text and adds nothing by itself; the a after it completes it to á, so seven keys
    // give six letters.
    for (const auto& k : keys) qtKey(w, k.key, QString::fromUtf8(k.text));
    EXPECT_EQ(textOf(55), "éüßΩЖá");
}

TEST_F(EditTest, EnterInAMultiLineEditOfADialog)
{
    int okClicks = 0;
    dialogHook() = [&](HWND, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
        if (msg == WM_COMMAND && LOWORD(wp) == IDOK) ++okClicks;
        return msg == WM_INITDIALOG;
    };
    dlg = makeDialog({
        {"Edit", "", 60, ES_MULTILINE | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 30},
        {"Edit", "", 61, ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 40, 100, 30},
        {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 110, 5, 40, 14},
    });
    // Without ES_WANTRETURN the dialog takes the Enter and presses its default button. With it,
    // below, the Enter becomes a CR LF in the text and the count of clicks stays at 1.
    type(60, "a\r");
    EXPECT_EQ(textOf(60), "a");
    EXPECT_EQ(okClicks, 1);
    type(61, "a\rb");
    EXPECT_EQ(textOf(61), "a\r\nb");
    EXPECT_EQ(okClicks, 1);
}

TEST_F(EditTest, PasswordAndReadOnlyFollowTheirMessages)
{
    dlg = makeDialog({{"Edit", "secret", 70, ES_PASSWORD | WS_BORDER | WS_VISIBLE, 5, 5, 100, 14}});
    HWND e = item(70);
    EXPECT_EQ(SendMessageA(e, EM_GETPASSWORDCHAR, 0, 0), '*');
    EXPECT_EQ(qtOf<QLineEdit>(e)->echoMode(), QLineEdit::Password);
    SendMessageA(e, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_EQ(qtOf<QLineEdit>(e)->echoMode(), QLineEdit::Normal);
    // The style bit must go together with the mask, since a program can read the state from
    // GWL_STYLE. The read-only bit below is set by its message in the same way.
    EXPECT_FALSE(GetWindowLongA(e, GWL_STYLE) & ES_PASSWORD);
    SendMessageA(e, EM_SETREADONLY, TRUE, 0);
    EXPECT_TRUE(qtOf<QLineEdit>(e)->isReadOnly());
    EXPECT_TRUE(GetWindowLongA(e, GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(SendMessageA(e, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL, DLGC_HASSETSEL);
}

// ---- statics ------------------------------------------------------------------------------

struct StaticTest : EditTest {};

TEST_F(StaticTest, OnlySsNotifyStaticsTakeClicks)
{
    dlg = makeDialog({
        {"Static", "Plain", 80, SS_LEFT | WS_VISIBLE, 5, 5, 60, 10},
        {"Static", "Notify", 81, SS_LEFT | SS_NOTIFY | WS_VISIBLE, 5, 20, 60, 10},
    });
    // HTTRANSPARENT passes the mouse on to the window below, so a static without SS_NOTIFY is no
    // target for a click.
    EXPECT_EQ(SendMessageA(item(80), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_EQ(SendMessageA(item(81), WM_NCHITTEST, 0, 0), HTCLIENT);
    notes().clear();
    for (int id : {80, 81}) {
        QWidget* w = qtOf(item(id));
        ASSERT_TRUE(w);
        qtClick(w, QPoint(3, 3));
    }
    EnableWindow(item(81), FALSE);
    drain();
    EXPECT_TRUE(codesOf(80).empty());
    EXPECT_EQ(codesOf(81), (std::vector<UINT>{STN_CLICKED, STN_DISABLE}));
    EXPECT_EQ(SendMessageA(item(80), WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(StaticTest, ImagesAndRectanglesPaint)
{
    dlg = makeDialog({
        {"Static", "", 90, SS_BITMAP | WS_VISIBLE, 5, 5, 40, 40},
        {"Static", "", 91, SS_BLACKRECT | WS_VISIBLE, 60, 5, 20, 20},
    });
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 12);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 16, 12};
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(mem, &all, green);
    DeleteObject(green);
    // Taken out of this DC before the control gets it, since a bitmap can be selected into only
    // one DC at a time.
    SelectObject(mem, old);
    DeleteDC(mem);

    EXPECT_EQ(SendMessageA(item(90), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)), 0);
    EXPECT_EQ(SendMessageA(item(90), STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bmp));
    EXPECT_EQ(SendMessageA(item(90), STM_GETIMAGE, IMAGE_ICON, 0), 0);
    // Without SS_CENTERIMAGE the control takes the bitmap's size.
    RECT rc{};
    GetClientRect(item(90), &rc);
    EXPECT_EQ(rc.right, 16);
    EXPECT_EQ(rc.bottom, 12);
    drain();
    QImage shot = qtOf(item(90))->grab().toImage();
    // 0x00C800 is the brush's green of 200; the mask drops the alpha byte of the Qt pixel.
    EXPECT_EQ(shot.pixel(8, 6) & 0xFFFFFFu, 0x00C800u);
    QImage rect = qtOf(item(91))->grab().toImage();
    COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    // SS_BLACKRECT paints in the system's window frame colour, which need not be black. A COLORREF
    // keeps red in its lowest byte and a Qt pixel keeps blue there, so the parts are packed anew
    // before comparing.
    EXPECT_EQ(rect.pixel(5, 5) & 0xFFFFFFu,
              static_cast<unsigned>(GetRValue(frame) << 16 | GetGValue(frame) << 8 | GetBValue(frame)));
    // The bitmap stays the test's own, so the control that shows it goes first. The null keeps
    // TearDown from destroying the dialog again.
    DestroyWindow(dlg);
    dlg = nullptr;
    DeleteObject(bmp);
}

} // namespace
