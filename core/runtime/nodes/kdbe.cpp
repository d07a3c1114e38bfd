// The node database's plain-function interface.
#include "kmf/runtime/kdbe.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Wraps CStdServer and CStdNode in free functions. Additions and moves come down to Attach and
// Detach, which keep links, count and index table in step, while searches by callback or label run
// through Walk or FindLabeled. Positions are unsigned 32-bit values, and negative offsets work by
// wrapping round. A created node owns the object reference passed in, the list owns the node once
// attached, and removing it hands that ownership back. Server arguments are used unchecked, so
// they must not be null.
inline UINT Low32(LONGLONG v)
{
    return static_cast<UINT>(static_cast<ULONGLONG>(v) & 0xFFFFFFFFu);
}

// Walk from `node` along the next pointers. The next node is read after the
// callback, so the callback may not unlink the node it is given.
CStdNode* Walk(CStdNode* node, KDBEWALKPROC callback, void* user, unsigned short mask)
{
    if (!callback) return nullptr;
    while (node) {
        // A zero mask visits each node; otherwise one shared bit is enough, so mask 0x6 accepts a
        // node with flag 0x2.
        if (mask == 0 || (node->m_dwFlags & mask) != 0) {
            if (callback(node, user)) return node;
        }
        node = node->m_pNext;
    }
    return nullptr;
}

CStdNode* FindLabeled(CStdNode* node, const char* text)
{
    if (!text) return nullptr;
    for (; node; node = node->m_pNext)
        if (node->m_pszLabel && std::strcmp(node->m_pszLabel, text) == 0) return node;
    return nullptr;
}

} // namespace

CStdServer* KDBECreateServer(int fastIndex)
{
    CStdServer* server = new (std::nothrow) CStdServer;
    if (!server) return nullptr;
    server->LockForWrite();
    // The list is still empty, so turning the index on only sets the flag; the first Attach builds
    // the table.
    server->EnableFastIndex(fastIndex);
    server->Unlock();
    return server;
}

void KDBEDestroyServer(CStdServer* server)
{
    if (server) server->Release();
}

CStdNode* KDBEGetFirstNode(CStdServer* server)
{
    return server->GetFirst();
}

CStdNode* KDBEGetLastNode(CStdServer* server)
{
    return server->GetLast();
}

unsigned int KDBEGetCount(CStdServer* server)
{
    return server->GetCount();
}

CStdServer* KDBEGetServer(CStdNode* node)
{
    return node->m_pServer;
}

void KDBESetFastIndex(CStdServer* server, int flag)
{
    server->EnableFastIndex(flag);
}

void KDBECreateFastIndex(CStdServer* server)
{
    server->CreateFastIndex();
}

void KDBELockForRead(CStdServer* server)
{
    server->LockForRead();
}

void KDBELockForWrite(CStdServer* server)
{
    server->LockForWrite();
}

void KDBEUnlock(CStdServer* server)
{
    server->Unlock();
}

// A detached node has no server and the call does nothing, so the node must stay in one server
// until the matching KDBEUnlock for the counts to balance.
void KDBELockForRead(CStdNode* node)
{
    if (node->m_pServer) node->m_pServer->LockForRead();
}

void KDBELockForWrite(CStdNode* node)
{
    if (node->m_pServer) node->m_pServer->LockForWrite();
}

void KDBEUnlock(CStdNode* node)
{
    if (node->m_pServer) node->m_pServer->Unlock();
}

CStdNode* KDBECreateNode(CObjBase* obj, unsigned flags)
{
    // The flags only decide on refusal and are not stored. After a null result the caller still
    // owns its reference to obj.
    if (flags & KDBE_REFUSED_NODE_FLAGS) return nullptr;
    return new (std::nothrow) CStdNode(obj);
}

CStdNode* KDBECreateLinkNode(CStdNode*)
{
    return nullptr;
}

CStdNode* KDBEGetLinkNode(CStdNode* node)
{
    return node;
}

void KDBEDestroyNode(CStdNode* node)
{
    if (node) node->Release();
}

CObjBase* KDBEGetData(CStdNode* node)
{
    return node->m_pData;
}

void KDBESetLabel(CStdNode* node, const char* text)
{
    char* copy = nullptr;
    if (text) {
        const size_t size = std::strlen(text) + 1;
        // Copying before the old label is freed lets a caller pass the node's own label, and a
        // throwing allocation leaves the old one in place.
        copy = new char[size];
        std::memcpy(copy, text, size);
    }
    delete[] node->m_pszLabel;
    node->m_pszLabel = copy;
}

char* KDBEGetLabel(CStdNode* node)
{
    return node->m_pszLabel;
}

CStdNode* KDBEGetNextNode(CStdNode* node)
{
    return node->m_pNext;
}

CStdNode* KDBEGetPrevNode(CStdNode* node)
{
    return node->m_pPrev;
}

unsigned short KDBEGetUserFlags(CStdNode* node)
{
    return static_cast<unsigned short>(node->m_dwFlags & KDBE_USER_FLAGS);
}

void KDBESetUserFlags(CStdNode* node, unsigned short mask)
{
    node->m_dwFlags |= mask;
}

void KDBEResetUserFlags(CStdNode* node, unsigned short mask)
{
    node->m_dwFlags &= ~static_cast<DWORD>(mask);
}

CStdNode* KDBEAddToEnd(CStdServer* server, CStdNode* node)
{
    return server->Attach(node, server->GetLast());
}

CStdNode* KDBEAddToBegin(CStdServer* server, CStdNode* node)
{
    return server->Attach(node, nullptr);
}

CStdNode* KDBEAddAfter(CStdServer* server, CStdNode* ref, CStdNode* node)
{
    return server->Attach(node, ref);
}

CStdNode* KDBEAddBefore(CStdServer* server, CStdNode* ref, CStdNode* node)
{
    // Inserting before the first node gives a null predecessor, which Attach takes as the front; a
    // null ref means the end.
    return server->Attach(node, ref ? ref->m_pPrev : server->GetLast());
}

void KDBESwapNodes(CStdNode* a, CStdNode* b)
{
    if (!a || !b || a == b || !a->m_pServer || a->m_pServer != b->m_pServer) return;
    CStdServer* server = a->m_pServer;
    // If b stands directly before a, the roles are exchanged, so p can never be b, which is about
    // to move.
    if (a->m_pPrev == b) {
        CStdNode* t = a;
        a = b;
        b = t;
    }
    CStdNode* p = a->m_pPrev;
    // For P A X B the steps give P X B, P X B A, P X A and finally P B X A; neighbours P A B end
    // as P B A.
    server->Detach(a);
    server->Attach(a, b);
    server->Detach(b);
    server->Attach(b, p);
}

void KDBEToEnd(CStdNode* node)
{
    CStdServer* server = node ? node->m_pServer : nullptr;
    if (!server || node == server->GetLast()) return;
    // The last node is read before the detach and stays valid, because node itself is not the last
    // one here.
    CStdNode* last = server->GetLast();
    server->Detach(node);
    server->Attach(node, last);
}

void KDBEToBegin(CStdNode* node)
{
    CStdServer* server = node ? node->m_pServer : nullptr;
    if (!server || node == server->GetFirst()) return;
    server->Detach(node);
    server->Attach(node, nullptr);
}

void KDBEMoveForward(CStdNode* node)
{
    CStdServer* server = node ? node->m_pServer : nullptr;
    if (!server || !node->m_pNext) return;
    CStdNode* next = node->m_pNext;
    server->Detach(node);
    server->Attach(node, next);
}

void KDBEMoveBackward(CStdNode* node)
{
    CStdServer* server = node ? node->m_pServer : nullptr;
    if (!server || !node->m_pPrev) return;
    // Moving C in A B C targets A and gives A C B; for the second node the target is null, which
    // means the front.
    CStdNode* target = node->m_pPrev->m_pPrev;
    server->Detach(node);
    server->Attach(node, target);
}

void KDBEDelete(CStdNode* node)
{
    if (!node) return;
    // Detaching comes first because the node's destructor does not unlink it from its neighbours.
    if (node->m_pServer) node->m_pServer->Detach(node);
    node->Release();
}

void KDBEDelete(CStdServer* server, CObjBase* obj)
{
    // Only the first node holding obj goes; later duplicates stay.
    if (CStdNode* node = server->FindNode(obj)) KDBEDelete(node);
}

CStdNode* KDBERemove(CStdNode* node)
{
    if (node && node->m_pServer) node->m_pServer->Detach(node);
    return node;
}

CStdNode* KDBERemove(CStdServer* server, CObjBase* obj)
{
    CStdNode* node = server->FindNode(obj);
    return node ? KDBERemove(node) : nullptr;
}

CStdNode* KDBEFindNode(CStdServer* server, CObjBase* obj)
{
    return server->FindNode(obj);
}

void KDBEForEach(CStdServer* server, KDBEWALKPROC callback, void* user, unsigned short mask)
{
    Walk(server->GetFirst(), callback, user, mask);
}

void KDBEForEach(CStdNode* node, KDBEWALKPROC callback, void* user, unsigned short mask)
{
    Walk(node, callback, user, mask);
}

CStdNode* KDBEFindFirst(CStdServer* server, KDBEWALKPROC callback, void* user, unsigned short mask)
{
    return Walk(server->GetFirst(), callback, user, mask);
}

// The given node is tested too, so a caller continues after a match by passing the node that
// follows it.
CStdNode* KDBEFindNext(CStdNode* node, KDBEWALKPROC callback, void* user, unsigned short mask)
{
    return Walk(node, callback, user, mask);
}

CStdNode* KDBEFindFirstLabeled(CStdServer* server, const char* text)
{
    return FindLabeled(server->GetFirst(), text);
}

CStdNode* KDBEFindNextLabeled(CStdServer*, CStdNode* node, const char* text)
{
    return node ? FindLabeled(node->m_pNext, text) : nullptr;
}

CStdNode* KDBEGetNode(CStdServer* server, LONGLONG index)
{
    return server->GetNode(Low32(index));
}

CStdNode* KDBEGetNode(CStdServer* server, CStdNode* base, LONGLONG offset)
{
    // Base 5 with offset -2 becomes 5 + 0xFFFFFFFE, which wraps to 3; a result past the end yields
    // null.
    return server->GetNode(server->GetAbsIndex(base) + Low32(offset));
}

CStdNode* KDBEGetNode(CStdServer* server, LONGLONG a, LONGLONG b)
{
    return server->GetNode(Low32(a) + Low32(b));
}

LONGLONG KDBEGetAbsIndex(CStdServer* server, CStdNode* node)
{
    return static_cast<LONGLONG>(server->GetAbsIndex(node));
}

LONGLONG KDBEGetRelIndex(CStdServer* server, CStdNode* base, CStdNode* node)
{
    // The difference is zero-extended: node 2 against base 5 gives 4294967293, which reads as -3
    // only after narrowing to a signed 32-bit value.
    const UINT rel = server->GetAbsIndex(node) - server->GetAbsIndex(base);
    return static_cast<LONGLONG>(rel);
}

void* KDBEAlloc(unsigned size)
{
    return std::malloc(size);
}

void KDBEFree(void* block)
{
    std::free(block);
}
