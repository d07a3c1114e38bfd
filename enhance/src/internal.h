// Internal declarations of the enhancement library (hidden from the host).
#pragma once

#include <pixtune/pixtune.h>

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace pixtune {

using Hist = std::array<std::int64_t, 256>;

// ---- colour planes and shared tables ------------------------------------
constexpr int kPolarRows = 358;
constexpr int kPolarCols = 454;
constexpr int kGamutFirstY = 2;
constexpr int kGamutRows = 248;
constexpr std::size_t kPackedGamutSize = std::size_t(kGamutRows) * 256 * 2;

struct GamutCell {
    std::int16_t reference;
    std::int16_t limit;
};

extern std::uint8_t HueTable[kPolarRows * kPolarCols];
extern std::uint8_t ChromaTable[kPolarRows * kPolarCols];
extern std::int16_t ChromaSinTable[256][256];
extern std::int16_t ChromaCosTable[256][256];
extern std::int16_t GreenMixTable[256][256];
extern GamutCell GamutTable[256][256];
extern std::uint32_t RatioTable[256][256];
extern const unsigned char kPackedGamut[kPackedGamutSize];

TQRESULT BuildColorTables();
TQRESULT ExpandGamutTable();
void BuildRatioTable();

struct PlanePixel {
    std::uint8_t lum, hue, chroma;
};

inline PlanePixel PixelToPlanes(int r, int g, int b)
{
    const int y = (307 * r + 604 * g + 113 * b) >> 10;
    const int dr = (716 * r - 604 * g - 113 * b) >> 10;
    const int db = (911 * b - 307 * r - 604 * g) >> 10;
    const int cell = (dr + 179) * kPolarCols + (db + 227);
    return {std::uint8_t(y), HueTable[cell], ChromaTable[cell]};
}

inline std::uint8_t Clamp255(int v)
{
    return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline void PlanesToPixel(int y, int h, int m, std::uint8_t* out)
{
    out[0] = Clamp255(y + ChromaSinTable[h][m]);
    out[1] = Clamp255(y - GreenMixTable[h][m]);
    out[2] = Clamp255(y + ChromaCosTable[h][m]);
}

// Forward transform; pixels are read with pixelStep bytes between pixels and
// rowSize bytes between rows so that the half image can be read in place.
void RgbToPlanes(const std::uint8_t* pixels, std::uint8_t* hue, std::uint8_t* lum, std::uint8_t* chroma, int width,
                 int height, std::size_t rowSize, int pixelStep = 3);
void SmoothHistogram(Hist& h);
TQRESULT HistogramMoments(const std::int64_t* v, int n, std::int16_t* mean, std::int32_t* variance);

// ---- buffers ---------------------------------------------------------------
// Every working buffer comes from here; failures surface as result 256.
struct Plane {
    std::unique_ptr<std::uint8_t[]> data;
    bool Alloc(std::size_t n)
    {
        data.reset(new (std::nothrow) std::uint8_t[n ? n : 1]);
        return data != nullptr;
    }
    std::uint8_t* get() const { return data.get(); }
    void Free() { data.reset(); }
};

// ---- block statistics -------------------------------------------------------
struct BlockRecord {
    std::int16_t lumClass;
    std::int16_t skin;
    std::int32_t label;
    std::int32_t sumR, sumG, sumB;
};

struct BlockGrid {
    int size = 1;
    int across = 0;
    int down = 0;
    std::int32_t scene = 0;
    std::vector<BlockRecord> records;
    int Count() const { return across * down; }
};

struct Region {
    std::int16_t lumClass;
    int size;
    int x0, y0, x1, y1; // ends exclusive
};

// Read access to RGB pixels with a pixel step and a row size.
struct RgbView {
    const std::uint8_t* pixels;
    std::size_t rowSize;
    int pixelStep;
    const std::uint8_t* At(int x, int y) const
    {
        return pixels + std::size_t(y) * rowSize + std::size_t(x) * pixelStep;
    }
};

int ChooseBlockSize(int width, int height);
TQRESULT InitBlockGrid(BlockGrid& grid, int width, int height);
void FreeBlockRecords(BlockGrid& grid);
void ComputeBlockStats(const std::uint8_t* lum, const std::uint8_t* hue, const RgbView& rgb, int width, int height,
                       BlockGrid& grid, bool skinTest);
void RgbToLab(int r, int g, int b, double* L, double* a, double* bb);
bool IsSkinColour(int r, int g, int b);
TQRESULT MergeBlockRegions(BlockGrid& grid, std::vector<Region>& regions);
// Blocks just outside the region's outer contour: region labels (mode 0) or
// block indices (mode 1), each once. 267 when more than capacity are found.
TQRESULT CollectNeighbours(const BlockGrid& grid, const Region& region, int label, int mode, std::vector<int>& list,
                           std::size_t capacity);

struct HalfImage {
    int width = 0, height = 0;
    Plane hue, chroma, lum;
    RgbView rgb{};
    BYTE reserved1[4]{};
    BYTE reserved2 = 0;
};
TQRESULT PrepareHalfImage(const TqImageDesc& image, HalfImage& half);
void FreeHalfImage(HalfImage& half);

// ---- stage settings -------------------------------------------------------
struct ColorCastSettings {
    int fullHigh = 250, fullLow = 10;
    int meanLow = 60, meanHigh = 200;
    int samplingTarget = 0;
    int windowLow = 16, windowHigh = 245;
    int peakMargin = 0;
    double strength = 1.0;
    int meanLimitA = 0, meanLimitB = 3;
    int shareLimitA = 30, shareLimitB = 40;
    int forced = 0;
    bool levelAlignAllowed = false;
};

struct ContrastShares {
    double normal = 0.01, gentle = 0.0025;
};

struct ToneSettings {
    int toneClass = 0;
    int defaultLimit = 0;
    int tileWidth = 64, tileHeight = 64;
    int skinLimit = 0, rangeLimit = 0;
    int varianceThreshold = 800;
    std::uint32_t gainSkin = 72089, gainOther = 91750;
    int stepSmall = 0, stepLarge = 0;
};

struct SaturationSettings {
    int start = 0, knee = 0, strength = 0;
};

struct SharpnessSettings {
    int edgeThreshold = 0;
    int chromaFloor = 120;
    int brightLimit = 0, darkLimit = 0;
    double gain = 0.0;
    int positiveWeight = 0, negativeWeight = 0;
    int mildShare = 60;
};

struct BrightnessSettings {
    int point = 0;
};

struct StageSwitches {
    bool cast = false, contrast = false, tone = false, saturation = false, sharpness = false, brightness = false;
};

struct EnhanceContext {
    std::uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    BYTE reserved1[4]{};
    BYTE reserved2 = 0;
    std::size_t rowSize = 0;
    Plane hue, chroma, lum;
    std::uint32_t scenes[5]{};
    BlockGrid grid;
    ColorCastSettings cast;
    ContrastShares shares;
    ToneSettings tone;
    SaturationSettings saturation;
    SharpnessSettings sharpness;
    BrightnessSettings brightness;
    // The colour-cast stage ran in this call (the contrast stage reads it);
    // per call, so that two enhancements at once never see each other's.
    bool ColorCastDone = false;
    std::size_t Pixels() const { return std::size_t(width) * std::size_t(height); }
};

// ---- parameter checks -------------------------------------------------------
TQRESULT CheckImage(const TqImageDesc* image);
TQRESULT ValidateParamBlock(const TqEnhanceParam& p);
TQRESULT ValidateSceneBlock(const TqSceneParam& s);
TQRESULT ReadStageSwitches(const TqEnhanceParam& p, StageSwitches& sw);
bool CheckSceneCode(std::uint32_t value, int index);
TQRESULT CheckSceneCodes(EnhanceContext& ctx, const std::uint32_t codes[5]);
void InitParamBlock(TqEnhanceParam& p);

TQRESULT DeriveColorCastSettings(const TqEnhanceParam& p, ColorCastSettings& s);
TQRESULT DeriveContrastShares(const TqEnhanceParam& p, ContrastShares& s, std::uint32_t scene);
TQRESULT DeriveToneSettings(const TqEnhanceParam& p, ToneSettings& s, std::uint32_t scene);
TQRESULT DeriveSaturationSettings(const TqEnhanceParam& p, SaturationSettings& s);
TQRESULT DeriveSharpnessSettings(const TqEnhanceParam& p, SharpnessSettings& s);
TQRESULT DeriveBrightnessSettings(const TqEnhanceParam& p, BrightnessSettings& s);
TQRESULT DeriveStageSettings(const TqEnhanceParam& p, EnhanceContext& ctx);

// ---- stages ---------------------------------------------------------------
// Colour cast (on RGB pixels).
int FindHistogramPeak(const std::int64_t* h, int count, int start, int mode);
int CheckLevelAlignment(const std::uint8_t* px, std::size_t n, const ColorCastSettings& s);
void RemoveCastExcess(std::uint8_t* px, int width, int height, const ColorCastSettings& s);
void AlignChannelLevels(std::uint8_t* px, std::size_t n);
void BalanceWhitePoint(std::uint8_t* px, std::size_t n);
TQRESULT ColorCastStage(std::uint8_t* px, int width, int height, std::uint32_t scene, const ColorCastSettings& s);

// Contrast (on RGB pixels).
TQRESULT CheckFlatAfterCast(const EnhanceContext& ctx, bool& flat);
TQRESULT StretchContrast(EnhanceContext& ctx, int variant, bool castDone);
void BuildStretchTable(int low, int high, std::uint8_t table[256]);
TQRESULT ContrastStage(EnhanceContext& ctx);

// Plane stages, each with the wrapper the pipeline runs.
TQRESULT BlockStatsStage(EnhanceContext& ctx);
TQRESULT LocalToneCorrect(EnhanceContext& ctx);
// The tone correction unless the contrast's easy level 0 or 1 turns it off
// (scene code 255); the preset path always corrects.
TQRESULT ToneStage(EnhanceContext& ctx, const TqEnhanceParam& p, bool preset);
void BoostSaturation(EnhanceContext& ctx);
TQRESULT SaturationStage(EnhanceContext& ctx);
// The skin flag of the block holding pixel (x, y); last remembers the block
// asked for before, so that a run of pixels in one block reads it once.
struct BlockSkinMemo {
    int index = -1;
    bool skin = false;
};
bool BlockSkinAt(const BlockGrid& grid, int x, int y, BlockSkinMemo& last);
void SharpenLuminance(EnhanceContext& ctx);
TQRESULT SharpnessStage(EnhanceContext& ctx);
TQRESULT FitParabola(double x1, double y1, double x2, double y2, double x3, double y3, double* a, double* b, double* c);
void BuildBrightnessCurve(int point, std::uint8_t curve[256]);
void ApplyBrightnessCurve(EnhanceContext& ctx, const std::uint8_t curve[256]);
TQRESULT BrightnessStage(EnhanceContext& ctx);
void PlanesToRgb(EnhanceContext& ctx);

// Preset requests: flags per preset number, then the private block's recipes.
TQRESULT CheckPresetRequest(const TqPresetRequest* request, bool flags[5]);
void ApplyPresetRecipes(TqEnhanceParam& p, std::uint32_t codes[5], const bool flags[5]);

// ---- scene judgement ------------------------------------------------------
struct WholeSceneThresholds {
    int t[32]{};
    bool backlight = false, localOver = false, localUnder = false, lowContrast = false;
};

struct BlockSceneThresholds {
    int brightTailVar = 0, darkTailVar = 0;
    int chromaVarA = 350;
    double brightShareMin = 0.5, darkShareMin = 0.5;
    double midShareMax = 0;
    int tailsBrightVar = 1500, tailsDarkVar = 200;
    int tailsBrightShare = 1, tailsDarkShare = 1;
    int lowLumVar = 0;
    int lowChromaVar = 400, lowPeakMin = 20;
    int overVar = 0;
    int underVar = 350;
    double underPeakDistance = 0;
    int backlightClass = 0;
    int chromaSpread = 670;
    int darkRegionShare = 20, twoDarkRegionsShare = 25;
    bool highContrast = false, lowContrast = false, localOver = false, localUnder = false, backlight = false;
};

struct JudgeContext {
    HalfImage half;
    WholeSceneThresholds whole;
    BlockSceneThresholds block;
    BlockGrid grid;
};

void DeriveSceneThresholds(const TqSceneParam& s, JudgeContext& ctx);
TQRESULT JudgeWholeImage(const JudgeContext& ctx, std::uint16_t* code);
TQRESULT JudgeBlocks(JudgeContext& ctx, std::uint32_t* code);

// ---- process-wide state ------------------------------------------------------
extern TqEnhanceParam g_param;
extern TqSceneParam g_scene;

void ArmOperation();
bool Cancelled();
void ProgressStep(double step);
void ProgressDone();

// The pipeline's stages in their order; each announces its start, which
// only the tests observe (stage_observer_testing.h).
enum class Stage { Cast, Contrast, Planes, BlockStats, Tone, Saturation, Sharpness, Brightness, WriteBack };
void EnterStage(Stage s);

} // namespace pixtune
