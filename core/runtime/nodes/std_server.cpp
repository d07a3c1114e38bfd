// CStdServer and CStdNode: the doubly linked node list with its index table.
#include "kmf/runtime/std_server.h"

#include <cstring>

#include "kmf/runtime/kdbe.h"

// Keeps nodes in a doubly linked list with an optional array that maps positions to nodes. Attach
// and Detach change links, count and owner together and then rebuild the array, so with the index
// on each change costs a pass over the list while lookup by position is direct. The list owns its
// nodes, and a node owns its label and one reference to its object. Locking takes a reference that
// helps keep the server alive until Unlock.
CStdNode::CStdNode(CObjBase* obj)
    : m_pServer(nullptr), m_pData(obj), m_pPrev(nullptr), m_pNext(nullptr), m_pszLabel(nullptr),
      m_dwFlags(KDBE_NODE_DETACHED), m_dwIndex(0xFFFFFFFFu)
{}

CStdNode::~CStdNode()
{
    delete[] m_pszLabel;
    m_pszLabel = nullptr;
    if (m_pData) {
        CObjBase* data = m_pData;
        m_pData = nullptr;
        data->Release();
    }
}

void CStdServer::InitEmpty()
{
    m_nCount = 0;
    m_pFirst = nullptr;
    m_pLast = nullptr;
    m_bFastIndex = 0;
    m_ppIndex = nullptr;
}

CStdServer::CStdServer() : CServer()
{
    InitEmpty();
}

CStdServer::~CStdServer()
{
    CStdNode* node = m_pFirst;
    while (node) {
        // Detach clears the links and Release may free the node, so the successor is saved first.
        // Detaching also leaves a node that others still hold without a pointer to the dying
        // server.
        CStdNode* next = node->m_pNext;
        Detach(node);
        node->Release();
        node = next;
    }
    DestroyFastIndex();
}

void CStdServer::CopyNodesFrom(CStdServer& other)
{
    // The server's own nodes go first, so other must be a different server.
    while (CStdNode* node = m_pFirst) {
        Detach(node);
        node->Release();
    }
    DestroyFastIndex();
    m_bFastIndex = other.m_bFastIndex;
    for (CStdNode* src = other.m_pFirst; src; src = src->m_pNext) {
        // Each copy shares the object and releases it when destroyed, so it needs a reference of
        // its own; the label is duplicated.
        if (src->m_pData) src->m_pData->AddRef();
        CStdNode* copy = new CStdNode(src->m_pData);
        KDBESetLabel(copy, src->m_pszLabel);
        copy->m_dwFlags = src->m_dwFlags;
        Attach(copy, m_pLast);
    }
}

CStdNode* CStdServer::GetFirst()
{
    return m_pFirst;
}

CStdNode* CStdServer::GetLast()
{
    return m_pLast;
}

CStdNode* CStdServer::GetPrev(CStdNode* node)
{
    return node ? node->m_pPrev : nullptr;
}

CStdNode* CStdServer::GetNext(CStdNode* node)
{
    return node ? node->m_pNext : nullptr;
}

CStdNode* CStdServer::Attach(CStdNode* node, CStdNode* after)
{
    if (!node) return nullptr;
    // A null after means the front. The node must not be in a list already, since its old
    // neighbours are not updated.
    if (!after) {
        node->m_pPrev = nullptr;
        node->m_pNext = m_pFirst;
        if (m_pFirst)
            m_pFirst->m_pPrev = node;
        else
            m_pLast = node;
        m_pFirst = node;
    } else {
        node->m_pPrev = after;
        node->m_pNext = after->m_pNext;
        after->m_pNext = node;
        if (node->m_pNext)
            node->m_pNext->m_pPrev = node;
        else
            m_pLast = node;
    }
    ++m_nCount;
    node->m_pServer = this;
    node->m_dwFlags &= ~KDBE_NODE_DETACHED;
    // Positions behind the new node have shifted, so the table is rebuilt.
    CreateFastIndex();
    return node;
}

CStdNode* CStdServer::Detach(CStdNode* node)
{
    if (!node) return nullptr;
    if (node->m_pPrev)
        node->m_pPrev->m_pNext = node->m_pNext;
    else
        m_pFirst = node->m_pNext;
    if (node->m_pNext)
        node->m_pNext->m_pPrev = node->m_pPrev;
    else
        m_pLast = node->m_pPrev;
    --m_nCount;
    // The list's reference passes to the caller; m_dwIndex keeps its old value.
    node->m_pServer = nullptr;
    node->m_dwFlags |= KDBE_NODE_DETACHED;
    node->m_pPrev = nullptr;
    node->m_pNext = nullptr;
    CreateFastIndex();
    return node;
}

CStdNode* CStdServer::FindNode(void* data)
{
    for (CStdNode* node = m_pFirst; node; node = node->m_pNext)
        if (node->m_pData == data) return node;
    return nullptr;
}

void CStdServer::EnableFastIndex(int flag)
{
    if (flag == m_bFastIndex) return;
    m_bFastIndex = flag;
    if (flag)
        CreateFastIndex();
    else
        DestroyFastIndex();
}

void CStdServer::DestroyFastIndex()
{
    delete[] m_ppIndex;
    m_ppIndex = nullptr;
}

void CStdServer::CreateFastIndex()
{
    DestroyFastIndex();
    // With no table, GetNode and GetAbsIndex walk the list instead.
    if (m_nCount == 0 || !m_bFastIndex) return;
    m_ppIndex = new CStdNode*[m_nCount];
    unsigned i = 0;
    for (CStdNode* node = GetFirst(); node && i < m_nCount; node = node->m_pNext, ++i) {
        m_ppIndex[i] = node;
        node->m_dwIndex = i;
    }
}

CStdNode* CStdServer::GetNode(unsigned index)
{
    // Wrapped negative positions such as 0xFFFFFFFF end here too.
    if (index >= m_nCount) return nullptr;
    if (m_ppIndex) return m_ppIndex[index];
    CStdNode* node = GetFirst();
    for (unsigned i = 0; i < index && node; ++i) node = GetNext(node);
    return node;
}

unsigned CStdServer::GetAbsIndex(CStdNode* node)
{
    if (!node) return 0xFFFFFFFFu;
    if (m_ppIndex) {
        // The stored position survives a detach; only trust it while the
        // table still holds the node there.
        const unsigned index = node->m_dwIndex;
        if (node->m_pServer == this && index < m_nCount && m_ppIndex[index] == node) return index;
        return 0xFFFFFFFFu;
    }
    unsigned i = 0;
    for (CStdNode* walk = GetFirst(); walk; walk = GetNext(walk), ++i)
        if (walk == node) return i;
    return 0xFFFFFFFFu;
}

void CStdServer::LockForRead()
{
    AddRef();
}

void CStdServer::LockForWrite()
{
    AddRef();
}

void CStdServer::Unlock()
{
    // May drop the last reference and destroy the server, so no member may be touched afterwards.
    Release();
}
