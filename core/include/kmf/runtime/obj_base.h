// CObjBase: the reference-counted base of everything held in the node
// database (servers, nodes and their payloads).
//
// Reference convention: a CObjBase object is born holding ONE reference,
// which belongs to its creator; the last Release deletes it. This differs
// from the library's COM-style classes, which start at zero and get their
// first reference from whoever created them. Never derive a COM-style class
// from CObjBase, and never AddRef a freshly made CObjBase "to own it".
#pragma once

#include "kmf/export.h"

class KMF_API CObjBase {
public:
    CObjBase();
    CObjBase(CObjBase& other);
    CObjBase& operator=(CObjBase& other);
    virtual ~CObjBase();

    // Interlocked; both return the count as read after the change. Release
    // deletes the object when the count reaches zero and then returns 0.
    virtual unsigned AddRef();
    virtual unsigned Release();
    virtual void SetParent(CObjBase* parent);

protected:
    CObjBase* m_pParent; // not owned, not counted
    DWORD m_dwReserved;  // for derived classes; copied, never read here
    LONG m_cRef;
};
