// What the viewer's tests share: the one application object, a private
// registry and folder, a bounded pump, message boxes answered, screenshots.
#pragma once

#include "app.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kpvtest {

kpv::CKPVApp& app();
const std::string& scratch();
// The folder of the suite's modules (bin/).
std::string binFolder();
void drain();
// Runs the event loop for about ms milliseconds.
void pumpFor(int ms);

// Message boxes answered by a fixed reply; their texts are kept.
struct Answerer {
    explicit Answerer(int reply);
    ~Answerer();
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;
    int reply;
    std::vector<std::string> texts;
};

bool screenshot(HWND window, const char* name);
std::string screenshotDir();

// The command's output (stdout) of a program run without a shell.
std::string runOutput(const std::vector<std::string>& argv);
std::string readFile(const std::string& path);

} // namespace kpvtest
