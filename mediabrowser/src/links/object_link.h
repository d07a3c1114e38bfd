// The browser as another program's automation client: its document object
// driven by automation, or, when automation fails for another reason than a
// missing registration or a server that cannot start, the program's
// registered messages sent to its main window. One connection of this kind
// goes to the viewer and one to the print program.
#pragma once

#include "mfc/dispatch.h"
#include "mfc/name_list.h"
#include "win/bus_messages.h"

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

// The program a connection goes to.
struct ObjectProgram {
    const char* progId;
    UINT notRegistered, notStarted; // the messages of a refused connection
    const char* file;               // the program of the module folder
    const char* messagePrefix;      // its registered messages' names start so
};

// The part of a connection that does not depend on the object's driver:
// the message fallback. Its flag, once set, stays set for the rest of the
// run.
class ObjectLink {
public:
    BOOL ByMessages() const { return m_fallback; }
    HWND ServerWindow() const { return m_window; }

protected:
    explicit ObjectLink(const ObjectProgram& program) : m_program(program) {}
    // The program's registered message of the name (after the prefix).
    UINT message(const char* name) const;
    // By messages: the program's window of the title, the program started
    // when there is none, and the client announced to it.
    void connectToServer(const std::string& title);
    // By messages: the client leaves; with end the program is told to exit.
    void leaveByMessages(bool end);
    // By messages: the program's window is there to be sent to.
    BOOL reachable() const { return m_window && ::IsWindow(m_window); }

    const ObjectProgram& m_program;
    BOOL m_fallback = FALSE;
    HWND m_window = nullptr;
};

// A connection through the driver of the program's object (with its
// OLEConnect method).
template <class Driver>
class ObjectConnection : public ObjectLink {
public:
    BOOL Connected() const { return m_driver != nullptr; }

protected:
    using ObjectLink::ObjectLink;
    ~ObjectConnection() = default;

    // Connects and announces the client; a connection that exists stays.
    // FALSE (after telling the user) when there is none. title names the
    // program's window for the fallback.
    BOOL connect(const std::string& title)
    {
        if (m_driver) return TRUE;
        auto* driver = new Driver;
        if (!m_fallback) {
            switch (StartObject(*driver, m_program.progId, m_program.notRegistered, m_program.notStarted)) {
            case ObjectStart::Made:
                m_driver = driver;
                if (!GuardedCall([&] { m_driver->OLEConnect(TRUE, TRUE); })) {
                    release();
                    return FALSE;
                }
                return TRUE;
            case ObjectStart::Refused: delete driver; return FALSE;
            case ObjectStart::Fallback: m_fallback = TRUE; break;
            }
        }
        // By messages: the driver stays without an object and marks the
        // connection; a window that cannot be found leaves the messages
        // going nowhere.
        m_driver = driver;
        connectToServer(title);
        return TRUE;
    }
    // The client leaves; with end the program may end.
    void disconnect(bool end)
    {
        if (!m_driver) return;
        if (m_fallback)
            leaveByMessages(end);
        else
            GuardedCall([&] { m_driver->OLEConnect(FALSE, end ? TRUE : FALSE); });
        release();
    }
    // A path the program answers, by its object's method or by the message
    // of that name; empty when it cannot be asked.
    std::string askPath(const char* name, CString (Driver::*method)())
    {
        if (!m_driver) return {};
        if (!m_fallback) {
            CString path;
            if (!GuardedCall([&] { path = (m_driver->*method)(); })) return {};
            return path.str();
        }
        if (!reachable()) return {};
        KvOAData data;
        ::SendMessageA(m_window, message(name), 0, reinterpret_cast<LPARAM>(&data));
        return KvOAReadString(data.answer.data(), data.answer.size());
    }
    // Files handed over as one name list, by its object's method or by the
    // message of that name; TRUE when the program took them.
    BOOL sendNameList(const std::vector<std::string>& files, const char* name, short (Driver::*method)(const VARIANT&))
    {
        if (!m_driver) return FALSE;
        const std::vector<BYTE> names = KvOAMakeNameList(files);
        if (!m_fallback) {
            VARIANT list;
            VariantInit(&list);
            short taken = 0;
            const bool answered = GuardedCall([&] {
                NameListToVariant(reinterpret_cast<const char*>(names.data()), names.size(), &list);
                taken = (m_driver->*method)(list);
            });
            VariantClear(&list);
            return answered && taken != 0;
        }
        if (!reachable()) return FALSE;
        KvOAData data;
        data.data = names.data();
        data.size = UINT(names.size());
        return ::SendMessageA(m_window, message(name), 0, reinterpret_cast<LPARAM>(&data)) != 0;
    }
    void release()
    {
        m_driver->ReleaseDispatch();
        delete m_driver;
        m_driver = nullptr;
        m_window = nullptr;
    }

    Driver* m_driver = nullptr;
};

// The once-per-run warning of a fallback is due again (a new run, for tests).
void ResetObjectFallbackWarning();

} // namespace kme
