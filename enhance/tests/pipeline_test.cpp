/*
 * Runs the enhancement on small generated pictures and checks the order of its stages, the
 * progress count, cancelling, very large sizes and the preset recipes. The fixture installs Record
 * as stage hook, which writes to the Trace of the running test through g_trace. On entry of a
 * stage it keeps the stage, the progress and, if asked, a copy of the pixels. It can also clear
 * the_CancelFlag there, which puts a cancel at an exact point without a second thread. A test must
 * therefore fill in its trace before it calls the operation.
 */
#include "test_util.h"

#include <sys/mman.h>

#include <cstring>
#include <map>

using namespace pixtune;
using pt_test::Image;
using pt_test::Noise;
using pt_test::Rgb;

namespace {

// What the stage hook saw during one call.
struct Trace {
    std::vector<Stage> stages;
    std::vector<double> progress; // the_ProgressFlag on entry of each stage
    // Has an effect only while cancel is true.
    Stage cancelAt = Stage::WriteBack;
    bool cancel = false;
    // Image to copy at each stage, owned by the test; null means no snapshots.
    Image* image = nullptr;
    std::map<Stage, std::vector<std::uint8_t>> snapshots; // pixels on entry
};
// The hook receives only the stage, so the trace has to be reached through a global.
Trace* g_trace = nullptr;

void Record(Stage s)
{
    // The stage is noted before the cancel, so a cancelled stage is still the last entry of the
    // list.
    g_trace->stages.push_back(s);
    g_trace->progress.push_back(the_ProgressFlag);
    if (g_trace->image) g_trace->snapshots[s] = g_trace->image->px;
    if (g_trace->cancel && s == g_trace->cancelAt) the_CancelFlag = 0; // as a host thread would
}

class PipelineTest : public pt_test::LibraryTest {
protected:
    Trace trace;
    void SetUp() override
    {
        LibraryTest::SetUp();
        // Set before the hook is installed, because Record uses the pointer without a check.
        g_trace = &trace;
        SetStageObserver(Record);
    }
    void TearDown() override
    {
        g_trace = nullptr;
        LibraryTest::TearDown();
    }
    static void AllEasy(int level)
    {
        // Level 2 is accepted for contrast (kind 1) only, so the other kinds get level 1 in its
        // place.
        for (int k = 0; k < 5; ++k) ASSERT_EQ(TqSetParamEasy(k, level == 2 && k != 1 ? 1 : level, 0), TQ_OK);
    }
};

// A bright sky over a darker, warm ground. At 160 x 120 the sky base runs from 170 to 179 over
// rows 0 to 39 and the ground from 60 to 149 before noise, so there is a cast to remove and
// contrast to gain.
Image Photo(int w, int h)
{
    Image im(w, h);
    im.Fill([w, h](int x, int y) {
        const int sky = y < h / 3;
        const int v = sky ? 170 + y / 4 : 60 + (x * 90) / w + Noise(x, y, 14);
        return Rgb{v + 20, v + 5, sky ? v + 30 : v - 15};
    });
    return im;
}

TEST_F(PipelineTest, ProgressStepsOfAFullRun)
{
    AllEasy(1);
    Image im = Photo(160, 120);
    TqImageDesc d = im.Desc();
    TqSceneCodes codes{{0, 0, 0, 0, 0}};
    ASSERT_EQ(TqImageEnhance(&d, &codes), TQ_OK);
    EXPECT_DOUBLE_EQ(the_ProgressFlag, 1.0);
    // Contrast level 1 skips the tone correction itself but keeps its step.
    const std::vector<Stage> expected = {Stage::Cast,       Stage::Contrast,   Stage::Planes,
                                         Stage::BlockStats, Stage::Tone,       Stage::Saturation,
                                         Stage::Sharpness,  Stage::Brightness, Stage::WriteBack};
    ASSERT_EQ(trace.stages, expected);
    // Five plane switches, colour cast and contrast: 5 + 5 + 1 + 1 = 12 steps.
    const double step = 1.0 / 12;
    // One step is already counted when the cast stage starts. WriteBack is entered at 9/12 = 0.75,
    // and the steps left over are made up by the end of the call, which leaves 1.0.
    const double entry[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (std::size_t i = 0; i < trace.progress.size(); ++i)
        EXPECT_NEAR(trace.progress[i], entry[i] * step, 1e-9) << "stage " << i;
}

TEST_F(PipelineTest, OnlyColourCastRunsThreeStepsWithoutPlanes)
{
    ASSERT_EQ(TqSetParamEasy(0, 1, 0), TQ_OK);
    for (int k = 1; k < 5; ++k) ASSERT_EQ(TqSetParamEasy(k, 0, 0), TQ_OK);
    // The copy is taken before the run and later goes through the cast stage alone.
    Image im = Photo(120, 90), expected = im;
    TqImageDesc d = im.Desc();
    TqSceneCodes codes{{1, 0, 0, 0, 0}};
    ASSERT_EQ(TqImageEnhance(&d, &codes), TQ_OK);
    ASSERT_EQ(trace.stages, std::vector<Stage>{Stage::Cast});
    EXPECT_NEAR(trace.progress[0], 1.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(the_ProgressFlag, 1.0);
    ColorCastSettings s;
    ASSERT_EQ(DeriveColorCastSettings(*enPtr, s), TQ_OK);
    // The same stage with the same derived settings and scene 1 must give identical pixels, which
    // shows that the full call did nothing else to the image.
    ColorCastStage(expected.px.data(), expected.width, expected.height, 1, s);
    EXPECT_EQ(im.px, expected.px);
}

TEST_F(PipelineTest, AllSwitchesOffLeavesTheImageAlone)
{
    AllEasy(0);
    Image im = Photo(64, 48);
    const auto before = im.px;
    TqImageDesc d = im.Desc();
    TqSceneCodes codes{};
    ASSERT_EQ(TqImageEnhance(&d, &codes), TQ_OK);
    EXPECT_TRUE(trace.stages.empty());
    EXPECT_EQ(im.px, before);
    EXPECT_DOUBLE_EQ(the_ProgressFlag, 1.0);
}

TEST_F(PipelineTest, InvalidSceneCodesChangeNothing)
{
    AllEasy(1);
    Image im = Photo(64, 48);
    const auto before = im.px;
    TqImageDesc d = im.Desc();
    // Each set has one bad entry: 3 is no contrast scene, the second set has a valid 16 but a
    // fifth entry that is not 0, and 32 is no scene for the cast.
    for (TqSceneCodes codes :
         {TqSceneCodes{{0, 3, 0, 0, 0}}, TqSceneCodes{{0, 16, 0, 0, 1}}, TqSceneCodes{{32, 0, 0, 0, 0}}}) {
        // The flag is global and a completed call leaves 1.0 in it, so it is given a known lower
        // value before each refusal.
        the_ProgressFlag = 0.5;
        EXPECT_EQ(TqImageEnhance(&d, &codes), TQ_ERR_PARAM);
        EXPECT_EQ(im.px, before);
        EXPECT_LT(the_ProgressFlag, 1.0); // progress is not completed on failure
    }
    EXPECT_EQ(TqImageEnhance(&d, nullptr), TQ_ERR_PARAM);
    TqImageDesc bad = d;
    bad.width = -64;
    TqSceneCodes codes{};
    EXPECT_EQ(TqImageEnhance(&bad, &codes), TQ_ERR_IMAGE);
    EXPECT_EQ(im.px, before);
    EXPECT_TRUE(trace.stages.empty());
}

// Photographs beyond 64 megapixels are judged like any other. The pixels are
// a private anonymous mapping that is only read, so they cost no memory.
TEST_F(PipelineTest, ImagesBeyond64MegapixelsAreAccepted)
{
    // 64 megapixels are 67,108,864 pixels, so this size is 20,481 above that mark.
    const int w = 16385, h = 4097; // 67,129,345 pixels
    const std::size_t bytes = std::size_t(w) * h * 3;
    // The mapping is read-only: a judge that wrote to the pixels would crash here. Untouched
    // anonymous pages read as zero, so the picture is black.
    void* pixels = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pixels, MAP_FAILED);
    TqImageDesc d{static_cast<BYTE*>(pixels), w, h, {}, 0};
    // 99 is a marker that the call must replace.
    DWORD code = 99;
    EXPECT_EQ(TqJudgeScene(0, &code, &d), TQ_OK);
    EXPECT_NE(code, 99u);
    munmap(pixels, bytes);
}

// A descriptor whose pixels could not lie in memory: its working buffers
// cannot be had either (out of memory), and nothing is read.
TEST_F(PipelineTest, ImagesTooLargeForMemoryGiveOutOfMemory)
{
    // Valid modes are needed so that TqImageEnhance fails for the size and not for its parameters.
    AllEasy(1);
    // Only three bytes stand behind the huge descriptor, so the calls must give up before they
    // touch the pixels.
    BYTE pixel[3] = {1, 2, 3};
    TqImageDesc d{pixel, 0x7FFFFFFF, 0x7FFFFFFF, {}, 0};
    TqSceneCodes codes{};
    DWORD code = 0;
    TqJudgeResult judged{};
    WORD numbers[1] = {0};
    TqPresetRequest request{1, numbers};
    EXPECT_EQ(TqImageEnhance(&d, &codes), TQ_ERR_MEMORY);
    EXPECT_EQ(TqJudgeScene(0, &code, &d), TQ_ERR_MEMORY);
    EXPECT_EQ(TqAllJudgeScene(&d, &judged), TQ_ERR_MEMORY);
    EXPECT_EQ(TqPresetEnhance(&d, &request), TQ_ERR_MEMORY);
    EXPECT_EQ(pixel[0], 1);
}

TEST_F(PipelineTest, CancelDuringSaturationKeepsTheRgbStagesOnly)
{
    AllEasy(1);
    Image im = Photo(160, 120);
    trace.image = &im;
    trace.cancel = true;
    trace.cancelAt = Stage::Saturation;
    TqImageDesc d = im.Desc();
    TqSceneCodes codes{};
    EXPECT_EQ(TqImageEnhance(&d, &codes), TQ_ERR_CANCEL);
    // The plane work is discarded: the image is as the contrast stage left it.
    EXPECT_EQ(im.px, trace.snapshots[Stage::Planes]);
    // Shows that the two RGB stages did change the picture; otherwise the comparison above would
    // prove little.
    EXPECT_NE(im.px, trace.snapshots[Stage::Cast]);
    EXPECT_EQ(trace.stages.back(), Stage::Saturation);
    EXPECT_LT(the_ProgressFlag, 1.0);
}

TEST_F(PipelineTest, CancelBeforeTheFirstCheckpoint)
{
    AllEasy(1);
    Image im = Photo(100, 80);
    trace.image = &im;
    trace.cancel = true;
    trace.cancelAt = Stage::Cast;
    TqImageDesc d = im.Desc();
    TqSceneCodes codes{};
    EXPECT_EQ(TqImageEnhance(&d, &codes), TQ_ERR_CANCEL);
    EXPECT_EQ(trace.stages, std::vector<Stage>{Stage::Cast});
    // The cancel flag is armed again by the next call.
    SetStageObserver(nullptr);
    EXPECT_EQ(TqImageEnhance(&d, &codes), TQ_OK);
}

TEST_F(PipelineTest, CancelAtTheVeryEndStillWritesTheImage)
{
    AllEasy(1);
    // Two equal pictures, one for the cancelled run and one for the complete run.
    Image a = Photo(100, 80), b = a;
    TqImageDesc da = a.Desc(), db = b.Desc();
    TqSceneCodes codes{};
    trace.cancel = true;
    trace.cancelAt = Stage::WriteBack;
    // The cancel is set on entry of the last stage, which still finishes its work: the result
    // reports the cancel, yet the pixels equal those of the complete run.
    EXPECT_EQ(TqImageEnhance(&da, &codes), TQ_ERR_CANCEL);
    trace.cancel = false;
    EXPECT_EQ(TqImageEnhance(&db, &codes), TQ_OK);
    EXPECT_EQ(a.px, b.px);
}

TEST_F(PipelineTest, DetailModeRunsEveryStageWithItsValues)
{
    // One detail per group is enough, since each setter also switches its group to detail mode.
    ASSERT_EQ(TqSetParamDetail_ColorCast(0, 150), TQ_OK);
    ASSERT_EQ(TqSetParamDetail_Contrast(17, 200), TQ_OK);
    ASSERT_EQ(TqSetParamDetail_Saturation(0, 200), TQ_OK);
    ASSERT_EQ(TqSetParamDetail_Sharpness(1, 200), TQ_OK);
    ASSERT_EQ(TqSetParamDetail_Brightness(0, 0), TQ_OK); // no parabola: identity curve
    Image im = Photo(128, 96);
    const auto before = im.px;
    TqImageDesc d = im.Desc();
    TqSceneCodes codes{{8, 8, 0, 0, 0}};
    ASSERT_EQ(TqImageEnhance(&d, &codes), TQ_OK);
    // Nine stages as in a run with easy levels; a brightness amount of 0 does not drop its stage.
    EXPECT_EQ(trace.stages.size(), 9u);
    EXPECT_NE(im.px, before);
}

TEST_F(PipelineTest, PresetRequestChecks)
{
    struct Case {
        std::vector<WORD> numbers;
        WORD count;
        TQRESULT result;
    };
    // A pair passes when it joins 0 with 1 or 3, in either order. Two presets without 0, a
    // repeated number, a number above 4, three presets and an empty list are refused.
    const Case cases[] = {
        {{0, 1}, 2, TQ_OK},        {{0}, 1, TQ_OK},        {{4}, 1, TQ_OK},
        {{1, 2}, 2, TQ_ERR_PARAM}, {{5}, 1, TQ_ERR_PARAM}, {{0, 1, 2}, 3, TQ_ERR_PARAM},
        {{0, 0}, 2, TQ_ERR_PARAM}, {{}, 0, TQ_ERR_PARAM},  {{3, 0}, 2, TQ_OK},
    };
    for (const Case& c : cases) {
        // The count is given apart from the list, and an empty list is passed as a null pointer.
        TqPresetRequest r{c.count, c.numbers.empty() ? nullptr : c.numbers.data()};
        bool flags[5];
        EXPECT_EQ(CheckPresetRequest(&r, flags), c.result) << c.count;
    }
    TqPresetRequest noList{1, nullptr};
    bool flags[5];
    EXPECT_EQ(CheckPresetRequest(&noList, flags), TQ_ERR_PARAM);
    EXPECT_EQ(CheckPresetRequest(nullptr, flags), TQ_ERR_PARAM);

    Image im = Photo(64, 48);
    const auto before = im.px;
    TqImageDesc d = im.Desc();
    const WORD bad[2] = {1, 2};
    TqPresetRequest r{2, bad};
    EXPECT_EQ(TqPresetEnhance(&d, &r), TQ_ERR_PARAM);
    EXPECT_EQ(im.px, before);
}

TEST_F(PipelineTest, PresetRecipes)
{
    struct Case {
        std::vector<int> presets;
        std::uint32_t judged;
        BYTE castMode, contrastLevel;
        SHORT castKind0;
        std::uint32_t contrastScene;
    };
    // The judged scene matters for preset 0: with 8 the cast amount drops to 80, with 4 it stays
    // at 100. When 0 and 1 are combined, the cast is set as for 0 and the contrast gets level 3
    // with scene 8.
    const Case cases[] = {
        {{0, 1}, 0, TQ_MODE_DETAIL, 3, 80, 8}, {{0}, 8, TQ_MODE_DETAIL, 2, 80, 0}, {{0}, 4, TQ_MODE_DETAIL, 2, 100, 0},
        {{2}, 0, TQ_MODE_EASY, 3, 100, 2},     {{3}, 0, TQ_MODE_EASY, 2, 100, 1},  {{4}, 0, TQ_MODE_EASY, 1, 100, 16},
    };
    for (const Case& c : cases) {
        bool flags[5] = {};
        for (int p : c.presets) flags[p] = true;
        TqEnhanceParam p;
        InitParamBlock(p);
        // The first entry carries the judged scene in; the recipe writes the contrast scene to the
        // second.
        std::uint32_t codes[5] = {c.judged, 0, 0, 0, 0};
        ApplyPresetRecipes(p, codes, flags);
        EXPECT_EQ(p.castMode, c.castMode);
        EXPECT_EQ(p.contrastMode, TQ_MODE_PRESET);
        EXPECT_EQ(p.contrastLevel, c.contrastLevel);
        EXPECT_EQ(p.castKind0, c.castKind0);
        EXPECT_EQ(codes[1], c.contrastScene);
        EXPECT_EQ(p.saturationMode, TQ_MODE_EASY);
        // The OR is 0 only if all three levels are 0, so these groups are switched off.
        EXPECT_EQ(p.saturationLevel | p.sharpnessLevel | p.brightnessLevel, 0);
    }
}

TEST_F(PipelineTest, PresetEnhanceLeavesTheGlobalBlockAlone)
{
    // Level 3 differs from the contrast level 1 of preset 4, so a recipe written to the global
    // block would show up in the byte comparison below.
    AllEasy(3);
    const TqEnhanceParam before = *enPtr;
    Image im = Photo(160, 120);
    const double spread = pt_test::LumaSpread(im);
    TqImageDesc d = im.Desc();
    const WORD lowContrast[1] = {4};
    TqPresetRequest r{1, lowContrast};
    ASSERT_EQ(TqPresetEnhance(&d, &r), TQ_OK);
    EXPECT_EQ(std::memcmp(&before, enPtr, sizeof before), 0);
    EXPECT_DOUBLE_EQ(the_ProgressFlag, 1.0);
    // The tone stage runs (with identity curves) even at contrast level 1.
    EXPECT_NE(std::find(trace.stages.begin(), trace.stages.end(), Stage::Tone), trace.stages.end());
    EXPECT_GT(pt_test::LumaSpread(im), spread);
    // No colour cast recipe: the first stage is the contrast stretch.
    EXPECT_EQ(trace.stages.front(), Stage::Contrast);
    EXPECT_NEAR(trace.progress.front(), 0.0, 1e-12); // no step before the first stage
}

} // namespace
