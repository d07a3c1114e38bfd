// The pages and layers of the document model. A page holds its layers (the
// master page's layers, by index) and its guideline list, and remembers the
// zoom of the view that showed it last; a layer holds the object nodes.
#pragma once

#include "kmf/records/document.h"
#include "kmf/runtime/kstring.h"
#include "kmf/runtime/std_server.h"

class CGuidelineList;
class CKWDoc;
struct IMorView;
struct IMorRecordSink;

class CDocLayer : public CObjBase {
public:
    CDocLayer();
    ~CDocLayer() override;
    // The object list; false when it cannot be made.
    bool Init();

    CStdServer* GetObjectServer() const { return m_pObjects; }
    const CKString& GetName() const { return m_name; }
    void SetName(const CKString& name) { m_name = name; }
    DWORD GetFlags() const { return m_dwFlags; }
    void SetFlags(DWORD flags) { m_dwFlags = flags; }
    LONG GetTag() const { return m_nTag; }
    void SetTag(LONG tag) { m_nTag = tag; }

    // The layer record (kind 36) with value at offset 36.
    HRESULT WriteRecord(IMorRecordSink* sink, int reserved, LONG value);

private:
    CStdServer* m_pObjects;
    CKString m_name;
    LONG m_nTag; // layer parameter 12, -1 for none
    DWORD m_dwFlags;
};

class CDocPage : public CObjBase {
public:
    CDocPage();
    ~CDocPage() override;
    // Both lists; false when they cannot be made.
    bool Init();

    CStdServer* GetLayerServer() const { return m_pLayers; }
    CGuidelineList* GetGuidelines() const { return m_pGuidelines; }
    const tagMORZOOMSTATE& GetZoomState() const { return m_zoom; }

    void StoreZoomState(IMorView* view);
    int RestoreZoomState(IMorView* view);
    // The page record (kind 33).
    HRESULT WriteRecord(IMorRecordSink* sink, LONG_PTR value);
    // The zoom state of a page record; E_INVALIDARG, nothing changed, for a
    // record that is not one.
    HRESULT ReadRecord(const tagMORTRANSPORTHEADER* record);

private:
    CStdServer* m_pLayers;
    CGuidelineList* m_pGuidelines;
    tagMORZOOMSTATE m_zoom;
};

// The node data as page, layer (no check of the kind of node).
inline CDocPage* PageOf(CStdNode* node)
{
    return node ? static_cast<CDocPage*>(node->m_pData) : nullptr;
}
inline CDocLayer* LayerOf(CStdNode* node)
{
    return node ? static_cast<CDocLayer*>(node->m_pData) : nullptr;
}

// Checks a page record (kind 33) against its size.
bool IsPageRecord(const tagMORTRANSPORTHEADER* record);

namespace kmf::doc {

// The names of the six system layers (ids -6 to -1), loaded once at start-up
// from the resource library; empty until then.
const char* SystemLayerName(int id);
// Loads them through load (a string resource id to a new text that
// free gives back, null when the string is missing); at most 31 characters
// each.
void LoadSystemLayerNamesWith(char* (*load)(UINT id), void (*free)(char* text));
// Through KmfLoadString: the neighbour service LoadSystemLayerNames.
void LoadSystemLayerNames();

// The layers of a page take, pairwise from the bottom, the name, the flags
// and the tag of the layers of the page before it, or of the page after it
// when there is none before. E_INVALIDARG for an unknown page, E_FAIL when
// it has no neighbour.
HRESULT CopyNeighbourLayerSettings(CKWDoc* model, int page);

} // namespace kmf::doc
