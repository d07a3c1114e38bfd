// What the browser's tests share: the one application object, a private
// registry, home and data folders, a bounded pump, screenshots, and a
// browser window over the test folders.
#pragma once

#include "app.h"
#include "document/doc.h"
#include "views/folder_tree.h"
#include "frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kmetest {

kme::KMExplorer& app();
// The scratch folder; its "home" is $HOME with the test folders.
const std::string& scratch();
const std::string& home();
void drain();
void pumpFor(int ms);
// Pumps until the condition holds or about ms milliseconds passed.
bool pumpUntil(const std::function<bool()>& done, int ms);
bool screenshot(HWND window, const char* name);
std::string screenshotDir();
// Runs fn from the message loop once a modal loop runs (the active window is
// then the dialog).
void whenModal(std::function<void(HWND dialog)> fn);
int runProgram(const std::vector<std::string>& argv);

// A browser window made as the document template makes it, over the test
// folders; closed and emptied at the end.
class BrowserWindow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Selects a folder through the tree (pumped); the item or null.
    HTREEITEM select(const std::string& path);
    // Made as in server mode (the in-place frame carries tree and file view).
    bool serverMode = false;
    CSingleDocTemplate* tmpl = nullptr;
    kme::CMainFrame* frame = nullptr;
    kme::CKMExplorerDoc* doc = nullptr;
    kme::CKAdresarView* tree = nullptr;
};

} // namespace kmetest
