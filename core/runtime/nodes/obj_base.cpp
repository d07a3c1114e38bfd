// CObjBase: reference counting of the node database's objects.
#include "kmf/runtime/obj_base.h"

#include "win/sync.h"

// Objects start with one reference belonging to their creator and delete themselves when the last
// one is released.
CObjBase::CObjBase() : m_pParent(nullptr), m_dwReserved(0), m_cRef(1) {}

CObjBase::CObjBase(CObjBase& other) : m_pParent(other.m_pParent), m_dwReserved(other.m_dwReserved), m_cRef(1) {}

CObjBase& CObjBase::operator=(CObjBase& other)
{
    // The count is left alone, since references belong to the object and not to its value.
    m_pParent = other.m_pParent;
    m_dwReserved = other.m_dwReserved;
    return *this;
}

CObjBase::~CObjBase() {}

unsigned CObjBase::AddRef()
{
    InterlockedIncrement(&m_cRef);
    return static_cast<unsigned>(__atomic_load_n(&m_cRef, __ATOMIC_SEQ_CST));
}

unsigned CObjBase::Release()
{
    // The decrement's own result decides, so only the thread that reaches zero deletes.
    if (InterlockedDecrement(&m_cRef) != 0) return static_cast<unsigned>(__atomic_load_n(&m_cRef, __ATOMIC_SEQ_CST));
    delete this;
    return 0;
}

void CObjBase::SetParent(CObjBase* parent)
{
    m_pParent = parent;
}
