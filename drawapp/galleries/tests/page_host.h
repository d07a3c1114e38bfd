// The program's side of the gallery pages as the tests play it: nothing
// happens unless a test says so; what a page asked for is kept.
#pragma once

#include "galleries/gallery_host.h"

#include <string>
#include <vector>

// Stands in for the program behind a gallery page, with public members as its whole state. A test
// sets the members first, the getters hand them to the page and the two setters write back what
// the page changes. Commands such as AddLayer do no work but append a short text to asked, in call
// order. The view pointers and window handles are only borrowed, and nothing here releases them.
class TestGalleryHost : public CGalleryAppHost {
public:
    BOOL HasActiveView() override { return view != nullptr || viewWindow != nullptr; }
    IMorView* ActiveCoreView() override { return view; }
    HWND ActiveViewWindow() override { return viewWindow; }
    HWND ActiveDrawingWindow() override { return drawingWindow; }
    IMorUIManager* ActiveViewUIManager() override { return viewUi; }
    BOOL LeaveOriginal() override { return leaveOriginal; }
    void SetLeaveOriginal(BOOL leave) override { leaveOriginal = leave; }
    void AddLayer() override { asked.push_back("add layer"); }
    void DeleteActiveLayer() override { asked.push_back("delete layer"); }
    void SelectAllOnActiveLayer() override { asked.push_back("select all"); }
    void AddActiveLayerToSelection() override { asked.push_back("add to selection"); }
    void RemoveActiveLayerFromSelection() override { asked.push_back("remove from selection"); }
    void MoveSelectionToActiveLayer() override { asked.push_back("move selection"); }
    void ShowGridSettings() override { asked.push_back("grid"); }
    void ShowGuidelineSettings() override { asked.push_back("guidelines"); }
    void ShowDocumentProperties(int page) override { asked.push_back("properties " + std::to_string(page)); }
    // Reports failure, leaves the references untouched and adds nothing to asked.
    BOOL EditLayerProperties(std::string&, int&, int&, int&) override { return FALSE; }
    BOOL AskViewName(HWND, std::string& name) override
    {
        // The proposed name is kept before the answer is looked at, so a cancelled question is
        // recorded too; a proposal of "View 1" is kept as "name View 1".
        asked.push_back("name " + name);
        if (answer.empty()) return FALSE;
        name = answer;
        return TRUE;
    }
    int NextViewNumber() override { return nextView; }
    void SetNextViewNumber(int number) override { nextView = number; }

    IMorView* view = nullptr;
    HWND viewWindow = nullptr;
    HWND drawingWindow = nullptr;
    IMorUIManager* viewUi = nullptr;
    BOOL leaveOriginal = FALSE;
    std::string answer; // the name view dialog's, empty: cancelled
    int nextView = 0;
    std::vector<std::string> asked;
};
