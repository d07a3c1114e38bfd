// The pages and layers of the document model (kmf/document/kw_doc.h). A page
// holds its layers (the master page's layers, by index) and its guideline
// list, and remembers the zoom of the view that showed it last; a layer holds
// the object nodes. Used inside the library only.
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
