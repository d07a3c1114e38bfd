// The long operations: automatic and preset enhancement, scene judgement.
#include "internal.h"

#include <algorithm>
#include <stdexcept>

using namespace pixtune;

namespace pixtune {

// Checks requests, orders the stages and turns failures into result codes for the four exported
// calls at the end. An enhancement arms the operation, validates its input, settles parameters and
// scene codes, and hands an EnhanceContext to RunStages, which works through hue, chroma and
// luminance planes. The preset call builds its own parameter block from fixed recipes and judges
// the scene first if preset 0 is requested. The judgement calls share StartJudgement and work on
// jc.half, prepared from the image. Cancellation is polled between stages, and each exported call
// runs inside Guarded.
TQRESULT CheckPresetRequest(const TqPresetRequest* request, bool flags[5])
{
    std::fill(flags, flags + 5, false);
    if (!request || (request->count != 1 && request->count != 2) || !request->numbers) return TQ_ERR_PARAM;
    int tones = 0;
    for (int i = 0; i < request->count; ++i) {
        const WORD number = request->numbers[i];
        // The flags double as the duplicate check, so they must be cleared before this loop.
        if (number > 4 || flags[number]) return TQ_ERR_PARAM;
        flags[number] = true;
        if (number >= 1) ++tones;
    }
    // Preset 0 may be joined by one of 1 to 4 in either order: {0, 3} and {3, 0} pass, {2, 3}
    // fails.
    return tones > 1 ? TQ_ERR_PARAM : TQ_OK;
}

// Resets the five modes and levels, then lets the flagged presets write in ascending order, so a
// tone preset overrides the contrast values of preset 0. For {0, 2} the cast stays on
// TQ_MODE_DETAIL, while contrast ends at level 3 and codes[1] at 2.
void ApplyPresetRecipes(TqEnhanceParam& p, std::uint32_t codes[5], const bool flags[5])
{
    p.castMode = p.contrastMode = p.saturationMode = p.sharpnessMode = p.brightnessMode = TQ_MODE_EASY;
    p.castLevel = p.contrastLevel = p.saturationLevel = p.sharpnessLevel = p.brightnessLevel = 0;
    static const BYTE levels[5] = {2, 3, 3, 2, 1};
    static const std::uint32_t contrastScenes[5] = {0, 8, 2, 1, 16};
    for (int i = 0; i < 5; ++i) {
        if (!flags[i]) continue;
        if (i == 0) {
            p.castMode = TQ_MODE_DETAIL;
            // codes[0] must hold the judged scene by now; the 0 that stands for a failed judgement
            // takes the 80 branch.
            const std::uint32_t s = codes[0];
            p.castKind0 = (s == 1 || s == 2 || s == 4) ? 100 : 80;
        }
        p.contrastMode = TQ_MODE_PRESET;
        p.contrastLevel = levels[i];
        codes[1] = contrastScenes[i];
    }
}

} // namespace pixtune

namespace {

TQRESULT AllocPlanes(EnhanceContext& ctx)
{
    const std::size_t n = ctx.Pixels();
    if (!ctx.hue.Alloc(n) || !ctx.chroma.Alloc(n) || !ctx.lum.Alloc(n)) return TQ_ERR_MEMORY;
    return TQ_OK;
}

void FreePlanes(EnhanceContext& ctx)
{
    ctx.hue.Free();
    ctx.chroma.Free();
    ctx.lum.Free();
}

// Takes over the pixel pointer, not the pixels, so the write-back lands in the caller's buffer.
// Rows count as width * 3 bytes, without padding.
void CopyImage(const TqImageDesc& image, EnhanceContext& ctx)
{
    ctx.pixels = image.pixels;
    ctx.width = image.width;
    ctx.height = image.height;
    std::copy(image.reserved1, image.reserved1 + 4, ctx.reserved1);
    ctx.reserved2 = image.reserved2;
    ctx.rowSize = std::size_t(image.width) * 3;
}

int PlaneStageCount(const StageSwitches& sw)
{
    return sw.contrast + sw.tone + sw.saturation + sw.sharpness + sw.brightness;
}

double StepValue(const StageSwitches& sw)
{
    const int n = PlaneStageCount(sw);
    // With tone as the only switch this gives 1 + 5 = 6 steps: setup, planes, block statistics,
    // tone, write-back and release. With no plane stage, setup and the early exit make 2, and the
    // cast a third.
    const int steps = n == 0 ? (sw.cast ? 3 : 2) : n + 5 + sw.cast + sw.contrast;
    return 1.0 / steps;
}

// The cancel flag is read last, so a cancel that arrives during the write-back still returns
// TQ_ERR_CANCEL although the pixels have been rewritten.
TQRESULT Finish()
{
    ProgressDone();
    return Cancelled() ? TQ_ERR_CANCEL : TQ_OK;
}

// Stages from the colour cast to the write-back, shared by both enhancement
// entry points. The preset path always runs the tone correction.
TQRESULT RunStages(EnhanceContext& ctx, const StageSwitches& sw, const TqEnhanceParam& p, double step, bool preset)
{
    ctx.ColorCastDone = false;
    if (sw.cast) {
        EnterStage(Stage::Cast);
        if (TQRESULT r = ColorCastStage(ctx.pixels, ctx.width, ctx.height, ctx.scenes[0], ctx.cast)) return r;
        ProgressStep(step);
        ctx.ColorCastDone = true;
    }
    if (Cancelled()) return TQ_ERR_CANCEL;
    // Without a plane stage nothing needs writing back: the cast stage was handed the pixels
    // themselves, and the planes were never filled.
    if (PlaneStageCount(sw) == 0) {
        ProgressStep(step);
        FreePlanes(ctx);
        return Finish();
    }
    if (sw.contrast) {
        EnterStage(Stage::Contrast);
        if (TQRESULT r = ContrastStage(ctx)) return r;
        ProgressStep(step);
    }
    EnterStage(Stage::Planes);
    // The planes are read from ctx.pixels at this point, so whatever cast and contrast do to the
    // pixels must come before it. Later stages change the planes, and the pixels see that at the
    // write-back.
    RgbToPlanes(ctx.pixels, ctx.hue.get(), ctx.lum.get(), ctx.chroma.get(), ctx.width, ctx.height, ctx.rowSize);
    ProgressStep(step);
    if (Cancelled()) return TQ_ERR_CANCEL;
    EnterStage(Stage::BlockStats);
    // Runs even when tone is off, because sharpening also looks up skin blocks in ctx.grid. The
    // records are therefore kept until after the write-back.
    if (TQRESULT r = BlockStatsStage(ctx)) return r;
    ProgressStep(step);
    if (sw.tone) {
        EnterStage(Stage::Tone);
        if (TQRESULT r = ToneStage(ctx, p, preset)) return r;
        ProgressStep(step);
    }
    if (Cancelled()) return TQ_ERR_CANCEL;
    if (sw.saturation) {
        EnterStage(Stage::Saturation);
        if (TQRESULT r = SaturationStage(ctx)) return r;
        ProgressStep(step);
    }
    if (Cancelled()) return TQ_ERR_CANCEL;
    if (sw.sharpness) {
        EnterStage(Stage::Sharpness);
        if (TQRESULT r = SharpnessStage(ctx)) return r;
        ProgressStep(step);
    }
    if (Cancelled()) return TQ_ERR_CANCEL;
    if (sw.brightness) {
        EnterStage(Stage::Brightness);
        if (TQRESULT r = BrightnessStage(ctx)) return r;
        ProgressStep(step);
    }
    if (Cancelled()) return TQ_ERR_CANCEL;
    EnterStage(Stage::WriteBack);
    PlanesToRgb(ctx);
    ProgressStep(step);
    FreeBlockRecords(ctx.grid);
    ProgressStep(step);
    FreePlanes(ctx);
    return Finish();
}

TQRESULT ImageEnhance(const TqImageDesc* image, const TqSceneCodes* scenes)
{
    ArmOperation();
    // A copy, so that a change to g_param during the run cannot split the stages between two
    // settings.
    const TqEnhanceParam p = g_param;
    if (TQRESULT r = ValidateParamBlock(p)) return r;
    StageSwitches sw;
    if (TQRESULT r = ReadStageSwitches(p, sw)) return r;
    const double step = StepValue(sw);
    if (TQRESULT r = CheckImage(image)) return r;
    EnhanceContext ctx;
    CopyImage(*image, ctx);
    // Tested after parameters and image, so their errors are reported ahead of a missing scene
    // block.
    if (!scenes) return TQ_ERR_PARAM;
    if (TQRESULT r = CheckSceneCodes(ctx, scenes->codes)) return r;
    BuildColorTables();
    ExpandGamutTable();
    if (TQRESULT r = AllocPlanes(ctx)) return r;
    if (TQRESULT r = DeriveStageSettings(p, ctx)) return r;
    ProgressStep(step);
    return RunStages(ctx, sw, p, step, false);
}

// A failed preparation or judgement does not stop the preset: it yields code 0, as does the judged
// code 128.
std::uint32_t JudgeForPreset(const TqImageDesc& image)
{
    JudgeContext jc;
    if (PrepareHalfImage(image, jc.half) != TQ_OK) return 0;
    DeriveSceneThresholds(g_scene, jc);
    std::uint16_t code = 0;
    if (JudgeWholeImage(jc, &code) != TQ_OK || code == 128) code = 0;
    return code;
}

TQRESULT PresetEnhance(const TqImageDesc* image, const TqPresetRequest* request)
{
    ArmOperation();
    if (TQRESULT r = CheckImage(image)) return r;
    EnhanceContext ctx;
    CopyImage(*image, ctx);
    // Must precede JudgeForPreset, which derives its thresholds from g_scene without checking it.
    if (TQRESULT r = ValidateSceneBlock(g_scene)) return r;
    bool flags[5];
    if (TQRESULT r = CheckPresetRequest(request, flags)) return r;
    BuildColorTables();
    ExpandGamutTable();
    TqEnhanceParam p;
    InitParamBlock(p);
    std::uint32_t codes[5] = {0, 0, 0, 0, 0};
    if (flags[0]) codes[0] = JudgeForPreset(*image);
    ApplyPresetRecipes(p, codes, flags);
    if (TQRESULT r = CheckSceneCodes(ctx, codes)) return r;
    if (TQRESULT r = AllocPlanes(ctx)) return r;
    if (TQRESULT r = DeriveStageSettings(p, ctx)) return r;
    StageSwitches sw;
    // The switches are read from the finished recipe, so this cannot move above
    // ApplyPresetRecipes.
    if (TQRESULT r = ReadStageSwitches(p, sw)) return r;
    return RunStages(ctx, sw, p, StepValue(sw), true);
}

// Common entry of both judgements: arms the operation, then validates image and scene block before
// anything is derived from them. The caller owns jc and goes on with it only on TQ_OK.
TQRESULT StartJudgement(const TqImageDesc* image, JudgeContext& jc)
{
    ArmOperation();
    BuildColorTables();
    if (TQRESULT r = CheckImage(image)) return r;
    if (TQRESULT r = ValidateSceneBlock(g_scene)) return r;
    if (TQRESULT r = PrepareHalfImage(*image, jc.half)) return r;
    DeriveSceneThresholds(g_scene, jc);
    return Cancelled() ? TQ_ERR_CANCEL : TQ_OK;
}

TQRESULT JudgeScene(INT kind, DWORD* out, const TqImageDesc* image)
{
    JudgeContext jc;
    if (TQRESULT r = StartJudgement(image, jc)) return r;
    ProgressStep(0.5);
    std::uint32_t code = 0;
    // Only the low byte selects the kind, so 0x101 acts as 1.
    switch (kind & 0xFF) {
    case 0: {
        std::uint16_t c16 = 0;
        if (TQRESULT r = JudgeWholeImage(jc, &c16)) return r;
        code = c16;
        break;
    }
    case 1:
        if (TQRESULT r = JudgeBlocks(jc, &code)) return r;
        FreeBlockRecords(jc.grid);
        break;
    case 2:
    case 3:
    // Kinds 2 to 4 are accepted without a judgement and report code 0.
    case 4: break;
    default: return TQ_ERR_PARAM;
    }
    // A null out is noticed after the judgement, so errors from the judgement take precedence.
    if (!out) return TQ_ERR_PARAM;
    *out = code;
    FreeHalfImage(jc.half);
    return Finish();
}

TQRESULT AllJudgeScene(const TqImageDesc* image, TqJudgeResult* result)
{
    JudgeContext jc;
    if (TQRESULT r = StartJudgement(image, jc)) return r;
    ProgressStep(0.3);
    std::uint16_t whole = 0;
    if (TQRESULT r = JudgeWholeImage(jc, &whole)) return r;
    if (Cancelled()) return TQ_ERR_CANCEL;
    ProgressStep(0.3);
    std::uint32_t block = 0;
    if (TQRESULT r = JudgeBlocks(jc, &block)) return r;
    FreeBlockRecords(jc.grid);
    // Three steps of 0.3 make 0.9; Finish then calls ProgressDone.
    ProgressStep(0.3);
    // Nothing is written to result until both judgements have succeeded, so an earlier failure
    // leaves it untouched.
    if (!result) return TQ_ERR_PARAM;
    *result = TqJudgeResult{{whole, block, 0, 0, 0}};
    FreeHalfImage(jc.half);
    return Finish();
}

// Working buffers that are vectors report exhaustion by exception; the host
// sees result 256 and every buffer is released on the way out.
template <typename F>
TQRESULT Guarded(F f)
{
    try {
        // Exceptions of other types are not caught here and would leave through the exported
        // function.
        return f();
    } catch (const std::bad_alloc&) {
        return TQ_ERR_MEMORY;
    } catch (const std::length_error&) { // a vector longer than it can be
        return TQ_ERR_MEMORY;
    }
}

} // namespace

extern "C" {

KV_EXPORT TQRESULT TqImageEnhance(const TqImageDesc* image, const TqSceneCodes* scenes)
{
    // Capturing by reference works because Guarded calls the lambda before it returns.
    return Guarded([&] { return ImageEnhance(image, scenes); });
}

KV_EXPORT TQRESULT TqPresetEnhance(const TqImageDesc* image, const TqPresetRequest* request)
{
    return Guarded([&] { return PresetEnhance(image, request); });
}

KV_EXPORT TQRESULT TqJudgeScene(INT kind, DWORD* code, const TqImageDesc* image)
{
    return Guarded([&] { return JudgeScene(kind, code, image); });
}

KV_EXPORT TQRESULT TqAllJudgeScene(const TqImageDesc* image, TqJudgeResult* result)
{
    return Guarded([&] { return AllJudgeScene(image, result); });
}

} // extern "C"
