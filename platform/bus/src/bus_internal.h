// What the bus library's sources share.
#pragma once

#include "win/oleauto.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

namespace kvbus {

inline constexpr const char* kAutomationPath = "/org/kavren/Automation";
inline constexpr const char* kAutomationInterface = "org.kavren.Automation";
// Errors of the automation path.
inline constexpr const char* kErrorException = "org.kavren.Automation.Exception";
inline constexpr const char* kErrorFailed = "org.kavren.Automation.Failed";
inline constexpr const char* kErrorDenied = "org.kavren.Automation.AccessDenied";

QDBusConnection connection();
// The client that made this process's automation object, or empty.
QString automationCreator();
// This process's instance name once claimed, or empty.
std::string claimedInstance();

// One row of DispatchMap() -> a(iss).
struct DispatchRow {
    int id = 0;
    QString name;
    QString signature;
};
void registerTypes();

// The bus signature of a VTS code, or null for a type the bus does not carry.
// A by-reference code is "*" and its value's type: the call carries the value
// in, and the reply carries it back after the result (when there is one).
const char* signatureOf(VARTYPE vt);
// The argument types of a DispatchMap signature; FALSE for one it cannot read.
bool typesOf(const std::string& signature, std::vector<VARTYPE>* out);
// The signature of a VTS string; FALSE when a code has none.
bool signatureOf(const char* params, std::string* out);
// A variant as the bus value of type vt (conversions as an automation call
// makes them); FALSE when it does not convert.
bool toBus(const VARIANT& v, VARTYPE vt, QVariant* out);
// A bus value as a new variant of type vt (VT_EMPTY: by the value's own type).
bool fromBus(const QVariant& value, VARTYPE vt, VARIANT* out);

} // namespace kvbus

Q_DECLARE_METATYPE(kvbus::DispatchRow)

inline QDBusArgument& operator<<(QDBusArgument& arg, const kvbus::DispatchRow& row)
{
    arg.beginStructure();
    arg << row.id << row.name << row.signature;
    arg.endStructure();
    return arg;
}

inline const QDBusArgument& operator>>(const QDBusArgument& arg, kvbus::DispatchRow& row)
{
    arg.beginStructure();
    arg >> row.id >> row.name >> row.signature;
    arg.endStructure();
    return arg;
}
