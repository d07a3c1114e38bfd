// The state the print program's parts share (one for the process).
#pragma once

#include "win/gdi.h"

#include <string>

namespace kmeprint {

struct PrintAppState {
    std::string programFolder; // ends in a slash
    INT normalLeft = 10, normalRight = 410, normalTop = 10, normalBottom = 410;
    INT minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::string fileNameText = " ";
    INT fileNumber = 0, fileCount = 0, pageNumber = 0, pageCount = 0;
    BOOL markFlag = FALSE;
    BOOL startingUp = FALSE;
    BOOL automationMode = FALSE;
    BOOL clientConnected = FALSE;
    BOOL windowShown = FALSE;
    short keptPictureKind = 0;
    INT printInformation = 0, printFiles = 0, printPages = 0, printSizeIndex = 0;
    HWND printDialogParent = nullptr;
    // The client's native top-level window (a bus client's), the dialog's
    // transient parent where the display has native windows; 0 none.
    unsigned long long printDialogNative = 0;
    INT progressDivisor = 1; // the progress display moves every progressDivisor-th step
    HFONT guiFont = nullptr, boldGuiFont = nullptr;
};

PrintAppState& AppState();
void ResetAppState();

// The registered messages, in the order of registration.
inline constexpr int kPrintMessageCount = 12;
inline constexpr const char* kPrintMessageNames[kPrintMessageCount] = {"KavrenPrintShowFolder",
                                                                       "KavrenPrintEndJob",
                                                                       "KavrenOAClearMark",
                                                                       "KavrenPrintOAExitApp",
                                                                       "KavrenPrintOADoPrintActualPath",
                                                                       "KavrenPrintOAShowWindowApp",
                                                                       "KavrenPrintOAGetPrintActualPath",
                                                                       "KavrenPrintOADoPrint",
                                                                       "KavrenPrintOAGetPrintData",
                                                                       "KavrenPrintOACancelPrintJob",
                                                                       "KavrenPrintOADoPrintDialog",
                                                                       "KavrenPrintOAOLEConnect"};
extern UINT g_printMessages[kPrintMessageCount];

} // namespace kmeprint
