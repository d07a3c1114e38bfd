// A host hands PixTune its parameter and scene blocks (or writes them through
// enPtr and scPtr), scene codes, preset requests and image descriptors: any
// of them must give one of the library's results, and a refused request must
// leave the image as it was.
//
// Input: the 42-byte parameter block, the 20-byte scene block, width and
// height bytes, an operation byte, five scene-code bytes, the preset request
// bytes, a setter record, then the pixels (repeated to fill the image).
#include "pixtune/pixtune.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool Known(TQRESULT r)
{
    return r == TQ_OK || r == TQ_ERR_MEMORY || r == TQ_ERR_IMAGE || r == TQ_ERR_PARAM || r == TQ_ERR_SCENE ||
           r == TQ_ERR_CANCEL || r == TQ_ERR_MOMENT;
}

DWORD SceneCode(std::uint8_t b)
{
    static const DWORD kCodes[] = {0, 1, 2, 4, 8, 16, 3, 32, 128, 0xFFFFFFFF};
    return kCodes[b % 10];
}

// One setter or getter, with its kind and value from the input.
TQRESULT Setter(const std::uint8_t* s)
{
    const INT kind = static_cast<std::int8_t>(s[1]) * (s[3] & 0x80 ? 3 : 1);
    const INT value = static_cast<std::int16_t>(s[2] | s[3] << 8);
    SHORT out16 = 0;
    WORD word = 0;
    BYTE level = 0;
    switch (s[0] % 14) {
    case 0: return TqSetParamEasy(kind, value, static_cast<INT>(SceneCode(s[3])));
    case 1: return TqGetParamEasy(kind, &level);
    case 2: return TqSetParamDetail_ColorCast(kind, value);
    case 3: return TqSetParamDetail_Contrast(kind, value);
    case 4: return TqSetParamDetail_Saturation(kind, value);
    case 5: return TqSetParamDetail_Sharpness(kind, value);
    case 6: return TqSetParamDetail_Brightness(kind, value);
    case 7: return TqGetParamDetail_ColorCast(kind, &out16);
    case 8: return TqGetParamDetail_Contrast(kind, &out16);
    case 9: return TqSetSceneParam(kind, value);
    case 10: return TqGetSceneParam(kind, &word);
    case 11: return TqInitialParam();
    case 12: return TqInitialScene();
    default: return TqGetParamDetail_Sharpness(kind, &out16);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHead = sizeof(TqEnhanceParam) + sizeof(TqSceneParam) + 2 + 1 + 5 + 3 + 4;
    if (size < kHead) return 0;
    std::memcpy(enPtr, data, sizeof(TqEnhanceParam));
    data += sizeof(TqEnhanceParam);
    std::memcpy(scPtr, data, sizeof(TqSceneParam));
    data += sizeof(TqSceneParam);
    const int width = data[0] % 48, height = data[1] % 48; // 0 included: refused
    const std::uint8_t op = data[2];
    TqSceneCodes codes;
    for (int i = 0; i < 5; ++i) codes.codes[i] = SceneCode(data[3 + i]);
    WORD numbers[2] = {static_cast<WORD>(data[9] % 7), static_cast<WORD>(data[10] % 7)};
    TqPresetRequest request{static_cast<WORD>(data[8] % 4), numbers};
    const std::uint8_t* setter = data + 11;
    data += 15;
    size -= kHead;

    if (!Known(Setter(setter))) std::abort();
    std::vector<BYTE> pixels(std::size_t(width) * height * 3 + 1);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = size ? data[i % size] : static_cast<BYTE>(i * 37);
    const std::vector<BYTE> before = pixels;
    TqImageDesc image{op & 0x80 ? nullptr : pixels.data(), width, height, {1, 2, 3, 4}, 5};
    if (op & 0x40) image.width = -image.width;

    TQRESULT r;
    switch (op % 4) {
    case 0: r = TqImageEnhance(&image, op & 0x20 ? nullptr : &codes); break;
    case 1: r = TqPresetEnhance(&image, op & 0x20 ? nullptr : &request); break;
    case 2: {
        DWORD code = 0;
        r = TqJudgeScene(static_cast<INT>(op >> 3), &code, &image);
        if (r == TQ_OK && code > 16 && code != 128) std::abort();
        break;
    }
    default: {
        TqJudgeResult result{};
        r = TqAllJudgeScene(&image, op & 0x20 ? nullptr : &result);
        break;
    }
    }
    if (!Known(r)) std::abort();
    // Refusals before the first stage change nothing.
    if ((r == TQ_ERR_PARAM || r == TQ_ERR_IMAGE) && pixels != before) std::abort();
    if (op % 4 >= 2 && pixels != before) std::abort(); // judging only reads
    return 0;
}
