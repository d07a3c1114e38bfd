// The source manager over the desktop's scanner library: opening it starts
// the library, a source is one of its devices (the default is the one last
// chosen, kept under the application's key, else the first listed), enabling
// shows the options dialog or starts at once, and the dialog's Scan and Close
// reach the session as private messages that only this manager recognises.
#include "source_manager.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include "mfc/app.h"
#include "scanner.h"
#include "win/thread.h"
#include "win/user.h"

namespace kvscan {

// One table for the whole library, with null pointers until LoadManagerLibrary fills it.
// ManagerEntry checks the handle before anything calls through it.
SaneLibrary& Sane()
{
    static SaneLibrary library;
    return library;
}

namespace {

template <typename F>
bool Find(void* handle, const char* name, F& function)
{
    function = reinterpret_cast<F>(::dlsym(handle, name));
    return function != nullptr;
}

// What the manager holds between its opening and closing.
struct Manager final : OptionsDialogHost {
    // The states nest: open, then a device, then enabled. Each is entered only from the one
    // before, and CloseManager and MSG_CLOSEDS refuse while an inner one is still active.
    bool open = false;
    HWND parent = nullptr;
    std::vector<Device> devices;
    SANE_Handle device = nullptr;
    // Calls to the source are matched against this name in ManagerEntry.
    std::string deviceName;
    // Enabled source.
    bool enabled = false;
    bool showUI = false;
    HWND dialog = nullptr;
    HWND target = nullptr; // where the events are posted
    // Sent along with every posted event and compared in ProcessEvent; 0 while nothing is enabled.
    UINT cookie = 0;
    // Transfers.
    bool pageStarted = false; // the next page is started and waits to be read
    // Decided by the source the device reports once the settings are applied. It tells
    // PendingTransfers whether to try another page.
    bool feeder = false;
    ScanSettings settings;

    void OnScanPressed(const ScanSettings& chosen) override;
    void OnClosePressed() override;
    void Post(TW_UINT16 event);
};

// The options dialog keeps a pointer to this object as its host. Resets therefore assign a fresh
// value in place, and the address stays the same.
Manager& manager()
{
    static Manager m;
    return m;
}

UINT EventMessage()
{
    // Windows gives every program that registers this text the same number, so the number alone
    // doesn't prove who posted a message. The window and the cookie settle that.
    static const UINT message = ::RegisterWindowMessageA("KavrenScanSourceEvent");
    return message;
}

UINT NewCookie()
{
    static std::mt19937 random{std::random_device{}()};
    UINT c = 0;
    while (c == 0) c = static_cast<UINT>(random());
    return c;
}

// Without a target window the event goes to the calling thread's queue. It then arrives with a
// null hwnd, which equals the null target ProcessEvent compares it with.
void Manager::Post(TW_UINT16 event)
{
    if (target)
        ::PostMessageA(target, EventMessage(), event, static_cast<LPARAM>(cookie));
    else
        ::PostThreadMessageA(::GetCurrentThreadId(), EventMessage(), event, static_cast<LPARAM>(cookie));
}

void Manager::OnScanPressed(const ScanSettings& chosen)
{
    // The choice is in place before the event is posted, because the transfer that follows applies
    // these settings.
    settings = chosen;
    StoreSettings(deviceName, settings);
    Post(MSG_XFERREADY);
}

void Manager::OnClosePressed()
{
    // This only asks for the close. The dialog stays until the application answers with
    // MSG_DISABLEDS.
    Post(MSG_CLOSEDSREQ);
}

const SANE_Device** ListDevices()
{
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones. The list belongs to the library
    // and is not freed here.
    if (Sane().get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD) return nullptr;
    return list;
}

void RefreshDevices(Manager& m)
{
    // The texts are copied because the library's list lasts only until it is asked again or shut
    // down. If the listing fails, the manager is left with no devices.
    m.devices.clear();
    if (const SANE_Device** list = ListDevices())
        for (; *list; ++list) {
            const SANE_Device* d = *list;
            m.devices.push_back(Device{d->name ? d->name : "", d->vendor ? d->vendor : "", d->model ? d->model : "",
                                       d->type ? d->type : ""});
        }
}

std::string StoredDefault()
{
    CWinApp* app = AfxGetApp();
    return app ? std::string(app->GetProfileString("Scanner", "Source", "").str()) : std::string();
}

void StoreDefault(const std::string& name)
{
    if (CWinApp* app = AfxGetApp()) app->WriteProfileString("Scanner", "Source", name.c_str());
}

// The index of the default device: the stored one when it is listed, else the first.
int DefaultIndex(const Manager& m)
{
    if (m.devices.empty()) return -1;
    const std::string stored = StoredDefault();
    for (size_t i = 0; i < m.devices.size(); ++i)
        if (m.devices[i].name == stored) return static_cast<int>(i);
    return 0;
}

void SetName(TW_IDENTITY& identity, const std::string& name)
{
    std::memset(identity.ProductName, 0, sizeof identity.ProductName);
    // The field is cleared first and its last byte is never written, so the name ends with a zero.
    std::memcpy(identity.ProductName, name.data(), std::min(name.size(), sizeof identity.ProductName - 1));
}

// Runs work on a worker thread; the window layer keeps painting meanwhile,
// but no input reaches the program until it is done.
template <typename F>
auto OnWorker(F work) -> decltype(work())
{
    // The async policy forces a thread of its own; a deferred task would never become ready and
    // the loop below would not end. get() also rethrows what the work threw.
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    return result.get();
}

// Starts out as a failure without an image, so ReadPage sets only the outcomes that differ. The
// image passes to whoever receives the result.
struct PageResult {
    TW_UINT16 code = TWRC_FAILURE;
    HGLOBAL image = nullptr;
};

// Reads one page, starting it unless it is started already.
PageResult ReadPage(SANE_Handle device, bool started, int dpi)
{
    const SaneLibrary& sane = Sane();
    std::vector<Frame> frames;
    SANE_Status status = SANE_STATUS_GOOD;
    if (!started) status = sane.start(device);
    std::vector<SANE_Byte> chunk(64 * 1024);
    // Each turn reads one frame. A page is one frame, or three when the device scans the colours
    // one after the other, and each further frame needs its own start.
    while (status == SANE_STATUS_GOOD) {
        Frame frame;
        // Asked after the start, when SANE gives the frame's actual parameters and no longer an
        // estimate.
        if (sane.get_parameters(device, &frame.parameters) != SANE_STATUS_GOOD) {
            status = SANE_STATUS_IO_ERROR;
            break;
        }
        for (;;) {
            SANE_Int got = 0;
            status = sane.read(device, chunk.data(), static_cast<SANE_Int>(chunk.size()), &got);
            if (status != SANE_STATUS_GOOD) break;
            frame.bytes.insert(frame.bytes.end(), chunk.data(), chunk.data() + got);
        }
        // End of file is the normal end of a frame; any other status gives up the page. It is set
        // back to good so that the loop and the check after it go on.
        if (status != SANE_STATUS_EOF) break;
        status = SANE_STATUS_GOOD;
        // Taken before the frame is moved into the list.
        const bool last = frame.parameters.last_frame;
        frames.push_back(std::move(frame));
        if (last) break;
        status = sane.start(device);
    }
    PageResult result;
    if (status == SANE_STATUS_CANCELLED) {
        result.code = TWRC_CANCEL;
    } else if (status == SANE_STATUS_GOOD) {
        result.image = PackedDibOfPage(frames, dpi);
        result.code = result.image ? TWRC_XFERDONE : TWRC_FAILURE;
    }
    // A finished page is not cancelled here: a feeder must be able to start the next sheet in the
    // same batch. PendingTransfers cancels when the batch is over.
    if (result.code != TWRC_XFERDONE) sane.cancel(device);
    return result;
}

int ResolutionOf(SANE_Handle device)
{
    // The value is read back from the device, which may have rounded or refused the one asked for.
    // It goes into the header of the DIB; 0 means the device gave none.
    const DeviceOptions options = ReadOptions(device);
    return options.current.resolution;
}

TW_UINT16 OpenManager(Manager& m, TW_MEMREF data)
{
    if (m.open) return TWRC_FAILURE;
    SANE_Int version = 0;
    if (Sane().init(&version, nullptr) != SANE_STATUS_GOOD) return TWRC_FAILURE;
    m.open = true;
    // The data points to the window handle, which later owns the source dialog.
    m.parent = data ? *static_cast<HWND*>(data) : nullptr;
    return TWRC_SUCCESS;
}

TW_UINT16 CloseManager(Manager& m)
{
    // An open source must be closed first, since exit ends the library's hold on all its devices.
    if (!m.open || m.device) return TWRC_FAILURE;
    Sane().exit();
    m = Manager{};
    return TWRC_SUCCESS;
}

TW_UINT16 Identity(Manager& m, TW_UINT16 msg, TW_IDENTITY* identity)
{
    if (!m.open || !identity) return TWRC_FAILURE;
    switch (msg) {
    case MSG_GETDEFAULT: {
        // The list is fetched anew for each of these requests, as devices may have been plugged in
        // or removed.
        RefreshDevices(m);
        const int index = DefaultIndex(m);
        if (index < 0) return TWRC_FAILURE;
        SetName(*identity, m.devices[size_t(index)].name);
        return TWRC_SUCCESS;
    }
    case MSG_USERSELECT: {
        RefreshDevices(m);
        const int index = RunSourceDialog(m.parent, m.devices, DefaultIndex(m));
        // On Cancel the stored default stays as it was.
        if (index < 0) return TWRC_CANCEL;
        StoreDefault(m.devices[size_t(index)].name);
        SetName(*identity, m.devices[size_t(index)].name);
        return TWRC_SUCCESS;
    }
    case MSG_OPENDS: {
        // One source at a time: the open one has to be closed before another is opened.
        if (m.device) return TWRC_FAILURE;
        RefreshDevices(m);
        std::string name = identity->ProductName;
        // An empty name asks for the default device.
        if (name.empty()) {
            const int index = DefaultIndex(m);
            if (index < 0) return TWRC_FAILURE;
            name = m.devices[size_t(index)].name;
        }
        SANE_Handle device = nullptr;
        if (Sane().open(name.c_str(), &device) != SANE_STATUS_GOOD || !device) return TWRC_FAILURE;
        m.device = device;
        m.deviceName = name;
        // Loaded at once, so that a scan without the dialog also uses what was last chosen for
        // this device.
        m.settings = StoredSettings(name);
        identity->Id = 1;
        SetName(*identity, name);
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
        if (!m.device || m.enabled) return TWRC_FAILURE;
        // A page started ahead for the next transfer has not been read and has to be dropped
        // before the close.
        if (m.pageStarted) Sane().cancel(m.device);
        Sane().close(m.device);
        m.device = nullptr;
        m.deviceName.clear();
        m.pageStarted = false;
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
}

std::string DeviceCaption(const Manager& m)
{
    for (const Device& d : m.devices)
        if (d.name == m.deviceName) return d.vendor + " " + d.model;
    return m.deviceName;
}

TW_UINT16 Enable(Manager& m, TW_UINT16 msg, TW_USERINTERFACE* ui)
{
    if (!m.device) return TWRC_FAILURE;
    if (msg == MSG_ENABLEDS) {
        if (m.enabled || !ui) return TWRC_FAILURE;
        m.showUI = ui->ShowUI != 0;
        // A new cookie for each enabling makes events still queued from an earlier one
        // unrecognisable.
        m.cookie = NewCookie();
        m.pageStarted = false;
        if (m.showUI) {
            // The dialog opens with the device's current values, overlaid by those stored settings
            // that are set. An area is copied without touching hasArea, so the device still
            // decides whether one is offered.
            DeviceOptions options = ReadOptions(m.device);
            ScanSettings& shown = options.current;
            if (!m.settings.mode.empty()) shown.mode = m.settings.mode;
            if (m.settings.resolution > 0) shown.resolution = m.settings.resolution;
            if (!m.settings.source.empty()) shown.source = m.settings.source;
            if (m.settings.hasArea) std::copy(m.settings.area, m.settings.area + 4, shown.area);
            m.dialog = CreateOptionsDialog(ui->hParent, DeviceCaption(m), options, &m);
            // Nothing is enabled yet at this point, so the application may simply try again.
            if (!m.dialog) return TWRC_FAILURE;
            m.target = m.dialog;
        } else {
            m.target = ui->hParent;
            // Posted, not delivered directly: the application meets the event in its message loop,
            // after this call has set enabled.
            m.Post(MSG_XFERREADY);
        }
        m.enabled = true;
        return TWRC_SUCCESS;
    }
    if (msg == MSG_DISABLEDS) {
        if (!m.enabled) return TWRC_FAILURE;
        // Events still in the queue are ignored from here on, because ProcessEvent turns
        // everything away while the source is not enabled.
        if (m.dialog) ::DestroyWindow(m.dialog);
        m.dialog = nullptr;
        m.target = nullptr;
        m.enabled = false;
        m.cookie = 0;
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
}

TW_UINT16 ProcessEvent(Manager& m, TW_EVENT* event)
{
    if (!m.enabled || !event || !event->pEvent) return TWRC_NOTDSEVENT;
    // Cleared before any decision, so a message used up by the dialog doesn't look like an event
    // to the application.
    event->TWMessage = MSG_NULL;
    MSG* msg = static_cast<MSG*>(event->pEvent);
    if (msg->message == EventMessage()) {
        // Only what this manager posted for this enabling counts.
        const bool ours = msg->hwnd == m.target && static_cast<UINT>(msg->lParam) == m.cookie &&
                          (msg->wParam == MSG_XFERREADY || msg->wParam == MSG_CLOSEDSREQ || msg->wParam == MSG_NULL);
        if (!ours) return TWRC_NOTDSEVENT;
        // The images of the last transfer were posted after the reminder:
        // the close request now comes after them.
        if (msg->wParam == MSG_NULL)
            m.Post(MSG_CLOSEDSREQ);
        else
            event->TWMessage = static_cast<TW_UINT16>(msg->wParam);
        return TWRC_DSEVENT;
    }
    // A modeless dialog gets its Tab, Enter and arrow keys handled only if its messages pass
    // through here.
    if (m.dialog && ::IsDialogMessageA(m.dialog, msg)) return TWRC_DSEVENT;
    return TWRC_NOTDSEVENT;
}

TW_UINT16 NativeTransfer(Manager& m, HGLOBAL* image)
{
    if (!m.enabled || !image) return TWRC_FAILURE;
    *image = nullptr;
    // Disabled while the page is read, so that Scan and Close can't be pressed in the middle of a
    // transfer.
    if (m.dialog) ::EnableWindow(m.dialog, FALSE);
    // A page started ahead already runs under the settings of its batch. Options are not to be
    // changed during a scan, so they are applied only when a new one begins.
    if (!m.pageStarted) {
        ApplySettings(m.device, m.settings);
        m.feeder = IsFeederSource(CurrentSource(m.device));
    }
    const int dpi = ResolutionOf(m.device);
    // Local copies, so that the worker captures plain values and doesn't touch the manager.
    SANE_Handle device = m.device;
    const bool started = m.pageStarted;
    const PageResult page = OnWorker([=] { return ReadPage(device, started, dpi); });
    // Read or failed, the started page is used up, and the next transfer has to start its own.
    m.pageStarted = false;
    if (m.dialog) ::EnableWindow(m.dialog, TRUE);
    *image = page.image;
    return page.code;
}

// A feeder keeps images pending while it starts another page; the page the
// lookahead started is the next transfer's.
TW_UINT16 PendingTransfers(Manager& m, TW_UINT16 msg, TW_PENDINGXFERS* pending)
{
    if (!m.enabled || !pending) return TWRC_FAILURE;
    pending->Count = 0;
    pending->EOJ = 0;
    if (msg == MSG_ENDXFER && m.feeder) {
        SANE_Handle device = m.device;
        // The start itself is the test for another sheet: an empty feeder reports an error instead
        // of a good status. It runs on the worker because feeding paper takes time.
        const SANE_Status next = OnWorker([=] { return Sane().start(device); });
        if (next == SANE_STATUS_GOOD) {
            m.pageStarted = true;
            // One means "at least one more", since the feeder can't tell how many sheets are left.
            // MSG_RESET skips this branch and ends the batch.
            pending->Count = 1;
            return TWRC_SUCCESS;
        }
    }
    // Ends the page, or the feeder's batch.
    Sane().cancel(m.device);
    m.pageStarted = false;
    // Without the dialog nothing else ends the session: a reminder to ask
    // for the close once the session has posted what it received.
    if (!m.showUI) m.Post(MSG_NULL);
    return TWRC_SUCCESS;
}

} // namespace

bool LoadManagerLibrary(const char* fileName)
{
    SaneLibrary& s = Sane();
    if (s.handle) return true;
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    // The functions are gathered in a separate table and copied over only when all of them are
    // found, so Sane() never holds a half-filled one.
    SaneLibrary found;
    found.handle = handle;
    if (Find(handle, "sane_init", found.init) && Find(handle, "sane_exit", found.exit) &&
        Find(handle, "sane_get_devices", found.get_devices) && Find(handle, "sane_open", found.open) &&
        Find(handle, "sane_close", found.close) &&
        Find(handle, "sane_get_option_descriptor", found.get_option_descriptor) &&
        Find(handle, "sane_control_option", found.control_option) &&
        Find(handle, "sane_get_parameters", found.get_parameters) && Find(handle, "sane_start", found.start) &&
        Find(handle, "sane_read", found.read) && Find(handle, "sane_cancel", found.cancel)) {
        s = found;
        return true;
    }
    ::dlclose(handle);
    return false;
}

// The order runs from the inside out: the dialog, which points to the manager, then the device,
// the library's shutdown and the unloading. It also clears up a session the application left open.
// The table is emptied last, so ManagerEntry refuses further calls.
void FreeManagerLibrary()
{
    SaneLibrary& s = Sane();
    Manager& m = manager();
    if (m.dialog) ::DestroyWindow(m.dialog);
    if (m.device) s.close(m.device);
    if (m.open) s.exit();
    m = Manager{};
    if (s.handle) ::dlclose(s.handle);
    s = SaneLibrary{};
}

TW_UINT16 ManagerEntry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                       TW_MEMREF data)
{
    // Calls are sorted by their destination. Opening and closing the manager comes first, as it
    // must work before anything is open; a null dest then addresses the manager, any other the
    // open source. Whatever matches no case fails.
    Manager& m = manager();
    if (!origin || !Sane().handle) return TWRC_FAILURE;
    if (dg == DG_CONTROL && dat == DAT_PARENT) {
        if (msg == MSG_OPENDSM) return OpenManager(m, data);
        if (msg == MSG_CLOSEDSM) return CloseManager(m);
        return TWRC_FAILURE;
    }
    if (!m.open) return TWRC_FAILURE;
    if (!dest) {
        if (dg == DG_CONTROL && dat == DAT_IDENTITY) return Identity(m, msg, static_cast<TW_IDENTITY*>(data));
        return TWRC_FAILURE;
    }
    // Calls to the source: only the open one answers.
    if (!m.device || dest->ProductName != m.deviceName) return TWRC_FAILURE;
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) return Enable(m, msg, static_cast<TW_USERINTERFACE*>(data));
    if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT)
        return ProcessEvent(m, static_cast<TW_EVENT*>(data));
    if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS && (msg == MSG_ENDXFER || msg == MSG_RESET))
        return PendingTransfers(m, msg, static_cast<TW_PENDINGXFERS*>(data));
    if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET)
        return NativeTransfer(m, static_cast<HGLOBAL*>(data));
    return TWRC_FAILURE;
}

} // namespace kvscan
