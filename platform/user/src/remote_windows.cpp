// Main windows of the suite's other programs over the session bus (see
// win/user_remote.h).
#include "remote_windows.h"

#include "atoms.h"
#include "user_state.h"
#include "win/bus.h"
#include "win/bus_messages.h"
#include "win/user_remote.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace kvuser {

namespace {

// Gives main windows in other processes a local handle and carries messages both ways over the
// session bus. handleOf ties a bus service to a handle, and the send, post and presence calls turn
// that handle back into the service name. Incoming broadcasts are posted to the local top-level
// windows, and incoming direct messages go to the target set by KvServeRegisteredMessages. The
// peer table and the window state have separate locks, which are not held together here, nor
// during a bus call.
struct Peer {
    std::string service;
    bool server = false; // found by FindServerWindow
};

// mx guards both the peers and the target. Peers are not removed, so a handle keeps naming the
// same service.
struct Remotes {
    std::mutex mx;
    std::map<HWND, Peer> peers;
    HWND target = nullptr;
};

// Set once a remote handle exists: local windows pay no lock for the check.
std::atomic<bool> g_anyRemote{false};

Remotes& remotes()
{
    static Remotes r;
    return r;
}

// Broadcasts that count only from an instance found as this process's server.
bool fromServerOnly(const char* message)
{
    return std::strcmp(message, "KavrenSlideShowFolder") == 0 || std::strcmp(message, "KavrenPrintShowFolder") == 0 ||
           std::strcmp(message, "KavrenPrintEndJob") == 0;
}

HWND handleOf(const std::string& service, bool server)
{
    {
        std::lock_guard lk(remotes().mx);
        for (auto& [h, peer] : remotes().peers)
            if (peer.service == service) {
                // The server mark is only ever added; a later call with false leaves it set.
                peer.server = peer.server || server;
                return h;
            }
    }
    HWND h = nullptr;
    {
        // From the window handles' own counter: never a local window's value.
        std::lock_guard lk(st().mx);
        h = reinterpret_cast<HWND>(st().nextHandle);
        // Local windows draw from the same counter, so it has to move on under the same lock.
        st().nextHandle += 4;
    }
    std::lock_guard lk(remotes().mx);
    remotes().peers[h] = Peer{service, server};
    g_anyRemote = true;
    return h;
}

std::string serviceOf(HWND window)
{
    std::lock_guard lk(remotes().mx);
    auto it = remotes().peers.find(window);
    return it == remotes().peers.end() ? std::string() : it->second.service;
}

void onBroadcast(const char* message, const std::string& sender, void*)
{
    HWND from = nullptr;
    {
        std::lock_guard lk(remotes().mx);
        // For a server-only message, a known peer without the server mark does not match.
        for (auto& [h, peer] : remotes().peers)
            if (peer.service == sender && (peer.server || !fromServerOnly(message))) from = h;
    }
    // The instance serving an object this process made is its server too.
    if (!from && fromServerOnly(message) && KvBusHoldsObjectOf(sender)) from = handleOf(sender, true);
    // Server-only messages from other senders are dropped. Any other broadcast from an unknown
    // sender still goes out, with a null window in wParam.
    if (!from && fromServerOnly(message)) return;
    const UINT id = RegisterWindowMessageA(message);
    std::vector<HWND> all;
    {
        std::lock_guard lk(st().mx);
        // The list is copied so that the lock is not held while posting.
        all = st().topLevels;
    }
    // Window by window: HWND_BROADCAST would send it back to the bus.
    for (HWND t : all) PostMessageA(t, id, reinterpret_cast<WPARAM>(from), 0);
}

LRESULT onMessage(const char* message, WPARAM wParam, LPARAM lParam, void*)
{
    HWND target = nullptr;
    {
        std::lock_guard lk(remotes().mx);
        target = remotes().target;
    }
    // Until a target is set, the answer is 0.
    if (!target) return 0;
    // Messages cross the bus by name, and the name is turned into this side's message id here.
    return SendMessageA(target, RegisterWindowMessageA(message), wParam, lParam);
}

} // namespace

bool isRemote(HWND window)
{
    if (!window || !g_anyRemote) return false;
    std::lock_guard lk(remotes().mx);
    return remotes().peers.count(window) != 0;
}

// Gives 0 when the bus call fails, which a caller cannot tell from a real answer of 0.
LRESULT remoteSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!KvBusSendMessage(serviceOf(window), atomName(message).c_str(), wParam, lParam, &result)) return 0;
    return result;
}

BOOL remotePost(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return KvBusPostMessage(serviceOf(window), atomName(message).c_str(), wParam, lParam);
}

BOOL remoteAlive(HWND window)
{
    return KvBusPeerPresent(serviceOf(window));
}

void broadcastToPeers(UINT message)
{
    // Registered messages start at 0xC000. Lower numbers get no name here and so do not leave the
    // process.
    const std::string name = message >= 0xC000 ? atomName(message) : std::string();
    if (!name.empty() && KvBusIsBroadcast(name.c_str())) KvBusBroadcast(name.c_str());
}

} // namespace kvuser

// The title must match exactly, including case. A null or unknown title gives an empty string.
std::string KvServerProductOfTitle(const char* title)
{
    static const struct {
        const char* title;
        const char* product;
    } kProducts[] = {
        {"Kavren Viewer", "KViewer"},
        {"Kavren Media Explorer", "KMExplorer"},
        {"Kavren Media Explorer Print", "KMEPrint"},
    };
    for (const auto& p : kProducts)
        if (title && std::strcmp(title, p.title) == 0) return p.product;
    return {};
}

HWND FindServerWindow(const char* title)
{
    const std::string product = KvServerProductOfTitle(title);
    if (product.empty() || !KvBusAvailable()) return nullptr;
    // Listening starts before any instance is asked, so a broadcast sent right after the claim
    // finds the listener in place.
    KvBusListenBroadcasts(&kvuser::onBroadcast, nullptr);
    for (const std::string& service : KvBusListInstances(product.c_str())) {
        LRESULT marked = 0;
        // Each marked instance answers 1 once: to the client that claims it.
        if (KvBusSendMessage(service, "KavrenOAClearMark", 0, 0, &marked) && marked == 1)
            return kvuser::handleOf(service, true);
    }
    return nullptr;
}

BOOL KvIsRemoteWindow(HWND window)
{
    return kvuser::isRemote(window) ? TRUE : FALSE;
}

BOOL KvServeRegisteredMessages(HWND target, const char* oaPrefix)
{
    {
        // The target is stored before serving starts, so the first message already finds it. A
        // null target makes onMessage answer 0.
        std::lock_guard lk(kvuser::remotes().mx);
        kvuser::remotes().target = target;
    }
    KvBusListenBroadcasts(&kvuser::onBroadcast, nullptr);
    return KvBusServeMessages(oaPrefix, &kvuser::onMessage, nullptr);
}
