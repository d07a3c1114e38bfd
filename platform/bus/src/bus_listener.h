// The receiver of the suite's broadcast signals (a QObject for its slot).
#pragma once

#include "win/bus_messages.h"

#include <QDBusMessage>
#include <QObject>

namespace kvbus {

class BroadcastListener : public QObject {
    Q_OBJECT
public:
    BroadcastListener(KvBroadcastHandler handler, void* context) : m_handler(handler), m_context(context) {}

public Q_SLOTS:
    void onSignal(const QDBusMessage& message);

private:
    KvBroadcastHandler m_handler;
    void* m_context;
};

} // namespace kvbus
