// Edit Bitmap Transparency: Cancel and OK with their results and stored
// settings, Shift swapping Add and Subtract once per press, Ctrl+Z passing
// on while Undo is disabled, the view tools taking Add and Subtract away,
// and a stored place off the screen opening on it.
#include "dialogs_env.h"

#include "dialogs/edit_bitmap_transparency_dlg.h"

#include "kbl32c.h"
#include "kmf/runtime/reg_settings.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dlgtest;

namespace {

// Opens the transparency dialog on a small picture and checks what it returns, what it stores and
// how it treats keys. Each test first stores a window place, since the registry is shared by the
// run and an earlier dialog may have changed it. Key tests set the keyboard state and then hand a
// message directly to PreTranslateMessage, so its return value can be checked without the queue.
// The modal steps end by posting OK or Cancel, and results are read after the run.
constexpr const char* kTranspKey = "Dialogs\\TranspImg";

using Dlg = CEditBitmapTransparencyDlg;

// Changes one key and keeps the rest of the state. The key stays down until it is released by a
// second call, so a test must do that before it ends.
void holdKey(int key, bool down)
{
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[key] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

MSG keyMessage(HWND to, UINT message, WPARAM key)
{
    // The remaining fields stay zero, including lParam, so a repeated key press looks just like a
    // first one.
    MSG m{};
    m.hwnd = to;
    m.message = message;
    m.wParam = key;
    return m;
}

// Owns the source picture. Declared before the dialog in each test, it is deleted after it; a
// handle of 0 is not deleted.
struct Picture {
    short handle = KBLCreateImage(64, 48, 24);
    ~Picture()
    {
        if (handle) KBLDeleteImage(handle);
    }
};

// Stores the four edges, not a size: 100, 80, 700, 520 is a window 600 wide and 440 high.
void storePlace(int left, int top, int right, int bottom)
{
    SaveRegInt(kTranspKey, "Position Left", left, 0);
    SaveRegInt(kTranspKey, "Position Top", top, 0);
    SaveRegInt(kTranspKey, "Position Right", right, 0);
    SaveRegInt(kTranspKey, "Position Bottom", bottom, 0);
}

} // namespace

TEST(EditBitmapTransparency, CancelStoresThePlaceAndToleranceAndGivesNoResult)
{
    ASSERT_TRUE(started());
    storePlace(100, 80, 700, 520);
    SaveRegInt(kTranspKey, "Tolerance", 20, 0);
    Picture picture;
    Dlg dlg(nullptr, picture.handle);
    RECT shown{};
    const INT_PTR result = runModal(dlg, [&](CDialog& d) {
        ASSERT_NE(dlg.m_pToleranceEdit, nullptr);
        EXPECT_EQ(int(dlg.m_pToleranceEdit->GetPos()), 20);
        EXPECT_TRUE(screenshot(d.m_hWnd, "edit_bitmap_transparency_dialog"));
        // Differs from the stored 20, so finding 35 afterwards shows that Cancel saved the edited
        // value.
        setText(dlg.m_pToleranceEdit->m_hWnd, "35");
        ::SetWindowPos(d.m_hWnd, nullptr, 120, 90, 640, 460, SWP_NOZORDER);
        ::GetWindowRect(d.m_hWnd, &shown);
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    ASSERT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg.GetResultImage(), 0);
    // The default of -1 would show up here if the value were missing.
    EXPECT_EQ(LoadRegInt(kTranspKey, "Tolerance", -1, 0, 0, 0), 35);
    // Compared with the rectangle read back from the window, not with the one requested, since the
    // window system may adjust it.
    EXPECT_EQ(LoadRegInt(kTranspKey, "Position Left", -1, 0, 0, 0), shown.left);
    EXPECT_EQ(LoadRegInt(kTranspKey, "Position Bottom", -1, 0, 0, 0), shown.bottom);
}

TEST(EditBitmapTransparency, OkOnAnUntouchedPictureGivesACopyWithAnEmptyMask)
{
    ASSERT_TRUE(started());
    storePlace(100, 80, 700, 520);
    Picture picture;
    KBLFillImageByRGBColor(picture.handle, RGB(10, 200, 30));
    // Kept outside the block so that the checks below run on the handle after the dialog is
    // destroyed.
    short made = 0;
    {
        Dlg dlg(nullptr, picture.handle);
        ASSERT_EQ(runModal(dlg, [&](CDialog& d) { d.PostMessage(WM_COMMAND, IDOK); }), IDOK);
        made = dlg.GetResultImage();
    }
    // The result outlives the dialog and is the caller's.
    ASSERT_NE(made, 0);
    EXPECT_NE(made, picture.handle);
    EXPECT_EQ(KBLWidth(made), 64);
    EXPECT_EQ(KBLHeight(made), 48);
    // The corners are inclusive, so 0, 0 to 63, 47 covers the whole 64 by 48 picture, which was
    // filled with one colour.
    EXPECT_EQ(KBLSuckColor(made, 0, 0, 63, 47), RGB(10, 200, 30));
    ASSERT_TRUE(KBLIsImageTransparent(made));
    RECT set{1, 1, 1, 1};
    KBLGetOptimalRect(&set, KBLGetImageTransparentImageEx(made), 0);
    EXPECT_TRUE(::IsRectEmpty(&set));
    EXPECT_FALSE(KBLIsImageTransparent(picture.handle)) << "the caller's picture is not changed";
    // The dialog no longer exists and does not own the result, so the test deletes it.
    KBLDeleteImage(made);
}

TEST(EditBitmapTransparency, ShiftSwapsAddAndSubtractOncePerPress)
{
    ASSERT_TRUE(started());
    storePlace(100, 80, 700, 520);
    Picture picture;
    Dlg dlg(nullptr, picture.handle);
    // Collected during the run and compared afterwards as one sequence.
    std::vector<bool> adds;
    bool zoomKeepsIt = false;
    ASSERT_EQ(runModal(dlg,
                       [&](CDialog& d) {
                           HWND image = item(d, Dlg::ID_IMAGE);
                           auto send = [&](UINT message) {
                               MSG m = keyMessage(image, message, VK_SHIFT);
                               dlg.PreTranslateMessage(&m);
                           };
                           // The key state and the message are set separately; the dialog may look
                           // at either.
                           holdKey(VK_SHIFT, true);
                           send(WM_KEYDOWN);
                           adds.push_back(dlg.IsChecked(Dlg::CMD_ADD));
                           send(WM_KEYDOWN); // the key's repeat
                           adds.push_back(dlg.IsChecked(Dlg::CMD_ADD));
                           // Releasing must not swap back. Add is on at first, the first press
                           // turns it off, the repeat leaves it off and the second press turns it
                           // on. If the release swapped too, the last value would be false.
                           send(WM_KEYUP);
                           send(WM_KEYDOWN);
                           adds.push_back(dlg.IsChecked(Dlg::CMD_ADD));
                           send(WM_KEYUP);
                           // While Zoom In is pressed Shift swaps nothing.
                           d.SendMessage(WM_COMMAND, Dlg::CMD_ZOOM_IN);
                           // Compared with the value just before the press, so the check does not
                           // depend on which mode was left on.
                           const bool before = dlg.IsChecked(Dlg::CMD_ADD);
                           send(WM_KEYDOWN);
                           send(WM_KEYUP);
                           zoomKeepsIt = dlg.IsChecked(Dlg::CMD_ADD) == before;
                           holdKey(VK_SHIFT, false);
                           d.PostMessage(WM_COMMAND, IDCANCEL);
                       }),
              IDCANCEL);
    EXPECT_EQ(adds, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(zoomKeepsIt);
}

TEST(EditBitmapTransparency, CtrlZWithUndoDisabledGoesOnAndViewToolsTakeTheMaskModesAway)
{
    ASSERT_TRUE(started());
    storePlace(100, 80, 700, 520);
    Picture picture;
    Dlg dlg(nullptr, picture.handle);
    ASSERT_EQ(runModal(dlg,
                       [&](CDialog& d) {
                           HWND image = item(d, Dlg::ID_IMAGE);
                           EXPECT_FALSE(dlg.IsEnabled(Dlg::CMD_UNDO));
                           holdKey(VK_CONTROL, true);
                           MSG z = keyMessage(image, WM_KEYDOWN, 0x5A);
                           // False means the message was not consumed and may go on to the
                           // control.
                           EXPECT_FALSE(dlg.PreTranslateMessage(&z)) << "taken while Undo is disabled";
                           // After a change Undo is enabled and Ctrl+Z takes it back.
                           ASSERT_NE(dlg.ImageWindow(), nullptr);
                           dlg.ImageWindow()->InvertMask();
                           // Lets the dialog catch up with the changed mask before the state of
                           // Undo is read.
                           drain();
                           EXPECT_TRUE(dlg.IsEnabled(Dlg::CMD_UNDO));
                           MSG again = keyMessage(image, WM_KEYDOWN, 0x5A);
                           EXPECT_TRUE(dlg.PreTranslateMessage(&again));
                           // Back at the start of the history: the one change was undone.
                           EXPECT_EQ(dlg.ImageWindow()->HistoryIndex(), 0);
                           holdKey(VK_CONTROL, false);
                           // Tools that take the modes away alternate with tools that bring them
                           // back, so each command has to change the state and a stale one is
                           // noticed.
                           struct Case {
                               UINT command;
                               bool modes;
                           } cases[] = {{Dlg::CMD_ZOOM_IN, false},
                                        {Dlg::CMD_LASSO, true},
                                        {Dlg::CMD_PAN, false},
                                        {Dlg::CMD_WAND, true}};
                           for (const Case& c : cases) {
                               d.SendMessage(WM_COMMAND, c.command);
                               EXPECT_EQ(bool(dlg.IsEnabled(Dlg::CMD_ADD)), c.modes) << c.command;
                               EXPECT_EQ(bool(dlg.IsEnabled(Dlg::CMD_SUBTRACT)), c.modes) << c.command;
                           }
                           EXPECT_EQ(dlg.ImageWindow()->GetTool(), CImageMaskWnd::TOOL_WAND);
                           d.PostMessage(WM_COMMAND, IDCANCEL);
                       }),
              IDCANCEL);
}

TEST(EditBitmapTransparency, AStoredPlaceOffTheScreenOpensOnIt)
{
    ASSERT_TRUE(started());
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Placed relative to the real work area, so it lies beyond the right and bottom edges at any
    // screen size. It is 1100 - 500 = 600 wide.
    storePlace(work.right + 500, work.bottom + 400, work.right + 1100, work.bottom + 800);
    Picture picture;
    Dlg dlg(nullptr, picture.handle);
    RECT shown{};
    ASSERT_EQ(runModal(dlg,
                       [&](CDialog& d) {
                           ::GetWindowRect(d.m_hWnd, &shown);
                           d.PostMessage(WM_COMMAND, IDCANCEL);
                       }),
              IDCANCEL);
    // Each edge may pass the work area by kMargin, 8 pixels.
    EXPECT_GE(shown.left, work.left - kMargin);
    EXPECT_GE(shown.top, work.top - kMargin);
    EXPECT_LE(shown.right, work.right + kMargin);
    EXPECT_LE(shown.bottom, work.bottom + kMargin);
    // The window must be moved, not shrunk, in width. This needs a work area with room for 600
    // pixels.
    EXPECT_EQ(shown.right - shown.left, 600);
}
