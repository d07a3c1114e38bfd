// The browser as the viewer's client: the viewer's document object driven by
// automation, or, when automation fails for another reason than a missing
// registration or a server that cannot start, the viewer's registered
// messages sent to its main window.
#pragma once

#include "mfc/dispatch.h"

#include <string>
#include <vector>

namespace kme {

// A call on another program's object: FALSE when it failed (the server
// raised an exception, or is gone).
template <class Call>
bool GuardedCall(Call&& call)
{
    try {
        call();
        return true;
    } catch (COleDispatchException* e) {
        e->Delete();
    } catch (COleException* e) {
        e->Delete();
    }
    return false;
}

// The message of a connection that cannot be made (a string id), error icon.
void TellObjectError(UINT id);
// The first fallback to messages of the run tells the user why, unless told
// not to any more ("Dlgs\ErrorOLE" NoWarn); shared by every connection.
void WarnObjectFallback(HRESULT error);
// How a program's automation object was asked for.
enum class ObjectStart { Made, Refused, Fallback };
// Makes the object of progId through driver. A missing registration or a
// program that did not start is told (notRegistered, notStarted) and refused;
// any other error warns once a run and asks for the message fallback.
ObjectStart StartObject(COleDispatchDriver& driver, const char* progId, UINT notRegistered, UINT notStarted);
// Runs a program of the module folder marked for a client (/X) and waits
// until it is on the bus.
void StartMarkedProgram(const char* name);

// The viewer's document object ("KPV.Document") by its dispatch ids.
class CKViewerDriver : public COleDispatchDriver {
public:
    short FileOpen(LPCSTR path);
    void ShowWindowApp(short show);
    void ShowWindowWholeClient();
    short DoSlideShowActualPath(const VARIANT& list);
    CString GetSlideShowActualPath();
    short DoSlideShow(BOOL manual, long seconds, BOOL cycle, BOOL showName, const VARIANT& list, BOOL wholeFolder);
    void OLEConnect(BOOL connect, BOOL client);
};

// The slide show's settings as the viewer takes them.
struct SlideShowOrder {
    BOOL manual = FALSE;
    int seconds = 5;
    BOOL cycle = FALSE;
    BOOL showName = TRUE;
    BOOL wholeFolder = FALSE;
    std::vector<std::string> files;
};

// The folder itself, then every folder below it, depth first in name order
// (links to folders are not followed: a link loop would never end).
std::vector<std::string> FolderAndSubfolders(const std::string& folder);

// One connection to a viewer object. Its fallback flag, once set, stays set
// for the rest of the run; the warning of a fallback is shown once per run
// for all connections (unless switched off for good).
class CKViewerConnection {
public:
    CKViewerConnection() = default;
    ~CKViewerConnection();
    CKViewerConnection(const CKViewerConnection&) = delete;
    CKViewerConnection& operator=(const CKViewerConnection&) = delete;

    // Connects and announces the client; a connection that exists stays.
    // FALSE (after telling the user) when there is none.
    BOOL Connect();
    BOOL Connected() const { return m_driver != nullptr; }
    BOOL ByMessages() const { return m_fallback; }
    HWND ServerWindow() const { return m_window; }
    // Opens the picture in the connection's viewer, shown.
    BOOL OpenPicture(const std::string& path);
    // Shows the viewer over the whole screen and starts the slide show.
    BOOL StartSlideShow(const SlideShowOrder& order);
    // The folder the viewer's show has reached (empty at its end or without
    // an answer), and the pictures it is to show there.
    std::string SlideShowPath();
    BOOL SendFolderPictures(const std::vector<std::string>& files);
    // The client leaves: the viewer may end (by messages it is told to).
    void Close();
    // Let go without ending the viewer, so that the next picture gets a
    // new viewer object.
    void Drop();

    // The once-per-run warning is due again (a new run, for tests).
    static void ResetRunForTesting();

private:
    CKViewerDriver* m_driver = nullptr;
    BOOL m_fallback = FALSE;
    HWND m_window = nullptr;
    void release();
    void findServerWindow();
};

} // namespace kme
