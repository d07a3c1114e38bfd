// Test access to the drag side of drag-and-drop: the MIME data a drag of
// data would offer (the caller owns it). Never used by products.
#pragma once

#include "win/data_object.h"
#include "win/ole.h"

class QMimeData;
KV_OLE_API QMimeData* kvOleDragMimeData(IDataObject* data);
