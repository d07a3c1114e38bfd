// File > Export: an empty page says so and shows no dialog; a page with
// objects goes through the export dialog into the format the name's
// extension picks, at the page objects' size.
#include "drawing_env.h"

#include "mfc/testing.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QTimer>

#include <filesystem>

using namespace kdrawtest;

namespace {

constexpr int kFileNameEdit = 0x480; // the common dialog's file name field

// OK on the export format's options once they show (a picture format's
// "Export Bitmap", a metafile's "Export Options"), looking for up to 10 s.
void answerLater(int tries = 1000)
{
    QTimer::singleShot(10, [tries] {
        HWND d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (w->windowTitle() == "Export Bitmap" || w->windowTitle() == "Export Options"))
                d = kvWindowOfWidget(w);
        if (d)
            ::PostMessageA(d, WM_COMMAND, IDOK, 0);
        else if (tries > 0)
            answerLater(tries - 1);
    });
}

} // namespace

TEST(ExportCommand, AnEmptyPageSaysSoWithoutADialog)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    bool dialog = false;
    kvSetExplorerDialogDriver([&](HWND) { dialog = true; });
    {
        Messages messages;
        frame().SendMessage(WM_COMMAND, 20069, 0);
        pumpFor(50);
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], "There are no objects to export.");
    }
    kvSetExplorerDialogDriver({});
    EXPECT_FALSE(dialog);
    closeDocument(doc);
}

TEST(ExportCommand, APageGoesToThePictureFormatTheNameChooses)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{10000, 10000, 50000, 30000}});
    const std::string folder = freshFolder("export-command");
    const struct {
        const char* name;
    } cases[] = {{"page.png"}, {"page.emf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        bool shown = false;
        kvSetExplorerDialogDriver([&](HWND common) {
            shown = true;
            ::SetDlgItemTextA(common, kFileNameEdit, path.c_str());
            // The format's own options, when it asks, are taken as offered.
            answerLater();
            ::SendMessageA(common, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(::GetDlgItem(common, IDOK)));
        });
        frame().SendMessage(WM_COMMAND, 20069, 0);
        pumpFor(100);
        kvSetExplorerDialogDriver({});
        EXPECT_TRUE(shown);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_GT(std::filesystem::file_size(path), 100u);
    }
    const QImage png(QString::fromStdString(folder + "/page.png"));
    ASSERT_FALSE(png.isNull());
    // The rectangle alone is exported, 40 by 20 mm: twice as wide as high.
    EXPECT_NEAR(double(png.width()) / png.height(), 2.0, 0.1);
    EXPECT_EQ(png.pixelColor(png.width() / 2, png.height() / 2), QColor(120, 200, 240));
    closeDocument(doc);
}
