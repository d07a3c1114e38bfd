// KBarCodeRes.dll as the bar-code library loads it: every dialog template
// the code creates, the icon, and the strings the code asks for by number.
#include "kbarcode_ids.h"

#include "barcode/bc_generators.h"

#include "win/kernel.h"
#include "win/resource.h"
#include "win/user_defs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

class KBarCodeRes : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA("KBarCodeRes.dll");
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        if (module_) FreeLibrary(module_);
    }
    std::string String(UINT id) const
    {
        char buf[256] = {};
        const int n = LoadStringA(module_, id, buf, sizeof buf);
        return std::string(buf, n > 0 ? size_t(n) : 0);
    }
    std::vector<std::uint8_t> Bytes(UINT id, LPCSTR type) const
    {
        HRSRC info = FindResourceA(module_, MAKEINTRESOURCEA(id), type);
        if (!info) return {};
        const auto* p = static_cast<const std::uint8_t*>(LockResource(LoadResource(module_, info)));
        return p ? std::vector<std::uint8_t>(p, p + SizeofResource(module_, info)) : std::vector<std::uint8_t>{};
    }
    // The control ids of a plain dialog template.
    std::set<unsigned> ControlIds(UINT id) const
    {
        const std::vector<std::uint8_t> d = Bytes(id, RT_DIALOG);
        std::set<unsigned> ids;
        if (d.size() < 18) return ids;
        size_t at = 0;
        auto u16 = [&](size_t o) { return o + 2 <= d.size() ? unsigned(d[o] | d[o + 1] << 8) : 0u; };
        auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
        auto skipNameOrOrdinal = [&] {
            if (u16(at) == 0xFFFF) {
                at += 4;
                return;
            }
            while (at + 2 <= d.size() && u16(at)) at += 2;
            at += 2;
        };
        const unsigned style = u32(0);
        const unsigned count = u16(8);
        at = 18;
        skipNameOrOrdinal(); // menu
        skipNameOrOrdinal(); // class
        skipNameOrOrdinal(); // caption
        if (style & DS_SETFONT) {
            at += 2;
            skipNameOrOrdinal();
        }
        for (unsigned i = 0; i < count && at < d.size(); ++i) {
            at = (at + 3) & ~size_t(3);
            ids.insert(u16(at + 16));
            at += 18;
            skipNameOrOrdinal(); // class
            skipNameOrOrdinal(); // text
            at += 2 + u16(at);   // creation data
        }
        return ids;
    }
    // Every command of a menu with the index of its top-level pop-up.
    void MenuCommands(UINT id, std::vector<std::pair<int, unsigned>>& out) const
    {
        const std::vector<std::uint8_t> d = Bytes(id, RT_MENU);
        size_t at = 4;
        int popup = -1;
        auto u16 = [&](size_t o) { return o + 2 <= d.size() ? unsigned(d[o] | d[o + 1] << 8) : 0u; };
        std::function<void(int)> level = [&](int depth) {
            while (at + 2 <= d.size()) {
                const unsigned flags = u16(at);
                at += 2;
                unsigned cmd = 0;
                if (!(flags & MF_POPUP)) {
                    cmd = u16(at);
                    at += 2;
                }
                while (at + 2 <= d.size() && u16(at)) at += 2;
                at += 2;
                if (flags & MF_POPUP) {
                    if (depth == 0) ++popup;
                    level(depth + 1);
                } else if (cmd) {
                    out.push_back({popup, cmd});
                }
                if (flags & MF_END) return;
            }
        };
        level(0);
    }
    static std::pair<unsigned, unsigned> PngSize(const std::vector<std::uint8_t>& d)
    {
        if (d.size() < 24 || std::memcmp(d.data() + 1, "PNG", 3) != 0) return {0, 0};
        auto be = [&](size_t o) { return unsigned(d[o] << 24 | d[o + 1] << 16 | d[o + 2] << 8 | d[o + 3]); };
        return {be(16), be(20)};
    }
    HMODULE module_ = nullptr;
};

} // namespace

TEST_F(KBarCodeRes, HoldsEveryDialogTheCodeCreates)
{
    for (UINT id : {IDD_BARCODE, IDD_PANEL_EAN, IDD_PANEL_CODABAR, IDD_PANEL_GENERAL, IDD_EAN_DATA, IDD_PANEL_UPCE,
                    IDD_PANEL_BOOK, IDD_TEXT_PAGE, IDD_DESIGNER, IDD_ADV_SETTINGS, IDD_CLIPBOARD_PAGE, IDD_RESOLUTION,
                    IDD_EAN_SIZE, IDD_OPTIONS_PAGE, IDD_BATCH_EXPORT, IDD_PROGRESS, IDD_ABOUT}) {
        SCOPED_TRACE(id);
        EXPECT_NE(FindResourceA(module_, MAKEINTRESOURCEA(id), RT_DIALOG), nullptr);
    }
    EXPECT_NE(FindResourceA(module_, MAKEINTRESOURCEA(IDI_KBARCODE), RT_GROUP_ICON), nullptr);
}

TEST_F(KBarCodeRes, NamesEveryCodeTypeInEngineOrder)
{
    const char* const names[20] = {"Datalogic 2 of 5",
                                   "IATA 2 of 5",
                                   "Industrial 2 of 5",
                                   "Interleaved 2 of 5",
                                   "Industrial 2 of 5, inverted",
                                   "Matrix 2 of 5",
                                   "ISSN",
                                   "ISBN",
                                   "EAN-13",
                                   "EAN-8",
                                   "UPC-A",
                                   "UPC-E",
                                   "ITF-6",
                                   "ITF-14",
                                   "ITF-16",
                                   "EAN-128",
                                   "Code 128",
                                   "Code 39",
                                   "Code 93",
                                   "Codabar"};
    for (UINT t = 0; t < 20; ++t) {
        EXPECT_EQ(String(IDS_TYPE_NAME_FIRST + t), names[t]) << t;
        // The engine's catalogue and the dialogs share one numbering.
        const BarCodeTypeInfo* info = GetBarCodeTypeInfo(INT(t));
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->name, names[t]) << t;
    }
}

TEST_F(KBarCodeRes, HasTheNumberedTextsOfTheDialogs)
{
    // Density texts, the shrink note, the colour schemes, the identifier
    // descriptions and the information texts with their one number.
    for (UINT id = 1; id <= 46; ++id) EXPECT_FALSE(String(id).empty()) << id;
    for (UINT id = 47; id <= 177; ++id) EXPECT_FALSE(String(id).empty()) << id;
    for (UINT id = 185; id <= 192; ++id) EXPECT_NE(String(id).find("%d"), std::string::npos) << id;
    EXPECT_EQ(String(IDS_REDUCED), "Reduced");
    EXPECT_EQ(String(IDS_TYPE_EAN128), "EAN-128");
    // Every text fits the 254 characters the library loads.
    for (UINT id = 1; id <= 231; ++id) EXPECT_LT(String(id).size(), 255u) << id;
}

TEST_F(KBarCodeRes, DesignerTemplatesHoldTheControlsTheCodeAsksFor)
{
    struct Case {
        UINT dialog;
        std::vector<unsigned> controls;
    };
    const Case cases[] = {
        {IDD_DESIGNER, {1052, 1054, 1071, 1072, 1073, 1074, 1075, 1076, 1077, 1078,
                        1088, 1093, 1094, 1108, 1109, 1110, 1112, 1113, 1114, 1119}},
        {IDD_ADV_SETTINGS, {1018, 1044, 1060, 1061, 1062, 1063, 1064, 1066, 1070}},
        {IDD_EAN_SIZE, {1018, 1058, 1064, 1066, 1067, 1068, 1070, 1107}},
        {IDD_TEXT_PAGE, {1037, 1038, 1039, 1040, 1057, 1101, 1102, 1103, 1104, 1105, 1113, 1114, 1115, 1116}},
        {IDD_CLIPBOARD_PAGE, {1089, 1090, 1091, 1098, 1099, 1100}},
        {IDD_OPTIONS_PAGE, {1106, 1134}},
        {IDD_RESOLUTION, {1092, 1117, IDOK, IDCANCEL}},
        {IDD_BATCH_EXPORT, {1122, 1123, 1125, 1127, 1128, 1132, 1133, IDOK, IDCANCEL}},
        {IDD_PROGRESS, {1129, 1131}},
        {IDD_ABOUT, {IDOK}},
    };
    for (const Case& c : cases) {
        const std::set<unsigned> ids = ControlIds(c.dialog);
        for (unsigned control : c.controls) EXPECT_TRUE(ids.count(control)) << c.dialog << ": " << control;
    }
    // The list entries the code reads come with their templates.
    for (UINT dialog : {IDD_TEXT_PAGE, IDD_OPTIONS_PAGE, IDD_BATCH_EXPORT})
        EXPECT_FALSE(Bytes(dialog, RT_DLGINIT).empty()) << dialog;
}

TEST_F(KBarCodeRes, MenusOfferTheDesignerCommands)
{
    std::vector<std::pair<int, unsigned>> main;
    MenuCommands(IDR_DESIGNER_MENU, main);
    std::set<unsigned> mainCommands;
    for (auto [popup, cmd] : main) mainCommands.insert(cmd);
    for (unsigned cmd : {57600u, 57601u, 57603u, 57604u, 57724u, 1034u, 32781u, 32782u, 32780u, 32773u, 32789u, 32788u,
                         32790u, 32791u, 32772u, 32775u, 32798u, 65535u})
        EXPECT_TRUE(mainCommands.count(cmd)) << cmd;
    // Batch export is enabled by the state of the menu bar's third pop-up.
    bool batchInThird = false;
    for (auto [popup, cmd] : main) batchInThird |= popup == 2 && cmd == ID_D_BATCH_EXPORT;
    EXPECT_TRUE(batchInThird);

    struct Case {
        UINT menu;
        std::vector<unsigned> commands;
    };
    const Case cases[] = {
        {IDR_MENU_TREE_GROUP, {32797, 32778, 32787, 32783, 32779, 32784, 32786}},
        {IDR_MENU_TREE_CODE, {32781, 32782, 32783, 32780}},
        {IDR_MENU_TREE_EMPTY, {32787}},
        {IDR_MENU_LIST_ONE, {32781, 32782, 32780}},
        {IDR_MENU_LIST_MANY, {32780}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, unsigned>> items;
        MenuCommands(c.menu, items);
        std::set<unsigned> commands;
        for (auto [popup, cmd] : items) {
            EXPECT_EQ(popup, 0) << c.menu; // only sub-menu 0 is shown
            commands.insert(cmd);
        }
        for (unsigned cmd : c.commands) EXPECT_TRUE(commands.count(cmd)) << c.menu << ": " << cmd;
    }
    // Several rows offer nothing that needs one code.
    std::vector<std::pair<int, unsigned>> many;
    MenuCommands(IDR_MENU_LIST_MANY, many);
    for (auto [popup, cmd] : many) EXPECT_NE(cmd, unsigned(ID_D_EDIT_CODE));
}

TEST_F(KBarCodeRes, AcceleratorsReachMenuCommandsAndLeaveTheEditKeys)
{
    std::vector<std::pair<int, unsigned>> main;
    MenuCommands(IDR_DESIGNER_MENU, main);
    std::set<unsigned> mainCommands;
    for (auto [popup, cmd] : main) mainCommands.insert(cmd);
    const std::vector<std::uint8_t> d = Bytes(IDR_DESIGNER_ACCEL, RT_ACCELERATOR);
    ASSERT_GE(d.size(), 8u);
    bool last = false;
    for (size_t at = 0; at + 8 <= d.size() && !last; at += 8) {
        const unsigned flags = d[at] | d[at + 1] << 8, key = d[at + 2] | d[at + 3] << 8,
                       cmd = d[at + 4] | d[at + 5] << 8;
        last = flags & 0x80;
        EXPECT_TRUE(mainCommands.count(cmd)) << cmd;
        const bool plainControl = (flags & FCONTROL) && !(flags & FSHIFT) && !(flags & FALT);
        if (plainControl) {
            for (char editKey : {'C', 'X', 'V', 'Z', 'A'}) EXPECT_NE(key, unsigned(editKey)) << cmd;
        }
    }
    EXPECT_TRUE(last);
}

TEST_F(KBarCodeRes, PicturesHaveTheSizesOfTheirImageLists)
{
    struct Case {
        UINT bitmap;
        unsigned width, height;
    };
    const Case cases[] = {
        {IDB_COPY, 16, 15},      {IDB_PRINT, 16, 15},      {IDB_EXPORT, 16, 15},         {IDB_ADD, 16, 15},
        {IDB_DELETE, 16, 15},    {IDB_STORE, 16, 15},      {IDB_EDIT, 16, 15},           {IDB_NEW, 16, 15},
        {IDB_OPEN, 16, 15},      {IDB_SAVE, 16, 15},       {IDB_SETTINGS, 16, 15},       {IDB_TREE, 48, 16},
        {IDB_TEXT_FONT, 15, 15}, {IDB_LABEL_FONT, 15, 15}, {IDB_NAME_POSITIONS, 25, 25},
    };
    for (const Case& c : cases) {
        const auto size = PngSize(Bytes(c.bitmap, RT_BITMAP));
        EXPECT_EQ(size.first, c.width) << c.bitmap;
        EXPECT_EQ(size.second, c.height) << c.bitmap;
    }
    EXPECT_NE(FindResourceA(module_, MAKEINTRESOURCEA(IDCUR_SPLITTER), RT_GROUP_CURSOR), nullptr);
}

TEST_F(KBarCodeRes, DesignerTextsAreThere)
{
    // Menu prompts: the status text ends at the line break.
    for (UINT id : {1034u, 32772u, 32773u, 32775u, 32788u, 32789u, 32790u, 32791u, 57600u, 57601u, 57603u, 57604u}) {
        const std::string text = String(id);
        EXPECT_NE(text.find('\n'), std::string::npos) << id;
        EXPECT_GT(text.find('\n'), 0u) << id;
    }
    for (UINT id = 57667; id <= 57679; ++id) EXPECT_FALSE(String(id).empty()) << id;
    for (UINT id = 57714; id <= 57727; ++id) {
        if (id == 57716 || id == 57717) continue;
        EXPECT_FALSE(String(id).empty()) << id;
    }
    // The overwrite question is formatted with the path.
    EXPECT_NE(String(223).find("%s"), std::string::npos);
    // The format list is BMP, WMF, EMF, KMF in that order.
    EXPECT_NE(String(57670).find("BMP"), std::string::npos);
    EXPECT_NE(String(57671).find("WMF"), std::string::npos);
    EXPECT_NE(String(57672).find("EMF"), std::string::npos);
    EXPECT_NE(String(57673).find("KMF"), std::string::npos);
}
