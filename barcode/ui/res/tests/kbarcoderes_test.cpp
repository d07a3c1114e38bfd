// KBarCodeRes.dll as the bar-code library loads it: every dialog template
// the code creates, the icon, and the strings the code asks for by number.
#include "barcode/ui/kbarcode_ids.h"

#include "barcode/bc_generators.h"

#include "win/kernel.h"
#include "win/resource.h"
#include "win/user_defs.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Loads the library afresh for each test and reads its resources as raw bytes. The decoders below
// walk the binary templates themselves, so no window has to be created to see which controls and
// commands they hold.
class KBarCodeRes : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA("KBarCodeRes.dll");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use module_
        // without checking it.
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp has failed, and then there is nothing to free.
        if (module_) FreeLibrary(module_);
    }
    std::string String(UINT id) const
    {
        // LoadStringA cuts a text to the buffer, here to 255 characters and the terminator. A text
        // that is too long therefore comes back with a size of 255 and fails the "less than 255"
        // check instead of passing unnoticed.
        char buf[256] = {};
        const int n = LoadStringA(module_, id, buf, sizeof buf);
        // A number without a string loads 0 characters and gives an empty text, which is what the
        // tests look for.
        return std::string(buf, n > 0 ? size_t(n) : 0);
    }
    std::vector<std::uint8_t> Bytes(UINT id, LPCSTR type) const
    {
        // A resource that is not there gives an empty vector, and the decoders turn that into
        // empty results, so the expectation fails rather than the read.
        HRSRC info = FindResourceA(module_, MAKEINTRESOURCEA(id), type);
        if (!info) return {};
        const auto* p = static_cast<const std::uint8_t*>(LockResource(LoadResource(module_, info)));
        return p ? std::vector<std::uint8_t>(p, p + SizeofResource(module_, info)) : std::vector<std::uint8_t>{};
    }
    // The control ids of a plain dialog template, and with boxes their x, y, cx, cy in dialog units.
    std::set<unsigned> ControlIds(UINT id, std::map<unsigned, std::array<int, 4>>* boxes = nullptr) const
    {
        const std::vector<std::uint8_t> d = Bytes(id, RT_DIALOG);
        std::set<unsigned> ids;
        // The fixed header of a plain template takes 18 bytes: style and extended style of 4 bytes
        // each, the control count, and x, y, cx and cy of 2 bytes each.
        if (d.size() < 18) return ids;
        size_t at = 0;
        // Reads past the end give 0, which also ends the string loops, so a truncated template
        // cannot lead outside the buffer.
        auto u16 = [&](size_t o) { return o + 2 <= d.size() ? unsigned(d[o] | d[o + 1] << 8) : 0u; };
        auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
        // These fields are either 0xFFFF followed by a number, 4 bytes in all, or a UTF-16 text up
        // to its zero. An empty field is just the zero: the loop does not run and 2 bytes are
        // passed.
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
        // Only with this style does the template go on with a font: a 2-byte point size and then
        // the face name. Without the test the first control would be read from the wrong place.
        if (style & DS_SETFONT) {
            at += 2;
            skipNameOrOrdinal();
        }
        for (unsigned i = 0; i < count && at < d.size(); ++i) {
            // Each control starts on a multiple of 4 bytes from the start of the template: after
            // texts that end at 46, (46 + 3) & ~3 gives 48.
            at = (at + 3) & ~size_t(3);
            // The number follows two 4-byte styles and four 2-byte coordinates, thus at offset 16.
            // Labels that share IDC_STATIC fall together into one entry of the set.
            ids.insert(u16(at + 16));
            if (boxes)
                (*boxes)[u16(at + 16)] = {short(u16(at + 8)), short(u16(at + 10)), short(u16(at + 12)),
                                          short(u16(at + 14))};
            // 18 bytes are the fixed part of a control; class, text and creation data follow with
            // varying lengths and must be passed one by one to find the next control.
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
        // The walk starts behind the 4-byte menu header. popup begins at -1, so the first
        // top-level pop-up gets index 0. Commands are added to out without clearing it.
        const std::vector<std::uint8_t> d = Bytes(id, RT_MENU);
        size_t at = 4;
        int popup = -1;
        auto u16 = [&](size_t o) { return o + 2 <= d.size() ? unsigned(d[o] | d[o + 1] << 8) : 0u; };
        // A std::function and not a plain lambda, because the walk calls itself for each pop-up.
        // All levels advance the same position.
        std::function<void(int)> level = [&](int depth) {
            while (at + 2 <= d.size()) {
                const unsigned flags = u16(at);
                at += 2;
                unsigned cmd = 0;
                // A pop-up has no command word; its text follows the flags directly. Reading a
                // command here would swallow the first letter of the text.
                if (!(flags & MF_POPUP)) {
                    cmd = u16(at);
                    at += 2;
                }
                while (at + 2 <= d.size() && u16(at)) at += 2;
                at += 2;
                if (flags & MF_POPUP) {
                    // Only pop-ups on the bar are counted, so commands in a nested pop-up carry
                    // the index of the top-level one they belong to.
                    if (depth == 0) ++popup;
                    level(depth + 1);
                } else if (cmd) {
                    out.push_back({popup, cmd});
                }
                // The end flag marks the last entry of its level. It is tested after the descent,
                // so a pop-up that is the last entry first has its own items read and then closes
                // the level around it.
                if (flags & MF_END) return;
            }
        };
        level(0);
    }
    static std::pair<unsigned, unsigned> PngSize(const std::vector<std::uint8_t>& d)
    {
        // The pictures are stored as PNG data. The 8-byte signature, the 4-byte chunk length and
        // the 4-byte chunk name put the width at offset 16 and the height at 20, so 24 bytes are
        // needed. Other data gives a size of 0 by 0, which matches no expected picture.
        if (d.size() < 24 || std::memcmp(d.data() + 1, "PNG", 3) != 0) return {0, 0};
        // PNG stores its numbers with the highest byte first, unlike the Windows templates above.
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
    // An icon is looked up by its group, which names the single images; RT_ICON would ask for one
    // of those under a number of its own.
    EXPECT_NE(FindResourceA(module_, MAKEINTRESOURCEA(IDI_KBARCODE), RT_GROUP_ICON), nullptr);
}

TEST_F(KBarCodeRes, NamesEveryCodeTypeInEngineOrder)
{
    // The position in this table is the code type. Each name is compared with the library's string
    // and with the engine's catalogue, so a type inserted in only one of them shifts the names
    // after it and fails.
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
        // Fatal, because the next line reads through the pointer.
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
    // The numbers are written out here and not taken from the header. The header serves the script
    // and the code together, so a number changed there would pass a test that used the names.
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
        // Checked in one direction: each number the code asks for must be in the template, while
        // further controls in the template are accepted.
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
    // A set, because here it matters only that a command is somewhere in the menu; the pop-up
    // index is used for batch export alone.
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
    // Deleting works on several rows, editing on one code, so the edit command must not appear in
    // this menu.
    for (auto [popup, cmd] : many) EXPECT_NE(cmd, unsigned(ID_D_EDIT_CODE));
}

TEST_F(KBarCodeRes, AcceleratorsReachMenuCommandsAndLeaveTheEditKeys)
{
    std::vector<std::pair<int, unsigned>> main;
    MenuCommands(IDR_DESIGNER_MENU, main);
    std::set<unsigned> mainCommands;
    for (auto [popup, cmd] : main) mainCommands.insert(cmd);
    const std::vector<std::uint8_t> d = Bytes(IDR_DESIGNER_ACCEL, RT_ACCELERATOR);
    // One entry takes 8 bytes: flags, key, command and padding of 2 bytes each. An absent table is
    // empty and stops the test here.
    ASSERT_GE(d.size(), 8u);
    bool last = false;
    for (size_t at = 0; at + 8 <= d.size() && !last; at += 8) {
        const unsigned flags = d[at] | d[at + 1] << 8, key = d[at + 2] | d[at + 3] << 8,
                       cmd = d[at + 4] | d[at + 5] << 8;
        // 0x80 in the flags marks the last entry; the loop ends after that entry has been checked
        // as well.
        last = flags & 0x80;
        EXPECT_TRUE(mainCommands.count(cmd)) << cmd;
        // Ctrl+Shift+C or Ctrl+Alt+C may be an accelerator. Ctrl+C alone would be taken before the
        // edit field that has the focus could see it.
        const bool plainControl = (flags & FCONTROL) && !(flags & FSHIFT) && !(flags & FALT);
        if (plainControl) {
            for (char editKey : {'C', 'X', 'V', 'Z', 'A'}) EXPECT_NE(key, unsigned(editKey)) << cmd;
        }
    }
    // Fails when the table runs out before an entry with the end mark.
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
    // A picture that is not in the library gives no bytes and so the size 0 by 0, which fails both
    // comparisons with its number in the message.
    for (const Case& c : cases) {
        const auto size = PngSize(Bytes(c.bitmap, RT_BITMAP));
        EXPECT_EQ(size.first, c.width) << c.bitmap;
        EXPECT_EQ(size.second, c.height) << c.bitmap;
    }
    EXPECT_NE(FindResourceA(module_, MAKEINTRESOURCEA(IDCUR_BARCODE_TOOL), RT_GROUP_CURSOR), nullptr);
}

TEST_F(KBarCodeRes, DesignerTextsAreThere)
{
    // Menu prompts: the status text ends at the line break.
    for (UINT id : {1034u, 32772u, 32773u, 32775u, 32788u, 32789u, 32790u, 32791u, 57600u, 57601u, 57603u, 57604u}) {
        const std::string text = String(id);
        // Both checks are needed: npos is greater than 0, so the next line alone would accept a
        // prompt without a line break. Together they ask for a break with some status text before
        // it.
        EXPECT_NE(text.find('\n'), std::string::npos) << id;
        EXPECT_GT(text.find('\n'), 0u) << id;
    }
    // The range includes numbers the id header does not name, such as 57674, which kbd_document.h
    // uses, and 57675 and 57676, the "yes" and "no" of the details.
    for (UINT id = 57667; id <= 57679; ++id) EXPECT_FALSE(String(id).empty()) << id;
    for (UINT id = 57714; id <= 57727; ++id) EXPECT_FALSE(String(id).empty()) << id;
    // The overwrite question is formatted with the path.
    EXPECT_NE(String(223).find("%s"), std::string::npos);
    // The format list is BMP, WMF, EMF, KMF in that order.
    EXPECT_NE(String(57670).find("BMP"), std::string::npos);
    EXPECT_NE(String(57671).find("WMF"), std::string::npos);
    EXPECT_NE(String(57672).find("EMF"), std::string::npos);
    EXPECT_NE(String(57673).find("KMF"), std::string::npos);
}

// The string numbers the bar-code sources load, read from the sources themselves so that a new
// text asked for by number cannot miss the script: literal and named arguments of the loaders,
// the named string constants, and number tables of UINT.
class SourceStringIds {
public:
    SourceStringIds()
    {
        const std::filesystem::path root = KV_BARCODE_SOURCE_DIR;
        // Must come before the scan, because Resolve looks up the IDS_ names in what is read here.
        ReadDefines(root / "ui/include/barcode/ui/kbarcode_ids.h");
        for (const char* dir : {"ui/src", "ui/include", "designer/src", "designer/include", "designer_code/src",
                                "designer_code/include"}) {
            // A directory that does not exist is passed over, as the iterator would throw on it.
            // The test's minimum number of sources catches a wrong root.
            if (!std::filesystem::is_directory(root / dir)) continue;
            for (const auto& e : std::filesystem::recursive_directory_iterator(root / dir))
                if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h"))
                    sources_.push_back(e.path());
        }
        for (const auto& p : sources_) Scan(Read(p), p.filename().string());
    }
    const std::map<unsigned, std::string>& Ids() const { return ids_; }
    size_t SourceCount() const { return sources_.size(); }

private:
    static std::string Read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void ReadDefines(const std::filesystem::path& p)
    {
        // Matches decimal digits only. IDC_STATIC with its 0xFFFF is read as 0, which Resolve's
        // callers take as no string.
        static const std::regex define(R"(#define\s+(\w+)\s+(\d+))");
        const std::string text = Read(p);
        for (std::sregex_iterator m(text.begin(), text.end(), define), end; m != end; ++m)
            defines_[(*m)[1]] = unsigned(std::stoul((*m)[2]));
    }
    // A number, or a name the id header or a string constant gives; 0 when neither.
    unsigned Resolve(const std::string& token) const
    {
        // stoul throws on a text without leading digits, so only tokens that start with one are
        // converted; the others are looked up as names.
        if (!token.empty() && std::isdigit(static_cast<unsigned char>(token[0]))) return unsigned(std::stoul(token));
        auto d = defines_.find(token);
        if (d != defines_.end()) return d->second;
        auto c = constants_.find(token);
        return c != constants_.end() ? c->second : 0;
    }
    void Scan(const std::string& text, const std::string& file)
    {
        static const std::regex constant(R"(constexpr\s+UINT\s+(kStr\w+)\s*=\s*(\d+))");
        for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m) {
            constants_[(*m)[1]] = unsigned(std::stoul((*m)[2]));
            // A named constant counts as loaded at its declaration, whether or not a call with it
            // is recognised. emplace keeps the first place found for a number, and that place
            // appears in the failure message.
            ids_.emplace(unsigned(std::stoul((*m)[2])), file + ": " + (*m)[1].str());
        }
        // The first argument of a loader: "ResString(57675)", "Res(b ? 57675 : 57676)", "field(200, ...)".
        static const std::regex call(
            R"(\b(Res|ResString|res|ResText|text|field|ErrorBox|LoadResString)\(([^,()]*)[,)])");
        // Picks the numbers out of a whole argument: "b ? 57675 : 57676" gives both, and the b is
        // passed over because it is neither a number nor one of the two kinds of name.
        static const std::regex token(R"(\b(\d+|IDS_\w+|kStr\w+)\b)");
        for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
            const std::string arg = (*m)[2];
            for (std::sregex_iterator t(arg.begin(), arg.end(), token), tend; t != tend; ++t)
                if (unsigned id = Resolve((*t)[1])) ids_.emplace(id, file + ": " + m->str());
        }
        // Tables such as the column titles: every element a number or a known name.
        static const std::regex table(R"(UINT\s+\w+\[\d*\]\s*=\s*\{([^}]*)\})");
        static const std::regex element(R"(\s*(\w+)\s*(,|$))");
        for (std::sregex_iterator m(text.begin(), text.end(), table), end; m != end; ++m) {
            const std::string list = (*m)[1];
            std::vector<unsigned> found;
            // One element that is neither a number nor a known name rules out the whole table, so
            // its other numbers are not mistaken for string numbers. They are collected first and
            // recorded only after the last element.
            bool all = true;
            for (std::sregex_iterator t(list.begin(), list.end(), element), tend; t != tend; ++t) {
                const unsigned id = Resolve((*t)[1]);
                all = all && id != 0;
                found.push_back(id);
            }
            if (all)
                for (unsigned id : found) ids_.emplace(id, file + ": " + m->str().substr(0, 60));
        }
    }
    std::vector<std::filesystem::path> sources_;
    std::map<std::string, unsigned> defines_, constants_;
    std::map<unsigned, std::string> ids_;
};

TEST_F(KBarCodeRes, EveryStringTheSourcesLoadIsThere)
{
    const SourceStringIds scan;
    // With no sources read, the loop at the end would have nothing to check and the test would
    // pass.
    ASSERT_GT(scan.SourceCount(), 10u);
    // The scan itself finds the loaders: the column titles, the details labels and a named constant.
    for (unsigned id : {127u, 182u, 183u, 184u, 197u, 198u, 199u, 213u, 217u, 57674u, 57716u})
        EXPECT_TRUE(scan.Ids().count(id)) << id << " not found by the scan";
    // Reports the number with the file and the matching piece of source, so the place that asks
    // for an absent text can be found directly.
    for (const auto& [id, where] : scan.Ids()) {
        EXPECT_FALSE(String(id).empty()) << id << " loaded at " << where;
    }
}

TEST_F(KBarCodeRes, ListAndDetailsTextsNameWhatTheyShow)
{
    // The first group and the content column share one text; the type column names the code type.
    struct Case {
        UINT id;
        const char* text;
    } cases[] = {{127, "Content"},    {182, "Name"},    {183, "Type"},   {184, "Created"}, {197, "Code type"},
                 {198, "Data"},       {199, "Created"}, {213, "Add-on"}, {214, "ISSN"},    {215, "ISBN"},
                 {216, "Price code"}, {217, "Add-on"},  {57675, "yes"},  {57676, "no"}};
    for (const auto& c : cases) EXPECT_EQ(String(c.id), c.text) << c.id;
    // These are kStrKbdDamaged and kStrKbdTooLarge: a failed read and a refused write must not
    // show the same message.
    EXPECT_NE(String(57716), String(57717));
}

TEST_F(KBarCodeRes, CounterButtonsLeaveTheHintFree)
{
    // The information area keeps its left edge and only changes width, so the buttons lie to its left.
    for (UINT panel : {UINT(IDD_PANEL_EAN), UINT(IDD_PANEL_GENERAL)}) {
        std::map<unsigned, std::array<int, 4>> boxes;
        ControlIds(panel, &boxes);
        // Asserted before the access, because operator[] would quietly add a box of four zeros for
        // an absent control and the comparisons would run on that.
        ASSERT_TRUE(boxes.count(IDC_PANEL_INFO)) << panel;
        const auto& info = boxes[IDC_PANEL_INFO];
        for (unsigned button : {unsigned(IDC_COUNTER_UP), unsigned(IDC_COUNTER_DOWN)}) {
            ASSERT_TRUE(boxes.count(button)) << panel;
            const auto& b = boxes[button];
            // x plus width is the right edge, in dialog units. A button at 100 with a width of 10
            // needs the information area to start at 110 or later; touching edges are allowed.
            EXPECT_LE(b[0] + b[2], info[0]) << panel << ": button " << button;
            EXPECT_GE(b[0], 0) << panel;
        }
        const auto& up = boxes[IDC_COUNTER_UP];
        const auto& down = boxes[IDC_COUNTER_DOWN];
        // Either button may be the left one; they are apart when one ends at or before the start
        // of the other.
        EXPECT_TRUE(up[0] + up[2] <= down[0] || down[0] + down[2] <= up[0]) << panel;
    }
}

namespace {

// The access letters of the resource script's windows and menus, read from
// its text: per dialog the letters of its controls, per menu the letters of
// its bar and of each pop-up, and the menu a dialog carries.
struct ScriptLetters {
    // Holds whole texts with their "&", not single letters, so that a conflict can be reported
    // with the texts involved. Pop-ups are keyed by menu name and caption, as in
    // "IDR_DESIGNER_MENU &Bar Code".
    std::map<std::string, std::vector<std::string>> dialogs, menuBars, popups;
    std::map<std::string, std::string> dialogMenu;
};

// Reads the script line by line, with depth counting BEGIN and END. Depth 0 is the head of a
// window or menu, where a dialog names the menu it carries; depth 1 holds a dialog's controls or a
// menu's bar.
ScriptLetters ReadScriptLetters(const std::filesystem::path& script)
{
    static const std::regex dialog(R"(^(\w+)\s+DIALOG\b)"), menu(R"(^(\w+)\s+MENU\b)"), carried(R"(^MENU\s+(\w+))"),
        control(
            R"(^\s*(LTEXT|RTEXT|CTEXT|PUSHBUTTON|DEFPUSHBUTTON|CONTROL|AUTOCHECKBOX|AUTORADIOBUTTON|GROUPBOX)\s+"([^"]*)\")"),
        popup(R"(^\s*POPUP\s+"([^"]*)\")"), item(R"(^\s*MENUITEM\s+"([^"]*)\")"), begin(R"(^\s*BEGIN\b)"),
        end(R"(^\s*END\b)");
    ScriptLetters out;
    std::ifstream in(script);
    std::string line, current, currentPopup;
    bool inDialog = false, inMenu = false;
    int depth = 0;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, dialog)) {
            current = m[1], inDialog = true, inMenu = false, depth = 0;
            // Creates the entry at once, so a dialog whose controls have no matching text is still
            // in the map and gets checked.
            out.dialogs[current];
        } else if (std::regex_search(line, m, menu)) {
            current = m[1], inMenu = true, inDialog = false, depth = 0;
        } else if (inDialog && depth == 0 && std::regex_search(line, m, carried)) {
            out.dialogMenu[current] = m[1];
        } else if (std::regex_search(line, begin)) {
            ++depth;
        } else if (std::regex_search(line, end)) {
            // The END that brings the depth back to 0 closes the window or menu. Lines after it
            // belong to neither until the next head is found.
            if (--depth == 0) inDialog = inMenu = false;
        } else if (inDialog && depth == 1 && std::regex_search(line, m, control)) {
            out.dialogs[current].push_back(m[2]);
        } else if (inMenu && std::regex_search(line, m, popup)) {
            currentPopup = current + " " + std::string(m[1]);
            // Only pop-ups directly below the menu are on the bar; a nested one gets a list of its
            // own but does not compete with the bar's letters.
            if (depth == 1) out.menuBars[current].push_back(m[1]);
            out.popups[currentPopup];
        } else if (inMenu && std::regex_search(line, m, item)) {
            out.popups[currentPopup].push_back(m[1]);
        }
    }
    return out;
}

// The letter after the single "&" of a text, in lower case; 0 for none.
char AccessLetter(std::string text)
{
    // "&&" is a literal ampersand and has to go first, or its second half would be taken for the
    // access letter. "Save && &Close" becomes "Save  &Close" and gives 'c'.
    for (size_t at; (at = text.find("&&")) != std::string::npos;) text.erase(at, 2);
    const size_t at = text.find('&');
    if (at == std::string::npos || at + 1 >= text.size()) return 0;
    // The cast keeps letters above 127 from reaching tolower as negative values, for which its
    // result is undefined.
    return char(std::tolower(static_cast<unsigned char>(text[at + 1])));
}

// Every letter taken by more than one of the texts, with those texts.
std::string SharedLetters(const std::vector<std::string>& texts)
{
    // Texts without an access letter are left out, so they cannot conflict. The result is empty
    // when no letter is shared; "&Save" and "&Settings" give s: "&Save" "&Settings"; and that text
    // appears in the test's failure.
    std::map<char, std::vector<std::string>> byLetter;
    for (const std::string& t : texts)
        if (const char c = AccessLetter(t)) byLetter[c].push_back(t);
    std::string shared;
    for (const auto& [c, users] : byLetter) {
        if (users.size() < 2) continue;
        shared += std::string(1, c) + ":";
        for (const std::string& u : users) shared += " \"" + u + "\"";
        shared += "; ";
    }
    return shared;
}

} // namespace

// One access letter per control in a window, none shared with its menu bar,
// and one per item in each menu: Alt and a letter never has two meanings.
// The designer's window is checked with each data panel it hosts.
TEST(KBarCodeScript, NoWindowOrMenuGivesOneLetterTwice)
{
    const std::filesystem::path dir = std::filesystem::path(KV_BARCODE_SOURCE_DIR) / "ui" / "res";
    const ScriptLetters s = ReadScriptLetters(dir / "KBarCodeRes.rc");
    ASSERT_TRUE(s.dialogs.count("IDD_DESIGNER"));
    // Without this link the designer's controls would be checked without its menu bar, and a
    // letter used by both would go unseen.
    ASSERT_EQ(s.dialogMenu.count("IDD_DESIGNER"), 1u);
    std::vector<std::string> panels;
    for (const auto& [name, texts] : s.dialogs)
        if (name.rfind("IDD_PANEL_", 0) == 0) panels.push_back(name);
    // Guards the search by name prefix: a renamed panel would otherwise drop out of the combined
    // check without a failure.
    ASSERT_EQ(panels.size(), 5u);
    for (const auto& [name, texts] : s.dialogs) {
        std::vector<std::string> window = texts;
        if (const auto carried = s.dialogMenu.find(name); carried != s.dialogMenu.end()) {
            const auto bar = s.menuBars.find(carried->second);
            // Fatal, because the iterator is used on the next line; it also catches a dialog that
            // names a menu the reader did not find.
            ASSERT_NE(bar, s.menuBars.end()) << name;
            window.insert(window.end(), bar->second.begin(), bar->second.end());
        }
        EXPECT_EQ(SharedLetters(window), "") << name;
        if (name != "IDD_DESIGNER") continue;
        for (const std::string& panel : panels) {
            // Starts from a fresh copy for each panel. The panels are compared with the designer
            // one at a time, so two panels may use the same letter.
            std::vector<std::string> hosted = window;
            hosted.insert(hosted.end(), s.dialogs.at(panel).begin(), s.dialogs.at(panel).end());
            EXPECT_EQ(SharedLetters(hosted), "") << name << " with " << panel;
        }
    }
    // Bars and pop-ups are checked separately, as a letter in an open pop-up chooses only among
    // that pop-up's items.
    for (const auto& [name, texts] : s.menuBars) EXPECT_EQ(SharedLetters(texts), "") << name;
    for (const auto& [name, texts] : s.popups) EXPECT_EQ(SharedLetters(texts), "") << name;
    // The reader found the texts it checks.
    EXPECT_EQ(AccessLetter(s.dialogs.at("IDD_DESIGNER").front()), 'w');
    // A pattern that stopped matching would leave empty lists, in which no letter can be shared,
    // so known content is checked as well.
    EXPECT_EQ(s.popups.at("IDR_DESIGNER_MENU &Bar Code").size(), 4u);
}
