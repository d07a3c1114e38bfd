// CIterator: a cursor over a CStdServer built on the KDBE functions.
#include "kmf/runtime/node_iterator.h"

// Moves a cursor through a server's node list and routes the list work to the KDBE functions. It
// holds plain pointers to the current and a stored node, without references of its own. Adding a
// node makes it current, and Delete and Remove repair both pointers before the node leaves the
// list; nodes removed by another route are not noticed. Locks taken here are counted, so the
// destructor can give back those still open. The constructor accepts a null server, but lookups
// and additions need a real one.
CIterator::CIterator(CStdServer* server)
    : m_pCurrent(nullptr), m_pStored(nullptr), m_pServer(server), m_bLocked(0), m_nLockDepth(0)
{
    if (m_pServer) {
        m_pServer->LockForRead();
        m_pCurrent = m_pServer->GetFirst();
        m_pServer->Unlock();
    }
}

CIterator::~CIterator()
{
    while (m_bLocked) Unlock();
}

void CIterator::LockForRead()
{
    m_pServer->LockForRead();
    m_bLocked = 1;
    ++m_nLockDepth;
}

void CIterator::LockForWrite()
{
    m_pServer->LockForWrite();
    m_bLocked = 1;
    ++m_nLockDepth;
}

void CIterator::Unlock()
{
    // Without a lock of its own the cursor must not give back a reference that someone else holds.
    if (!m_bLocked) return;
    // Clear the state first: the last Unlock may destroy the server.
    if (--m_nLockDepth <= 0) {
        m_nLockDepth = 0;
        m_bLocked = 0;
    }
    m_pServer->Unlock();
}

CStdNode* CIterator::FirstPos()
{
    m_pCurrent = KDBEGetFirstNode(m_pServer);
    return m_pCurrent;
}

void CIterator::SetFirstPos()
{
    m_pCurrent = KDBEGetFirstNode(m_pServer);
}

CStdNode* CIterator::LastPos()
{
    m_pCurrent = KDBEGetLastNode(m_pServer);
    return m_pCurrent;
}

void CIterator::SetLastPos()
{
    m_pCurrent = KDBEGetLastNode(m_pServer);
}

CStdNode* CIterator::NextPos()
{
    // Stepping past the last node leaves null, and the cursor stays there until it is placed
    // again.
    if (m_pCurrent) m_pCurrent = KDBEGetNextNode(m_pCurrent);
    return m_pCurrent;
}

CStdNode* CIterator::PrevPos()
{
    if (m_pCurrent) m_pCurrent = KDBEGetPrevNode(m_pCurrent);
    return m_pCurrent;
}

void CIterator::SetPos(CStdNode* node)
{
    m_pCurrent = node;
}

CStdNode* CIterator::GetPos()
{
    return m_pCurrent;
}

CStdNode* CIterator::GetNode()
{
    return m_pCurrent;
}

CStdNode* CIterator::GetPos(int offset)
{
    // Looks up relative to the cursor without moving it: at position 5, offset -2 gives node 3.
    return KDBEGetNode(m_pServer, m_pCurrent, static_cast<LONGLONG>(offset));
}

CStdNode* CIterator::GetNode(int offset)
{
    return KDBEGetNode(m_pServer, m_pCurrent, static_cast<LONGLONG>(offset));
}

void CIterator::StorePos()
{
    m_pStored = m_pCurrent;
}

void CIterator::RestorePos()
{
    // The stored node is kept, so it can be restored repeatedly. Null means that nothing was
    // stored or that the node was removed, and the cursor stays where it is.
    if (m_pStored) m_pCurrent = m_pStored;
}

CObjBase* CIterator::operator()()
{
    return m_pCurrent ? KDBEGetData(m_pCurrent) : nullptr;
}

CObjBase* CIterator::operator++()
{
    if (!m_pCurrent) return nullptr;
    m_pCurrent = KDBEGetNextNode(m_pCurrent);
    return m_pCurrent ? KDBEGetData(m_pCurrent) : nullptr;
}

CObjBase* CIterator::operator--()
{
    if (!m_pCurrent) return nullptr;
    m_pCurrent = KDBEGetPrevNode(m_pCurrent);
    return m_pCurrent ? KDBEGetData(m_pCurrent) : nullptr;
}

CObjBase* CIterator::operator++(int)
{
    if (!m_pCurrent) return nullptr;
    // Data is read before the step, so the last node's object is still returned while the cursor
    // becomes null. A node without data also returns null.
    CObjBase* data = KDBEGetData(m_pCurrent);
    m_pCurrent = KDBEGetNextNode(m_pCurrent);
    return data;
}

CObjBase* CIterator::operator--(int)
{
    if (!m_pCurrent) return nullptr;
    CObjBase* data = KDBEGetData(m_pCurrent);
    m_pCurrent = KDBEGetPrevNode(m_pCurrent);
    return data;
}

CObjBase* CIterator::operator[](int offset)
{
    if (!m_pCurrent) return nullptr;
    CStdNode* node = KDBEGetNode(m_pServer, m_pCurrent, static_cast<LONGLONG>(offset));
    return node ? KDBEGetData(node) : nullptr;
}

int CIterator::GetIndex(CStdNode* node)
{
    // Narrowing restores the sign, 0xFFFFFFFD becoming -3. A node not in the list counts as
    // position -1, so with the cursor at 3 the result is -4, below any valid offset.
    return static_cast<int>(static_cast<UINT>(KDBEGetRelIndex(m_pServer, m_pCurrent, node)));
}

int CIterator::GetIndex(CObjBase* obj)
{
    return GetIndex(KDBEFindNode(m_pServer, obj));
}

CStdServer* CIterator::GetServer()
{
    return m_pServer;
}

ULONGLONG CIterator::GetCount()
{
    return static_cast<ULONGLONG>(KDBEGetCount(m_pServer));
}

void CIterator::CreateFastIndex()
{
    KDBECreateFastIndex(m_pServer);
}

void CIterator::SetFastIndex(int flag)
{
    KDBESetFastIndex(m_pServer, flag);
}

CStdNode* CIterator::CreateNode(CObjBase* obj)
{
    // The new node is not in the list yet and the cursor stays; one of the Add calls has to attach
    // it.
    return KDBECreateNode(obj, 0);
}

CStdNode* CIterator::CreateLinkNode(CStdNode*)
{
    return nullptr;
}

CStdNode* CIterator::AddToEnd(CStdNode* node)
{
    return m_pCurrent = KDBEAddToEnd(m_pServer, node);
}

CStdNode* CIterator::AddToBegin(CStdNode* node)
{
    return m_pCurrent = KDBEAddToBegin(m_pServer, node);
}

CStdNode* CIterator::AddAfter(CStdNode* node)
{
    // Without a current node this inserts at the front, whereas AddBefore appends at the end.
    return m_pCurrent = KDBEAddAfter(m_pServer, m_pCurrent, node);
}

CStdNode* CIterator::AddBefore(CStdNode* node)
{
    return m_pCurrent = KDBEAddBefore(m_pServer, m_pCurrent, node);
}

CStdNode* CIterator::AddAfterNode(CStdNode* ref, CStdNode* node)
{
    return m_pCurrent = KDBEAddAfter(m_pServer, ref, node);
}

CStdNode* CIterator::AddBeforeNode(CStdNode* ref, CStdNode* node)
{
    return m_pCurrent = KDBEAddBefore(m_pServer, ref, node);
}

void CIterator::SwapNodes(CStdNode* a, CStdNode* b)
{
    KDBESwapNodes(a, b);
}

void CIterator::SwapNode(CStdNode* b)
{
    // The cursor stays with its node, not with the position.
    KDBESwapNodes(m_pCurrent, b);
}

void CIterator::ToEnd()
{
    KDBEToEnd(m_pCurrent);
}

void CIterator::ToEnd(CStdNode* node)
{
    KDBEToEnd(node);
}

void CIterator::ToBegin()
{
    KDBEToBegin(m_pCurrent);
}

void CIterator::ToBegin(CStdNode* node)
{
    KDBEToBegin(node);
}

void CIterator::MoveForward()
{
    KDBEMoveForward(m_pCurrent);
}

void CIterator::MoveForward(CStdNode* node)
{
    KDBEMoveForward(node);
}

void CIterator::MoveBackward()
{
    KDBEMoveBackward(m_pCurrent);
}

void CIterator::MoveBackward(CStdNode* node)
{
    KDBEMoveBackward(node);
}

// Must run while the node is still linked, because its next pointer is needed. A cursor on the
// node goes to the first node, not to a neighbour: removing B from A B C gives A, removing A gives
// B, and removing the sole node gives null.
void CIterator::RepairBefore(CStdNode* node)
{
    if (node == m_pStored) m_pStored = nullptr;
    if (node == m_pCurrent) {
        m_pCurrent = KDBEGetFirstNode(m_pServer);
        if (m_pCurrent == node) (*this)++;
        if (m_pCurrent == node) m_pCurrent = nullptr;
    }
}

void CIterator::Delete()
{
    // The pointer is passed by value, so the repair can move m_pCurrent without changing which
    // node is deleted.
    Delete(m_pCurrent);
}

void CIterator::Delete(CStdNode* node)
{
    if (!node) return;
    RepairBefore(node);
    KDBEDelete(node);
}

void CIterator::Delete(CObjBase* obj)
{
    Delete(KDBEFindNode(m_pServer, obj));
}

CStdNode* CIterator::Remove()
{
    return Remove(m_pCurrent);
}

CStdNode* CIterator::Remove(CStdNode* node)
{
    if (!node) return nullptr;
    RepairBefore(node);
    // The caller now owns the list's reference and must end it with KDBEDestroyNode or attach the
    // node again.
    return KDBERemove(node);
}

CStdNode* CIterator::Remove(CObjBase* obj)
{
    return Remove(KDBEFindNode(m_pServer, obj));
}

void CIterator::SetFlags(unsigned short mask)
{
    if (m_pCurrent) KDBESetUserFlags(m_pCurrent, mask);
}

void CIterator::ResetFlags(unsigned short mask)
{
    if (m_pCurrent) KDBEResetUserFlags(m_pCurrent, mask);
}

unsigned short CIterator::GetFlags()
{
    return m_pCurrent ? KDBEGetUserFlags(m_pCurrent) : 0;
}

void CIterator::ForEach(KDBEWALKPROC callback, void* user, unsigned short mask)
{
    KDBEForEach(m_pServer, callback, user, mask);
}

void CIterator::ForEach(CStdNode* node, KDBEWALKPROC callback, void* user, unsigned short mask)
{
    // A null node starts at the front here, while FindNext finds nothing for it.
    if (node)
        KDBEForEach(node, callback, user, mask);
    else
        KDBEForEach(m_pServer, callback, user, mask);
}

CStdNode* CIterator::FindFirst(KDBEWALKPROC callback, void* user, unsigned short mask)
{
    return KDBEFindFirst(m_pServer, callback, user, mask);
}

CStdNode* CIterator::FindNext(CStdNode* node, KDBEWALKPROC callback, void* user, unsigned short mask)
{
    return KDBEFindNext(node, callback, user, mask);
}
