// What the gallery pages ask of the drawing application: the commands of
// its active drawing view and of the application, which only the program's
// main window can run. The main window installs its host when it is made.
#pragma once

#include "win/types.h"

#include <string>

struct IMorView;
struct IMorUIManager;

class CGalleryAppHost {
public:
    virtual ~CGalleryAppHost() = default;
    virtual BOOL HasActiveView() = 0;
    // The core view of the active drawing view (not referenced), or null.
    virtual IMorView* ActiveCoreView() = 0;
    // The active drawing view's window and its UI manager (not referenced),
    // or null.
    virtual HWND ActiveViewWindow() = 0;
    // The window the active drawing view's core view paints, or null.
    virtual HWND ActiveDrawingWindow() = 0;
    virtual IMorUIManager* ActiveViewUIManager() = 0;
    // The "Leave Original Objects" preference of the Boolean operations.
    virtual BOOL LeaveOriginal() = 0;
    virtual void SetLeaveOriginal(BOOL leave) = 0;
    virtual void AddLayer() = 0;
    virtual void DeleteActiveLayer() = 0;
    virtual void SelectAllOnActiveLayer() = 0;
    virtual void AddActiveLayerToSelection() = 0;
    virtual void RemoveActiveLayerFromSelection() = 0;
    virtual void MoveSelectionToActiveLayer() = 0;
    virtual void ShowGridSettings() = 0;
    virtual void ShowGuidelineSettings() = 0;
    virtual void ShowDocumentProperties(int page) = 0;
    // The Layer Properties dialog over the main window, starting from the
    // values given; TRUE after OK with the values entered.
    virtual BOOL EditLayerProperties(std::string& name, int& visible, int& locked, int& printable) = 0;
    // The Name View dialog over parent, starting from name; TRUE after OK
    // with the name entered (never empty).
    virtual BOOL AskViewName(HWND parent, std::string& name) = 0;
    // The active document's counter of proposed view names; 0 without one.
    virtual int NextViewNumber() = 0;
    virtual void SetNextViewNumber(int number) = 0;
};

// Null removes it; without a host the view commands do nothing.
void SetGalleryAppHost(CGalleryAppHost* host);
CGalleryAppHost* GalleryAppHost();
