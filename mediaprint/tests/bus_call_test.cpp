// What a client's bus call asks of the print program: the method, the
// refusal of a call of another signature, the numbers as the print block
// carries them, and the list in its two forms.
#include "bus_call.h"
#include "print_request.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace kmeprint;

namespace {

// Builds the one-dimensional, zero-based BSTR array in which an automation client passes its list.
// The caller owns the result and must call VariantClear on it, which destroys the array together
// with its strings.
VARIANT stringArray(const std::vector<const char*>& names)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = SafeArrayCreateVector(VT_BSTR, 0, ULONG(names.size()));
    for (LONG i = 0; i < LONG(names.size()); ++i) {
        BSTR name = kvBstrFromUtf8(names[size_t(i)]);
        // The array stores its own copy of the string, so the local BSTR has to be freed on every
        // pass or it would leak.
        SafeArrayPutElement(v.parray, &i, name);
        SysFreeString(name);
    }
    return v;
}

} // namespace

TEST(BusCall, MethodsAreTakenOnlyWithTheirOwnSignature)
{
    const QVariant list = QVariant(QStringList{"/p/a.jpg"});
    // Interface and member are matched as a pair: ClearMark counts under org.kavren.OA and DoPrint
    // under org.kavren.PrintOA, and swapping them gives notOurs. A known pair with wrong argument
    // types gives refused instead, and the caller then gets an error to send back.
    struct Case {
        const char* interface;
        const char* member;
        const char* signature;
        QList<QVariant> arguments;
        PrintBusCall::Kind kind;
    } cases[] = {
        {"org.kavren.PrintOA", "DoPrint", "bbiias", {true, false, 2, 3, list}, PrintBusCall::doPrint},
        {"org.kavren.PrintOA", "DoPrintActualPath", "as", {list}, PrintBusCall::doPrintActualPath},
        {"org.kavren.PrintOA", "OLEConnect", "bb", {true, true}, PrintBusCall::oleConnect},
        {"org.kavren.PrintOA", "GetPrintData", "", {}, PrintBusCall::getPrintData},
        {"org.kavren.OA", "ClearMark", "", {}, PrintBusCall::clearMark},
        // A shell's integers for the flags, a string for the list.
        {"org.kavren.PrintOA", "DoPrint", "iiiis", {0, 0, 2, 0, QString("/p/a.jpg")}, PrintBusCall::refused},
        {"org.kavren.PrintOA", "ShowWindowApp", "i", {5}, PrintBusCall::refused},
        // A signature that says more arguments than the call holds.
        {"org.kavren.PrintOA", "OLEConnect", "bb", {true}, PrintBusCall::refused},
        {"org.kavren.PrintOA", "ClearMark", "", {}, PrintBusCall::notOurs},
        {"org.kavren.OA", "DoPrint", "bbiias", {true, false, 2, 3, list}, PrintBusCall::notOurs},
        {"org.kavren.ViewerOA", "FileOpen", "s", {QString("/p/a.jpg")}, PrintBusCall::notOurs},
        {"", "ExitApp", "", {}, PrintBusCall::notOurs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.interface) + "." + c.member + "(" + c.signature + ")");
        const PrintBusCall call = DecodePrintBusCall(c.interface, c.member, c.signature, c.arguments);
        EXPECT_EQ(call.kind, c.kind);
        // Only a refusal is checked for an error name and a reason; for the other kinds the table
        // fixes the kind alone.
        if (c.kind == PrintBusCall::refused) {
            EXPECT_EQ(call.errorName, "org.freedesktop.DBus.Error.InvalidArgs");
            EXPECT_TRUE(call.reason.startsWith("expected (")) << call.reason.toStdString();
        }
    }
}

TEST(BusCall, ADoPrintCarriesItsNamesAndTheLow16BitsOfItsNumbers)
{
    const QStringList names{"/p/Grüße.jpg", "", "/p/after.jpg"};
    // Both numbers lie outside 16 bits but end in the same low word: 65537 is 0x10001 and -65535
    // is 0xFFFF0001, so each comes out as 1 in the request.
    const PrintBusCall call =
        DecodePrintBusCall("org.kavren.PrintOA", "DoPrint", "bbiias", {true, true, 65537, -65535, QVariant(names)});
    ASSERT_EQ(call.kind, PrintBusCall::doPrint);
    // Decoding keeps the empty name in the middle and the name after it; nothing is cut off at
    // this stage.
    EXPECT_EQ(call.names, (std::vector<std::string>{"/p/Grüße.jpg", "", "/p/after.jpg"}));
    const PrintRequest r =
        PrintRequestFromNames(call.information, call.names, call.folders, call.pageSelection, call.sizeIndex);
    EXPECT_TRUE(r.pending);
    EXPECT_EQ(r.information, TRUE);
    EXPECT_EQ(r.folders, TRUE);
    EXPECT_EQ(r.pageSelection, 1);
    EXPECT_EQ(r.sizeIndex, 1);
    // The low word is read as signed: 0x1FFFF keeps 0xFFFF, which is -1, and 0xFFFE is -2.
    EXPECT_EQ(PrintRequestFromNames(FALSE, {}, FALSE, 0x1FFFF, 0xFFFE).pageSelection, -1);
    EXPECT_EQ(PrintRequestFromNames(FALSE, {}, FALSE, 0x1FFFF, 0xFFFE).sizeIndex, -2);
}

TEST(BusCall, TheAutomationListGivesTheNamesOrTheErrorOfItsForm)
{
    VARIANT list = stringArray({"/p/Grüße.jpg", "/p/b.png", "", "/p/after.jpg"});
    const PrintRequest r = PrintRequestFromList(FALSE, list, FALSE, 2, 3);
    // The list is cleared before the request is examined, so the request must hold its own copies
    // of the names.
    VariantClear(&list);
    EXPECT_FALSE(r.listError);
    // The list ends at its first empty name, as the job takes it.
    EXPECT_EQ(r.names, (std::vector<std::string>{"/p/Grüße.jpg", "/p/b.png"}));
    EXPECT_EQ(r.pageSelection, 2);
    EXPECT_EQ(r.sizeIndex, 3);

    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = kvBstrFromUtf8("/p/a.jpg");
    const PrintRequest single = PrintRequestFromList(FALSE, text, FALSE, 2, 0);
    VariantClear(&text);
    // A bare string is not an array, yet the request still becomes pending; the error travels in
    // it as code 1001.
    EXPECT_TRUE(single.pending);
    EXPECT_TRUE(single.listError);
    EXPECT_EQ(single.errorCode, 1001);

    // Two dimensions of two elements each, both counted from 0. The element type is right and only
    // the shape is wrong, which is why the code is 1002 and not 1001.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    VARIANT square;
    VariantInit(&square);
    square.vt = VT_ARRAY | VT_BSTR;
    square.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
    const PrintRequest two = PrintRequestFromList(FALSE, square, FALSE, 2, 0);
    VariantClear(&square);
    EXPECT_TRUE(two.listError);
    EXPECT_EQ(two.errorCode, 1002);
    EXPECT_TRUE(two.names.empty());
}
