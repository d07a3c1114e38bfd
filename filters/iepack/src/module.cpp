// The module's entry points over the class table: the class objects, the
// filter descriptions that the capabilities add-in registers at start-up,
// and the unload test.
#include "class_table.h"

#include "iepack/filters.h"
#include "iepack/translate.h"

#include "win/com_object.h"

#include <atomic>
#include <new>

namespace iepack {
namespace {

std::atomic<long> g_locks{0};

void LockFromFactory(BOOL lock)
{
    ModuleLock(lock != FALSE);
}

class ClassObject final : public KvClassFactory<ClassObject, &LockFromFactory> {
public:
    explicit ClassObject(const ClassRow& row) : row_(row) { ModuleLock(true); }
    ~ClassObject() override { ModuleLock(false); }
    IUnknown* NewInstance() { return row_.create(); }

private:
    const ClassRow& row_;
};

} // namespace

void ModuleLock(bool lock)
{
    if (lock)
        ++g_locks;
    else
        --g_locks;
}

long ModuleLocks()
{
    return g_locks.load();
}

} // namespace iepack

using namespace iepack;

IEPACK_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    for (int i = 0; i < kClassRowCount; ++i)
        if (*kClassRows[i].clsid == clsid)
            return KvQueryNewObject(new (std::nothrow) ClassObject(kClassRows[i]), iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

IEPACK_API HRESULT DllCanUnloadNow()
{
    return ModuleLocks() == 0 ? S_OK : S_FALSE;
}

IEPACK_API HRESULT KmfGetFilterInfo(ULONG index, IMorFilterInfo** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Every class of the table is a filter and its own description.
    if (index >= static_cast<ULONG>(kClassRowCount)) return S_FALSE;
    IUnknown* object = kClassRows[index].create();
    if (!object) return E_OUTOFMEMORY;
    return KvQueryNewObject(object, IID_IMorFilterInfo, reinterpret_cast<void**>(out));
}
