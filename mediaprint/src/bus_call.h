// One call of the print program's bus object (org.kavren.PrintOA and the
// mark's org.kavren.OA at /org/kavren/OA) decoded from its interface,
// member, signature and arguments as the bus hands them over, before the
// program acts on it: which method, with which names and numbers, or why
// the call is refused.
#pragma once

#include "print_request.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <span>
#include <string>
#include <vector>

namespace kmeprint {

// A method of org.kavren.PrintOA: its bus name and argument signatures.
struct PrintBusMethod {
    const char* name;
    const char* in;
    const char* out;
};
std::span<const PrintBusMethod> PrintBusMethods();

inline constexpr const char* kPrintBusInterface = "org.kavren.PrintOA";
inline constexpr const char* kMarkBusInterface = "org.kavren.OA";

struct PrintBusCall {
    enum Kind {
        notOurs, // no method of these interfaces: left to the bus
        refused, // errorName and reason say why
        clearMark,
        exitApp,
        doPrintActualPath,
        showWindowApp,
        getPrintActualPath,
        doPrint,
        getPrintData,
        cancelPrintJob,
        doPrintDialog,
        oleConnect,
    };
    Kind kind = notOurs;
    QString errorName, reason;
    // doPrintActualPath: the names; doPrint: the whole request.
    std::vector<std::string> names;
    BOOL information = FALSE, folders = FALSE;
    int pageSelection = 0, sizeIndex = 0;
    short showCommand = 0;
    unsigned long long window = 0; // the client's native window, for the dialog
    BOOL connect = FALSE, exitWhenHidden = FALSE;
};

PrintBusCall DecodePrintBusCall(const QString& interface, const QString& member, const QString& signature,
                                const QList<QVariant>& arguments);

} // namespace kmeprint
