// The drop window and its drop target: a drop window without overrides
// refuses every drop; the thumbnail grid's drops reach the file panes' rules
// through its drop target.
#include "browser_test_env.h"

#include "document/doc.h"
#include "document/listing_thread.h"
#include "common/small_windows.h"
#include "views/thumbnails.h"

#include "kv_test_ole_data.h"
#include "mfc/oledata.h"
#include "win/shell.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace kme;

namespace {

// Gives these tests a suite name of their own on top of the shared browser window.
class DropWindow : public kmetest::BrowserWindow {};

// A drag's data offering the one file as a file list.
oletest::MadeData* fileList(const std::string& file)
{
    // The caller owns the returned object. The file name is captured by value because the data is
    // asked for after this function has returned.
    auto* data = new oletest::MadeData;
    data->Offer(CF_HDROP, TYMED_HGLOBAL, [file](const FORMATETC&, STGMEDIUM* m) {
        const char* list[] = {file.c_str()};
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = ::KvMakeDropFiles(list, 1, POINT{0, 0}, FALSE);
        return m->hGlobal != nullptr;
    });
    return data;
}

} // namespace

TEST_F(DropWindow, WithoutOverridesItRefusesEveryDropAndTheGridsGoToTheFilePanesRules)
{
    const std::string folder = kmetest::home() + "/DropHere", from = kmetest::scratch() + "/drop-from";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_directories(from);
    std::ofstream(from + "/moved.txt") << "moved";
    tree->Refresh(FALSE);
    kmetest::drain();
    ASSERT_TRUE(select(folder));
    // Waits for the listing to end, so that no reading of the folder is under way when the drop
    // moves a file into it.
    ASSERT_TRUE(kmetest::pumpUntil(
        [&] { return doc->ListingThread() == nullptr || (!CThreadAdresar::IsReading() && doc->WatcherRunning()); },
        20000));
    std::unique_ptr<oletest::MadeData> made(fileList(from + "/moved.txt"));
    COleDataObject data;
    // FALSE leaves the ownership with the unique_ptr. That is declared first and so destroyed
    // last, which keeps the data alive as long as the object attached to it.
    data.Attach(made.get(), FALSE);
    const CPoint at(10, 10);
    CKDropTarget target;

    CDropWnd plain;
    ASSERT_TRUE(plain.CreateEx(0, AfxWndClassName(), "", WS_CHILD, CRect(0, 0, 50, 50), frame, 1));
    // Shift and Ctrl usually ask for a move or a copy; here neither may change the refusal.
    for (DWORD keys : {DWORD(0), DWORD(MK_SHIFT), DWORD(MK_CONTROL)}) {
        EXPECT_EQ(target.OnDragEnter(&plain, &data, keys, at), DWORD(DROPEFFECT_NONE)) << keys;
        EXPECT_EQ(target.OnDragOver(&plain, &data, keys, at), DWORD(DROPEFFECT_NONE)) << keys;
        EXPECT_EQ(target.OnDragScroll(&plain, keys, at), DWORD(DROPEFFECT_NONE)) << keys;
    }
    // In MFC a result of -1 means that OnDropEx did not handle the drop and OnDrop is to be
    // called, which the test does itself in the next step.
    EXPECT_EQ(target.OnDropEx(&plain, &data, DROPEFFECT_COPY, DROPEFFECT_COPY | DROPEFFECT_MOVE, at), DWORD(-1))
        << "not handled: the drop follows";
    EXPECT_FALSE(target.OnDrop(&plain, &data, DROPEFFECT_COPY, at));
    target.OnDragLeave(&plain);
    EXPECT_TRUE(fs::exists(from + "/moved.txt"));
    plain.DestroyWindow();

    // The grid: copy on entering, a move over one file system, the file moved by the drop.
    CKThumbnailWnd& grid = *doc->Thumbnails();
    EXPECT_EQ(target.OnDragEnter(&grid, &data, 0, at), DWORD(DROPEFFECT_COPY));
    // The move is offered only because the scratch folder and the home folder lie on one file
    // system. The calls follow the order of a real drag: enter, over, the extended drop, then the
    // drop that moves the file.
    EXPECT_EQ(target.OnDragOver(&grid, &data, 0, at), DWORD(DROPEFFECT_MOVE));
    EXPECT_EQ(target.OnDropEx(&grid, &data, DROPEFFECT_MOVE, DROPEFFECT_COPY | DROPEFFECT_MOVE, at), DWORD(-1));
    EXPECT_TRUE(target.OnDrop(&grid, &data, DROPEFFECT_MOVE, at));
    EXPECT_TRUE(fs::exists(folder + "/moved.txt"));
    EXPECT_FALSE(fs::exists(from + "/moved.txt"));
}
