// The palettes of a document model: the default palette's entries, unique
// names, insertion places, colour edits, and the active index that keeps
// naming the same palette through insertions and deletions.
#include "docobject/doc_unknown.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/runtime/kw_palette.h"
#include "settings_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the palette calls of a real document model and checks the resulting order, names, colours
// and active position. Each test gets a fresh document with a model, adds palettes through Named
// and InsertPalette, and compares the list as one string or by single colours. The fixture holds
// one document reference, and its release at the end must bring the count to 0, so a leaked
// document reference fails the test too.
class PalettesTest : public testing::Test {
protected:
    void SetUp() override
    {
        IUnknown* made = CDocUnknown::Create();
        ASSERT_NE(made, nullptr);
        // This is the reference the fixture keeps; the pointer from Create is not released
        // separately.
        ASSERT_EQ(made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc)), S_OK);
        ASSERT_EQ(doc->CreateModel(1, FALSE, FALSE, nullptr, nullptr), S_OK);
        model = CDocUnknown::From(doc)->Model();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there may be no document.
        if (doc) {
            EXPECT_EQ(doc->Release(), 0u);
        }
    }
    // The new palette's reference is meant for InsertPalette, whose node takes it over.
    CKWPalette* Named(const char* name)
    {
        auto* palette = new CKWPalette;
        palette->Create(CKString(name), 0, 1);
        return palette;
    }
    // Each name is followed by a space, so the expected strings end in one.
    std::string Names()
    {
        std::string out;
        for (int i = 0; i < model->GetNumPalettes(); ++i)
            out += std::string(static_cast<const char*>(model->GetPalette(i)->GetName())) + " ";
        return out;
    }
    std::string ActiveName()
    {
        CKWPalette* active = model->GetPalette(model->GetActivePalette());
        return active ? std::string(static_cast<const char*>(active->GetName())) : "<none>";
    }

    IMorDocument* doc = nullptr;
    CKWDoc* model = nullptr;
};

TEST_F(PalettesTest, TheDefaultPaletteHas153ColoursInItsOrder)
{
    model->CreateDefaultPalette();
    ASSERT_EQ(model->GetNumPalettes(), 1);
    CKWPalette* standard = model->GetPalette(0);
    EXPECT_EQ(Names(), "Standard ");
    ASSERT_EQ(standard->GetCount(), 153u);
    // The cases sit at the edges of the ranges: 10 and 20 are the first and last grey, 21 and 31
    // the ends of the first shade row, 65 the start of the fifth row and 152 the very last entry.
    struct Case {
        int entry;
        unsigned char r, g, b;
    } cases[] = {{0, 0, 0, 0},        {1, 255, 255, 255}, {10, 239, 239, 239}, {20, 60, 60, 60},
                 {21, 252, 206, 206}, {31, 121, 6, 6},    {65, 206, 252, 206}, {152, 121, 6, 52}};
    for (const Case& c : cases) {
        CColor* color = standard->GetColor(c.entry);
        ASSERT_NE(color, nullptr) << c.entry;
        EXPECT_EQ(color->GetRed(), c.r) << c.entry;
        EXPECT_EQ(color->GetGreen(), c.g) << c.entry;
        EXPECT_EQ(color->GetBlue(), c.b) << c.entry;
    }
    // A document with a palette keeps its list.
    model->CreateDefaultPalette();
    EXPECT_EQ(model->GetNumPalettes(), 1);
}

TEST_F(PalettesTest, NamesAreMadeUniqueAndPlacesFollowTheIndex)
{
    model->CreateDefaultPalette();
    // Both -1 and 99 append. The later "Standard1" finds its name taken by the first renamed
    // palette and becomes "Standard11", while "standard" differs in case and keeps its name at the
    // front.
    EXPECT_EQ(model->InsertPalette(Named("Standard"), -1), 1);
    EXPECT_EQ(model->InsertPalette(Named("Standard"), 99), 1);
    EXPECT_EQ(model->InsertPalette(Named("Standard1"), -1), 1);
    EXPECT_EQ(model->InsertPalette(Named("standard"), 0), 1);
    EXPECT_EQ(Names(), "standard Standard Standard1 Standard2 Standard11 ");
}

TEST_F(PalettesTest, TheActiveIndexKeepsNamingTheSamePalette)
{
    for (const char* name : {"A", "B", "C", "D"}) model->InsertPalette(Named(name), -1);
    model->SetActivePalette(model->GetPalette(2)); // C
    ASSERT_EQ(model->GetActivePalette(), 2);
    struct Step {
        bool insert;
        int index;
        std::string active;
    } steps[] = {
        {true, 0, "C"},  // in front of it
        {true, 4, "C"},  // behind it
        {true, -1, "C"}, // at the end
        {false, 0, "C"}, // below it
        {false, 4, "C"}, // above it
        {false, 2, "B"}, // itself: the one below becomes active
        {true, 1, "B"},
    };
    int n = 0;
    // The steps share one list, so each index counts in what the step before left. C starts at 2,
    // moves to 3 with the first insertion and returns to 2 with the first deletion. Deleting it
    // makes B at 1 active, and the last insertion pushes B to 2.
    for (const Step& s : steps) {
        if (s.insert)
            model->InsertPalette(Named(("N" + std::to_string(n++)).c_str()), s.index);
        else
            model->DeletePalette(s.index);
        EXPECT_EQ(ActiveName(), s.active) << Names();
    }
    // Deleting the first palette while it is active leaves index 0.
    model->SetActivePalette(0);
    model->DeletePalette(0);
    EXPECT_EQ(model->GetActivePalette(), 0);
}

TEST_F(PalettesTest, ColoursGoBehindTheirPositionAndCanBeDeleted)
{
    model->InsertPalette(Named("P"), -1);
    CKWPalette* palette = model->GetPalette(0);
    // Red is the low byte here, so the three colours are red, green and blue. Red goes in first,
    // green in front of it, and blue behind position 1, which is the end.
    model->AddColorToPalette(0, -1, new CColor(0x0000FFu));
    model->AddColorToPalette(0, -1, new CColor(0x00FF00u)); // first
    model->AddColorToPalette(0, 1, new CColor(0xFF0000u));  // behind the last: appended
    ASSERT_EQ(palette->GetCount(), 3u);
    EXPECT_EQ(palette->GetColor(0)->GetGreen(), 255);
    EXPECT_EQ(palette->GetColor(1)->GetRed(), 255);
    EXPECT_EQ(palette->GetColor(2)->GetBlue(), 255);
    // Removes the red in the middle, so blue moves from 2 to 1.
    model->DeleteColorFromPalette(0, 1);
    ASSERT_EQ(palette->GetCount(), 2u);
    EXPECT_EQ(palette->GetColor(1)->GetBlue(), 255);
}

} // namespace
