// The node database: CServer, the abstract node list, and CStdServer, its
// doubly linked implementation with an optional index table; CStdNode, the
// node that carries one CObjBase payload, a label and 16 user flags.
//
// Single-threaded: the Lock* operations only add and release references to
// keep a server alive during a walk; they give no mutual exclusion.
// Servers and nodes follow the CObjBase convention: born with one reference.
#pragma once

#include "kmf/runtime/obj_base.h"

class CStdServer;

// Flag bit set while a node is not attached to a server.
#define KDBE_NODE_DETACHED 0x80000000u
#define KDBE_USER_FLAGS 0x0000FFFFu

class KMF_API CStdNode : public CObjBase {
public:
    // A detached node holding obj; the caller's reference of obj passes to it.
    explicit CStdNode(CObjBase* obj = nullptr);
    ~CStdNode() override; // frees the label, releases the payload

    CStdServer* m_pServer; // holding server, null while detached (not counted)
    CObjBase* m_pData;     // payload, one reference owned
    CStdNode* m_pPrev;
    CStdNode* m_pNext;
    char* m_pszLabel; // owned copy, or null
    DWORD m_dwFlags;  // bits 0-15 user flags, bit 31 detached
    DWORD m_dwIndex;  // position written by the index table, -1 initially

private:
    CStdNode(const CStdNode&) = delete;
    CStdNode& operator=(const CStdNode&) = delete;
};

class KMF_API CServer : public CObjBase {
public:
    CServer() : CObjBase() {}
    CServer(CServer& other) : CObjBase(other) {}
    CServer& operator=(CServer& other)
    {
        CObjBase::operator=(other);
        return *this;
    }
    ~CServer() override {}

    virtual CStdNode* GetFirst() = 0;
    virtual CStdNode* GetLast() = 0;
    virtual CStdNode* GetPrev(CStdNode* node) = 0;
    virtual CStdNode* GetNext(CStdNode* node) = 0;
    virtual CStdNode* Attach(CStdNode* node, CStdNode* after) = 0;
    virtual CStdNode* Detach(CStdNode* node) = 0;
    virtual CStdNode* FindNode(void* data) = 0;
    virtual void EnableFastIndex(int flag) = 0;
    virtual void CreateFastIndex() = 0;
    virtual CStdNode* GetNode(unsigned index) = 0;
    virtual unsigned GetAbsIndex(CStdNode* node) = 0;
    virtual void LockForRead() = 0;
    virtual void LockForWrite() = 0;
    virtual void Unlock() = 0;
};

class KMF_API CStdServer : public CServer {
public:
    CStdServer();
    // A copy holds nodes of its own (same payloads, each with one more
    // reference, same labels and flags), so that the two servers never own
    // the same node.
    CStdServer(CStdServer& other) : CServer(other)
    {
        InitEmpty();
        CopyNodesFrom(other);
    }
    CStdServer& operator=(CStdServer& other)
    {
        if (this != &other) {
            CServer::operator=(other);
            CopyNodesFrom(other);
        }
        return *this;
    }
    ~CStdServer() override;

    CStdNode* GetFirst() override;
    CStdNode* GetLast() override;
    CStdNode* GetPrev(CStdNode* node) override;
    CStdNode* GetNext(CStdNode* node) override;
    // Links a detached node after `after` (at the beginning when null); the
    // caller's reference of the node passes to the server.
    CStdNode* Attach(CStdNode* node, CStdNode* after) override;
    // Unlinks the node and hands its reference back to the caller.
    CStdNode* Detach(CStdNode* node) override;
    CStdNode* FindNode(void* data) override;
    void EnableFastIndex(int flag) override;
    void CreateFastIndex() override;
    CStdNode* GetNode(unsigned index) override;
    unsigned GetAbsIndex(CStdNode* node) override;
    void LockForRead() override;
    void LockForWrite() override;
    void Unlock() override;

    unsigned GetCount() { return m_nCount; }

protected:
    unsigned m_nCount;
    CStdNode* m_pFirst;
    CStdNode* m_pLast;
    int m_bFastIndex;
    CStdNode** m_ppIndex;

private:
    void DestroyFastIndex();
    void InitEmpty();
    // Drops this server's nodes and attaches copies of other's.
    void CopyNodesFrom(CStdServer& other);
};
