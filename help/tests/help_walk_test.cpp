// The help folders the build writes beside the five programs, walked
// against the programs' compiled resources: every menu, dialog and key
// table, every command of a menu, a key or a toolbar button and every
// context the programs' code asks for has a page; every page of a context exists, every link of
// every page leads to a page of the folder, and every page is reached from
// the contents.
#include "win/module.h"
#include "win/resource.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned long kCommandBase = 0x10000, kResourceBase = 0x20000;

struct Program {
    const char* name;
    const char* resources;            // the resource library in bin/
    const char* folder;               // the help folder the program opens
    std::vector<unsigned long> asked; // contexts its code asks for besides its resources'
};

const Program kPrograms[] = {
    // The frame's own context and its resource context.
    {"kdraw", "kdrawRes.dll", "kdraw.dll.chm", {1861, kResourceBase + 1861}},
    // The frames' WM_HELP: 0x20000 plus the request's context, none set.
    {"kviewer", "KViewerRes.dll", "kviewer.chm", {kResourceBase}},
    {"kmexplorer", "KMExplorerRes.dll", "kmexplorer.chm", {kResourceBase}},
    {"kmeprint", "KMEPrintRes.dll", "kmeprint.chm", {kResourceBase}},
    // The designer opens the contents whatever it is asked.
    {"kbarcode", "KBarCodeRes.dll", "kbarcode.dll.chm", {}},
};

std::string readAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<unsigned long, std::string> contextsOf(const fs::path& folder)
{
    std::map<unsigned long, std::string> out;
    std::istringstream lines(readAll(folder / "contexts.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        unsigned long id = 0;
        std::string page;
        words >> id >> page;
        EXPECT_TRUE(out.emplace(id, page).second) << "twice: " << id;
    }
    return out;
}

void commandsOf(HMENU menu, std::set<unsigned>& out)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            commandsOf(sub, out);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        if (id != 0 && id != static_cast<UINT>(-1)) out.insert(id);
    }
}

// What the program can ask help for: its menus, dialogs and key tables,
// the commands of its menus and keys.
std::set<unsigned long> contextsOfResources(HMODULE library, int& menus, int& dialogs)
{
    std::set<unsigned long> out;
    std::set<unsigned> commands;
    for (unsigned id = 1; id <= 0xFFFF; ++id) {
        LPCSTR name = MAKEINTRESOURCEA(id);
        if (FindResourceA(library, name, RT_MENU)) {
            out.insert(kResourceBase + id);
            ++menus;
            HMENU menu = LoadMenuA(library, name);
            EXPECT_NE(menu, nullptr) << id;
            if (menu) commandsOf(menu, commands);
            DestroyMenu(menu);
        }
        if (FindResourceA(library, name, RT_DIALOG)) {
            out.insert(kResourceBase + id);
            ++dialogs;
        }
        // A toolbar: version, button width and height, count, then a
        // command a button (0 a separator).
        if (HRSRC bar = FindResourceA(library, name, RT_TOOLBAR)) {
            const auto* words = static_cast<const WORD*>(LockResource(LoadResource(library, bar)));
            const DWORD size = SizeofResource(library, bar);
            EXPECT_TRUE(words && size >= 8) << id;
            for (size_t i = 0; words && size >= 8 && i < words[3] && 8 + 2 * i + 2 <= size; ++i)
                if (words[4 + i]) commands.insert(words[4 + i]);
        }
        if (FindResourceA(library, name, RT_ACCELERATOR)) {
            out.insert(kResourceBase + id);
            HACCEL table = LoadAcceleratorsA(library, name);
            const int n = CopyAcceleratorTableA(table, nullptr, 0);
            std::vector<ACCEL> keys(static_cast<size_t>(n));
            if (n > 0) CopyAcceleratorTableA(table, keys.data(), n);
            for (const ACCEL& k : keys) commands.insert(k.cmd);
            DestroyAcceleratorTable(table);
        }
    }
    for (unsigned c : commands) out.insert(kCommandBase + c);
    return out;
}

class HelpFolders : public ::testing::TestWithParam<Program> {};

TEST_P(HelpFolders, EveryContextHasAPageAndEveryLinkLeadsToOne)
{
    const Program& p = GetParam();
    const fs::path bin = KV_BIN_DIR, folder = bin / p.folder;
    ASSERT_TRUE(fs::is_regular_file(folder / "contexts.txt")) << folder;
    const auto contexts = contextsOf(folder);

    HMODULE library = LoadLibraryA((bin / p.resources).string().c_str());
    ASSERT_NE(library, nullptr) << p.resources;
    int menus = 0, dialogs = 0;
    std::set<unsigned long> wanted = contextsOfResources(library, menus, dialogs);
    FreeLibrary(library);
    EXPECT_GT(menus, 0);
    EXPECT_GT(dialogs, 0);
    wanted.insert(p.asked.begin(), p.asked.end());
    for (unsigned long id : wanted) EXPECT_TRUE(contexts.count(id)) << p.name << ": no page for context " << id;

    for (const auto& [id, page] : contexts)
        EXPECT_TRUE(fs::is_regular_file(folder / page)) << p.name << ": context " << id << " leads to " << page;

    // Links: each to a page of the folder; every page reached from the contents.
    const std::regex link("href=\"([^\"#]+)(#[^\"]*)?\"");
    std::set<std::string> pages, reached{"index.html"};
    std::vector<std::string> todo{"index.html"};
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".html") pages.insert(e.path().filename().string());
    while (!todo.empty()) {
        const std::string page = todo.back();
        todo.pop_back();
        const std::string text = readAll(folder / page);
        EXPECT_NE(text.find("<h1>"), std::string::npos) << page;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1].str();
            if (!fs::is_regular_file(folder / target)) {
                ADD_FAILURE() << p.name << ": " << page << " links to " << target << ", which the folder lacks";
                continue;
            }
            if (reached.insert(target).second) todo.push_back(target);
        }
    }
    EXPECT_EQ(reached, pages) << p.name << ": a page the contents do not reach";
    // One page for each menu and dialog at least, beside the contents.
    EXPECT_GE(pages.size(), static_cast<size_t>(menus + dialogs + 1)) << p.name;
}

INSTANTIATE_TEST_SUITE_P(Programs, HelpFolders, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
