// MorvaneRes.dll as the core library finds it: under the name its language
// loader derives (kdrawRes.dll), with the strings the core loads.
#include "resource.h"

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/resource.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Loads a resource library by name and checks its strings, cursors and bitmaps through the Win32
// resource calls. The fixture gives each test its own load of the library and releases it
// afterwards, so the tests depend on no order among themselves. What they share is a constant
// table of string ids and expected texts. One test walks that table and then sweeps the whole
// 16-bit id range to count the other strings, while the buffer test borrows a single entry by its
// index.
struct Text {
    UINT id;
    const char* text;
};

// The second entry has to stay at index 1, because BufferOneShortCutsTheText takes its expected
// text from there but loads the string by its id. A text added here must be under 256 characters
// to fit the buffer of the test that reads the table.
const Text kStrings[] = {
    {IDR_MAINFRAME, "Kavren Draw 4"},
    {IDS_NEED_NEWER_SYSTEM, "You need at least Windows 95 or Windows NT version 4.0 to run this application!"},
    {IDS_EXPORT_WMF_FAILED, "Error exporting to Windows metafile."},
    {IDS_EXPORT_EMF_FAILED, "Error exporting to enhanced metafile."},
    {IDS_LARGE_CLIPBOARD_BITMAP, "A bitmap over 1.5MB is among the items being placed in the Clipboard. Do you really "
                                 "want to do this?\n To reduce the space occupied by bitmaps, reduce bitmap DPI using "
                                 "the View | Preferences... | Clipboard dialog."},
    {IDS_EXPORT_VECTOR_FAILED, "Error exporting to vector file."},
    {IDS_EXPORT_BITMAP_FAILED, "Error exporting to bitmap."},
    {IDS_DIALOG_OPEN_FAILED, "Failed to open dialog."},
    {IDS_EXPORTING, "Exporting"},
    {IDS_NO_OBJECTS_TO_EXPORT, "There are no objects to export."},
    {IDS_IMPORTING_DATA, "Importing data"},
    {IDS_BASE_LAYER, "Main"},
    {IDS_UNTITLED_PALETTE, "Untitled palette"},
    {IDS_STATUS_ANGLE_UNIT, " degrees"},
    {IDS_STATUS_ANGLE, "Angle:"},
    {IDS_STATUS_BITMAP, "Bitmap"},
    {IDS_STATUS_BLEND_GROUP, "Blend group"},
    {IDS_STATUS_CURVE, "Curve"},
    {IDS_STATUS_ELLIPSE, "Ellipse"},
    {IDS_STATUS_GROUP, "Group"},
    {IDS_STATUS_OBJECTS, "Objects"},
    {IDS_STATUS_ON_LAYER, "on"},
    {IDS_STATUS_OTHER_OBJECT, "Other object"},
    {IDS_STATUS_RADIUS, "Radius:"},
    {IDS_STATUS_RECTANGLE, "Rectangle"},
    {IDS_STATUS_STAR, "Star"},
    {IDS_STATUS_TABLE, "Table"},
    {IDS_STATUS_TEXT, "Text"},
    {IDS_STATUS_MIXED_GROUPS, "Various group"},
    {IDS_UNIT_CM, "cm"},
    {IDS_UNIT_CENTIMETERS, "centimeters"},
    {IDS_UNIT_IN, "in"},
    {IDS_UNIT_INCHES, "inches"},
    {IDS_UNIT_MM, "mm"},
    {IDS_UNIT_MILLIMETERS, "millimeters"},
    {IDS_UNIT_PICA, "pica"},
    {IDS_UNIT_PICAS, "picas"},
    {IDS_UNIT_PIX, "pix"},
    {IDS_UNIT_PIXELS, "pixels"},
    {IDS_UNIT_PT, "pt"},
    {IDS_UNIT_POINTS, "points"},
    {IDS_LAYER_GUIDELINES, "Guidelines"},
    {IDS_LAYER_GRID, "Grid"},
    {IDS_LAYER_PREPRESS_MARKS, "Prepress marks"},
    {IDS_LAYER_MASTER_GUIDELINES, "Master guidelines"},
    {IDS_LAYER_MASTER_PAGE, "Master page"},
    {IDS_LAYER_PAGE_FRAME, "Page frame"},
    {IDS_CREATE_ELLIPSE, "Create Ellipse"},
    {IDS_CREATE_POLYGON, "Create Polygon"},
    {IDS_CREATE_RECTANGLE, "Create Rectangle"},
    {IDS_CREATE_STAR, "Create Star"},
    {IDS_CLEAR_TEXT_TRANSFORMATIONS, "Clear Text Transformations"},
    {IDS_PLACE_TEXT_ON_CURVE, "Place Text on Curve"},
    {IDS_UNDO_FILL_STYLE, "Fill Style"},
    {IDS_UNDO_PEN_STYLE, "Pen Style"},
    {IDS_UNDO_SHADOW_STYLE, "Shadow Style"},
    {IDS_UNDO_TRANSPARENCY_STYLE, "Transparency Style"},
    {IDS_UNDO_DELETE, "Delete"},
    {IDS_UNDO_DUPLICATE, "Duplicate"},
    {IDS_UNDO_INTERSECT, "Intersect"},
    {IDS_UNDO_MIRROR, "Mirror"},
    {IDS_UNDO_MOVE, "Move"},
    {IDS_UNDO_MOVE_LINE, "Move Line"},
    {IDS_UNDO_PERSPECTIVE, "Perspective"},
    {IDS_UNDO_ROTATE, "Rotate"},
    {IDS_UNDO_SIZE, "Size"},
    {IDS_UNDO_SKEW, "Skew"},
    {IDS_UNDO_TRIM, "Trim"},
    {IDS_UNDO_DELETE_TRIM_CUTTERS, "Delete Trim Cutters"},
    {IDS_UNDO_WELD, "Weld"},
    {IDS_UNDO_TRANSFORMATION, "Transformation"},
};

class MorvaneRes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name the loader derives from "kdraw.exe".
        module_ = LoadLibraryA("kdrawRes.dll");
        // A fatal failure in SetUp makes Google Test skip the test body, so the tests use module_
        // without checking it again.
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, and the handle is still null then.
        if (module_) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(MorvaneRes, LoaderNameIsTheSameLibrary)
{
    // This second load takes its own reference, which the FreeLibrary at the end gives back; the
    // fixture's reference keeps module_ valid until TearDown. Equal handles show that both names
    // reach one loaded library and not two copies.
    HMODULE direct = LoadLibraryA("MorvaneRes.dll");
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct, module_);
    char path[MAX_PATH];
    // Zero means the call failed and path holds nothing usable, so the test stops before reading
    // it.
    ASSERT_GT(GetModuleFileNameA(module_, path, sizeof path), 0u);
    // The extension the core keeps as the resource extension.
    EXPECT_EQ(std::filesystem::path(path).filename().string(), "MorvaneRes.dll");
    // The export is looked up but not called.
    EXPECT_NE(GetProcAddress(module_, "ResUSLink"), nullptr);
    FreeLibrary(direct);
}

TEST_F(MorvaneRes, HoldsTheCoreStringsAmongTheWholeTable)
{
    for (const Text& t : kStrings) {
        SCOPED_TRACE(t.id);
        char buf[256];
        // The result counts the characters copied without the terminator, which is why it is
        // compared with strlen. A missing string gives 0, and a text cut to fit the buffer gives
        // 255, so either shows up as a wrong length as well as a wrong text.
        int n = LoadStringA(module_, t.id, buf, sizeof buf);
        EXPECT_EQ(n, static_cast<int>(std::strlen(t.text)));
        EXPECT_STREQ(buf, t.text);
    }
    // Beside them the whole string table: the messages, labels and prompts
    // of the application and the framework's standard strings.
    // The configured web and mail addresses come on top when the build names
    // them, and the undo names that come with the select tool and the main
    // tool's text operations.
    const UINT withTheirTools[] = {2218, 2220, 2221, 2222, 2248, 2250, 2253, 2255, 2256, 2257,
                                   2262, 2263, 2265, 2266, 2271, 2272, 2277, 2306, 2307, 2308};
    size_t found = 0;
    // The counter is wider than 16 bits, so it can pass 0xFFFF and end the loop.
    for (UINT id = 0; id <= 0xFFFF; ++id) {
        const char* text = nullptr;
        // These ids are left out whether or not the build defines them, which keeps the expected
        // total the same for both kinds of build.
        const bool configured = id == 2045 || (id >= 2335 && id <= 2337) || id == 2374;
        bool theirs = false;
        for (UINT their : withTheirTools) theirs = theirs || their == id;
        // With a buffer size of 0 the call is asked for the string in place and not for a copy, so
        // the address of a pointer is passed as the buffer. The pointer itself goes unused; a
        // length above 0 adds one to the count. Ids on either list are ruled out before the load
        // is tried.
        found += !configured && !theirs && LoadStringA(module_, id, reinterpret_cast<LPSTR>(&text), 0) > 0;
    }
    EXPECT_EQ(found, 893u);

    // Every resource is English (United States), but for the older copy of
    // the version resource in Czech.
    auto directory = kvGetProc<KvGetResourceDirectoryFn>(module_, KV_RESOURCE_DIRECTORY_FUNCTION);
    // The listing comes from a function the library exports, so a failed lookup has to stop the
    // test before the pointer is called.
    ASSERT_NE(directory, nullptr);
    const KvResourceDirectory* d = directory();
    ASSERT_NE(d, nullptr);
    ASSERT_GT(d->count, 0u);
    for (DWORD i = 0; i < d->count; ++i) {
        // Language 1029 is 0x0405, Czech, and 1033 is 0x0409, US English. The exception needs both
        // the type and the language to match, so a Czech menu or dialog would still fail.
        const bool oldVersion = d->entries[i].type == 16 /* version */ && d->entries[i].language == 1029;
        if (!oldVersion) EXPECT_EQ(d->entries[i].language, 1033);
    }
}

TEST_F(MorvaneRes, BufferOneShortCutsTheText)
{
    const std::string whole = kStrings[1].text;
    char buf[128];
    ASSERT_LT(whole.size(), sizeof buf);
    const int size = static_cast<int>(whole.size());
    // The size passed includes the terminator. The text has 79 characters: a buffer of 80 takes
    // them all and returns 79, while a buffer of 79 takes 78 and the terminator and returns 78.
    EXPECT_EQ(LoadStringA(module_, IDS_NEED_NEWER_SYSTEM, buf, size + 1), size);
    EXPECT_EQ(std::string(buf), whole);
    EXPECT_EQ(LoadStringA(module_, IDS_NEED_NEWER_SYSTEM, buf, size), size - 1);
    EXPECT_EQ(std::string(buf), whole.substr(0, whole.size() - 1));
    EXPECT_EQ(LoadStringA(module_, IDS_COPYING - 1, buf, sizeof buf), 0); // no string 1852
    // The error is read straight after the failed load, since a later call could replace it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(MorvaneRes, HoldsTheToolCursors)
{
    for (int id : {IDC_ZOOM_OUT, IDC_ZOOM_IN, IDC_SELECT_CENTRE, IDC_SELECT_CORNER, IDC_SELECT_MIRROR,
                   IDC_SELECT_ROTATE, IDC_SELECT_SHAPING}) {
        SCOPED_TRACE(id);
        // Finding the group is enough here; no cursor is created, so there is nothing to release.
        EXPECT_NE(FindResourceA(module_, MAKEINTRESOURCEA(id), RT_GROUP_CURSOR), nullptr);
    }
}

TEST_F(MorvaneRes, HoldsTheShapeCursorsWithTheCrossCentreAsHotSpot)
{
    for (int id : {IDC_SHAPE_RECTANGLE, IDC_SHAPE_ELLIPSE, IDC_SHAPE_POLYGON, IDC_SHAPE_STAR}) {
        SCOPED_TRACE(id);
        HCURSOR cursor = LoadCursorA(module_, MAKEINTRESOURCEA(id));
        ASSERT_NE(cursor, nullptr);
        ICONINFO info{};
        // GetIconInfo creates bitmaps that the caller must delete, hence the clean-up below. The
        // colour bitmap is null for a black and white cursor.
        ASSERT_TRUE(GetIconInfo(cursor, &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, 8u);
        EXPECT_EQ(info.yHotspot, 8u);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
}

TEST_F(MorvaneRes, HoldsTheStandardShapeBitmapsIn16Colours)
{
    // The loop relies on the ids running without a gap from the circle to the star, so each number
    // between them needs a bitmap.
    for (int id = IDB_STD_CIRCLE; id <= IDB_STD_STAR5; ++id) {
        SCOPED_TRACE(id);
        HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(id), RT_BITMAP);
        ASSERT_NE(found, nullptr);
        // A bitmap resource has no file header and begins directly with the info header. The
        // pointer leads into the loaded library and is not freed.
        const auto* info = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module_, found)));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->biWidth, 16);
        EXPECT_EQ(info->biHeight, 15);
        EXPECT_EQ(info->biBitCount, 4);
    }
}

} // namespace
