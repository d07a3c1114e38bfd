// The core's pictures as a test scripts them for the vector preview library:
// Install() puts a bridge in place whose class object serves a notification
// service; each document it creates imports with the scripted answer, reports
// the scripted page extent, draws a black rectangle filling its target and
// makes a metafile of one rectangle. The log counts what was asked.
#pragma once

#include "win/types.h"

#include <string>

namespace kvl_fake_core {

struct Log {
    // Answers.
    HRESULT importAnswer = 0; // what ImportFile returns
    RECT extent{0, 0, 20000, 10000};
    bool noDocumentInterface = false; // the picture does not answer the document interface
    bool noClassObject = false;
    // Observations.
    int imports = 0;
    std::string lastPath;
    int draws = 0;
    RECT lastTarget{};
    RECT lastSource{};
    int lastPage = 0;
    DWORD lastDeviceType[4] = {};
    int metafiles = 0;
    int pictures = 0; // live picture objects
};

void Install();
// The stand-in class object only: import and page extents stay the bridge's
// own, which ask the stand-in's document (it refuses both).
void InstallClassObjectOnly();
void Uninstall();
Log& GetLog();
void ResetLog();

} // namespace kvl_fake_core
