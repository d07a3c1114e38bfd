// The help folder built beside the program: its contexts lead only to pages
// it holds, every menu command and every menu and dialog has its context,
// and the help opener shows a command's page in the desktop's browser.
#include "res_env.h"
#include "kv_test_scratch.h"

#include "win/htmlhelp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kCommandBase = 0x10000, kResourceBase = 0x20000;

fs::path helpFolder()
{
    char path[4096] = {};
    GetModuleFileNameA(morvres::Library(), path, sizeof path);
    // The name the help opener derives from kdraw.exe and the loader's ".dll".
    return fs::path(path).parent_path() / "kdraw.dll.chm";
}

std::string readAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<unsigned long long, std::string> contexts()
{
    std::map<unsigned long long, std::string> out;
    std::istringstream lines(readAll(helpFolder() / "contexts.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        unsigned long long id = 0;
        std::string page;
        words >> id >> page;
        out[id] = page;
    }
    return out;
}

TEST(MorvaneResHelp, ContextsLeadToPagesOfTheFolder)
{
    const auto map = contexts();
    ASSERT_FALSE(map.empty());
    for (const auto& [id, page] : map) EXPECT_TRUE(fs::is_regular_file(helpFolder() / page)) << id << " " << page;
    EXPECT_EQ(map.at(1861), "index.html"); // the frame's own context
    // Every menu, every dialog and every command of the menus has one.
    for (int id = 1; id <= 0xFFFF; ++id) {
        if (FindResourceA(morvres::Library(), MAKEINTRESOURCEA(id), RT_MENU) ||
            FindResourceA(morvres::Library(), MAKEINTRESOURCEA(id), RT_DIALOG))
            EXPECT_TRUE(map.count(kResourceBase + static_cast<unsigned>(id))) << id;
    }
    HMENU menu = LoadMenuA(morvres::Library(), MAKEINTRESOURCEA(1861));
    ASSERT_NE(menu, nullptr);
    int commands = 0;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        HMENU sub = GetSubMenu(menu, i);
        for (int j = 0; sub && j < GetMenuItemCount(sub); ++j) {
            const UINT id = GetMenuItemID(sub, j);
            if (id == 0 || id == static_cast<UINT>(-1)) continue;
            EXPECT_TRUE(map.count(kCommandBase + id)) << id;
            ++commands;
        }
    }
    DestroyMenu(menu);
    EXPECT_GT(commands, 80);
    // The contents page links only to pages of the folder.
    const std::string index = readAll(helpFolder() / "index.html");
    const std::regex link("href=\"([^\"]+)\"");
    int links = 0;
    for (auto it = std::sregex_iterator(index.begin(), index.end(), link); it != std::sregex_iterator(); ++it, ++links)
        EXPECT_TRUE(fs::is_regular_file(helpFolder() / (*it)[1].str())) << (*it)[1].str();
    EXPECT_GE(links, 21);
}

// An opener on PATH in place of the desktop's: it writes what it is asked to open.
class RecordingOpener {
public:
    RecordingOpener()
    {
        std::string pattern = (KvTestScratch() / "kv-opener-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        {
            std::ofstream script(dir_ / "xdg-open");
            script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (dir_ / "opened.txt").string() << "'\n";
        }
        fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
    }
    ~RecordingOpener()
    {
        setenv("PATH", oldPath_.c_str(), 1);
        std::error_code error;
        if (!dir_.empty()) fs::remove_all(dir_, error);
    }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;
    bool ready() const { return !dir_.empty(); }
    std::string opened() const { return readAll(dir_ / "opened.txt"); }

private:
    fs::path dir_;
    std::string oldPath_;
};

TEST(MorvaneResHelp, ACommandsContextOpensItsPage)
{
    RecordingOpener opener;
    ASSERT_TRUE(opener.ready());
    const std::string folder = helpFolder().string();
    const auto map = contexts();
    // Undo is on the document's Edit menu, with its shortcut and prompt.
    ASSERT_NE(HtmlHelpA(nullptr, folder.c_str(), HH_HELP_CONTEXT, kCommandBase + 20066), nullptr);
    const std::string page = map.at(kCommandBase + 20066);
    EXPECT_EQ(opener.opened(), "file://" + (helpFolder() / page).string() + "\n");
    const std::string text = readAll(helpFolder() / page);
    EXPECT_NE(text.find("<td>Edit &gt; Undo</td><td>Ctrl+Z</td><td>Undoes actions, from last to first</td>"),
              std::string::npos);
    // The frame's context opens the contents; an unknown one opens nothing.
    ASSERT_NE(HtmlHelpA(nullptr, folder.c_str(), HH_HELP_CONTEXT, 1861), nullptr);
    EXPECT_NE(opener.opened().find((helpFolder() / "index.html").string()), std::string::npos);
    EXPECT_EQ(HtmlHelpA(nullptr, folder.c_str(), HH_HELP_CONTEXT, kCommandBase + 1), nullptr);
}

} // namespace
