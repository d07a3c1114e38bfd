// PixTune: judgement and enhancement of 24-bit photographs in caller-owned
// buffers. Every export is looked up by name by its host.
#pragma once

#include "win/types.h"

#define PIXTUNE_API KV_EXTERN_C KV_EXPORT

using TQRESULT = WORD;

// Result codes: (class << 8) | code, class 1 for every error.
enum : TQRESULT {
    TQ_OK = 0,
    TQ_ERR_MEMORY = 256,
    TQ_ERR_IMAGE = 261,
    TQ_ERR_PARAM = 267,
    TQ_ERR_SCENE = 268,
    TQ_ERR_CANCEL = 269,
    TQ_ERR_MOMENT = 305,
};

// Scene codes (bit values; one image gets exactly one).
enum : DWORD {
    TQ_SCENE_NORMAL = 0,
    TQ_SCENE_LOCAL_OVER = 1,
    TQ_SCENE_LOCAL_UNDER = 2,
    TQ_SCENE_HIGH_CONTRAST = 4,
    TQ_SCENE_BACKLIGHT = 8,
    TQ_SCENE_LOW_CONTRAST = 16,
    TQ_SCENE_UNJUDGED = 128,
};

// Pixels are rows of width x 3 bytes (red, green, blue) with no padding.
struct TqImageDesc {
    BYTE* pixels;
    INT width;
    INT height;
    BYTE reserved1[4];
    BYTE reserved2;
};

struct TqEnhanceParam {
    BYTE castMode;
    BYTE contrastMode;
    BYTE saturationMode;
    BYTE sharpnessMode;
    BYTE brightnessMode;
    BYTE castLevel;
    BYTE contrastLevel;
    BYTE saturationLevel;
    BYTE sharpnessLevel;
    BYTE brightnessLevel;
    SHORT castKind0;
    SHORT castKind2;
    SHORT castKind1;
    SHORT castKind128;
    SHORT contrastKind0;
    SHORT contrastKind17;
    SHORT contrastKind18;
    SHORT saturationKind1;
    SHORT saturationKind2;
    SHORT saturationKind0;
    SHORT sharpnessKind0;
    SHORT sharpnessKind1;
    SHORT sharpnessKind2;
    SHORT sharpnessKind3;
    SHORT sharpnessKind4;
    SHORT brightnessKind0;
};
static_assert(sizeof(TqEnhanceParam) == 42);

// Mode bytes of TqEnhanceParam.
enum : BYTE { TQ_MODE_UNSET = 0, TQ_MODE_AUTO = 1, TQ_MODE_EASY = 2, TQ_MODE_DETAIL = 3, TQ_MODE_PRESET = 16 };

// Ten percentage words; kinds 0..3 address words 0..3, kinds 4..8 words 5..9.
struct TqSceneParam {
    WORD words[10];
};
static_assert(sizeof(TqSceneParam) == 20);

// Scene codes per correction: colour cast, contrast, saturation, sharpness, brightness.
struct TqSceneCodes {
    DWORD codes[5];
};

struct TqPresetRequest {
    WORD count;
    const WORD* numbers;
};

struct TqJudgeResult {
    DWORD codes[5];
};

struct TqVersionInfo {
    DWORD buildDate;
    DWORD version;
};

// Long operations: reset progress, arm cancel.
PIXTUNE_API TQRESULT TqImageEnhance(const TqImageDesc* image, const TqSceneCodes* scenes);
PIXTUNE_API TQRESULT TqPresetEnhance(const TqImageDesc* image, const TqPresetRequest* request);
PIXTUNE_API TQRESULT TqJudgeScene(INT kind, DWORD* code, const TqImageDesc* image);
PIXTUNE_API TQRESULT TqAllJudgeScene(const TqImageDesc* image, TqJudgeResult* result);

// Parameter and scene blocks.
PIXTUNE_API TQRESULT TqInitialParam();
PIXTUNE_API TQRESULT TqSetParamEasy(INT kind, INT level, INT scene);
PIXTUNE_API TQRESULT TqGetParamEasy(INT kind, BYTE* level);
PIXTUNE_API TQRESULT TqSetParamDetail_ColorCast(INT kind, INT value);
PIXTUNE_API TQRESULT TqGetParamDetail_ColorCast(INT kind, SHORT* value);
PIXTUNE_API TQRESULT TqSetParamDetail_Contrast(INT kind, INT value);
PIXTUNE_API TQRESULT TqGetParamDetail_Contrast(INT kind, SHORT* value);
PIXTUNE_API TQRESULT TqSetParamDetail_Saturation(INT kind, INT value);
PIXTUNE_API TQRESULT TqGetParamDetail_Saturation(INT kind, SHORT* value);
PIXTUNE_API TQRESULT TqSetParamDetail_Sharpness(INT kind, INT value);
PIXTUNE_API TQRESULT TqGetParamDetail_Sharpness(INT kind, SHORT* value);
PIXTUNE_API TQRESULT TqSetParamDetail_Brightness(INT kind, INT value);
PIXTUNE_API TQRESULT TqGetParamDetail_Brightness(INT kind, SHORT* value);
PIXTUNE_API TQRESULT TqInitialScene();
PIXTUNE_API TQRESULT TqSetSceneParam(INT kind, INT value);
PIXTUNE_API TQRESULT TqGetSceneParam(INT kind, WORD* value);
PIXTUNE_API TQRESULT TqGetVersion(TqVersionInfo* info);

// Live blocks and the progress/cancel protocol. A host stores 0 into
// the_CancelFlag from another thread to stop a running operation.
PIXTUNE_API TqEnhanceParam* enPtr;
PIXTUNE_API TqSceneParam* scPtr;
PIXTUNE_API SHORT the_CancelFlag;
PIXTUNE_API double the_ProgressFlag;
