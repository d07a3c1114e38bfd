// Parameter and scene blocks, their setters and getters, descriptor and
// scene-code checks, stage switches and the settings derivations.
#include "internal.h"
#include "stage_observer_testing.h"

#include <atomic>
#include <cmath>

namespace pixtune {

// Holds the process-wide parameter and scene blocks and turns them into settings for the
// enhancement stages. The exported setters write the blocks, and a host can also write them
// through enPtr and scPtr, which is why the validators check them again. From a parameter block,
// ReadStageSwitches tells which stages run and DeriveStageSettings computes their numbers; the
// latter reads ctx.scenes, so CheckSceneCodes has to fill that first. The cancel and progress
// flags are shared with the host through relaxed atomics.
TqEnhanceParam g_param{};
TqSceneParam g_scene{};

namespace {
std::atomic<StageObserver> g_stageObserver{nullptr};
} // namespace

void EnterStage(Stage s)
{
    // The pointer is loaded once and then both tested and called, so clearing the observer from
    // another thread cannot turn the call into a null one.
    if (StageObserver observe = g_stageObserver.load(std::memory_order_relaxed)) observe(s);
}

void SetStageObserver(StageObserver observer)
{
    // Relaxed order publishes the pointer alone; data the observer relies on needs its own
    // synchronisation.
    g_stageObserver.store(observer, std::memory_order_relaxed);
}

} // namespace pixtune

using namespace pixtune;

extern "C" {
KV_EXPORT TqEnhanceParam* enPtr = &g_param;
KV_EXPORT TqSceneParam* scPtr = &g_scene;
// Zero means cancel. The flag starts at 0, so Cancelled() reports true until ArmOperation has run.
KV_EXPORT SHORT the_CancelFlag = 0;
KV_EXPORT double the_ProgressFlag = 0.0;
}

namespace pixtune {

// The host touches the flags from another thread with plain loads and stores.
void ArmOperation()
{
    // Has to happen before the first Cancelled() poll of an operation. Arming also discards a
    // cancel request that was written earlier.
    std::atomic_ref<SHORT>(the_CancelFlag).store(1, std::memory_order_relaxed);
    std::atomic_ref<double>(the_ProgressFlag).store(0.0, std::memory_order_relaxed);
}

bool Cancelled()
{
    return std::atomic_ref<SHORT>(the_CancelFlag).load(std::memory_order_relaxed) == 0;
}

void ProgressStep(double step)
{
    std::atomic_ref<double> progress(the_ProgressFlag);
    // The load and the store are separate steps, so the sum is exact only while a single thread
    // advances it. A step from 0.9 by 0.2 is stored as 1.0.
    double v = progress.load(std::memory_order_relaxed) + step;
    progress.store(v > 1.0 ? 1.0 : v, std::memory_order_relaxed);
}

void ProgressDone()
{
    std::atomic_ref<double>(the_ProgressFlag).store(1.0, std::memory_order_relaxed);
}

// Any size is accepted; sizes are 64-bit throughout. A pixel buffer beyond
// this many bytes cannot lie in a process's memory, so neither can the
// working buffers of its size: out of memory, before any allocation.
constexpr std::uint64_t kMaxBufferBytes = std::uint64_t(1) << 48;

TQRESULT CheckImage(const TqImageDesc* image)
{
    if (!image) return TQ_ERR_IMAGE;
    if (image->width <= 0 || image->height <= 0 || !image->pixels) return TQ_ERR_IMAGE;
    // Both sides are widened before the multiplication, so the product is formed in 64 bits.
    const std::uint64_t n = std::uint64_t(image->width) * std::uint64_t(image->height);
    // Three bytes per pixel are assumed. Dividing the limit instead of multiplying n keeps the
    // test itself from overflowing: 10000000 by 10000000 pixels is refused, 10000000 by 9000000
    // passes.
    if (n > kMaxBufferBytes / 3) return TQ_ERR_MEMORY;
    return TQ_OK;
}

namespace {

bool InDetailRange(SHORT v)
{
    // The range of the detail setters. The derivations further down accept up to 500, so this is
    // the tighter test.
    return v >= 0 && v <= 300;
}

bool EasyLevelValid(int kind, int level)
{
    if (kind <= 1) return level <= 3; // colour cast and contrast
    // Level 2 does not exist for saturation, sharpness and brightness; EasyLevelOf refuses it as
    // well.
    return level == 0 || level == 1 || level == 3;
}

bool IsJudgedScene(std::uint32_t s)
{
    // Zero or one single flag; combinations such as 3 are refused, and so is the 128 that
    // JudgeWholeImage stores when there is too little colour to judge.
    return s == 0 || s == 1 || s == 2 || s == 4 || s == 8 || s == 16;
}

} // namespace

// A host may write the block directly through enPtr; refuse anything the
// setters would not have produced before any stage derives from it.
TQRESULT ValidateParamBlock(const TqEnhanceParam& p)
{
    // The order of both arrays is the kind number of TqSetParamEasy, and EasyLevelValid depends on
    // it: 0 cast, 1 contrast, 2 saturation, 3 sharpness, 4 brightness.
    const BYTE modes[5] = {p.castMode, p.contrastMode, p.saturationMode, p.sharpnessMode, p.brightnessMode};
    const BYTE levels[5] = {p.castLevel, p.contrastLevel, p.saturationLevel, p.sharpnessLevel, p.brightnessLevel};
    for (int k = 0; k < 5; ++k) {
        const BYTE m = modes[k];
        // The preset mode is valid for contrast alone.
        const bool known = m <= TQ_MODE_DETAIL || (k == 1 && m == TQ_MODE_PRESET);
        if (!known) return TQ_ERR_PARAM;
        // The level is checked only in modes that read it, so the initial 255 is accepted beside
        // detail mode.
        if ((m == TQ_MODE_AUTO || m == TQ_MODE_EASY || m == TQ_MODE_PRESET) && !EasyLevelValid(k, levels[k]))
            return TQ_ERR_PARAM;
    }
    // The details are checked whatever the modes are, so one bad value refuses the block even if
    // its stage does not use it.
    const SHORT details[] = {p.castKind0,       p.castKind2,      p.castKind1,       p.contrastKind0,
                             p.contrastKind17,  p.contrastKind18, p.saturationKind1, p.saturationKind2,
                             p.saturationKind0, p.sharpnessKind0, p.sharpnessKind1,  p.sharpnessKind2,
                             p.sharpnessKind3,  p.sharpnessKind4, p.brightnessKind0};
    for (SHORT v : details)
        if (!InDetailRange(v)) return TQ_ERR_PARAM;
    // This one is a choice from 0 to 2 and not a percentage, so it has its own range.
    if (p.castKind128 < 0 || p.castKind128 > 2) return TQ_ERR_PARAM;
    return TQ_OK;
}

TQRESULT ValidateSceneBlock(const TqSceneParam& s)
{
    // Word 4 is skipped because SceneWord maps no kind to it. The words are unsigned, so an upper
    // limit is enough.
    for (int w = 0; w < 10; ++w)
        if (w != 4 && s.words[w] > 500) return TQ_ERR_PARAM;
    return TQ_OK;
}

void InitParamBlock(TqEnhanceParam& p)
{
    p.castMode = p.contrastMode = p.saturationMode = p.sharpnessMode = p.brightnessMode = 0;
    // 255 is outside the valid levels, so switching a mode to easy without setting a level is
    // refused by ValidateParamBlock.
    p.castLevel = p.contrastLevel = p.saturationLevel = p.sharpnessLevel = p.brightnessLevel = 255;
    // With 100 in the details, the detail formulas give the numbers of easy level 1, for example a
    // brightness point of 90 and a sharpness gain of 1.3. Keep that match when changing a formula
    // or a level table.
    p.castKind0 = p.castKind2 = p.castKind1 = 100;
    p.castKind128 = 0;
    p.contrastKind0 = p.contrastKind17 = p.contrastKind18 = 100;
    p.saturationKind1 = p.saturationKind2 = p.saturationKind0 = 100;
    p.sharpnessKind0 = p.sharpnessKind1 = p.sharpnessKind2 = p.sharpnessKind3 = p.sharpnessKind4 = 100;
    p.brightnessKind0 = 100;
}

TQRESULT ReadStageSwitches(const TqEnhanceParam& p, StageSwitches& sw)
{
    // Detail mode turns a stage on even if its details are 0; in the other two modes level 0 turns
    // it off.
    auto simple = [](BYTE mode, BYTE level, bool& on) -> bool {
        if (mode == TQ_MODE_AUTO || mode == TQ_MODE_EASY)
            on = level != 0;
        else if (mode == TQ_MODE_DETAIL)
            on = true;
        else
            return false;
        return true;
    };
    // Collected in a local copy, so the caller's switches stay as they were when a mode is
    // refused.
    StageSwitches s;
    if (!simple(p.castMode, p.castLevel, s.cast)) return TQ_ERR_PARAM;
    if (p.contrastMode == TQ_MODE_AUTO || p.contrastMode == TQ_MODE_EASY || p.contrastMode == TQ_MODE_PRESET) {
        // Contrast drives two stages. A level switches both together, while detail mode switches
        // them separately through kinds 0 and 17.
        s.contrast = s.tone = p.contrastLevel != 0;
    } else if (p.contrastMode == TQ_MODE_DETAIL) {
        s.contrast = p.contrastKind0 != 0;
        s.tone = p.contrastKind17 != 0;
    } else {
        return TQ_ERR_PARAM;
    }
    if (!simple(p.saturationMode, p.saturationLevel, s.saturation)) return TQ_ERR_PARAM;
    if (!simple(p.sharpnessMode, p.sharpnessLevel, s.sharpness)) return TQ_ERR_PARAM;
    if (!simple(p.brightnessMode, p.brightnessLevel, s.brightness)) return TQ_ERR_PARAM;
    sw = s;
    return TQ_OK;
}

bool CheckSceneCode(std::uint32_t value, int index)
{
    // Indexes 0 and 1 are cast and contrast, the two kinds for which TqSetParamEasy takes a scene
    // too; the others must carry 0.
    if (index <= 1) return IsJudgedScene(value);
    return value == 0;
}

TQRESULT CheckSceneCodes(EnhanceContext& ctx, const std::uint32_t codes[5])
{
    // All five codes are checked before the first one is stored, so a refused set leaves the
    // context unchanged.
    for (int i = 0; i < 5; ++i)
        if (!CheckSceneCode(codes[i], i)) return TQ_ERR_PARAM;
    for (int i = 0; i < 5; ++i) ctx.scenes[i] = codes[i];
    // The contrast code also becomes the scene of the grid, the field JudgeBlocks fills with its
    // own result.
    ctx.grid.scene = std::int32_t(codes[1]);
    return TQ_OK;
}

// ---- settings derivations -------------------------------------------------

TQRESULT DeriveColorCastSettings(const TqEnhanceParam& p, ColorCastSettings& s)
{
    s = ColorCastSettings{};
    if (p.castMode == TQ_MODE_AUTO || p.castMode == TQ_MODE_EASY) {
        static const int margins[4] = {0, 2, 10, 20};
        static const double strengths[4] = {1.0, 0.8, 1.0, 1.0};
        const int level = p.castLevel;
        // Has to precede the table lookups: an unset level of 255 would read far outside the four
        // entries.
        if (level > 3) return TQ_ERR_PARAM;
        s.samplingTarget = level == 0 ? 0 : 150;
        s.peakMargin = margins[level];
        s.strength = strengths[level];
        s.meanLimitA = level == 0 ? 0 : 10;
        // Among the levels only 1 allows this, while detail mode allows it throughout.
        s.levelAlignAllowed = level == 1;
        return TQ_OK;
    }
    if (p.castMode != TQ_MODE_DETAIL) return TQ_ERR_PARAM;
    const int v = p.castKind0, e = p.castKind1, d = p.castKind2;
    // Values outside the setters' range would leave fields unset.
    if (v < 0 || v > 500 || e < 0 || e > 500 || d < 0 || d > 500) return TQ_ERR_PARAM;
    if (p.castKind128 < 0 || p.castKind128 > 2) return TQ_ERR_PARAM;
    // Runs from 2 at 100 to 20 at 200 in integer steps: 150 gives 1350 / 50 - 16 = 11.
    s.peakMargin = v <= 100 ? 2 : v <= 200 ? (9 * v) / 50 - 16 : 20;
    const double x = v * 0.01;
    // The pieces join at 0.4 (0.2) and at 1.0 (0.8): 70 gives 0.5, and 300 gives 1.2.
    s.strength = x < 0.4 ? x * 0.5 : x < 1.0 ? 0.8 - (1 - x) : (x - 1) * 0.2 + 0.8;
    // Both pieces give 150 at 100; above that the slope is four times as steep, so 300 gives 950.
    s.samplingTarget = d <= 100 ? d + 50 : 4 * d - 250;
    // Falls from 50 at 0 to 10 at 100, then more slowly: 300 gives 5 and 500 gives 0.
    s.meanLimitA = e <= 100 ? 50 - (40 * e) / 100 : (500 - e) * 10 / 400;
    s.forced = p.castKind128;
    s.levelAlignAllowed = true;
    return TQ_OK;
}

TQRESULT DeriveContrastShares(const TqEnhanceParam& p, ContrastShares& s, std::uint32_t scene)
{
    switch (p.contrastMode) {
    case TQ_MODE_AUTO:
    case TQ_MODE_EASY:
        if (!IsJudgedScene(scene)) return TQ_ERR_PARAM;
        s = {0.01, 0.0025};
        return TQ_OK;
    // The scene is not looked at in detail mode. The second share is a quarter of the first: 100
    // gives 0.01 and 0.0025.
    case TQ_MODE_DETAIL: s = {p.contrastKind0 * 0.0001, p.contrastKind0 * 0.000025}; return TQ_OK;
    case TQ_MODE_PRESET:
        if (!IsJudgedScene(scene)) return TQ_ERR_PARAM;
        // Low contrast (16) is the one scene that raises the second share to the level of the
        // first.
        s = scene == 16 ? ContrastShares{0.01, 0.01} : ContrastShares{0.01, 0.0025};
        return TQ_OK;
    default: return TQ_ERR_PARAM;
    }
}

TQRESULT DeriveToneSettings(const TqEnhanceParam& p, ToneSettings& s, std::uint32_t scene)
{
    s = ToneSettings{};
    if (!IsJudgedScene(scene)) return TQ_ERR_PARAM;
    // Scenes without a finding or with low contrast get steps of 0, except where a preset row
    // below says otherwise; none does for these two.
    const bool mild = scene == 0 || scene == 16;
    const BYTE mode = p.contrastMode;
    if (mode == TQ_MODE_DETAIL) {
        const int v = p.contrastKind18, k17 = p.contrastKind17;
        // Larger values give a lower class: 200 gives 0, 150 gives 1, 100 gives 2 and 50 gives 3.
        s.toneClass = v >= 200 ? 0 : v >= 101 ? 1 : v >= 51 ? 2 : 3;
        // The three limits scale with kind 17 alone: 200 gives 10 percent as 20 here, 6 for
        // skinLimit and 10 for rangeLimit.
        s.defaultLimit = int(std::trunc(k17 * 0.1));
        s.tileWidth = s.tileHeight = 64;
        s.skinLimit = int(std::trunc(k17 * 0.03));
        s.rangeLimit = int(std::trunc(k17 * 0.05));
        s.stepSmall = mild ? 0 : 5;
        s.stepLarge = mild ? 0 : 10;
        return TQ_OK;
    }
    if (mode != TQ_MODE_AUTO && mode != TQ_MODE_EASY && mode != TQ_MODE_PRESET) return TQ_ERR_PARAM;
    const int level = p.contrastLevel;
    if (level > 3) return TQ_ERR_PARAM;
    s.toneClass = (level == 1 || level == 2) ? 2 : 0;
    struct Row {
        int limit, tile, skin, range, small, large;
    };
    // This row stands for scenes 0 and 16 in all three modes. In auto and easy mode another scene
    // changes the steps only; a preset replaces the whole row.
    Row r{10, 64, 3, 5, 0, 0};
    if (mode != TQ_MODE_PRESET) {
        if (!mild) r = {10, 64, 3, 5, 5, 10};
    } else if (scene == 1) {
        r = {400, 256, 288, 320, 120, 240};
    } else if (scene == 2) {
        r = {288, 256, 176, 208, 40, 80};
    } else if (scene == 4 || scene == 8) {
        r = {80, 128, 52, 60, 10, 20};
    }
    s.defaultLimit = r.limit;
    s.tileWidth = s.tileHeight = r.tile;
    s.skinLimit = r.skin;
    s.rangeLimit = r.range;
    s.stepSmall = r.small;
    s.stepLarge = r.large;
    return TQ_OK;
}

namespace {

// Modes 1 and 2 take levels 0, 1 and 3 only; mode 3 the details.
TQRESULT EasyLevelOf(BYTE mode, BYTE level, int& index)
{
    if (mode == TQ_MODE_AUTO || mode == TQ_MODE_EASY) {
        // On refusal index stays unset, so callers have to return before reading it.
        if (level != 0 && level != 1 && level != 3) return TQ_ERR_PARAM;
        index = level;
        return TQ_OK;
    }
    if (mode == TQ_MODE_DETAIL) {
        // -1 means that the details decide. It matches no level, so callers reach their detail
        // branch by testing the levels first.
        index = -1;
        return TQ_OK;
    }
    return TQ_ERR_PARAM;
}

bool DetailOk(int v)
{
    return v >= 0 && v <= 500;
}

} // namespace

TQRESULT DeriveSaturationSettings(const TqEnhanceParam& p, SaturationSettings& s)
{
    int level;
    if (TQRESULT r = EasyLevelOf(p.saturationMode, p.saturationLevel, level)) return r;
    if (level == 0)
        s = {0, 0, 0};
    else if (level == 1)
        s = {20, 50, 5};
    else if (level == 3)
        s = {10, 50, 10};
    else {
        if (!DetailOk(p.saturationKind0) || !DetailOk(p.saturationKind1) || !DetailOk(p.saturationKind2))
            return TQ_ERR_PARAM;
        // The kind numbers do not follow the field order: kind 1 feeds start, kind 2 the knee and
        // kind 0 the strength. Values of 300 give 60, 150 and 15.
        s.start = int(std::trunc(p.saturationKind1 * 0.2));
        s.knee = int(std::trunc(p.saturationKind2 * 0.5));
        s.strength = int(std::trunc(p.saturationKind0 * 0.05));
    }
    return TQ_OK;
}

TQRESULT DeriveSharpnessSettings(const TqEnhanceParam& p, SharpnessSettings& s)
{
    int level;
    if (TQRESULT r = EasyLevelOf(p.sharpnessMode, p.sharpnessLevel, level)) return r;
    s = SharpnessSettings{};
    // Level 0 returns the default settings; ReadStageSwitches has the stage off in that case.
    if (level == 0) return TQ_OK;
    if (level == 1 || level == 3) {
        s.edgeThreshold = level == 1 ? 70 : 40;
        s.brightLimit = 1600;
        s.darkLimit = 240;
        s.gain = level == 1 ? 1.3 : 1.7;
        s.positiveWeight = 70;
        s.negativeWeight = 90;
        return TQ_OK;
    }
    const int v = p.sharpnessKind0, b = p.sharpnessKind1, k2 = p.sharpnessKind2;
    if (!DetailOk(v) || !DetailOk(b) || !DetailOk(k2) || !DetailOk(p.sharpnessKind3) || !DetailOk(p.sharpnessKind4))
        return TQ_ERR_PARAM;
    // Both pieces give 70 at 100. Above it the threshold falls more slowly, to 40 at 200, the
    // number of level 3, and is held at 0 from 334 on.
    s.edgeThreshold = v <= 100 ? 210 - int(std::trunc(1.4 * v)) : std::max(0, 100 - int(std::trunc(0.3 * v)));
    // Zero is a case of its own and gives no gain, whereas 1 already gives 0.31. The other two
    // pieces meet at 1.3 for 100, and 200 gives 1.7 as level 3 does.
    s.gain = b == 0 ? 0.0 : b <= 100 ? 0.01 * b + 0.3 : 0.004 * b + 0.9;
    s.positiveWeight = int(std::trunc(p.sharpnessKind3 * 0.7));
    s.negativeWeight = int(std::trunc(p.sharpnessKind4 * 0.9));
    const double x = k2 * 0.01;
    // A larger kind 2 lowers z, which pulls brightLimit down and pushes darkLimit up. At 100, z is
    // 170 and k is 85, giving 1600 and 240; at 200, k is 65, giving 1440 and 400.
    const double z = x > 4 ? 170 - 30 * x : x > 1 ? 170 - 20 * x : 255 - 85 * x;
    const int k = std::max(int(std::trunc(z)), 0) / 2;
    s.brightLimit = std::min(8 * k + 920, 2040);
    // The floor matters for small values: at 0, z is 255 and k is 127, which would give -96.
    s.darkLimit = std::max((115 - k) * 8, 0);
    return TQ_OK;
}

TQRESULT DeriveBrightnessSettings(const TqEnhanceParam& p, BrightnessSettings& s)
{
    int level;
    if (TQRESULT r = EasyLevelOf(p.brightnessMode, p.brightnessLevel, level)) return r;
    if (level >= 0) {
        // EasyLevelOf lets only 0, 1 and 3 through, so the last arm is level 3.
        s.point = level == 0 ? 0 : level == 1 ? 90 : 180;
        return TQ_OK;
    }
    const int v = p.brightnessKind0;
    if (!DetailOk(v)) return TQ_ERR_PARAM;
    // The pieces meet at 180 for 200. At 300 the result is 255, which the next line holds at 254.
    int point = v < 200 ? int(std::trunc(0.9 * v)) : int(std::trunc((v - 200) * 0.75 + 180));
    s.point = std::min(point, 254);
    return TQ_OK;
}

TQRESULT DeriveStageSettings(const TqEnhanceParam& p, EnhanceContext& ctx)
{
    // Stops at the first refusal, by which time earlier settings in ctx may already be
    // overwritten. Both contrast derivations take the scene at index 1.
    if (TQRESULT r = DeriveColorCastSettings(p, ctx.cast)) return r;
    if (TQRESULT r = DeriveContrastShares(p, ctx.shares, ctx.scenes[1])) return r;
    if (TQRESULT r = DeriveToneSettings(p, ctx.tone, ctx.scenes[1])) return r;
    if (TQRESULT r = DeriveSaturationSettings(p, ctx.saturation)) return r;
    if (TQRESULT r = DeriveSharpnessSettings(p, ctx.sharpness)) return r;
    return DeriveBrightnessSettings(p, ctx.brightness);
}

} // namespace pixtune

// ---- exports ---------------------------------------------------------------

namespace {

int LowKind(INT kind)
{
    // Only the low byte counts, so 257 selects the same kind as 1, and -1 becomes 255, which the
    // callers refuse.
    return kind & 0xFF;
}
SHORT LowValue(INT value)
{
    // Keeps the low 16 bits as a signed value: 65636 is read as 100, while 40000 turns negative
    // and fails the range tests.
    return SHORT(std::uint16_t(std::uint32_t(value) & 0xFFFF));
}

// Common form of the detail setters: the mode turns to detail as soon as the
// value is in range; then the kind decides.
template <typename Store>
TQRESULT SetDetail(BYTE& mode, INT value, Store store)
{
    const SHORT v = LowValue(value);
    if (v < 0 || v > 300) return TQ_ERR_PARAM;
    // A value of 301 has changed nothing by this point; a value of 50 with an unknown kind fails
    // below, but the mode is already detail.
    mode = TQ_MODE_DETAIL;
    return store(v) ? TQ_OK : TQ_ERR_PARAM;
}

SHORT* CastField(int kind)
{
    // Setter and getter share this lookup into g_param, so a new kind is added here once. Unknown
    // kinds give null, which both sides turn into TQ_ERR_PARAM.
    switch (kind) {
    case 0: return &g_param.castKind0;
    case 1: return &g_param.castKind1;
    case 2: return &g_param.castKind2;
    case 128: return &g_param.castKind128;
    default: return nullptr;
    }
}

SHORT* ContrastField(int kind)
{
    switch (kind) {
    case 0: return &g_param.contrastKind0;
    case 17: return &g_param.contrastKind17;
    case 18: return &g_param.contrastKind18;
    default: return nullptr;
    }
}

SHORT* SaturationField(int kind)
{
    switch (kind) {
    case 0: return &g_param.saturationKind0;
    case 1: return &g_param.saturationKind1;
    case 2: return &g_param.saturationKind2;
    default: return nullptr;
    }
}

SHORT* SharpnessField(int kind)
{
    switch (kind) {
    case 0: return &g_param.sharpnessKind0;
    case 1: return &g_param.sharpnessKind1;
    case 2: return &g_param.sharpnessKind2;
    case 3: return &g_param.sharpnessKind3;
    case 4: return &g_param.sharpnessKind4;
    default: return nullptr;
    }
}

SHORT* BrightnessField(int kind)
{
    return kind == 0 ? &g_param.brightnessKind0 : nullptr;
}

TQRESULT GetDetail(SHORT* field, SHORT* out)
{
    // A null field stands for an unknown kind, so this one test covers it together with a missing
    // output pointer.
    if (!field || !out) return TQ_ERR_PARAM;
    *out = *field;
    return TQ_OK;
}

int SceneWord(int kind)
{
    // Steps over word 4: kinds 0 to 3 keep their number, kind 4 goes to word 5 and kind 8 to word
    // 9.
    return kind <= 3 ? kind : kind + 1;
}

} // namespace

extern "C" {

KV_EXPORT TQRESULT TqInitialParam()
{
    InitParamBlock(g_param);
    return TQ_OK;
}

KV_EXPORT TQRESULT TqSetParamEasy(INT kind, INT level, INT scene)
{
    const int k = LowKind(kind);
    const int lv = level & 0xFF;
    const std::uint32_t s = std::uint32_t(scene);
    if (k > 4) return TQ_ERR_PARAM;
    // The scene is checked even for a fixed level, where it has no further effect and is not
    // stored.
    if (k <= 1 ? !IsJudgedScene(s) : s != 0) return TQ_ERR_PARAM;
    BYTE* modes[5] = {&g_param.castMode, &g_param.contrastMode, &g_param.saturationMode, &g_param.sharpnessMode,
                      &g_param.brightnessMode};
    BYTE* levels[5] = {&g_param.castLevel, &g_param.contrastLevel, &g_param.saturationLevel, &g_param.sharpnessLevel,
                       &g_param.brightnessLevel};
    // Level 2 is reserved for contrast here.
    if (lv == 0 || lv == 1 || lv == 3 || (lv == 2 && k == 1)) {
        *modes[k] = TQ_MODE_EASY;
        *levels[k] = BYTE(lv);
        return TQ_OK;
    }
    // 15 asks for the automatic choice; the level is worked out from the scene now and stored, so
    // a later change of scene needs a new call.
    if (lv != 15) return TQ_ERR_PARAM;
    BYTE autoLevel = 0;
    switch (k) {
    // Scenes 0, 8 and 16 give level 0, with which ReadStageSwitches leaves the cast stage off.
    case 0: autoLevel = (s == 1 || s == 2 || s == 4) ? 1 : 0; break;
    // Scenes 0, 1 and 2 give level 2, scenes 4 and 8 give 3, and 16 gives 1.
    case 1: autoLevel = (s == 0 || s == 1 || s == 2) ? 2 : (s == 4 || s == 8) ? 3 : 1; break;
    case 2:
    case 3: autoLevel = 1; break;
    default: autoLevel = 0; break;
    }
    *modes[k] = TQ_MODE_AUTO;
    *levels[k] = autoLevel;
    return TQ_OK;
}

KV_EXPORT TQRESULT TqGetParamEasy(INT kind, BYTE* level)
{
    const BYTE levels[5] = {g_param.castLevel, g_param.contrastLevel, g_param.saturationLevel, g_param.sharpnessLevel,
                            g_param.brightnessLevel};
    const int k = LowKind(kind);
    // The stored level is returned whatever the mode is, so 255 comes back after TqInitialParam
    // until a level has been set.
    if (k > 4 || !level) return TQ_ERR_PARAM;
    *level = levels[k];
    return TQ_OK;
}

KV_EXPORT TQRESULT TqSetParamDetail_ColorCast(INT kind, INT value)
{
    const int k = LowKind(kind);
    return SetDetail(g_param.castMode, value, [k](SHORT v) {
        SHORT* f = CastField(k);
        // SetDetail has let 0 to 300 through, so the narrower range of kind 128 is enforced here.
        if (!f || (k == 128 && v > 2)) return false;
        *f = v;
        return true;
    });
}

KV_EXPORT TQRESULT TqGetParamDetail_ColorCast(INT kind, SHORT* value)
{
    return GetDetail(CastField(LowKind(kind)), value);
}

KV_EXPORT TQRESULT TqSetParamDetail_Contrast(INT kind, INT value)
{
    const int k = LowKind(kind);
    return SetDetail(g_param.contrastMode, value, [k](SHORT v) {
        SHORT* f = ContrastField(k);
        if (!f) return false;
        *f = v;
        return true;
    });
}

KV_EXPORT TQRESULT TqGetParamDetail_Contrast(INT kind, SHORT* value)
{
    return GetDetail(ContrastField(LowKind(kind)), value);
}

KV_EXPORT TQRESULT TqSetParamDetail_Saturation(INT kind, INT value)
{
    const int k = LowKind(kind);
    return SetDetail(g_param.saturationMode, value, [k](SHORT v) {
        SHORT* f = SaturationField(k);
        if (!f) return false;
        *f = v;
        return true;
    });
}

KV_EXPORT TQRESULT TqGetParamDetail_Saturation(INT kind, SHORT* value)
{
    return GetDetail(SaturationField(LowKind(kind)), value);
}

KV_EXPORT TQRESULT TqSetParamDetail_Sharpness(INT kind, INT value)
{
    const int k = LowKind(kind);
    return SetDetail(g_param.sharpnessMode, value, [k](SHORT v) {
        SHORT* f = SharpnessField(k);
        if (!f) return false;
        *f = v;
        return true;
    });
}

KV_EXPORT TQRESULT TqGetParamDetail_Sharpness(INT kind, SHORT* value)
{
    return GetDetail(SharpnessField(LowKind(kind)), value);
}

KV_EXPORT TQRESULT TqSetParamDetail_Brightness(INT kind, INT value)
{
    const int k = LowKind(kind);
    return SetDetail(g_param.brightnessMode, value, [k](SHORT v) {
        SHORT* f = BrightnessField(k);
        if (!f) return false;
        *f = v;
        return true;
    });
}

KV_EXPORT TQRESULT TqGetParamDetail_Brightness(INT kind, SHORT* value)
{
    return GetDetail(BrightnessField(LowKind(kind)), value);
}

KV_EXPORT TQRESULT TqInitialScene()
{
    // Before this runs the words are 0 from static initialisation, and DeriveSceneThresholds reads
    // a 0 as that test being switched off.
    for (int w = 0; w < 10; ++w)
        if (w != 4) g_scene.words[w] = 100;
    return TQ_OK;
}

KV_EXPORT TQRESULT TqSetSceneParam(INT kind, INT value)
{
    const int k = LowKind(kind);
    const SHORT v = LowValue(value);
    // The range is wider than that of the detail setters and matches ValidateSceneBlock. A value
    // of 0 is valid and disables the test.
    if (k > 8 || v < 0 || v > 500) return TQ_ERR_PARAM;
    g_scene.words[SceneWord(k)] = WORD(v);
    return TQ_OK;
}

KV_EXPORT TQRESULT TqGetSceneParam(INT kind, WORD* value)
{
    const int k = LowKind(kind);
    if (k > 8 || !value) return TQ_ERR_PARAM;
    *value = g_scene.words[SceneWord(k)];
    return TQ_OK;
}

KV_EXPORT TQRESULT TqGetVersion(TqVersionInfo* info)
{
    if (!info) return TQ_ERR_PARAM;
    info->buildDate = 0x007D070A;
    info->version = 0x10100000;
    return TQ_OK;
}

} // extern "C"
