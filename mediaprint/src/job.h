// The print job: the files of a list loaded one a step and handed to the
// page composition, paced by the view's timer (one file a second at most).
#pragma once

#include "compose.h"
#include "print_state.h"

#include <functional>
#include <string>
#include <vector>

namespace kmeprint {

// What the job asks of the program around it.
struct JobHooks {
    std::function<double()> now;               // seconds
    std::function<void()> statusChanged;       // command 32774 to the main window
    std::function<void()> broadcastShowFolder; // "KavrenPrintShowFolder"
    std::function<void()> postExit;            // command 57665 to the main window
    std::function<void()> refreshViews;
    HWND progressWindow = nullptr;
};

struct PrintJobState {
    INT information = 0, pageSelection = 2, sizeIndex = 0;
    BOOL active = FALSE;
    INT fileCount = 0, fileIndex = 0;
    BOOL folderMode = FALSE;
    double stepInterval = 1;
    std::vector<std::string> pictures; // the picture list
    std::vector<std::string> folders;  // the folder list
    BOOL hasFolderList = FALSE;
    size_t current = 0;    // the current name's index in pictures
    size_t folderRead = 0; // the folder list's read position
    double nextStep = 0;
    short preloaded = 0;
    INT preloadedKind = 0; // 0 none, 1 bitmap library, 2 vector library
};

class PrintJob {
public:
    explicit PrintJob(JobHooks hooks);
    ~PrintJob();

    PrintJobState job;
    PrintFileRecord record;
    Composer* composer = nullptr; // set while a template is open
    short placeholders[3] = {};
    short kept = 0;

    // The names of a list up to its first empty name.
    static std::vector<std::string> NamesUpToEmpty(const std::vector<std::string>& names);
    // Command 32773.
    void StartJob();
    // The timer's step check.
    void StepCheck();
    void StepJob();
    void StopJob(BOOL continueJob);
    // The file loaded into the record: by the multimedia library, the bitmap
    // library, the vector library or its shell icon.
    void LoadJobFile(const std::string& path, BOOL withFolder);
    // Frees the kept picture.
    void DropKept();
    JobHooks& Hooks() { return m_hooks; }

private:
    void deletePicture(short picture, INT kind);
    void setFileName(const std::string& path);
    JobHooks m_hooks;
};

} // namespace kmeprint
