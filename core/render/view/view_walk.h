// The drawing thread's walk over a page: the visible layers of the master
// page and of the page alternate, master first (master 1, page 1, master 2,
// page 2, ...), and once one page has no more visible layers the other's
// follow; within a layer the objects come in list order. Empty layers are
// skipped. Only the drawing thread walks, and only while the document is not
// handed off, so the walk holds plain node pointers.
#pragma once

class CStdNode;

namespace kmf::render::view {

class CViewWalk {
public:
    // The page to draw and, when shown, its master page (null otherwise).
    void SetPages(CStdNode* page, CStdNode* master)
    {
        m_pPage = page;
        m_pMaster = master;
    }
    CStdNode* Page() const { return m_pPage; }
    CStdNode* Master() const { return m_pMaster; }

    // On the first object of the first visible layer that holds one.
    void Pos_Reset();
    // On the next object; null at the end.
    void Pos_Next();
    // The walk position, null when nothing (more) is to be drawn.
    CStdNode* Pos_Current() const { return m_pObject; }

private:
    static CStdNode* Pos_FirstVisibleLayer(CStdNode* page);
    static CStdNode* Pos_NextVisibleLayer(CStdNode* layer);
    // From the current layer on, the first object of the first layer that
    // holds one.
    void EnterLayer(CStdNode* layer);
    void NextLayer();

    CStdNode* m_pPage = nullptr;
    CStdNode* m_pMaster = nullptr;
    CStdNode* m_pWalked = nullptr; // the page whose layer is being walked
    CStdNode* m_pMasterLayer = nullptr;
    CStdNode* m_pPageLayer = nullptr;
    CStdNode* m_pObject = nullptr;
};

} // namespace kmf::render::view
