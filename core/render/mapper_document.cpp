// The mapper's one use of the document model, compiled into KMF40 only.
#include <new>

#include "kmf/document/kw_doc.h"
#include "kmf/render/mapper.h"

CMapper* CMapper::CreateCopyForClient(CKWDoc* document, const RECT* client)
{
    if (!document) return nullptr;
    CMapper* copy = nullptr;
    try {
        copy = new CMapper();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    copy->OInit(&document->GetSheetUnit(), document->GetUserUnit(), client);
    copy->SetPage(&document->GetPageRect());
    POINT origin = m_origin;
    if (CMapper* main = document->GetMapper()) main->GetOrigin(&origin);
    copy->SetOrigin(&origin);
    tagMORZOOMSTATE state;
    StoreZoom(&state);
    copy->RestoreZoom(&state);
    return copy;
}
