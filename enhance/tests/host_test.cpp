// Loads the shared object by path and finds every export by its plain name,
// as an outside host does.
#include <pixtune/pixtune.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

namespace {

// Opens the library for each test and closes it afterwards. A fatal failure in SetUp skips the
// test body but not TearDown, so the handle may still be null there.
class HostTest : public ::testing::Test {
protected:
    void* lib = nullptr;
    void SetUp() override
    {
        // RTLD_NOW resolves symbols at load time, so a missing dependency fails here and not in
        // the middle of a test. RTLD_LOCAL keeps the library's symbols out of the global scope, so
        // they are reached through the handle.
        lib = dlopen(PIXTUNE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (lib) dlclose(lib);
    }
    // T is the full pointer type. For a function it is the function pointer; for a data export it
    // is a pointer to the variable, because dlsym returns the variable's address. A missing name
    // is recorded as a failure, and null is returned.
    template <typename T>
    T Find(const char* name)
    {
        void* p = dlsym(lib, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<T>(p);
    }
};

TEST_F(HostTest, EveryExportIsFoundByItsPlainName)
{
    // Plain names are found only if the exports have C linkage; a mangled C++ name would not
    // match. The second list therefore tries BuildColorTables in both forms, so that neither
    // spelling leaks out.
    for (const char* name : {"TqImageEnhance",
                             "TqPresetEnhance",
                             "TqJudgeScene",
                             "TqAllJudgeScene",
                             "TqInitialParam",
                             "TqSetParamEasy",
                             "TqGetParamEasy",
                             "TqSetParamDetail_ColorCast",
                             "TqGetParamDetail_ColorCast",
                             "TqSetParamDetail_Contrast",
                             "TqGetParamDetail_Contrast",
                             "TqSetParamDetail_Saturation",
                             "TqGetParamDetail_Saturation",
                             "TqSetParamDetail_Sharpness",
                             "TqGetParamDetail_Sharpness",
                             "TqSetParamDetail_Brightness",
                             "TqGetParamDetail_Brightness",
                             "TqInitialScene",
                             "TqSetSceneParam",
                             "TqGetSceneParam",
                             "TqGetVersion",
                             "enPtr",
                             "scPtr",
                             "the_CancelFlag",
                             "the_ProgressFlag"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // Internals stay hidden.
    for (const char* name : {"BuildColorTables", "_ZN7pixtune16BuildColorTablesEv", "_ZN7pixtune7g_paramE",
                             "_ZN7pixtune9HueTableE", "_ZN7pixtune14LocalToneCorrectERNS_13EnhanceContextE"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
}

TEST_F(HostTest, AHostSessionThroughTheExports)
{
    auto getVersion = Find<TQRESULT (*)(TqVersionInfo*)>("TqGetVersion");
    auto initialParam = Find<TQRESULT (*)()>("TqInitialParam");
    auto initialScene = Find<TQRESULT (*)()>("TqInitialScene");
    auto setEasy = Find<TQRESULT (*)(INT, INT, INT)>("TqSetParamEasy");
    auto allJudge = Find<TQRESULT (*)(const TqImageDesc*, TqJudgeResult*)>("TqAllJudgeScene");
    auto enhance = Find<TQRESULT (*)(const TqImageDesc*, const TqSceneCodes*)>("TqImageEnhance");
    // enPtr is itself a pointer variable, so one dereference of its address yields the parameter
    // block. The same holds for scPtr.
    auto params = *Find<TqEnhanceParam**>("enPtr");
    auto scenes = *Find<TqSceneParam**>("scPtr");
    auto progress = Find<double*>("the_ProgressFlag");
    auto cancel = Find<SHORT*>("the_CancelFlag");
    ASSERT_TRUE(getVersion && initialParam && initialScene && setEasy && allJudge && enhance && params && scenes);

    TqVersionInfo v{};
    EXPECT_EQ(getVersion(&v), TQ_OK);
    EXPECT_EQ(v.buildDate, 0x007D070Au);
    EXPECT_EQ(v.version, 0x10100000u);

    // The blocks are filled before they are read, so the values checked next come from the
    // initialisers.
    EXPECT_EQ(initialParam(), TQ_OK);
    EXPECT_EQ(initialScene(), TQ_OK);
    EXPECT_EQ(params->castLevel, 255); // the data exports point at the live blocks
    EXPECT_EQ(scenes->words[9], 100);

    const int w = 96, h = 64;
    std::vector<BYTE> px(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows follow each other without padding: pixel (1, 1) starts at byte (96 + 1) * 3 =
            // 291.
            BYTE* p = &px[(std::size_t(y) * w + x) * 3];
            p[0] = BYTE(80 + x / 2);
            p[1] = BYTE(70 + y);
            p[2] = BYTE(60 + (x + y) / 4);
        }
    const std::vector<BYTE> before = px;
    // The descriptor refers to px without copying it, so enhancement changes px itself; hence the
    // copy made just before.
    TqImageDesc d{px.data(), w, h, {}, 0};
    TqJudgeResult judged{};
    ASSERT_EQ(allJudge(&d, &judged), TQ_OK);
    EXPECT_DOUBLE_EQ(*progress, 1.0);
    // The call has just returned TQ_OK, so a 1 here cannot be read as a sign of a cancelled run.
    EXPECT_EQ(*cancel, 1);
    // The five easy groups are switched on one by one; the saturation mode read back through the
    // data export shows that setters and pointer reach the same block.
    for (int k = 0; k < 5; ++k) ASSERT_EQ(setEasy(k, 1, 0), TQ_OK);
    EXPECT_EQ(params->saturationMode, TQ_MODE_EASY);
    TqSceneCodes codes{};
    ASSERT_EQ(enhance(&d, &codes), TQ_OK);
    EXPECT_NE(px, before);

    // A block written directly with what no setter produces is refused.
    params->castKind2 = -50;
    // The same image and codes were accepted a moment ago, so the parameter block is checked when
    // enhancement starts, not only in the setters, which a host can bypass.
    EXPECT_EQ(enhance(&d, &codes), TQ_ERR_PARAM);
}

} // namespace
