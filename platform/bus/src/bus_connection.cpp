// The session bus connection and the instance names of the suite's programs.
#include "bus_internal.h"
#include "win/bus.h"
#include "win/process.h"
#include "win/thread.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace kvbus {

// Gives the library its session bus connection and handles the names by which program instances
// find each other. An instance's name is built from its product and process id, so a launcher can
// recognise the process it started by the end of the name alone. Claiming registers that name and
// records it for later use as the sender of broadcasts. Listing and waiting both work from the
// bus's current list of names, which can change between two calls.
QDBusConnection connection()
{
    return QDBusConnection::sessionBus();
}

void registerTypes()
{
    // The static's initializer runs once, even when several threads arrive together, so callers
    // may call this freely.
    static const bool once = [] {
        qDBusRegisterMetaType<DispatchRow>();
        qDBusRegisterMetaType<QList<DispatchRow>>();
        return true;
    }();
    (void)once;
}

} // namespace kvbus

namespace {

const std::string kPrefix = "org.kavren.";
// Stays empty until a claim succeeds.
std::string g_claimed;

// ":1.42" -> (1, 42): the bus daemon numbers connections in the order they came.
std::pair<long, long> connectionOrder(const QString& unique)
{
    // Numbers, not text, are compared later: as text ":1.9" would sort after ":1.42". A missing
    // part reads as 0.
    const QStringList parts = unique.mid(1).split('.');
    return {parts.value(0).toLong(), parts.value(1).toLong()};
}

// An empty list can also mean that the bus could not be asked.
QStringList busNames()
{
    QDBusConnectionInterface* bus = kvbus::connection().interface();
    if (!bus) return {};
    const QDBusReply<QStringList> names = bus->registeredServiceNames();
    return names.isValid() ? names.value() : QStringList();
}

} // namespace

BOOL KvBusAvailable()
{
    return kvbus::connection().isConnected() ? TRUE : FALSE;
}

std::string KvBusInstanceName(const char* product)
{
    // Product "Viewer" in process 4321 gives "org.kavren.Viewer.i4321".
    return kPrefix + (product ? product : "") + ".i" + std::to_string(::getpid());
}

BOOL KvBusClaimInstance(const char* product)
{
    if (!product || !*product || !KvBusAvailable()) return FALSE;
    QDBusConnectionInterface* bus = kvbus::connection().interface();
    // A name that is already owned fails at once instead of queueing, and later claimants cannot
    // take this one over.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus->registerService(
        QString::fromStdString(KvBusInstanceName(product)), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) return FALSE;
    g_claimed = KvBusInstanceName(product);
    return TRUE;
}

std::vector<std::string> KvBusListInstances(const char* product)
{
    std::vector<std::pair<std::pair<long, long>, std::string>> found;
    if (!product || !*product || !KvBusAvailable()) return {};
    const QString prefix = QString::fromStdString(kPrefix + product + ".i");
    const QString own = QString::fromStdString(KvBusInstanceName(product));
    QDBusConnectionInterface* bus = kvbus::connection().interface();
    for (const QString& name : busNames()) {
        if (!name.startsWith(prefix) || name == own) continue;
        bool digits = false;
        // Drops names that merely share the prefix: "org.kavren.Viewer.info" leaves "nfo", which
        // is no number.
        name.mid(prefix.size()).toUInt(&digits);
        if (!digits) continue;
        const QDBusReply<QString> owner = bus->serviceOwner(name);
        // The owner may have left since the names were listed.
        if (!owner.isValid()) continue;
        found.push_back({connectionOrder(owner.value()), name.toStdString()});
    }
    // Sorts by connection order first, so the instance that connected earliest comes first.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

std::string KvBusWaitForProcess(DWORD pid, HANDLE hProcess, DWORD timeoutMs)
{
    if (!KvBusAvailable()) return {};
    // The ".i" keeps process 21 from matching a name that ends in ".i421".
    const QString suffix = QString(".i%1").arg(pid);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Names are checked before the exit code and the deadline, so even a timeout of 0 gets one
        // look.
        for (const QString& name : busNames())
            if (name.startsWith(QString::fromStdString(kPrefix)) && name.endsWith(suffix)) return name.toStdString();
        DWORD code = STILL_ACTIVE;
        // Without a process handle, just the deadline ends a fruitless wait.
        if (hProcess && GetExitCodeProcess(hProcess, &code) && code != STILL_ACTIVE) return {};
        if (std::chrono::steady_clock::now() >= end) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string kvbus::claimedInstance()
{
    return g_claimed;
}
