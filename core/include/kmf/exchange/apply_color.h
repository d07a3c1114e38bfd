// A colour given to the selected objects of a document as one undo step, as
// the drawing application's colour bars give it.
#pragma once

#include "kmf/export.h"
#include "kmf/records/color.h"
#include "win/unknwn.h"

KV_EXTERN_C
{
    // The apply-colour record (kind 70) with the target flags (low byte 1 pen,
    // 2 fill) sent to the selection through the document's data transfer,
    // with the views held off, then the area before and after redrawn. A null
    // colour removes (flag 0x100 added). Nothing selected: the selection
    // query's result; else the record's result or the first failure.
    KMF_API HRESULT KmfApplyColor(IUnknown * document, const tagCOLORDATALITE* colour, DWORD flags);
}
