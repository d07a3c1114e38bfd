// The settings accessors of the model go through the layer interface: what
// one sets the other reads, flags read back as their stored bits, the
// setters that answer 0 do so, and without the interface nothing changes.
#include "doc_links.h"
#include "real_documents.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/internal/document/link_installers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Runs each test twice, once with the undo and layer links installed and once without, so that
// both the working path through the layer interface and the silent fallback are covered. The links
// are in place before the document is made and are cleared after it is released. In the bodies the
// parameter decides whether a written value is expected back or whether the read gives 0 or the
// untouched settings.
class SettingsTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam()) {
            kmf::undo::InstallUndoLinks();
            kmf::layers::InstallLayerLinks();
        }
        doc = test_docs::NewDocument(1);
        ASSERT_NE(doc, nullptr);
        model = test_docs::ModelOf(doc);
    }
    void TearDown() override
    {
        // The single release must destroy the document, so a reference leaked by an accessor shows
        // up here.
        if (doc) {
            EXPECT_EQ(doc->Release(), 0u);
        }
        // The links outlive the fixture, so they are cleared; otherwise a later run without layers
        // would still find them.
        kmf::InstallDocLinks(nullptr);
    }
    IMorDocument* doc = nullptr;
    CKWDoc* model = nullptr;
};

TEST_P(SettingsTest, AccessorsGoThroughTheLayerParameters)
{
    const bool layers = GetParam();
    model->SetGridStep(2500, 4000);
    int x = 0, y = 0;
    model->GetGridStep(x, y);
    // Without the layer interface the getter writes 0, not the step that the settings hold.
    EXPECT_EQ(x, layers ? 2500 : 0);
    EXPECT_EQ(y, layers ? 4000 : 0);
    model->SetGridStep(POINT{700, 800});
    model->GetGridStep(x, y);
    EXPECT_EQ(x, layers ? 700 : 0);

    EXPECT_EQ(model->SetGridVisible(1), 0);
    EXPECT_EQ(model->SetGLVisible(0), 0);
    EXPECT_EQ(model->SetGLLock(1), 0);
    EXPECT_EQ(model->SetMPGLVisible(1), 0);
    model->SetGridType(2);
    model->SetGLSnapRange(17);
    // The values are read while this table is built, after all the setters above. Flags come back
    // as bits and numbers as they were set; without layers each one must be 0.
    struct Case {
        const char* what;
        long got;
        long expected;
    } cases[] = {
        {"grid shown", model->GetGridVisible(), 0x8},
        {"grid type", static_cast<long>(model->GetGridType()), 2},
        {"guides shown", model->GetGLVisible(), 0},
        {"guides locked", model->GetGLLock(), DOCDISP_GUIDES_LOCKED},
        {"master guides shown", model->GetMPGLVisible(), DOCDISP_MASTERGUIDES_SHOWN},
        {"snap range", model->GetGLSnapRange(), 17},
        {"master printed", model->GetMPPrintable(), DOCDISP_MASTER_PRINTED}, // a default bit
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, layers ? c.expected : 0) << c.what;

    // The getter reads the settings directly, so without layers it gives the origin they already
    // had, which need not be 0. That is why the other branch only checks that the new value did
    // not arrive.
    POINT origin{12345, 678};
    model->SetOrigin(origin);
    const POINT read = model->GetOrigin();
    if (layers) {
        EXPECT_EQ(read.x, 12345);
        EXPECT_EQ(read.y, 678);
    } else {
        EXPECT_NE(read.x, 12345);
    }
}

TEST_P(SettingsTest, TheCommentIsTheModelsOwnCopy)
{
    EXPECT_EQ(model->GetComment(), nullptr);
    char text[] = "first";
    model->SetComment(text);
    // Changing the caller's buffer afterwards shows that the model kept a copy and not the
    // pointer.
    text[0] = 'X';
    EXPECT_STREQ(model->GetComment(), "first");
    // Null leaves the earlier comment in place.
    model->SetComment(nullptr);
    EXPECT_STREQ(model->GetComment(), "first");
    char empty[] = "";
    model->SetComment(empty);
    ASSERT_NE(model->GetComment(), nullptr);
    EXPECT_STREQ(model->GetComment(), "");
}

// The settings keep the 12-byte record colour; readers get a colour with a
// palette pointer, and a colour written through parameter 14 stores only its
// type and value.
TEST_P(SettingsTest, ThePaperColourIsAColourViewOfTheRecord)
{
    tagCOLORDATALITE* paper = model->GetPaperColor();
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->type, 0u);
    EXPECT_EQ(paper->value, 0xFFFFFFu);
    EXPECT_EQ(paper->palette, nullptr);
    // The rest writes through LayerParams, so without layers only the initial colour can be
    // checked.
    if (!GetParam()) return;
    IMorVirtualLayers* layers = nullptr;
    ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
    // The palette pointer is a made-up non-zero value that must not be followed; it is there to
    // show whether the pointer gets stored.
    tagCOLORDATALITE colour{3, 0x123456, reinterpret_cast<CKWPalette*>(uintptr_t{0xDEADBEEFCAFEull})};
    const int code[1] = {14};
    // The parameter carries the address of the colour, so the colour must outlive the call.
    LONG_PTR value[1] = {reinterpret_cast<LONG_PTR>(&colour)};
    ASSERT_EQ(layers->LayerParams(TRUE, -6, code, value, 1), S_OK);
    tagDOCUMENTSETTINGS settings{};
    settings.cbSize = kDocumentSettingsSize;
    ASSERT_EQ(layers->GetSettings(&settings), S_OK);
    EXPECT_EQ(settings.paper.nType, 3);
    EXPECT_EQ(settings.paper.crValue, 0x123456u);
    EXPECT_EQ(settings.paper.dwPalette, 0u);
    // Cleared so that the address checked below must come from the read and cannot be the one
    // passed in for the write.
    value[0] = 0;
    ASSERT_EQ(layers->LayerParams(FALSE, -6, code, value, 1), S_OK);
    const auto* read = reinterpret_cast<const tagCOLORDATALITE*>(value[0]);
    // The read gives the same object as GetPaperColor, not a copy, so there is nothing to free.
    ASSERT_EQ(read, model->GetPaperColor());
    EXPECT_EQ(read->type, 3u);
    EXPECT_EQ(read->value, 0x123456u);
    EXPECT_EQ(read->palette, nullptr);
    layers->Release();
}

// The grid record the views draw from is the settings' own: the steps and
// flags set through the layer parameters show in it at once.
TEST_P(SettingsTest, TheGridRecordIsTheOneInTheSettings)
{
    tagGRIDDATA* grid = model->GetGridData();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(model->GetGridData(), grid);
    // A copy by value, because the record behind the pointer may change with the calls below.
    const tagGRIDDATA before = *grid;
    model->SetGridStep(2500, 4000);
    model->SetGridVisible(1);
    if (!GetParam()) {
        EXPECT_EQ(grid->nStepX, before.nStepX);
        EXPECT_EQ(grid->dwFlags, before.dwFlags);
        return;
    }
    // The pointer was fetched before the changes, so seeing them here proves that it leads to the
    // live record.
    EXPECT_EQ(grid->nStepX, 2500);
    EXPECT_EQ(grid->nStepY, 4000);
    EXPECT_NE(grid->dwFlags & 0x8u, 0u) << "shown";
    IMorVirtualLayers* layers = nullptr;
    ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
    tagDOCUMENTSETTINGS settings{};
    settings.cbSize = kDocumentSettingsSize;
    ASSERT_EQ(layers->GetSettings(&settings), S_OK);
    layers->Release();
    // The settings copied out by GetSettings must hold the same grid bytes as the live record,
    // including the fields not checked one by one above.
    EXPECT_EQ(std::memcmp(GridDataOf(&settings), grid, sizeof *grid), 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutLayers, SettingsTest, testing::Bool());

} // namespace
