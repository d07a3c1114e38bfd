// The decoding of the print program's bus calls (see bus_call.h).
#include "bus_call.h"

#include <QStringList>

namespace kmeprint {

namespace {

// Turns one bus call into a PrintBusCall that the server can act on without looking at bus types
// again. The two tables run in parallel: the entry found by member name gives the expected
// argument signature, and the same index gives the kind. DecodePrintBusCall fills just the fields
// of that kind and leaves the others at their defaults. PrintBusMethods hands out the first table,
// from which the server builds its introspection text.
const PrintBusMethod kPrintBusMethods[] = {
    {"ExitApp", "", "i"},        {"DoPrintActualPath", "as", "i"},
    {"ShowWindowApp", "n", "i"}, {"GetPrintActualPath", "", "s"},
    {"DoPrint", "bbiias", "i"},  {"GetPrintData", "", "(i(iiii))"},
    {"CancelPrintJob", "", "i"}, {"DoPrintDialog", "t", "i"},
    {"OLEConnect", "bb", "i"},
};

// In the order of the table.
const PrintBusCall::Kind kPrintBusKinds[] = {
    PrintBusCall::exitApp,        PrintBusCall::doPrintActualPath,
    PrintBusCall::showWindowApp,  PrintBusCall::getPrintActualPath,
    PrintBusCall::doPrint,        PrintBusCall::getPrintData,
    PrintBusCall::cancelPrintJob, PrintBusCall::doPrintDialog,
    PrintBusCall::oleConnect,
};
// Catches a method added to one table and not to the other; the order itself is not checked.
static_assert(std::size(kPrintBusKinds) == std::size(kPrintBusMethods));

// The complete types of a signature of the table ("as" is one).
qsizetype argumentCountOf(const char* signature)
{
    qsizetype count = 0;
    // Each letter but 'a' completes a type: "bbiias" gives b, b, i, i and as, thus 5.
    for (const char* p = signature; *p; ++p)
        if (*p != 'a') ++count;
    return count;
}

std::vector<std::string> namesOfBusList(const QVariant& value)
{
    std::vector<std::string> names;
    const QStringList list = value.toStringList();
    names.reserve(size_t(list.size()));
    for (const QString& s : list) names.push_back(s.toStdString());
    return names;
}

} // namespace

std::span<const PrintBusMethod> PrintBusMethods()
{
    return kPrintBusMethods;
}

PrintBusCall DecodePrintBusCall(const QString& interface, const QString& member, const QString& signature,
                                const QList<QVariant>& arguments)
{
    PrintBusCall call;
    if (interface == kMarkBusInterface) {
        if (member == "ClearMark") call.kind = PrintBusCall::clearMark;
        return call;
    }
    if (interface != kPrintBusInterface) return call;
    // The table size stands for "not found"; such a member stays notOurs.
    size_t which = std::size(kPrintBusMethods);
    for (size_t k = 0; k < std::size(kPrintBusMethods); ++k)
        if (member == kPrintBusMethods[k].name) which = k;
    if (which == std::size(kPrintBusMethods)) return call;
    const PrintBusMethod& method = kPrintBusMethods[which];
    // The match is exact, and the count keeps the arguments[] accesses below in range. DoPrint
    // sent as "bbiis" is refused with "expected (bbiias)".
    if (signature != method.in || arguments.size() != argumentCountOf(method.in)) {
        call.kind = PrintBusCall::refused;
        call.errorName = "org.freedesktop.DBus.Error.InvalidArgs";
        call.reason = QString("expected (%1)").arg(method.in);
        return call;
    }
    call.kind = kPrintBusKinds[which];
    switch (call.kind) {
    case PrintBusCall::doPrintActualPath: call.names = namesOfBusList(arguments[0]); break;
    // "n" is a signed 16-bit value on the bus, so short holds it whole.
    case PrintBusCall::showWindowApp: call.showCommand = short(arguments[0].toInt()); break;
    case PrintBusCall::doPrint:
        call.information = arguments[0].toBool();
        call.folders = arguments[1].toBool();
        call.pageSelection = arguments[2].toInt();
        call.sizeIndex = arguments[3].toInt();
        call.names = namesOfBusList(arguments[4]);
        break;
    case PrintBusCall::doPrintDialog: call.window = arguments[0].toULongLong(); break;
    case PrintBusCall::oleConnect:
        call.connect = arguments[0].toBool();
        call.exitWhenHidden = arguments[1].toBool();
        break;
    default: break;
    }
    return call;
}

} // namespace kmeprint
