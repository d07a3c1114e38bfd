// The print program's bus calls come from any program of the user: lists of
// paths and numbers for a print job, a show command, a window for the print
// dialog, a connection. Each call is decoded as the bus object decodes it,
// then into the print request the document keeps, in both forms a client
// can use (the message's names and numbers, the automation object's list
// variant), and into the names the job then takes. Every name taken must be
// one the call gave, in its place; numbers keep their types' ranges; the two
// forms must agree; a refusal must say why.
//
// Input: calls one after the other, each ended by an empty line: a line with
// the interface, a line with the member, then one line per argument, its
// type code and its value ("b1", "n-5", "i2", "t77", "s text", "a" and the
// names of a list separated by tabs). A DoPrintActualPath uses the job
// parameters the last DoPrint of the input left, as the document does.
#include "bus_call.h"
#include "job.h"
#include "print_request.h"

#include "mfc/name_list.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" const int KvFuzzReplayRuns = 3000;

namespace {

using kmeprint::PrintBusCall;
using kmeprint::PrintRequest;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "print bus calls fuzz: %s\n", what);
    std::abort();
}

// A bus string: the bus carries valid UTF-8 without zero characters.
QString BusText(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

long long Number(std::string_view text)
{
    return std::strtoll(std::string(text).c_str(), nullptr, 0);
}

struct Arguments {
    QString signature;
    QList<QVariant> values;
};

// One argument line as the bus hands the value over (Qt's types of the bus
// types); unknown codes are skipped.
void AddArgument(std::string_view line, Arguments* out)
{
    if (line.empty()) return;
    const std::string_view rest = line.substr(1);
    switch (line[0]) {
    case 'b': out->values << QVariant(Number(rest) != 0 || rest == "true"); break;
    case 'y': out->values << QVariant::fromValue(uchar(Number(rest))); break;
    case 'n': out->values << QVariant::fromValue(qint16(Number(rest))); break;
    case 'q': out->values << QVariant::fromValue(quint16(Number(rest))); break;
    case 'i': out->values << QVariant::fromValue(qint32(Number(rest))); break;
    case 'u': out->values << QVariant::fromValue(quint32(Number(rest))); break;
    case 'x': out->values << QVariant::fromValue(qint64(Number(rest))); break;
    case 't': out->values << QVariant::fromValue(quint64(Number(rest))); break;
    case 's': out->values << QVariant(BusText(rest.substr(rest.empty() || rest[0] != ' ' ? 0 : 1))); break;
    case 'a': {
        QStringList list;
        if (!rest.empty()) {
            std::string_view names = rest;
            for (;;) {
                const size_t tab = names.find('\t');
                list << BusText(names.substr(0, tab));
                if (tab == std::string_view::npos) break;
                names = names.substr(tab + 1);
            }
        }
        out->values << QVariant(list);
        out->signature += "as";
        return;
    }
    default: return;
    }
    out->signature += line[0];
}

// The list variant the automation object hands DoPrint for a bus list: a
// one-dimensional array of strings from 0.
VARIANT AutomationList(const QStringList& names)
{
    VARIANT v;
    VariantInit(&v);
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, ULONG(names.size()));
    if (!array) Fail("no array");
    for (LONG i = 0; i < LONG(names.size()); ++i) {
        const QString& name = names[qsizetype(i)];
        BSTR item = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(name.utf16()), UINT(name.size()));
        if (!item || FAILED(SafeArrayPutElement(array, &i, item))) Fail("an array that takes no name");
        SysFreeString(item);
    }
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = array;
    return v;
}

void CheckRequestRanges(const PrintRequest& r)
{
    if (!r.pending) Fail("a request that is not pending");
    if (r.pageSelection < -32768 || r.pageSelection > 32767) Fail("a page selection beyond 16 bits");
    if (r.sizeIndex < -32768 || r.sizeIndex > 32767) Fail("a size index beyond 16 bits");
}

// What the job takes of the names: each one the call gave, in its place,
// none empty, up to the first empty name.
void CheckTaken(const std::vector<std::string>& taken, const QStringList& sent)
{
    if (qsizetype(taken.size()) > sent.size()) Fail("more names taken than sent");
    for (size_t k = 0; k < taken.size(); ++k) {
        if (taken[k].empty()) Fail("an empty name taken");
        if (taken[k] != sent[qsizetype(k)].toStdString()) Fail("a name taken that the call did not give");
    }
    if (qsizetype(taken.size()) < sent.size() && !sent[qsizetype(taken.size())].isEmpty())
        Fail("a name left before the list's first empty one");
}

struct KeptParameters {
    INT information = 0, pageSelection = 2, sizeIndex = 0;
};

// The same request from both forms of the list; the automation form also in
// the shapes no bus client makes (a single string, two dimensions), which
// must be refused with their error.
void CheckRequest(BOOL information, const QStringList& sent, const std::vector<std::string>& names, BOOL folders,
                  int pageSelection, int sizeIndex, KeptParameters* kept)
{
    if (names.size() != size_t(sent.size())) Fail("names lost or added on the way in");
    for (size_t k = 0; k < names.size(); ++k)
        if (names[k] != sent[qsizetype(k)].toStdString()) Fail("a name changed on the way in");
    const PrintRequest byNames = kmeprint::PrintRequestFromNames(information, names, folders, pageSelection, sizeIndex);
    CheckRequestRanges(byNames);
    if (byNames.listError) Fail("a list of names refused");
    if (byNames.pageSelection != qint16(quint16(pageSelection & 0xFFFF)) ||
        byNames.sizeIndex != qint16(quint16(sizeIndex & 0xFFFF)))
        Fail("a number not its low 16 bits");
    if (byNames.information != information || byNames.folders != folders) Fail("a flag changed on the way");
    if (byNames.names != names) Fail("the names changed on the way");
    const std::vector<std::string> taken = kmeprint::PrintJob::NamesUpToEmpty(byNames.names);
    CheckTaken(taken, sent);

    VARIANT list = AutomationList(sent);
    const PrintRequest byList =
        kmeprint::PrintRequestFromList(information, list, folders, short(pageSelection), short(sizeIndex));
    VariantClear(&list);
    CheckRequestRanges(byList);
    if (byList.listError) Fail("an automation list of strings refused");
    if (byList.pageSelection != byNames.pageSelection || byList.sizeIndex != byNames.sizeIndex)
        Fail("the two forms disagree on a number");
    if (kmeprint::PrintJob::NamesUpToEmpty(byList.names) != taken) Fail("the two forms take other names");

    VARIANT single;
    VariantInit(&single);
    single.vt = VT_BSTR;
    single.bstrVal = kvBstrFromUtf8(names.empty() ? "" : names[0].c_str());
    const PrintRequest bySingle = kmeprint::PrintRequestFromList(information, single, folders, 0, 0);
    VariantClear(&single);
    if (!bySingle.listError || bySingle.errorCode != 1001 || !bySingle.names.empty())
        Fail("a string for a list not refused as no array");
    SAFEARRAYBOUND bounds[2] = {{ULONG(sent.size()) + 1, 0}, {1, 0}};
    VARIANT square;
    VariantInit(&square);
    square.vt = VT_ARRAY | VT_BSTR;
    square.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
    if (!square.parray) Fail("no array");
    const PrintRequest bySquare = kmeprint::PrintRequestFromList(information, square, folders, 0, 0);
    VariantClear(&square);
    if (!bySquare.listError || bySquare.errorCode != 1002 || !bySquare.names.empty())
        Fail("a list of two dimensions not refused as such");

    // What the job command keeps for the next DoPrintActualPath.
    kept->information = byNames.information;
    kept->pageSelection = byNames.pageSelection;
    kept->sizeIndex = byNames.sizeIndex;
}

void CheckCall(const QString& interface, const QString& member, const Arguments& args, KeptParameters* kept)
{
    const PrintBusCall call = kmeprint::DecodePrintBusCall(interface, member, args.signature, args.values);
    const kmeprint::PrintBusMethod* method = nullptr;
    if (interface == kmeprint::kPrintBusInterface)
        for (const kmeprint::PrintBusMethod& m : kmeprint::PrintBusMethods())
            if (member == m.name) method = &m;
    const bool mark = interface == kmeprint::kMarkBusInterface && member == "ClearMark";
    if ((call.kind == PrintBusCall::notOurs) != (!method && !mark)) Fail("a method of ours left, or another taken");
    if (call.kind == PrintBusCall::notOurs) return;
    if (call.kind == PrintBusCall::refused) {
        if (call.errorName.isEmpty() || call.reason.isEmpty()) Fail("a refusal without its reason");
        if (!method || args.signature == method->in) Fail("a call of the method's own signature refused");
        return;
    }
    if (method && args.signature != method->in) Fail("a call of another signature taken");
    const auto number = [&](qsizetype k) { return args.values[k].toLongLong(); };
    switch (call.kind) {
    case PrintBusCall::doPrintActualPath: {
        const QStringList sent = args.values[0].toStringList();
        CheckRequest(kept->information, sent, call.names, FALSE, short(kept->pageSelection), short(kept->sizeIndex),
                     kept);
        break;
    }
    case PrintBusCall::doPrint: {
        if (call.information != args.values[0].toBool() || call.folders != args.values[1].toBool())
            Fail("a flag read wrong");
        if (call.pageSelection != number(2) || call.sizeIndex != number(3)) Fail("a number read wrong");
        const QStringList sent = args.values[4].toStringList();
        CheckRequest(call.information, sent, call.names, call.folders, call.pageSelection, call.sizeIndex, kept);
        break;
    }
    case PrintBusCall::showWindowApp:
        if (call.showCommand != number(0)) Fail("a show command read wrong");
        break;
    case PrintBusCall::doPrintDialog:
        if (call.window != args.values[0].toULongLong()) Fail("a window read wrong");
        break;
    case PrintBusCall::oleConnect:
        if (call.connect != args.values[0].toBool() || call.exitWhenHidden != args.values[1].toBool())
            Fail("a connection flag read wrong");
        break;
    default: break;
    }
    // Only the methods with a list carry names.
    if (call.kind != PrintBusCall::doPrint && call.kind != PrintBusCall::doPrintActualPath && !call.names.empty())
        Fail("names of a method without a list");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The bus's strings hold no zero characters.
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        if (data[i]) text.push_back(char(data[i]));
    KeptParameters kept;
    std::string_view rest = text;
    for (int calls = 0; calls < 16 && !rest.empty(); ++calls) {
        std::vector<std::string_view> lines;
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (line.empty()) break;
            lines.push_back(line);
        }
        if (lines.size() < 2) continue;
        Arguments args;
        for (size_t k = 2; k < lines.size() && k < 18; ++k) AddArgument(lines[k], &args);
        CheckCall(BusText(lines[0]), BusText(lines[1]), args, &kept);
    }
    return 0;
}
