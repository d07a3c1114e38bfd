// MorvaneRes through the window layer's loaders: the menus, the accelerator
// tables and the string table, each checked against the others: every
// command has its prompt, every shortcut a menu shows is a binding of the
// frame's table, and every string with printf fields takes the arguments its
// callers pass.
#include "res_env.h"

#include "win/user_defs.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct MenuCase {
    int id;
    std::vector<const char*> top; // null: a separator
    int items;                    // every item below the bar, separators and submenus included
};
#include "menu_table.inc"

std::string loaded(UINT id)
{
    const char* text = nullptr;
    const int n = LoadStringA(morvres::Library(), id, reinterpret_cast<LPSTR>(&text), 0);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

std::string itemText(HMENU menu, UINT position)
{
    char text[256] = {};
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

struct Item {
    UINT command;
    std::string text;
};

// The commands of a menu and all its submenus, in order; returns the number
// of items, separators and submenus included.
int walk(HMENU menu, std::vector<Item>& out)
{
    int n = 0;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        ++n;
        if (HMENU sub = GetSubMenu(menu, i)) {
            n += walk(sub, out);
        } else if (!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)) {
            out.push_back({GetMenuItemID(menu, i), itemText(menu, static_cast<UINT>(i))});
        }
    }
    return n;
}

std::vector<ACCEL> table(int id)
{
    HACCEL accel = LoadAcceleratorsA(morvres::Library(), MAKEINTRESOURCEA(id));
    if (!accel) return {};
    std::vector<ACCEL> entries(static_cast<size_t>(CopyAcceleratorTableA(accel, nullptr, 0)));
    CopyAcceleratorTableA(accel, entries.data(), static_cast<int>(entries.size()));
    DestroyAcceleratorTable(accel);
    return entries;
}

// A shortcut as a menu writes it ("Ctrl+Shift+N", "F9", "PgUp") as the
// modifier flags and the virtual key of a table entry; false for a name
// the tables do not use.
bool parseShortcut(const std::string& text, BYTE* flags, WORD* key)
{
    *flags = FVIRTKEY;
    std::string rest = text;
    const std::pair<const char*, BYTE> mods[] = {{"Ctrl+", FCONTROL}, {"Shift+", FSHIFT}, {"Alt+", FALT}};
    for (bool more = true; more;) {
        more = false;
        for (const auto& [name, flag] : mods)
            if (rest.rfind(name, 0) == 0) {
                *flags |= flag;
                rest.erase(0, std::strlen(name));
                more = true;
            }
    }
    const std::map<std::string, WORD> named = {{"PgUp", VK_PRIOR}, {"PgDn", VK_NEXT},  {"Del", VK_DELETE},
                                               {"Ins", VK_INSERT}, {"Esc", VK_ESCAPE}, {"Backspace", VK_BACK}};
    if (auto it = named.find(rest); it != named.end()) {
        *key = it->second;
    } else if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
        *key = static_cast<WORD>(rest[0]);
    } else if (rest.size() >= 2 && rest[0] == 'F' && std::isdigit(static_cast<unsigned char>(rest[1]))) {
        *key = static_cast<WORD>(VK_F1 + std::stoi(rest.substr(1)) - 1);
    } else {
        return false;
    }
    return true;
}

bool bound(const std::vector<ACCEL>& entries, BYTE flags, WORD key, WORD command)
{
    for (const ACCEL& a : entries)
        if ((a.fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT)) == flags && a.key == key && a.cmd == command) return true;
    return false;
}

const WORD* commandOf(const std::vector<ACCEL>& entries, BYTE flags, WORD key)
{
    for (const ACCEL& a : entries)
        if ((a.fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT)) == flags && a.key == key) return &a.cmd;
    return nullptr;
}

// The commands that show no prompt: the named views' keys, the keys whose
// handlers do nothing, and the page keys the page bar answers.
bool withoutPrompt(UINT command)
{
    return command == 20074 || command == 20141 || command == 20183 || command == 20184 ||
           (command >= 20280 && command <= 20289) || (command >= 20319 && command <= 20328);
}

TEST(MorvaneResMenus, EveryMenuHasItsBarAndItems)
{
    int menus = 0;
    for (UINT id = 1; id <= 0xFFFF; ++id)
        menus += FindResourceA(morvres::Library(), MAKEINTRESOURCEA(id), RT_MENU) != nullptr;
    EXPECT_EQ(menus, 21);
    ASSERT_EQ(std::size(kMenus), 21u);
    for (const MenuCase& m : kMenus) {
        SCOPED_TRACE("menu " + std::to_string(m.id));
        HMENU menu = LoadMenuA(morvres::Library(), MAKEINTRESOURCEA(m.id));
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(m.top.size()));
        for (size_t i = 0; i < m.top.size(); ++i) {
            const auto position = static_cast<UINT>(i);
            if (m.top[i]) {
                EXPECT_NE(GetSubMenu(menu, static_cast<int>(i)), nullptr);
                if (*m.top[i]) EXPECT_EQ(itemText(menu, position), m.top[i]); // "": the pop-up's own submenu
            } else {
                EXPECT_TRUE(GetMenuState(menu, position, MF_BYPOSITION) & MF_SEPARATOR);
            }
        }
        std::vector<Item> items;
        EXPECT_EQ(walk(menu, items), m.items);
        DestroyMenu(menu);
    }
}

TEST(MorvaneResMenus, EveryCommandOfMenusBarsAndKeysHasItsPrompt)
{
    std::set<UINT> commands;
    for (const MenuCase& m : kMenus) {
        HMENU menu = LoadMenuA(morvres::Library(), MAKEINTRESOURCEA(m.id));
        std::vector<Item> items;
        walk(menu, items);
        for (const Item& item : items) commands.insert(item.command);
        DestroyMenu(menu);
    }
    for (int id : {100, 1862, 1863, 1864, 30997})
        for (const ACCEL& a : table(id)) commands.insert(a.cmd);
    for (UINT id = 1; id <= 0xFFFF; ++id) {
        HRSRC r = FindResourceA(morvres::Library(), MAKEINTRESOURCEA(id), RT_TOOLBAR);
        if (!r) continue;
        const auto* words = static_cast<const WORD*>(LockResource(LoadResource(morvres::Library(), r)));
        for (WORD i = 0; i < words[3]; ++i)
            if (words[4 + i]) commands.insert(words[4 + i]);
    }
    for (UINT command : commands) {
        SCOPED_TRACE("command " + std::to_string(command));
        const std::string prompt = loaded(command);
        EXPECT_EQ(prompt.empty(), withoutPrompt(command));
    }
    // The commands without a prompt are all reached from a key or a menu.
    for (UINT command : {20074u, 20141u, 20183u, 20184u, 20280u, 20289u, 20319u, 20328u})
        EXPECT_TRUE(commands.count(command)) << command;
}

TEST(MorvaneResMenus, ShortcutsInMenusAreBindingsOfTheFramesTable)
{
    // The keys the drawing view handles itself, without an accelerator.
    const std::set<std::string> viewKeys = {"Del", "Esc", "I", "L", "G"};
    int checked = 0;
    for (const MenuCase& m : kMenus) {
        const int frameTable = m.id == 1862 || m.id == 1863 || m.id == 1864 ? m.id : 100;
        const std::vector<ACCEL> entries = table(frameTable);
        HMENU menu = LoadMenuA(morvres::Library(), MAKEINTRESOURCEA(m.id));
        std::vector<Item> items;
        walk(menu, items);
        DestroyMenu(menu);
        for (const Item& item : items) {
            const size_t tab = item.text.find('\t');
            if (tab == std::string::npos) continue;
            const std::string keys = item.text.substr(tab + 1);
            SCOPED_TRACE("menu " + std::to_string(m.id) + ": " + item.text);
            if (viewKeys.count(keys)) continue;
            BYTE flags = 0;
            WORD key = 0;
            ASSERT_TRUE(parseShortcut(keys, &flags, &key));
            // The embedded server's Update shows the Save key: its document
            // takes Save as Update while it is embedded.
            const auto command = static_cast<WORD>(item.command == 57610 && m.id == 1863 ? 57603 : item.command);
            EXPECT_TRUE(bound(entries, flags, key, command));
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

TEST(MorvaneResAccelerators, TablesHoldTheirBindings)
{
    const std::pair<int, size_t> sizes[] = {{100, 94}, {1862, 10}, {1863, 93}, {1864, 82}, {30997, 3}};
    for (const auto& [id, size] : sizes) {
        SCOPED_TRACE("table " + std::to_string(id));
        const std::vector<ACCEL> entries = table(id);
        EXPECT_EQ(entries.size(), size);
        for (const ACCEL& a : entries) EXPECT_TRUE(a.fVirt & FVIRTKEY);
    }
    const BYTE ctrl = FVIRTKEY | FCONTROL, shift = FVIRTKEY | FSHIFT, alt = FVIRTKEY | FALT;
    const BYTE ctrlShift = ctrl | FSHIFT;
    for (int id : {100, 1863, 1864}) {
        SCOPED_TRACE("table " + std::to_string(id));
        const std::vector<ACCEL> t = table(id);
        // Two keys for each of undo, cut, copy and paste.
        EXPECT_TRUE(bound(t, ctrl, 'Z', 20066));
        EXPECT_TRUE(bound(t, alt, VK_BACK, 20066));
        EXPECT_TRUE(bound(t, ctrl, 'X', 20060));
        EXPECT_TRUE(bound(t, shift, VK_DELETE, 20060));
        EXPECT_TRUE(bound(t, ctrl, 'C', 20058));
        EXPECT_TRUE(bound(t, ctrl, VK_INSERT, 20058));
        EXPECT_TRUE(bound(t, ctrl, 'V', 20061));
        EXPECT_TRUE(bound(t, shift, VK_INSERT, 20061));
        // Ctrl+Shift+4 gives a command that does nothing; Ctrl+Shift+5 nothing at all.
        EXPECT_TRUE(bound(t, ctrlShift, '4', 20074));
        EXPECT_EQ(commandOf(t, ctrlShift, '5'), nullptr);
        // The gallery keys of the styles, clip art and symbols.
        EXPECT_TRUE(bound(t, ctrlShift, '6', 20082));
        EXPECT_TRUE(bound(t, ctrlShift, '7', 20075));
        EXPECT_TRUE(bound(t, ctrlShift, '8', 20085));
    }
    // The in-place server's frame leaves the container's file keys alone.
    const std::vector<ACCEL> inPlace = table(1864);
    const std::pair<BYTE, WORD> containers[] = {{ctrl, 'N'},       {ctrl, 'O'},      {ctrl, 'S'},     {ctrl, 'P'},
                                                {FVIRTKEY, VK_F6}, {ctrlShift, 'I'}, {ctrlShift, 'E'}};
    for (const auto& [flags, key] : containers) EXPECT_EQ(commandOf(inPlace, flags, key), nullptr) << key;
    EXPECT_TRUE(bound(table(100), ctrl, 'T', 20263));
    EXPECT_EQ(commandOf(table(1863), ctrl, 'T'), nullptr);
    EXPECT_TRUE(bound(table(30997), FVIRTKEY, VK_ESCAPE, 58112));
}

TEST(MorvaneResStrings, EachRangeHoldsItsStrings)
{
    struct Range {
        UINT first, last;
        int count;
    } ranges[] = {
        {100, 112, 4},       // the application's name and the tips
        {1853, 1861, 9},     // document and OLE messages, the template string
        {1896, 2385, 462},   // messages, labels, report lines, undo steps, units, style words, import notes
        {20000, 20345, 291}, // prompts of the commands
        {25034, 26007, 13},  // prompts of the property bar and further commands
        {45247, 45352, 42},  // prompts of the bars' controls
        {57344, 0xFFFF, 72}, // the framework's standard strings
    };
    // The configured addresses come on top when the build names them, and
    // the undo names the select tool and the main tool's text operations
    // bring with them: with their texts as the list gives them.
    const std::set<UINT> configured = {2045, 2335, 2336, 2337, 2374};
    const std::map<UINT, std::string> withTheirTools = {
        {2218, "Fill Style"},
        {2220, "Pen Style"},
        {2221, "Shadow Style"},
        {2222, "Transparency Style"},
        {2248, "Delete"},
        {2250, "Duplicate"},
        {2253, "Intersect"},
        {2255, "Mirror"},
        {2256, "Move"},
        {2257, "Move Line"},
        {2262, "Perspective"},
        {2263, "Rotate"},
        {2265, "Size"},
        {2266, "Skew"},
        {2271, "Trim"},
        {2272, "Delete Trim Cutters"},
        {2277, "Weld"},
        {2306, "Clear Text Transformations"},
        {2307, "Place Text on Curve"},
        {2308, "Transformation"},
    };
    for (const auto& [id, text] : withTheirTools)
        if (!loaded(id).empty()) EXPECT_EQ(loaded(id), text) << id;
    auto counted = [&](UINT id) { return !configured.count(id) && !withTheirTools.count(id) && !loaded(id).empty(); };
    int all = 0;
    for (const Range& r : ranges) {
        int n = 0;
        for (UINT id = r.first; id <= r.last; ++id) n += counted(id);
        EXPECT_EQ(n, r.count) << r.first << "-" << r.last;
        all += n;
    }
    int total = 0;
    for (UINT id = 0; id <= 0xFFFF; ++id) total += counted(id);
    EXPECT_EQ(total, all);
}

TEST(MorvaneResStrings, TextsAsTheCodeExpectsThem)
{
    EXPECT_EQ(loaded(100), "Kavren Draw 4");
    EXPECT_EQ(loaded(57344), "Kavren Draw 4");
    EXPECT_EQ(loaded(57345), "Ready");
    EXPECT_EQ(loaded(1861),
              "\nDocument\nDocument\n Kavren Draw Files(*.kmf)\n.KMF\nKavren.Draw.Document.4\nKavren Draw 4 document");
    // Empty slots the code still loads: one blank each.
    for (UINT id = 2004; id <= 2012; ++id) EXPECT_EQ(loaded(id), " ") << id;
    for (UINT id : {25107u, 25108u, 45247u, 45253u}) EXPECT_EQ(loaded(id), " ") << id;
    // The layer prompt breaks before its tool tip like every other.
    EXPECT_EQ(loaded(20146), "Deletes the active layer and all objects on it\nDelete Layer");
    for (UINT id = 0; id <= 0xFFFF; ++id) EXPECT_EQ(loaded(id).find("/n"), std::string::npos) << id;
    const std::string load = loaded(2376);
    EXPECT_NE(load.find("the 'Import' function from the 'File' menu"), std::string::npos);
    EXPECT_EQ(load.find("Error loading document from file.\n\n"), 0u);
    EXPECT_EQ(loaded(2377), "bold");
    EXPECT_EQ(loaded(2378), "italic");
    EXPECT_EQ(loaded(2083), "OLE Automation for \"Kavren Media Explorer\" caused error No. %x .");
    const std::string name = loaded(2170);
    EXPECT_EQ(name.substr(name.size() - 17), "\\ / : * ? \" < > |");
    EXPECT_EQ(loaded(2203), "Undo: %s\tCtrl+Z");
    EXPECT_EQ(loaded(2128), "Redo: %s\tCtrl+Y");
}

TEST(MorvaneResStrings, ConfiguredAddressesAreWebOrMailAddresses)
{
    // Empty unless the build names them; then only these schemes.
    for (UINT id : {2045u, 2335u, 2336u, 2337u, 2374u}) {
        const std::string address = loaded(id);
        if (address.empty()) continue;
        const bool web = address.rfind("https:", 0) == 0 || address.rfind("http:", 0) == 0;
        EXPECT_TRUE(id == 2045 ? address.rfind("mailto:", 0) == 0 : web || address.rfind("mailto:", 0) == 0)
            << id << ": " << address;
    }
}

// The string as loaded must be the format the compiler checked against the
// arguments; formatting it with them must not fail.
[[gnu::format(printf, 2, 3)]] void placeholder(UINT id, const char* format, ...)
{
    SCOPED_TRACE("string " + std::to_string(id));
    EXPECT_EQ(loaded(id), format);
    va_list args;
    va_start(args, format);
    char out[1024];
    EXPECT_GT(std::vsnprintf(out, sizeof out, loaded(id).c_str(), args), 0);
    va_end(args);
}

TEST(MorvaneResStrings, PrintfFieldsTakeTheCallersArguments)
{
#define PLACEHOLDER(id, format, ...) placeholder(id, format, __VA_ARGS__);
#include "placeholder_table.inc"
#undef PLACEHOLDER
}

} // namespace
