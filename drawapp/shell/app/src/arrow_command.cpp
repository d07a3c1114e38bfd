// Create Arrow: the one selected object's outline made into an arrow head,
// shaped in the arrow editor and added to the user's arrows.
#include "exe_doc.h"

#include "dialogs/edit_arrow_dlg.h"
#include "galleries/gallery_bars.h"
#include "galleries/style_pages.h"
#include "shell/app_lists.h"

#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "mfc/app.h"

#include <vector>

namespace {

// The one selected object (a reference) when it answers the outline kind.
IMorObject* soleOutlineObject(IUnknown* core)
{
    IMorDocument* document = nullptr;
    if (!core || FAILED(core->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document)
        return nullptr;
    IMorSelection* selection = nullptr;
    document->GetSelection(&selection);
    document->Release();
    if (!selection) return nullptr;
    IMorObject* object = nullptr;
    tagMORSELECTIONINFO* info = nullptr;
    if (selection->GetInfo(&info) == S_OK && info && info->nCount == 1) {
        IUnknown* item = nullptr;
        if (void* first = selection->GetFirst(); first && SUCCEEDED(selection->GetItemObject(first, &item)) && item) {
            item->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&object));
            item->Release();
        }
    }
    selection->Release();
    if (object && object->IsDataKindSupported(OBJREC_OUTLINE, 1) != S_OK) {
        object->Release();
        object = nullptr;
    }
    return object;
}

// The arrow head of an object's outline record, null when it has none.
tagFMEGAPPLINE* arrowOfOutline(IMorObject* object)
{
    DWORD size = 0;
    if (FAILED(object->GetDataSize(OBJREC_OUTLINE, &size, FALSE)) || size < sizeof(tagMOROUTLINERECORD)) return nullptr;
    std::vector<unsigned char> record(size);
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data());
    if (FAILED(object->GetData(OBJREC_OUTLINE, size, head, FALSE))) return nullptr;
    // The outline's pack follows the frame; it is checked before it is read.
    auto* pack = reinterpret_cast<tagMEGAPACK*>(record.data() + sizeof(tagMOROUTLINERECORD));
    if (!mpplMegaPackValidateBlock(pack, size - sizeof(tagMOROUTLINERECORD))) return nullptr;
    CMegaPackView outline(pack);
    return outline.ok() ? CreateArrowFromMEGAPPLINE(outline.get()) : nullptr;
}

} // namespace

void CExeDoc::OnUpdateCreateArrow(CCmdUI* ui)
{
    IMorObject* object = soleOutlineObject(m_pCoreDoc);
    ui->Enable(object != nullptr);
    if (object) object->Release();
}

void CExeDoc::OnCreateArrow()
{
    IMorObject* object = soleOutlineObject(m_pCoreDoc);
    if (!object) return;
    tagFMEGAPPLINE* curve = arrowOfOutline(object);
    object->Release();
    if (!curve) return;
    {
        CEditArrowDlg dlg(AfxGetMainWnd(), ArrowEntry{curve, 0});
        if (dlg.DoModal() == IDOK) {
            if (tagFMEGAPPLINE* made = mtDuplicateMegalineFF(dlg.m_Canvas.Curve())) {
                CenterArrow(made);
                LinkListAppend(g_Arrows, ArrowEntry{made, dlg.m_Canvas.LineOffset()});
                ++g_nArrows;
                SaveArrows();
                if (auto* page = dynamic_cast<CPenStylePage*>(GetGalleryWindow(1)); page && page->m_hWnd)
                    page->OnArrowCreated();
            }
        }
    }
    Delete(curve);
}
