// What the program's tests share: a private home, data and registry, the one
// application object started as a plain start, a bounded pump, screenshots
// and runs of the installed program.
#pragma once

#include "exe_app.h"
#include "main_frame.h"

#include <functional>
#include <string>
#include <vector>

namespace kdrawtest {

// The private folder; the environment points at it before anything starts.
const std::string& scratch();
// The application started once (a plain start); its main frame.
CExeApp& app();
CMainFrame& frame();
void drain();
void pumpFor(int ms);
// Calls found with the window once a visible one of this title shows (a
// modal dialog the code under test opens), looking every 5 ms for at most 2 s.
void whenDialogShows(std::string title, std::function<void(HWND)> found);
// Ends every look still waiting: after a step that must open no dialog, so
// its look cannot answer a later step's dialog or outlive what it refers to.
void stopDialogWatches();
bool screenshot(HWND window, const char* name);
std::string screenshotDir();
std::string binFolder();

struct RunResult {
    int status = -1;
    std::string err;
};
// The program kdraw of bin/ with these arguments, its stderr and status; it
// is killed after timeoutMs (status -1 then).
RunResult runProgram(const std::vector<std::string>& args, int timeoutMs = 20000);

// A registry value of the program's key ("Software\KAVREN\Kavren Draw 4\<key>"), or def.
int regInt(const char* key, const char* name, int def);
// The default value of a class-registry key, empty when it is missing.
std::string classRow(const std::string& key);
// A query of the registry's database through the sqlite3 program.
std::string sqlite(const std::string& query);

} // namespace kdrawtest
