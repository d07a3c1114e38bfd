// CVirtualLayers: the one interface through which the layers of a document
// and its settings record are handled. Ordinary layers (ids 0 and up) are
// the same list on every page; the six system layers (-6 to -1) are views
// of the settings record. Internal to core/document.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/runtime/std_server.h"
#include "win/com_object.h"

#include <cstddef>

class XMorDocument;

namespace kmf::layers {

// What DetachLayer takes out: per page, the layer node and its place.
struct DetachedLayer {
    struct Entry {
        CStdServer* layers;
        CStdNode* node;
        CStdNode* previous; // null at the bottom
    };
    int index;
    std::size_t count;
    Entry* entries;
};

class CVirtualLayers final : public KvComObject<CVirtualLayers, KvIids<IMorVirtualLayers, IID_IMorVirtualLayers>> {
public:
    explicit CVirtualLayers(XMorDocument* document);

    STDMETHODIMP AddLayer(int after, int* newIndex, const int* codes, LONG_PTR* values, int count) override;
    STDMETHODIMP FindOrAddLayer(int position, int* index, tagMORLAYERRECORD* record) override;
    STDMETHODIMP DeleteLayer(int index) override;
    STDMETHODIMP MoveLayer(int from, int after) override;
    STDMETHODIMP GetLayerRange(int* first, int* last) override;
    STDMETHODIMP IsParamSupported(int layer, int code, int* settable) override;
    STDMETHODIMP LayerParams(BOOL set, int layer, const int* codes, LONG_PTR* values, int count) override;
    STDMETHODIMP LayerParamsList(BOOL set, const tagMORLAYERPARAMSLIST* list) override;
    STDMETHODIMP SetActiveLayer(int layer) override;
    STDMETHODIMP GetActiveLayer(int* layer) override;
    STDMETHODIMP GetSettings(tagDOCUMENTSETTINGS* settings) override;
    STDMETHODIMP SetSettings(const tagDOCUMENTSETTINGS* settings) override;
    STDMETHODIMP ReinsertLayer(void* detached) override;
    STDMETHODIMP DetachLayer(int index, void** detached) override;
    STDMETHODIMP FreeDetachedLayer(void* detached) override;
    STDMETHODIMP BeginEndUpdate(BOOL begin) override;

    // The move without its undo step (the undo record's way back).
    HRESULT MoveLayerUntracked(int from, int after);

private:
    CVirtualLayers(const CVirtualLayers&) = delete;
    CVirtualLayers& operator=(const CVirtualLayers&) = delete;

    // Notifications 401-409 wait while an update batch is open.
    void Notify(int code, void* record);
    void HoldViews(bool off);
    void ViewBits(DWORD bits, bool set);
    void RedrawAll();
    void AdjustActiveAfterRemoval(int removed);
    HRESULT SetOrdinary(int layer, int code, LONG_PTR* value);
    HRESULT SetSystem(int layer, int code, LONG_PTR value, bool* stepsGiven, LONG* steps);
    HRESULT GetParam(int layer, int code, LONG_PTR* value);

    XMorDocument* m_document; // the document interface part, no reference
    int m_updates;
};

// Whether that layer of that page holds no object node (0 also when the
// page or the layer does not exist).
int IsPageLayerEmpty(CStdServer* pages, int page, int layer);
// Parameter 12 of every ordinary layer set to value.
void SetAllLayersTag(IMorVirtualLayers* layers, LONG value);

HRESULT CreateVirtualLayers(IMorDocument* document, IMorVirtualLayers** out);

} // namespace kmf::layers
