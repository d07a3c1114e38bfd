// Dispatch maps: ids in row order, argument conversion to the rows' types,
// exceptions raised to the caller, the rows offered to bus servers, and the
// driver that calls an object by id; the file lists' two forms.
#include "mfc_test_util.h"

#include "mfc/dispatch.h"
#include "mfc/name_list.h"

#include <string>
#include <vector>

namespace {

// Drives a small automation target over the two routes a caller has: raw Invoke calls, whose
// result code and argument index are compared, and COleDispatchDriver, whose InvokeHelper reports
// failures as exceptions. The target's members record what they receive in opened and shown, so a
// test can tell a refused call from one that ran. Member ids are positions in the dispatch map, so
// the literal ids in the tests depend on its row order. The second half converts lists of names
// between zero-separated bytes and BSTR arrays and checks the sizes, the bounds and the errors for
// wrong forms.
class Automated : public CCmdTarget {
public:
    Automated() { EnableAutomation(); }
    short Open(LPCSTR path)
    {
        opened = path;
        return 1;
    }
    void Show(short command) { shown = command; }
    LONG Sum(BOOL twice, LONG n) { return twice ? 2 * n : n; }
    BSTR Name() { return kvBstrFromUtf8(opened.c_str()); }
    short Refuse(const VARIANT& v)
    {
        // The type must match exactly, so a single string or a number raises the exception; its
        // code and text are what the caller's handler compares.
        if (v.vt != (VT_ARRAY | VT_BSTR)) AfxThrowOleDispatchException(1001, "not a list");
        return 0;
    }

    // Out values: the position and the name the caller's string is replaced by.
    LONG Where(short* x, LONG* y, BSTR* name)
    {
        *x = short(*x + 1);
        *y = 70000;
        // The incoming string passes to this member, which must free it before overwriting the
        // pointer, or it leaks; the caller frees the replacement.
        SysFreeString(*name);
        *name = kvBstrFromUtf8(opened.c_str());
        return 1;
    }

    std::string opened;
    // No test passes -1 to Show, so finding it still here proves that a refused call never reached
    // the member.
    short shown = -1;

    DECLARE_DISPATCH_MAP()
};

// The order gives the ids: Open 1, Show 2, Sum 3, Name 4, Refuse 5, Where 6. A row inserted before
// the end renumbers those after it and breaks the literal ids below.
BEGIN_DISPATCH_MAP(Automated, CCmdTarget)
DISP_FUNCTION(Automated, "Open", Open, VT_I2, VTS_LPCSTR)
DISP_FUNCTION(Automated, "Show", Show, VT_EMPTY, VTS_I2)
DISP_FUNCTION(Automated, "Sum", Sum, VT_I4, VTS_BOOL VTS_I4)
DISP_FUNCTION(Automated, "Name", Name, VT_BSTR, VTS_NONE)
DISP_FUNCTION(Automated, "Refuse", Refuse, VT_I2, VTS_VARIANT)
DISP_FUNCTION(Automated, "Where", Where, VT_I4, VTS_PI2 VTS_PI4 VTS_PBSTR)
END_DISPATCH_MAP()

VARIANT i2(short n)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = n;
    return v;
}

TEST(DispatchMap, RowsNumberFromOneAndTheirArgumentsConvertToTheRowsTypes)
{
    Automated target;
    // FALSE adds no reference, so nothing is released for this pointer and it is good only while
    // target lives.
    IDispatch* object = target.GetIDispatch(FALSE);
    ASSERT_NE(object, nullptr);
    IKvDispatchMap* map = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IKvDispatchMap, reinterpret_cast<void**>(&map)), S_OK);
    const KvDispatchEntry* rows = nullptr;
    UINT count = 0;
    ASSERT_EQ(map->GetDispatchEntries(&rows, &count), S_OK);
    // Balances the QueryInterface above. The rows are read after this, so they must not depend on
    // that reference.
    map->Release();
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_STREQ(rows[2].name, "Sum");
    // The VTS_ macros are string literals that join into one byte per parameter: VT_BOOL is 11 and
    // VT_I4 is 3, in declaration order.
    EXPECT_STREQ(rows[2].params, "\x0B\x03");
    EXPECT_EQ(rows[3].result, VT_BSTR);

    COleDispatchDriver driver;
    driver.AttachDispatch(object, FALSE);
    short opened = 0;
    // The caller describes a BSTR while the row asks for an LPCSTR, so the text is converted on
    // the way; the non-ASCII letter shows that UTF-8 survives it.
    driver.InvokeHelper(1, DISPATCH_METHOD, VT_I2, &opened, reinterpret_cast<const BYTE*>(VTS_BSTR), "/tmp/ä.png");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(target.opened, "/tmp/ä.png");
    CString name;
    driver.InvokeHelper(4, DISPATCH_METHOD, VT_BSTR, &name, reinterpret_cast<const BYTE*>(VTS_NONE));
    EXPECT_STREQ(name, "/tmp/ä.png");
    // A BOOL row takes a short; an I2 row refuses a value out of its range.
    LONG sum = 0;
    // The 7 becomes a true BOOL, so Sum returns 2 * 21 = 42; taken as false it would give 21.
    driver.InvokeHelper(3, DISPATCH_METHOD, VT_I4, &sum, reinterpret_cast<const BYTE*>(VTS_I2 VTS_I4), 7, 21);
    EXPECT_EQ(sum, 42);
    VARIANT args[] = {i2(0)};
    args[0].vt = VT_I4;
    // 70000 is above 32767, the largest value a short holds, so converting it for Show must fail
    // instead of cutting it off.
    args[0].lVal = 70000;
    DISPPARAMS params{args, nullptr, 1, 0};
    // Starts at a value no argument index here can have, so the 0 checked below must have been
    // written by Invoke.
    UINT argError = 99;
    EXPECT_EQ(object->Invoke(2, IID{}, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argError), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 0u);
    EXPECT_EQ(target.shown, -1);
    args[0] = i2(5);
    EXPECT_EQ(object->Invoke(2, IID{}, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(target.shown, 5);
    // The array stays as it was; only the count tells Invoke that the one argument of Show is
    // missing.
    params.cArgs = 0;
    EXPECT_EQ(object->Invoke(2, IID{}, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(object->Invoke(9, IID{}, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
    driver.DetachDispatch();
}

TEST(DispatchMap, OutValuesReachTheCallersVariablesAndValuesAreNoReferences)
{
    Automated target;
    target.opened = "/home/ü/pictures";
    COleDispatchDriver driver;
    driver.AttachDispatch(target.GetIDispatch(FALSE), FALSE);
    short x = 9;
    LONG y = 0, found = 0;
    // Has to be an allocated BSTR, not a literal, because Where frees it.
    BSTR name = kvBstrFromUtf8("a buffer the caller made");
    driver.InvokeHelper(6, DISPATCH_METHOD, VT_I4, &found, reinterpret_cast<const BYTE*>(VTS_PI2 VTS_PI4 VTS_PBSTR), &x,
                        &y, &name);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 70000);
    EXPECT_EQ(kvBstrToUtf8(name), "/home/ü/pictures");
    SysFreeString(name);

    // A plain short where the row wants a reference: refused before the member runs.
    VARIANT args[3];
    for (VARIANT& v : args) VariantInit(&v);
    name = nullptr;
    // Arguments lie in reverse order in DISPPARAMS: args[2] is the first parameter, x, and args[0]
    // the last, name. The error index 2 below therefore means x.
    args[2].vt = VT_I2, args[2].iVal = 1;
    args[1].vt = VT_BYREF | VT_I4, args[1].plVal = &y;
    args[0].vt = VT_BYREF | VT_BSTR, args[0].pbstrVal = &name;
    DISPPARAMS params{args, nullptr, 3, 0};
    // Where would set this to 70000, so an unchanged 5 shows that it did not run.
    y = 5;
    UINT argError = 99;
    IDispatch* object = target.GetIDispatch(FALSE);
    EXPECT_EQ(object->Invoke(6, IID{}, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argError), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 2u);
    EXPECT_EQ(y, 5);
    // A null pointer is no reference either.
    try {
        driver.InvokeHelper(6, DISPATCH_METHOD, VT_I4, &found, reinterpret_cast<const BYTE*>(VTS_PI2 VTS_PI4 VTS_PBSTR),
                            &x, nullptr, &name);
        ADD_FAILURE() << "no exception";
    } catch (COleException* e) {
        EXPECT_EQ(e->m_sc, E_INVALIDARG);
        // MFC exceptions are thrown as pointers, and the handler that ends one has to delete it.
        e->Delete();
    }
    driver.DetachDispatch();
}

TEST(DispatchMap, AMethodsExceptionReachesTheCallerWithItsCodeAndText)
{
    Automated target;
    COleDispatchDriver driver;
    driver.AttachDispatch(target.GetIDispatch(FALSE), FALSE);
    VARIANT notAList = i2(3);
    short result = 0;
    try {
        driver.InvokeHelper(5, DISPATCH_METHOD, VT_I2, &result, reinterpret_cast<const BYTE*>(VTS_VARIANT), &notAList);
        // COleDispatchException does not derive from COleException in MFC, so the two kinds of
        // failure need separate handlers.
        ADD_FAILURE() << "no exception";
    } catch (COleDispatchException* e) {
        EXPECT_EQ(e->m_wCode, 1001);
        EXPECT_STREQ(e->m_strDescription, "not a list");
        e->Delete();
    }
    // Other failures come as COleException with the call's code.
    try {
        driver.InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_NONE));
        ADD_FAILURE() << "no exception";
    } catch (COleException* e) {
        EXPECT_EQ(e->m_sc, DISP_E_MEMBERNOTFOUND);
        e->Delete();
    }
    driver.DetachDispatch();
}

TEST(DispatchMap, ATargetWithoutAMapKnowsNoNames)
{
    CCmdTarget target;
    target.EnableAutomation();
    BSTR name = kvBstrFromUtf8("Open");
    // Starts at 0 so that DISPID_UNKNOWN, which is -1, must have been stored even though the
    // lookup failed.
    DISPID id = 0;
    EXPECT_EQ(target.GetIDispatch(FALSE)->GetIDsOfNames(IID{}, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    SysFreeString(name);
}

} // namespace

namespace {

// ---- file lists ----

TEST(NameList, ListsTravelBothWaysAndEveryReadIsBoundedByItsLength)
{
    // The length is kept beside the bytes because the lists hold zeros inside, where strlen would
    // stop early.
    struct Case {
        const char* bytes;
        size_t length;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a.png\0b c.jpg\0\0", 15, {"a.png", "b c.jpg"}},
        {"a\0\0ignored\0\0", 13, {"a"}}, // the first empty name ends the list
        {"\0", 1, {}},                   // only the terminator
        {"abc", 3, {"abc"}},             // no zero at all: the length ends it
        {"abc\0de", 6, {"abc", "de"}},   // a last name without its zero
        {"x\0y\0\0", 2, {"x"}},          // bytes past the length are never read
    };
    for (const Case& c : cases) {
        // Left uninitialised on purpose of the call: NameListToVariant must treat it as output and
        // not clear an old value.
        VARIANT v;
        ASSERT_EQ(NameListToVariant(c.bytes, c.length, &v), int(c.names.size())) << c.bytes;
        ASSERT_EQ(v.vt, VT_ARRAY | VT_BSTR);
        // A null buffer of size 0 asks for the bytes needed and writes nothing.
        const size_t need = NameListFromArray(v, nullptr, 0);
        // The size is 10 more than the names with their zeros. For a.png and b c.jpg that is 10 +
        // 6 + 8 = 24.
        size_t expected = 10;
        for (const std::string& n : c.names) expected += n.size() + 1;
        EXPECT_EQ(need, expected);
        // Filled with x so that a zero found at the end must have been written.
        std::vector<char> buffer(need, 'x');
        EXPECT_EQ(NameListFromArray(v, buffer.data(), buffer.size()), c.names.size());
        size_t at = 0;
        for (const std::string& n : c.names) {
            EXPECT_EQ(std::string(buffer.data() + at), n);
            at += n.size() + 1;
        }
        EXPECT_EQ(buffer[at], 0) << "the list ends with an empty name";
        // A buffer one byte short of the names gets no names, and no byte past it.
        std::vector<char> small(at, 'x');
        // With no names the buffer has size 0 and its pointer may be null, which would be the size
        // query again, so that case is left out.
        if (!c.names.empty()) EXPECT_EQ(NameListFromArray(v, small.data(), small.size()), 0u);
        VariantClear(&v);
    }
}

TEST(NameList, ListsOfTheWrongFormRaiseTheirAutomationErrors)
{
    VARIANT notArray;
    VariantInit(&notArray);
    notArray.vt = VT_BSTR;
    notArray.bstrVal = kvBstrFromUtf8("a.png");
    const SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 0}};
    VARIANT grid;
    VariantInit(&grid);
    grid.vt = VT_ARRAY | VT_BSTR;
    // The element type is right and only the second dimension is wrong, which separates code 1002
    // from the 1001 of a value that is no array.
    grid.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
    const struct {
        const VARIANT* list;
        WORD code;
    } cases[] = {{&notArray, 1001}, {&grid, 1002}};
    for (const auto& c : cases) {
        try {
            NameListFromArray(*c.list, nullptr, 0);
            ADD_FAILURE() << "no exception for " << c.code;
        } catch (COleDispatchException* e) {
            EXPECT_EQ(e->m_wCode, c.code);
            e->Delete();
        }
    }
    VariantClear(&notArray);
    VariantClear(&grid);
}

} // namespace
