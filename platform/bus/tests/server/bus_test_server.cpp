// The bus tests' server program: with "/Automation" it offers one object of
// CLSID_KvBusTestObject on the bus and ends when the object is released.
// KV_BUS_TEST_EXIT in its environment makes it end at once with that code.
#include "bus_test_object.h"

#include "win/bus.h"
#include "win/com_object.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

const KvDispatchEntry kRows[] = {
    {1, "Add", "\x03\x03", VT_I4},
    {2, "Echo", "\x08", VT_BSTR},
    {3, "Count", "\x0C", VT_I2},
    {4, "Fail", "", VT_EMPTY},
    {5, "IsOn", "\x0B", VT_BOOL},
    {6, "Close", "", VT_EMPTY},
    // By reference: a short, a long and a string, each changed in place.
    {7, "Grow", "\x42\x43\x48", VT_I2},
    {8, "Fill", "\x43\x42", VT_EMPTY},
};

class TestObject final
    : public KvComObject<TestObject, KvIids<IDispatch, IID_IDispatch>, KvIids<IKvDispatchMap, IID_IKvDispatchMap>> {
public:
    STDMETHODIMP GetDispatchEntries(const KvDispatchEntry** entries, UINT* count) override
    {
        *entries = kRows;
        *count = UINT(std::size(kRows));
        return S_OK;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    STDMETHODIMP GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // The arguments arrive converted to the rows' types, last first.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* result, EXCEPINFO* info, UINT*) override
    {
        VariantInit(result);
        switch (id) {
        case 1:
            result->vt = VT_I4;
            result->lVal = p->rgvarg[1].lVal + p->rgvarg[0].lVal;
            return S_OK;
        case 2: {
            const std::string text = "echo " + kvBstrToUtf8(p->rgvarg[0].bstrVal);
            result->vt = VT_BSTR;
            result->bstrVal = kvBstrFromUtf8(text.c_str());
            return S_OK;
        }
        case 3: {
            LONG upper = -1;
            SafeArrayGetUBound(p->rgvarg[0].parray, 1, &upper);
            result->vt = VT_I2;
            result->iVal = short(upper + 1);
            return S_OK;
        }
        case 4:
            info->wCode = 1001;
            info->bstrDescription = kvBstrFromUtf8("no list");
            return DISP_E_EXCEPTION;
        case 5:
            result->vt = VT_BOOL;
            result->boolVal = p->rgvarg[0].boolVal ? VARIANT_FALSE : VARIANT_TRUE;
            return S_OK;
        case 6:
            // The program ends the object under its client's reference, as
            // a program closing its document does.
            KvBusDisconnectObject(this);
            QTimer::singleShot(0, qApp, [this] {
                delete this;
                QTimer::singleShot(500, qApp, &QCoreApplication::quit);
            });
            return S_OK;
        case 7: {
            VARIANT& n = p->rgvarg[2];
            VARIANT& l = p->rgvarg[1];
            VARIANT& t = p->rgvarg[0];
            if (n.vt != (VT_BYREF | VT_I2) || l.vt != (VT_BYREF | VT_I4) || t.vt != (VT_BYREF | VT_BSTR))
                return DISP_E_TYPEMISMATCH;
            result->vt = VT_I2;
            result->iVal = *n.piVal;
            *n.piVal = short(*n.piVal + 1);
            *l.plVal *= 2;
            const std::string grown = kvBstrToUtf8(*t.pbstrVal) + " grown";
            SysFreeString(*t.pbstrVal);
            *t.pbstrVal = kvBstrFromUtf8(grown.c_str());
            return S_OK;
        }
        case 8:
            // No result: the reply is the out values alone.
            *p->rgvarg[1].plVal = -70000;
            *p->rgvarg[0].piVal = -3;
            return S_OK;
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

    // The program ran for this object.
    void LastRelease()
    {
        delete this;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

void noLock(BOOL) {}

class Factory final : public KvClassFactory<Factory, &noLock> {
public:
    TestObject* NewInstance() { return new TestObject; }
};

} // namespace

int main(int argc, char** argv)
{
    if (const char* code = std::getenv("KV_BUS_TEST_EXIT")) return std::atoi(code);
    QCoreApplication app(argc, argv);
    if (argc < 2 || strcasecmp(argv[1], "/Automation") != 0) return 2;
    CoInitialize(nullptr);
    auto* factory = new Factory;
    factory->AddRef();
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_KvBusTestObject, factory, CLSCTX_INPROC_SERVER, 0, &cookie);
    if (!KvBusServeAutomation() || !KvBusClaimInstance(kBusTestProduct)) return 3;
    const int rc = app.exec();
    CoRevokeClassObject(cookie);
    factory->Release();
    CoUninitialize();
    return rc;
}
