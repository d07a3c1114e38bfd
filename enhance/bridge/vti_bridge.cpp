// VtiBridge.dll: the suite's photo enhancement over PixTune.dll, which it
// binds by full path from the module folder and calls by export name.
#include "pixtune/pixtune.h"
#include "vti/vti_bridge.h"

#include "win/module.h"

#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

// Enhances a caller's picture in place by passing a converted copy through PixTune. The library is
// bound once, on first need, and both enhancement functions lead to run, which copies the picture
// into PixTune's layout, resets the settings, judges the scene, sets a level for each correction,
// enhances the copy and writes it back. The write-back comes last, so a failure at an earlier step
// leaves the picture as it was.
struct PixTune {
    TQRESULT (*initialParam)() = nullptr;
    TQRESULT (*initialScene)() = nullptr;
    TQRESULT (*setEasy)(INT, INT, INT) = nullptr;
    TQRESULT (*allJudge)(const TqImageDesc*, TqJudgeResult*) = nullptr;
    TQRESULT (*enhance)(const TqImageDesc*, const TqSceneCodes*) = nullptr;
    // True once all five slots are filled; until then some may be null and must not be called.
    bool ready = false;
};

const PixTune& pixTune()
{
    // The static runs its initialiser once, even with several threads, so a failed load is
    // remembered and not tried again. The library is not closed, which keeps the slots valid.
    static const PixTune p = [] {
        PixTune t;
        const std::string path = std::string(kvModuleFolder()) + "/PixTune.dll";
        void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return t;
        const auto find = [lib](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(lib, name));
            return slot != nullptr;
        };
        // The chain stops at the first name not found and leaves the later slots null.
        t.ready = find(t.initialParam, "TqInitialParam") && find(t.initialScene, "TqInitialScene") &&
                  find(t.setEasy, "TqSetParamEasy") && find(t.allJudge, "TqAllJudgeScene") &&
                  find(t.enhance, "TqImageEnhance");
        return t;
    }();
    return p;
}

constexpr DWORD kUnjudged = 128;

// The picture as PixTune takes it (top-down rows of red, green, blue) and back.
struct Pixels {
    explicit Pixels(const VtiImage& image) : w(image.width), h(image.height), scan(((image.width * 3) + 3) & ~3)
    {
        // scan rounds the row up to a multiple of 4 bytes: 5 pixels take 15 bytes, so scan is 16.
        // The rgb rows carry no such padding.
        rgb.resize(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; ++y) {
            // Row 0 of rgb comes from the last row in memory, which turns the bottom-up picture
            // over.
            const BYTE* row = image.bits + size_t(h - 1 - y) * size_t(scan);
            BYTE* out = &rgb[size_t(y) * size_t(w) * 3];
            for (int x = 0; x < w; ++x) {
                out[3 * x] = row[3 * x + 2];
                out[3 * x + 1] = row[3 * x + 1];
                out[3 * x + 2] = row[3 * x];
            }
        }
    }
    void store(VtiImage& image) const
    {
        for (int y = 0; y < h; ++y) {
            BYTE* row = image.bits + size_t(h - 1 - y) * size_t(scan);
            const BYTE* in = &rgb[size_t(y) * size_t(w) * 3];
            for (int x = 0; x < w; ++x) {
                row[3 * x + 2] = in[3 * x];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x] = in[3 * x + 2];
            }
        }
    }
    // The result points into rgb, so it is valid while this object lives and rgb is not resized.
    TqImageDesc desc() { return TqImageDesc{rgb.data(), w, h, {}, 0}; }
    int w, h, scan;
    std::vector<BYTE> rgb;
};

bool usable(const VtiImage* image)
{
    return image && image->bits && image->width > 0 && image->height > 0 && pixTune().ready;
}

// Levels: 15 lets PixTune choose for the scene, 0 leaves the correction off.
BOOL run(VtiImage* image, bool cast, DWORD contrastScene, bool contrast, bool vivid, bool sharp, bool judgeContrast)
{
    if (!usable(image)) return FALSE;
    const PixTune& t = pixTune();
    Pixels pixels(*image);
    TqImageDesc d = pixels.desc();
    // The settings live in PixTune and not in d, so each run clears what the previous one left
    // before setting its own.
    if (t.initialParam() != TQ_OK || t.initialScene() != TQ_OK) return FALSE;
    TqJudgeResult judged{};
    if (t.allJudge(&d, &judged) != TQ_OK) return FALSE;
    // PixTune's code for an unjudged scene, 128, is replaced by 0, the normal scene.
    const DWORD castScene = judged.codes[0] == kUnjudged ? 0 : judged.codes[0];
    if (judgeContrast) contrastScene = judged.codes[1] == kUnjudged ? 0 : judged.codes[1];
    TqSceneCodes codes{{cast ? castScene : 0, contrast ? contrastScene : 0, 0, 0, 0}};
    // All five kinds are set, those switched off to level 0; kind 4, brightness, is off in every
    // run.
    if (t.setEasy(0, cast ? 15 : 0, INT(codes.codes[0])) != TQ_OK ||
        t.setEasy(1, contrast ? 15 : 0, INT(codes.codes[1])) != TQ_OK || t.setEasy(2, vivid ? 15 : 0, 0) != TQ_OK ||
        t.setEasy(3, sharp ? 15 : 0, 0) != TQ_OK || t.setEasy(4, 0, 0) != TQ_OK)
        return FALSE;
    if (t.enhance(&d, &codes) != TQ_OK) return FALSE;
    pixels.store(*image);
    return TRUE;
}

BOOL WINAPI autoEnhance(VtiImage* image)
{
    return run(image, true, 0, true, true, true, true);
}

BOOL WINAPI manualEnhance(VtiImage* image, int colourCast, int vivid, int sharp, int filter)
{
    static const DWORD kFilterScenes[] = {0, TQ_SCENE_BACKLIGHT, TQ_SCENE_LOCAL_UNDER, TQ_SCENE_LOCAL_OVER,
                                          TQ_SCENE_LOW_CONTRAST};
    // This must come before the table lookup, which has five entries. Filter 0 also switches the
    // contrast correction off.
    if (filter < 0 || filter > 4) return FALSE;
    return run(image, colourCast != 0, kFilterScenes[filter], filter != 0, vivid != 0, sharp != 0, false);
}

} // namespace

KV_EXTERN_C KV_EXPORT BOOL WINAPI VtiGetInterface(VtiInterface* block)
{
    // The size is checked before anything is written, so a refused block stays unchanged.
    if (!block || block->size != sizeof(VtiInterface) || !pixTune().ready) return FALSE;
    block->reserved = 0;
    block->unused = nullptr;
    block->autoEnhance = &autoEnhance;
    block->manualEnhance = &manualEnhance;
    return TRUE;
}
