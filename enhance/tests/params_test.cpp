/*
 * Checks the parameter setters and getters, the blocks they fill, the image check and the settings
 * derived from a block. Many tests make a public call and then read the global blocks through
 * enPtr and scPtr, so result codes and stored values are checked together. The blocks keep what a
 * setter wrote, so a test that needs a known start calls TqInitialParam again between cases. Later
 * tests write bad values straight into the blocks to see that the long operations check them
 * again, or give a local block to the derive functions, where the global one plays no part.
 */
#include "test_util.h"

#include <cstddef>

using namespace pixtune;
using pt_test::LibraryTest;

namespace {

TEST(ParamLayout, BlocksKeepTheirFieldOrder)
{
    // Five mode bytes come first, then five level bytes from offset 5, then the 16-bit details
    // from offset 10. The tests below index the modes by kind from castMode, so inserting or
    // moving a field breaks them as well.
    EXPECT_EQ(offsetof(TqEnhanceParam, castLevel), 5u);
    EXPECT_EQ(offsetof(TqEnhanceParam, castKind0), 10u);
    EXPECT_EQ(offsetof(TqEnhanceParam, castKind128), 16u);
    EXPECT_EQ(offsetof(TqEnhanceParam, contrastKind0), 18u);
    EXPECT_EQ(offsetof(TqEnhanceParam, brightnessKind0), 40u);
    EXPECT_EQ(enPtr, &g_param);
    EXPECT_EQ(scPtr, &g_scene);
}

using ParamsTest = LibraryTest;

TEST_F(ParamsTest, InitialParamDefaults)
{
    const TqEnhanceParam& p = *enPtr;
    // An OR of 0 proves that all five modes are 0; the AND below is 255 only if each level byte is
    // 255.
    EXPECT_EQ(p.castMode | p.contrastMode | p.saturationMode | p.sharpnessMode | p.brightnessMode, 0);
    EXPECT_EQ(p.castLevel & p.contrastLevel & p.saturationLevel & p.sharpnessLevel & p.brightnessLevel, 255);
    EXPECT_EQ(p.castKind128, 0);
    EXPECT_EQ(p.castKind0, 100);
    EXPECT_EQ(p.sharpnessKind4, 100);
    EXPECT_EQ(p.brightnessKind0, 100);
}

// One call of TqSetParamEasy and what it must leave behind. The mode and stored level are looked
// up under the low byte of kind.
struct EasyCase {
    int kind, level, scene;
    TQRESULT result;
    int mode, stored; // -1: unchanged
};

TEST_F(ParamsTest, SetParamEasyTable)
{
    // An explicit level is stored as given with mode 2. Level 15 gives mode 1 and lets the scene
    // choose: for kind 1, scene 4 stores 3 and scene 16 stores 1. The scene can also cause a
    // refusal, as for kind 2, where level 1 passes with scene 0 but not with scene 4.
    const EasyCase cases[] = {
        {0, 0, 0, 0, 2, 0},     {0, 1, 8, 0, 2, 1},   {0, 3, 16, 0, 2, 3},    {0, 2, 0, 267, -1, -1},
        {0, 15, 1, 0, 1, 1},    {0, 15, 2, 0, 1, 1},  {0, 15, 4, 0, 1, 1},    {0, 15, 0, 0, 1, 0},
        {0, 15, 8, 0, 1, 0},    {0, 15, 16, 0, 1, 0}, {0, 4, 0, 267, -1, -1}, {0, 1, 3, 267, -1, -1},
        {1, 2, 0, 0, 2, 2},     {1, 15, 0, 0, 1, 2},  {1, 15, 2, 0, 1, 2},    {1, 15, 4, 0, 1, 3},
        {1, 15, 8, 0, 1, 3},    {1, 15, 16, 0, 1, 1}, {1, 7, 0, 267, -1, -1}, {2, 1, 0, 0, 2, 1},
        {2, 1, 4, 267, -1, -1}, {2, 15, 0, 0, 1, 1},  {2, 2, 0, 267, -1, -1}, {3, 3, 0, 0, 2, 3},
        {3, 15, 0, 0, 1, 1},    {4, 15, 0, 0, 1, 0},  {4, 1, 0, 0, 2, 1},     {5, 1, 0, 267, -1, -1},
        {0x100, 1, 0, 0, 2, 1}, // kinds are read as their low byte
    };
    for (const EasyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " level " << c.level << " scene " << c.scene);
        // A fresh block for each row, so that a refused call can be recognised by the initial mode
        // 0 and level 255.
        TqInitialParam();
        EXPECT_EQ(TqSetParamEasy(c.kind, c.level, c.scene), c.result);
        const int k = c.kind & 0xFF;
        // Kind 5 has no slot in the block, so its row checks the result only.
        if (k > 4) continue;
        const BYTE* modes = &enPtr->castMode;
        BYTE level = 0;
        ASSERT_EQ(TqGetParamEasy(k, &level), TQ_OK);
        EXPECT_EQ(modes[k], c.mode < 0 ? 0 : c.mode);
        EXPECT_EQ(level, c.stored < 0 ? 255 : c.stored);
    }
    BYTE level;
    EXPECT_EQ(TqGetParamEasy(5, &level), TQ_ERR_PARAM);
}

// The setters work in a fixed order: value range first, then the mode byte, then the kind. An
// out-of-range value therefore leaves the mode at 0, while an unknown kind is refused after the
// mode has already changed.
TEST_F(ParamsTest, DetailSettersTurnDetailModeBeforeTheKindDecides)
{
    struct Setter {
        TQRESULT (*set)(INT, INT);
        TQRESULT (*get)(INT, SHORT*);
        int mode; // index of the mode byte
        std::vector<int> kinds;
    };
    const Setter setters[] = {
        {TqSetParamDetail_ColorCast, TqGetParamDetail_ColorCast, 0, {0, 1, 2}},
        {TqSetParamDetail_Contrast, TqGetParamDetail_Contrast, 1, {0, 17, 18}},
        {TqSetParamDetail_Saturation, TqGetParamDetail_Saturation, 2, {0, 1, 2}},
        {TqSetParamDetail_Sharpness, TqGetParamDetail_Sharpness, 3, {0, 1, 2, 3, 4}},
        {TqSetParamDetail_Brightness, TqGetParamDetail_Brightness, 4, {0}},
    };
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.mode);
        const BYTE* modes = &enPtr->castMode;
        TqInitialParam();
        EXPECT_EQ(s.set(s.kinds[0], 301), TQ_ERR_PARAM); // out of range: nothing changes
        EXPECT_EQ(s.set(s.kinds[0], -1), TQ_ERR_PARAM);
        EXPECT_EQ(modes[s.mode], 0);
        EXPECT_EQ(s.set(9, 50), TQ_ERR_PARAM); // unknown kind, value in range
        EXPECT_EQ(modes[s.mode], TQ_MODE_DETAIL);
        for (int k : s.kinds) {
            // 300 is the largest value accepted, as 301 was refused above.
            EXPECT_EQ(s.set(k, 300), TQ_OK);
            SHORT v = 0;
            EXPECT_EQ(s.get(k, &v), TQ_OK);
            EXPECT_EQ(v, 300);
        }
        SHORT v;
        EXPECT_EQ(s.get(9, &v), TQ_ERR_PARAM);
    }
    TqInitialParam();
    // Kind 128 takes a small code instead of an amount. 3 lies within 0 to 300 and so passes the
    // range check and switches the mode, but is then refused without being stored.
    EXPECT_EQ(TqSetParamDetail_ColorCast(128, 3), TQ_ERR_PARAM);
    EXPECT_EQ(enPtr->castMode, TQ_MODE_DETAIL);
    EXPECT_EQ(enPtr->castKind128, 0);
    EXPECT_EQ(TqSetParamDetail_ColorCast(128, 2), TQ_OK);
    EXPECT_EQ(enPtr->castKind128, 2);
    // Values are read as their low 16 bits.
    EXPECT_EQ(TqSetParamDetail_Brightness(0, 0x10000 + 77), TQ_OK);
    EXPECT_EQ(enPtr->brightnessKind0, 77);
}

TEST_F(ParamsTest, SceneParameters)
{
    // Word 4 starts at 0 and is skipped by the kinds: kind 4 lands in word 5 and kind 8 in word 9,
    // the last of the block.
    for (int w = 0; w < 10; ++w) EXPECT_EQ(scPtr->words[w], w == 4 ? 0 : 100) << w;
    EXPECT_EQ(TqSetSceneParam(4, 250), TQ_OK);
    EXPECT_EQ(scPtr->words[5], 250); // kind 4 addresses word 5
    EXPECT_EQ(scPtr->words[4], 0);
    EXPECT_EQ(TqSetSceneParam(8, 500), TQ_OK);
    EXPECT_EQ(scPtr->words[9], 500);
    // The limit here is 500, not the 300 of the detail setters, and a refused value leaves the
    // word as it was.
    EXPECT_EQ(TqSetSceneParam(2, 501), TQ_ERR_PARAM);
    EXPECT_EQ(TqSetSceneParam(9, 100), TQ_ERR_PARAM);
    EXPECT_EQ(scPtr->words[2], 100);
    WORD v = 0;
    EXPECT_EQ(TqGetSceneParam(4, &v), TQ_OK);
    EXPECT_EQ(v, 250);
    EXPECT_EQ(TqGetSceneParam(9, &v), TQ_ERR_PARAM);
}

TEST_F(ParamsTest, Version)
{
    TqVersionInfo info{};
    EXPECT_EQ(TqGetVersion(&info), TQ_OK);
    EXPECT_EQ(info.buildDate, 8'193'802u);
    EXPECT_EQ(info.version, 269'484'032u);
}

TEST_F(ParamsTest, ImageDescriptorChecks)
{
    // Exactly 2 x 2 pixels of 3 bytes. The larger cases pass the same pointer, so CheckImage must
    // decide from the sizes without reading pixels.
    std::uint8_t px[12] = {};
    struct Case {
        std::uint8_t* pixels;
        int w, h;
        TQRESULT result;
    };
    // Each size is checked for its sign, since -65536 x -65536 has a positive product. 0x7FFFFFFF
    // x 1 needs 6,442,450,941 bytes and passes, so the byte count must be worked out in more than
    // 32 bits.
    const Case cases[] = {
        {px, 2, 2, TQ_OK},
        {nullptr, 0, 2, TQ_ERR_IMAGE},
        {px, 2, 0, TQ_ERR_IMAGE},
        {nullptr, 2, 2, TQ_ERR_IMAGE},
        {px, -2, 2, TQ_ERR_IMAGE}, // negative sizes are refused, not multiplied
        {px, 2, -2, TQ_ERR_IMAGE},
        {px, -65536, -65536, TQ_ERR_IMAGE},
        // Any size is a valid image; one whose buffer cannot lie in memory
        // cannot have its working buffers either.
        {px, 0x7FFFFFFF, 0x7FFFFFFF, TQ_ERR_MEMORY},
        {px, 1 << 14, 1 << 13, TQ_OK}, // 128 megapixels
        {px, 20000, 10000, TQ_OK},     // 200 megapixels
        {px, 0x7FFFFFFF, 1, TQ_OK},    // width x 3 beyond 32 bits
        {px, 0x7FFFFFFF, 1 << 16, TQ_ERR_MEMORY},
    };
    for (const Case& c : cases) {
        TqImageDesc d{c.pixels, c.w, c.h, {}, 0};
        EXPECT_EQ(CheckImage(&d), c.result) << c.w << "x" << c.h;
    }
    EXPECT_EQ(CheckImage(nullptr), TQ_ERR_IMAGE);
}

TEST_F(ParamsTest, LongOperationsRefuseBlocksTheSettersWouldNotProduce)
{
    pt_test::Image im(8, 8, {100, 120, 140});
    TqImageDesc d = im.Desc();
    TqSceneCodes codes{};
    const auto before = im.px;
    // Right after initialisation every mode is still 0.
    EXPECT_EQ(TqImageEnhance(&d, &codes), TQ_ERR_PARAM);

    auto allEasy = [] {
        TqInitialParam();
        for (int k = 0; k < 5; ++k) TqSetParamEasy(k, 1, 0);
    };
    allEasy();
    // This success shows that the base block is valid, so each refusal below comes from the one
    // field that was changed.
    ASSERT_EQ(TqImageEnhance(&d, &codes), TQ_OK);
    // The run may have altered the pixels; the comparisons below need the original ones.
    im.px = before;

    struct Poke {
        const char* what;
        void (*poke)(TqEnhanceParam&);
    };
    // The detail amounts are bounded too, although allEasy has set every mode through the easy
    // setter and not to detail.
    const Poke pokes[] = {
        {"mode 4", [](TqEnhanceParam& p) { p.saturationMode = 4; }},
        {"contrast mode 16 level 9", [](TqEnhanceParam& p) { p.contrastMode = 16, p.contrastLevel = 9; }},
        {"easy level 2 for saturation", [](TqEnhanceParam& p) { p.saturationLevel = 2; }},
        {"sampling detail 600", [](TqEnhanceParam& p) { p.castKind2 = 600; }},
        {"negative sampling detail", [](TqEnhanceParam& p) { p.castKind2 = -50; }},
        {"forced treatment 3", [](TqEnhanceParam& p) { p.castKind128 = 3; }},
        {"brightness detail 301", [](TqEnhanceParam& p) { p.brightnessKind0 = 301; }},
    };
    for (const Poke& k : pokes) {
        allEasy();
        k.poke(*enPtr);
        EXPECT_EQ(TqImageEnhance(&d, &codes), TQ_ERR_PARAM) << k.what;
        EXPECT_EQ(im.px, before) << k.what;
    }

    // The scene block is checked by every operation that reads it.
    allEasy();
    scPtr->words[7] = 501;
    // 77 is a marker: a refused call must leave the output alone.
    DWORD code = 77;
    EXPECT_EQ(TqJudgeScene(0, &code, &d), TQ_ERR_PARAM);
    EXPECT_EQ(code, 77u);
    TqJudgeResult all{};
    EXPECT_EQ(TqAllJudgeScene(&d, &all), TQ_ERR_PARAM);
    const WORD numbers[1] = {0};
    TqPresetRequest req{1, numbers};
    EXPECT_EQ(TqPresetEnhance(&d, &req), TQ_ERR_PARAM);
    EXPECT_EQ(im.px, before);
    // 9999 is far above the limit of 500, so the success below, once word 7 is valid again, shows
    // that word 4 is not checked.
    scPtr->words[4] = 9999; // the unused word is never read
    scPtr->words[7] = 100;
    EXPECT_EQ(TqJudgeScene(0, &code, &d), TQ_OK);
}

TEST_F(ParamsTest, DerivedSettingsOfTheDefaultDetailsEqualTheEasyLevelOne)
{
    // A local block with its initial details, which are 100 for the amounts; only the modes are
    // switched to detail.
    TqEnhanceParam p;
    InitParamBlock(p);
    p.castMode = p.saturationMode = p.sharpnessMode = p.brightnessMode = p.contrastMode = TQ_MODE_DETAIL;
    ColorCastSettings cc;
    ASSERT_EQ(DeriveColorCastSettings(p, cc), TQ_OK);
    EXPECT_EQ(cc.peakMargin, 2);
    EXPECT_DOUBLE_EQ(cc.strength, 0.8);
    EXPECT_EQ(cc.samplingTarget, 150);
    EXPECT_EQ(cc.meanLimitA, 10);
    SaturationSettings sat;
    ASSERT_EQ(DeriveSaturationSettings(p, sat), TQ_OK);
    EXPECT_EQ(sat.start, 20);
    EXPECT_EQ(sat.knee, 50);
    EXPECT_EQ(sat.strength, 5);
    SharpnessSettings sh;
    ASSERT_EQ(DeriveSharpnessSettings(p, sh), TQ_OK);
    EXPECT_EQ(sh.edgeThreshold, 70);
    EXPECT_EQ(sh.brightLimit, 1600);
    EXPECT_EQ(sh.darkLimit, 240);
    EXPECT_DOUBLE_EQ(sh.gain, 1.3);
    EXPECT_EQ(sh.positiveWeight, 70);
    EXPECT_EQ(sh.negativeWeight, 90);
    BrightnessSettings br;
    ASSERT_EQ(DeriveBrightnessSettings(p, br), TQ_OK);
    EXPECT_EQ(br.point, 90);
    // Going from 100 to 300 moves the point from 90 to 254, not to three times 90, which would be
    // 270 and no longer fit a byte.
    p.brightnessKind0 = 300;
    ASSERT_EQ(DeriveBrightnessSettings(p, br), TQ_OK);
    EXPECT_EQ(br.point, 254);
    ContrastShares sh2;
    ASSERT_EQ(DeriveContrastShares(p, sh2, 3), TQ_OK); // detail mode takes any scene
    EXPECT_DOUBLE_EQ(sh2.normal, 0.01);
    EXPECT_DOUBLE_EQ(sh2.gentle, 0.0025);
    ToneSettings ts;
    ASSERT_EQ(DeriveToneSettings(p, ts, 8), TQ_OK);
    EXPECT_EQ(ts.toneClass, 2);
    EXPECT_EQ(ts.defaultLimit, 10);
    EXPECT_EQ(ts.skinLimit, 3);
    EXPECT_EQ(ts.rangeLimit, 5);
    EXPECT_EQ(ts.stepLarge, 10);

    // The details are still in the block, but now the level and the scene decide. Scene 3, taken
    // in detail mode above, is refused here.
    p.contrastMode = TQ_MODE_PRESET;
    p.contrastLevel = 3;
    ASSERT_EQ(DeriveToneSettings(p, ts, 1), TQ_OK);
    EXPECT_EQ(ts.defaultLimit, 400);
    EXPECT_EQ(ts.tileWidth, 256);
    ASSERT_EQ(DeriveContrastShares(p, sh2, 16), TQ_OK);
    EXPECT_DOUBLE_EQ(sh2.gentle, 0.01);
    EXPECT_EQ(DeriveContrastShares(p, sh2, 3), TQ_ERR_PARAM);
    p.contrastMode = TQ_MODE_EASY;
    // Scene 0 is a valid code, so it is level 4 that is refused.
    p.contrastLevel = 4;
    EXPECT_EQ(DeriveToneSettings(p, ts, 0), TQ_ERR_PARAM);
}

} // namespace
