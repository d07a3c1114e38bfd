// The node database as plain functions (KDBE...), for code that holds only
// CStdServer* and CStdNode* pointers.
//
// Ownership: KDBECreateServer and KDBECreateNode hand out one reference;
// KDBECreateNode takes over the caller's reference of the payload; functions
// returning nodes or payloads add none; KDBERemove hands the server's
// reference of the node to the caller; KDBEDelete and KDBEDestroyNode release
// one. Indexes crossing as 64-bit values use only their low 32 bits, and
// results carry a zero high half.
//
// Functions with one signature have C linkage; the overloaded families
// (locks on servers or nodes, delete/remove by node or payload, walks from a
// server or a node, node lookups) are C++ functions.
#pragma once

#include "kmf/runtime/std_server.h"

// Walk callback: a nonzero result stops the walk (and is the match of a
// search). It must not detach or delete the node it is given.
typedef int (*KDBEWALKPROC)(CStdNode* node, void* user);

// Flag bits KDBECreateNode refuses.
#define KDBE_REFUSED_NODE_FLAGS 0x00060000u

KV_EXTERN_C
{
    // Servers.
    KMF_API CStdServer* KDBECreateServer(int fastIndex);
    KMF_API void KDBEDestroyServer(CStdServer * server);
    KMF_API CStdNode* KDBEGetFirstNode(CStdServer * server);
    KMF_API CStdNode* KDBEGetLastNode(CStdServer * server);
    KMF_API unsigned int KDBEGetCount(CStdServer * server);
    KMF_API CStdServer* KDBEGetServer(CStdNode * node);
    KMF_API void KDBESetFastIndex(CStdServer * server, int flag);
    KMF_API void KDBECreateFastIndex(CStdServer * server);

    // Nodes.
    KMF_API CStdNode* KDBECreateNode(CObjBase * obj, unsigned flags);
    KMF_API CStdNode* KDBECreateLinkNode(CStdNode * node);
    KMF_API CStdNode* KDBEGetLinkNode(CStdNode * node);
    KMF_API void KDBEDestroyNode(CStdNode * node);
    KMF_API CObjBase* KDBEGetData(CStdNode * node);
    KMF_API void KDBESetLabel(CStdNode * node, const char* text);
    KMF_API char* KDBEGetLabel(CStdNode * node);
    KMF_API CStdNode* KDBEGetNextNode(CStdNode * node);
    KMF_API CStdNode* KDBEGetPrevNode(CStdNode * node);
    KMF_API unsigned short KDBEGetUserFlags(CStdNode * node);
    KMF_API void KDBESetUserFlags(CStdNode * node, unsigned short mask);
    KMF_API void KDBEResetUserFlags(CStdNode * node, unsigned short mask);

    // Adding and moving.
    KMF_API CStdNode* KDBEAddToEnd(CStdServer * server, CStdNode * node);
    KMF_API CStdNode* KDBEAddToBegin(CStdServer * server, CStdNode * node);
    KMF_API CStdNode* KDBEAddAfter(CStdServer * server, CStdNode * ref, CStdNode * node);
    KMF_API CStdNode* KDBEAddBefore(CStdServer * server, CStdNode * ref, CStdNode * node);
    KMF_API void KDBESwapNodes(CStdNode * a, CStdNode * b);
    KMF_API void KDBEToEnd(CStdNode * node);
    KMF_API void KDBEToBegin(CStdNode * node);
    KMF_API void KDBEMoveForward(CStdNode * node);
    KMF_API void KDBEMoveBackward(CStdNode * node);

    // Search.
    KMF_API CStdNode* KDBEFindNode(CStdServer * server, CObjBase * obj);
    KMF_API CStdNode* KDBEFindFirst(CStdServer * server, KDBEWALKPROC callback, void* user, unsigned short mask);
    KMF_API CStdNode* KDBEFindNext(CStdNode * node, KDBEWALKPROC callback, void* user, unsigned short mask);
    KMF_API CStdNode* KDBEFindFirstLabeled(CStdServer * server, const char* text);
    KMF_API CStdNode* KDBEFindNextLabeled(CStdServer * server, CStdNode * node, const char* text);

    // Indexes.
    KMF_API LONGLONG KDBEGetAbsIndex(CStdServer * server, CStdNode * node);
    KMF_API LONGLONG KDBEGetRelIndex(CStdServer * server, CStdNode * base, CStdNode * node);

    // Memory from the C heap.
    KMF_API void* KDBEAlloc(unsigned size);
    KMF_API void KDBEFree(void* block);
}

// Locks on a server, or on the server that holds an attached node.
KMF_API void KDBELockForRead(CStdServer* server);
KMF_API void KDBELockForWrite(CStdServer* server);
KMF_API void KDBEUnlock(CStdServer* server);
KMF_API void KDBELockForRead(CStdNode* node);
KMF_API void KDBELockForWrite(CStdNode* node);
KMF_API void KDBEUnlock(CStdNode* node);

// Detach and release a node, or the node that holds obj (nothing when none).
KMF_API void KDBEDelete(CStdNode* node);
KMF_API void KDBEDelete(CStdServer* server, CObjBase* obj);
// Detach and return a node, or the node that holds obj (null when none).
KMF_API CStdNode* KDBERemove(CStdNode* node);
KMF_API CStdNode* KDBERemove(CStdServer* server, CObjBase* obj);

// Walk from the first node of a server, or from a node itself; a nonzero
// mask skips nodes whose user flags share no bit with it.
KMF_API void KDBEForEach(CStdServer* server, KDBEWALKPROC callback, void* user, unsigned short mask);
KMF_API void KDBEForEach(CStdNode* node, KDBEWALKPROC callback, void* user, unsigned short mask);

// The node at a position, at an offset from a base node, or at a + b.
KMF_API CStdNode* KDBEGetNode(CStdServer* server, LONGLONG index);
KMF_API CStdNode* KDBEGetNode(CStdServer* server, CStdNode* base, LONGLONG offset);
KMF_API CStdNode* KDBEGetNode(CStdServer* server, LONGLONG a, LONGLONG b);
