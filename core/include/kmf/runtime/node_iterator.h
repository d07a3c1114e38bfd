// CIterator: a cursor over a CStdServer, living on the stack of one function.
// Its locks are reference counts on the server; the destructor gives back
// every lock still held.
#pragma once

#include "kmf/runtime/kdbe.h"

class KMF_API CIterator {
public:
    explicit CIterator(CStdServer* server);
    // Copies the position and the lock state as they are; copy only unlocked
    // iterators, or each copy gives the locks back once more.
    CIterator(const CIterator& other)
        : m_pCurrent(other.m_pCurrent), m_pStored(other.m_pStored), m_pServer(other.m_pServer),
          m_bLocked(other.m_bLocked), m_nLockDepth(other.m_nLockDepth)
    {}
    CIterator& operator=(const CIterator& other)
    {
        m_pCurrent = other.m_pCurrent;
        m_pStored = other.m_pStored;
        m_pServer = other.m_pServer;
        m_bLocked = other.m_bLocked;
        m_nLockDepth = other.m_nLockDepth;
        return *this;
    }
    virtual ~CIterator();

    void LockForRead();
    void LockForWrite();
    void Unlock();

    // Positions.
    CStdNode* FirstPos();
    void SetFirstPos();
    CStdNode* LastPos();
    void SetLastPos();
    CStdNode* NextPos();
    CStdNode* PrevPos();
    void SetPos(CStdNode* node);
    CStdNode* GetPos();
    CStdNode* GetNode();
    CStdNode* GetPos(int offset);
    CStdNode* GetNode(int offset);
    void StorePos();
    void RestorePos();

    // Payloads.
    CObjBase* operator()();
    CObjBase* operator++();
    CObjBase* operator--();
    CObjBase* operator++(int);
    CObjBase* operator--(int);
    CObjBase* operator[](int offset);

    int GetIndex(CStdNode* node);
    int GetIndex(CObjBase* obj);
    CStdServer* GetServer();
    ULONGLONG GetCount();
    void CreateFastIndex();
    void SetFastIndex(int flag);

    CStdNode* CreateNode(CObjBase* obj);
    CStdNode* CreateLinkNode(CStdNode* node);

    // Adding: each returns the attached node and makes it current.
    CStdNode* AddToEnd(CStdNode* node);
    CStdNode* AddToBegin(CStdNode* node);
    CStdNode* AddAfter(CStdNode* node);
    CStdNode* AddBefore(CStdNode* node);
    CStdNode* AddAfterNode(CStdNode* ref, CStdNode* node);
    CStdNode* AddBeforeNode(CStdNode* ref, CStdNode* node);

    // Moving (the current node when none is given); the current node stays.
    void SwapNodes(CStdNode* a, CStdNode* b);
    void SwapNode(CStdNode* b);
    void ToEnd();
    void ToEnd(CStdNode* node);
    void ToBegin();
    void ToBegin(CStdNode* node);
    void MoveForward();
    void MoveForward(CStdNode* node);
    void MoveBackward();
    void MoveBackward(CStdNode* node);

    // Deleting and removing repair this iterator's own positions first.
    void Delete();
    void Delete(CStdNode* node);
    void Delete(CObjBase* obj);
    CStdNode* Remove();
    CStdNode* Remove(CStdNode* node);
    CStdNode* Remove(CObjBase* obj);

    void SetFlags(unsigned short mask);
    void ResetFlags(unsigned short mask);
    unsigned short GetFlags();

    void ForEach(KDBEWALKPROC callback, void* user, unsigned short mask);
    void ForEach(CStdNode* node, KDBEWALKPROC callback, void* user, unsigned short mask);
    CStdNode* FindFirst(KDBEWALKPROC callback, void* user, unsigned short mask);
    CStdNode* FindNext(CStdNode* node, KDBEWALKPROC callback, void* user, unsigned short mask);

protected:
    CStdNode* m_pCurrent;
    CStdNode* m_pStored;
    CStdServer* m_pServer; // not counted
    int m_bLocked;
    int m_nLockDepth;

private:
    void RepairBefore(CStdNode* node);
};
