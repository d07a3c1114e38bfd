// The drawing thread's walk over a page's visible layers, master and page alternating,
// and the objects of each.
#include "view_walk.h"

#include "kmf/document/doc_page.h"
#include "kmf/runtime/std_server.h"

namespace kmf::render::view {

// Null when the page has no layer server or no visible layer, which the walk treats alike: that
// page takes no part.
CStdNode* CViewWalk::Pos_FirstVisibleLayer(CStdNode* page)
{
    CDocPage* p = PageOf(page);
    CStdServer* layers = p ? p->GetLayerServer() : nullptr;
    CStdNode* layer = layers ? layers->GetFirst() : nullptr;
    while (layer && !(LayerOf(layer) && (LayerOf(layer)->GetFlags() & DOCLAYER_VISIBLE)))
        layer = layers->GetNext(layer);
    return layer;
}

CStdNode* CViewWalk::Pos_NextVisibleLayer(CStdNode* layer)
{
    // The list is found through the node itself, so the layer must still be linked into its server
    // when the walk moves on.
    CStdServer* layers = layer ? layer->m_pServer : nullptr;
    if (!layers) return nullptr;
    do layer = layers->GetNext(layer);
    while (layer && !(LayerOf(layer) && (LayerOf(layer)->GetFlags() & DOCLAYER_VISIBLE)));
    return layer;
}

// Both layer cursors are set before EnterLayer, since an empty first layer sends it straight into
// NextLayer, which reads both.
void CViewWalk::Pos_Reset()
{
    m_pObject = nullptr;
    m_pMasterLayer = m_pMaster ? Pos_FirstVisibleLayer(m_pMaster) : nullptr;
    m_pPageLayer = m_pPage ? Pos_FirstVisibleLayer(m_pPage) : nullptr;
    if (m_pMasterLayer) {
        m_pWalked = m_pMaster;
        EnterLayer(m_pMasterLayer);
    } else if (m_pPageLayer) {
        m_pWalked = m_pPage;
        EnterLayer(m_pPageLayer);
    } else {
        m_pWalked = nullptr;
    }
}

void CViewWalk::EnterLayer(CStdNode* layer)
{
    CDocLayer* l = LayerOf(layer);
    CStdServer* objects = l ? l->GetObjectServer() : nullptr;
    m_pObject = objects ? objects->GetFirst() : nullptr;
    if (!m_pObject) NextLayer();
}

// Moves the cursor of the page just walked, then changes to the other page if that one still has a
// layer. The cursor of the page not being walked thus stands on a layer yet to come. With master
// layers M1, M2 and page layer P1: leaving M1 moves the master to M2 and enters P1; leaving P1
// empties the page cursor and enters M2; leaving M2 finds both cursors null and ends the walk.
void CViewWalk::NextLayer()
{
    // Iterative: a long run of empty layers must not deepen the stack.
    for (;;) {
        CStdNode* layer = nullptr;
        // The null test matters without a master: the walk then belongs in the page branch.
        if (m_pWalked == m_pMaster && m_pMaster) {
            m_pMasterLayer = Pos_NextVisibleLayer(m_pMasterLayer);
            if (m_pPageLayer) {
                m_pWalked = m_pPage;
                layer = m_pPageLayer;
            } else {
                layer = m_pMasterLayer;
            }
        } else {
            m_pPageLayer = Pos_NextVisibleLayer(m_pPageLayer);
            if (m_pMasterLayer) {
                m_pWalked = m_pMaster;
                layer = m_pMasterLayer;
            } else {
                layer = m_pPageLayer;
            }
        }
        if (!layer) {
            m_pObject = nullptr;
            m_pWalked = nullptr;
            return;
        }
        CDocLayer* l = LayerOf(layer);
        CStdServer* objects = l ? l->GetObjectServer() : nullptr;
        m_pObject = objects ? objects->GetFirst() : nullptr;
        if (m_pObject) return;
    }
}

void CViewWalk::Pos_Next()
{
    // At the end the call does nothing, so stepping on is harmless until Pos_Reset. Otherwise the
    // current object must still be in its list, as its successor is looked up from it.
    if (!m_pObject) return;
    CStdServer* objects = m_pObject->m_pServer;
    m_pObject = objects ? objects->GetNext(m_pObject) : nullptr;
    if (!m_pObject) NextLayer();
}

} // namespace kmf::render::view
