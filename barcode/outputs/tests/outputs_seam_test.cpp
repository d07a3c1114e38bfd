// The outputs seam: a stand-in that a test installs sees each call with its
// code and arguments, and gives the calls back to the core when it goes.
#include "barcode/bc_generators.h"
#include "barcode/bc_outputs.h"
#include "fake_barcode_outputs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

BarCodeResult* MakeCode()
{
    double w = 40, h = 15;
    LOGFONTA font{};
    font.lfHeight = -12;
    return GenerateCode39(nullptr, &w, &h, 25400, nullptr, 0, "SEAM", 3.0f, 1.0f, 10, 0.0, 0, 1, &font, 0, 0);
}

} // namespace

TEST(CodeOutputs, TheRecordingStandInSeesEachCall)
{
    BarCodeResult* r = MakeCode();
    ASSERT_NE(r, nullptr);
    {
        FakeBarCodeOutputs fake;
        int image = 0;
        fake.bitmapAnswer = &image;
        EXPECT_EQ(CopyBarCodeToClipboard(r, 1, 0, 1, 1, 0, 600), 1);
        EXPECT_EQ(ExportBarCodeToFile(r, 1, 1, "/tmp/code.emf"), 1);
        EXPECT_EQ(RenderBarCodeBitmap(r, 300, 1), &image);
        EXPECT_EQ(PrintBarCode(r, nullptr), 0) << "no printer, no call";
        fake.answer = 0;
        EXPECT_EQ(ExportBarCodeToFile(r, 0, 1, "/tmp/full/code.wmf"), 0) << "a failure is reported as one";
        EXPECT_EQ(ExportBarCodeToFile(nullptr, 0, 1, "/tmp/x.wmf"), 0);

        ASSERT_EQ(fake.calls.size(), 4u);
        EXPECT_EQ(fake.calls[0].entry, "copy");
        EXPECT_EQ(fake.calls[0].dpi, 600);
        EXPECT_EQ(fake.calls[0].flags[1], 0);
        EXPECT_EQ(fake.calls[0].flags[3], 1);
        EXPECT_EQ(fake.calls[1].entry, "export");
        EXPECT_EQ(fake.calls[1].path, "/tmp/code.emf");
        EXPECT_EQ(fake.calls[2].entry, "render");
        EXPECT_EQ(fake.calls[2].antiAlias, 1);
        EXPECT_EQ(fake.calls[3].path, "/tmp/full/code.wmf");
        // The code as the outputs saw it: its extent in micrometres and its bars.
        EXPECT_EQ(fake.calls[0].extent.right, r->background.right);
        EXPECT_GT(fake.calls[0].barCount, 20);
    }
    EXPECT_EQ(GetBarCodeOutputs(), nullptr) << "the stand-in removes itself";
    FreeBarCodeResult(r);
}
