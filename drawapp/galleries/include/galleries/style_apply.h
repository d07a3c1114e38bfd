// Styles applied to the selection of a document: one style record and one
// apply-styles record marked for the selection, which the document's command
// processor carries out as one undo step ("Style Apply"); then the area the
// selection covered before and after is redrawn. 1 when done or when nothing
// is selected, 0 when the transfer into the document does not open.
#pragma once

#include "shell/style_values.h"
#include "win/unknwn.h"

int ApplyFillToSelection(IUnknown* document, const CFillValue* fill);
int ApplyTransparencyToSelection(IUnknown* document, const CFillValue* fill);
int ApplyPenToSelection(IUnknown* document, const CLineValue* pen);
int ApplyShadowToSelection(IUnknown* document, const CShadowValue* shadow);
