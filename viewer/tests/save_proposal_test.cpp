// What Save As proposes: the open picture's folder, name and type.
#include "save_proposal.h"

#include "kbl32c.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kpv;

// A proposal's filter counts from 1 in the list of types handed in, so here PCX is 1, JPEG is 3
// and TIFF is 5. Folder and name come from the open picture's path if there is one, otherwise from
// the last saved path.
TEST(SaveProposal, TheOpenPicturesFolderNameAndTypeOrTheLastChoices)
{
    const std::vector<int> types = {KBL_FORMAT_PCX, KBL_FORMAT_BMP, KBL_FORMAT_JPEG, KBL_FORMAT_PNG, KBL_FORMAT_TIFF};
    struct Case {
        const char* what;
        std::string current;
        int code;
        std::string last;
        int lastFilter;
        SaveProposal expected;
    } cases[] = {
        {"a JPEG",
         "/home/p/Pictures/Aqua.Beach.jpg",
         KBL_FORMAT_JPEG,
         "/tmp/image",
         1,
         {"/home/p/Pictures", "Aqua.Beach", 3}},
        {"a progressive JPEG", "/p/x.jpeg", KBL_FORMAT_JPEG_PROGRESSIVE, "", 1, {"/p", "x", 3}},
        {"a PNG, the last save a PCX", "/p/shot.png", KBL_FORMAT_PNG, "/q/other.pcx", 1, {"/p", "shot", 4}},
        {"a type the dialog cannot write", "/p/anim.gif", KBL_FORMAT_GIF, "/q/other.bmp", 2, {"/p", "anim", 2}},
        {"a pasted picture: the last choices", "", 0, "/q/saved.tif", 5, {"/q", "saved", 5}},
        {"a pasted picture, nothing saved yet", "", 0, "image", 0, {"", "image", 1}},
    };
    for (const Case& c : cases) {
        // Only the last dot splits off the extension, so Aqua.Beach.jpg gives Aqua.Beach. GIF is
        // not in the list, so its row falls back to the last filter, 2. A last filter of 0 names
        // no entry and becomes 1.
        const SaveProposal p = ProposeSave(c.current, c.code, c.last, c.lastFilter, types);
        EXPECT_EQ(p.folder, c.expected.folder) << c.what;
        EXPECT_EQ(p.name, c.expected.name) << c.what;
        EXPECT_EQ(p.filter, c.expected.filter) << c.what;
    }
}

TEST(SaveProposal, TheDialogsTypesHoldTheCommonFormats)
{
    const std::vector<int> codes = SaveTypeCodes();
    for (int code : {KBL_FORMAT_JPEG, KBL_FORMAT_PNG, KBL_FORMAT_TIFF, KBL_FORMAT_BMP})
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
}

TEST(SaveProposal, ANameWithoutExtensionTakesTheChosenTypes)
{
    const std::vector<int> codes = SaveTypeCodes();
    // The distance from begin() counts from 0 and filters count from 1, hence the + 1. A format
    // missing from the list would give a filter one past the last, so this relies on PNG and JPEG
    // being there, as the test above checks.
    const int png = int(std::find(codes.begin(), codes.end(), KBL_FORMAT_PNG) - codes.begin()) + 1;
    const int jpeg = int(std::find(codes.begin(), codes.end(), KBL_FORMAT_JPEG) - codes.begin()) + 1;
    EXPECT_EQ(WithTypeExtension("/p/Aqua Beach copy", png), "/p/Aqua Beach copy.png");
    EXPECT_EQ(WithTypeExtension("/p/Aqua Beach copy", jpeg), "/p/Aqua Beach copy.jpg");
    EXPECT_EQ(WithTypeExtension("/p/shot.tif", png), "/p/shot.tif") << "an extension typed stays";
    EXPECT_EQ(WithTypeExtension("/p.d/.hidden", png), "/p.d/.hidden.png") << "a dot of the folder or a leading dot";
    // Filter 0 picks no type, so the path comes back unchanged.
    EXPECT_EQ(WithTypeExtension("/p/x", 0), "/p/x");
}
