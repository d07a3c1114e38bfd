// The clip-art items' thumbnails and the layer list's rows, with the ownership each has.
#include "galleries/gallery_records.h"

#include "kbl32c.h"

// Keeps the replacing and freeing of owned data in one place. A clip-art item owns its image
// handle, with 0 for none. The layer list stores each row as a heap copy cast to an integer, so
// rows must be added, replaced and removed through these functions, which cast back and delete.
void SetClipartImage(ClipartItem& item, short image)
{
    // Deleting the image it is about to keep would leave a dead handle.
    if (item.image == image) return;
    if (item.image) KBLDeleteImage(item.image);
    item.image = image;
}

void FreeClipartImage(ClipartItem& item)
{
    if (!item.image) return;
    KBLDeleteImage(item.image);
    item.image = 0;
}

dsDListNode* AddLayerRow(dsDList* list, dsDListNode* node, int after, const LayerRow& row)
{
    if (!list) return nullptr;
    auto* copy = new LayerRow(row);
    dsDListNode* added = dsDListAdd(list, node, after, reinterpret_cast<ULONG_PTR>(copy));
    // The list did not take the copy, so nothing else would free it.
    if (!added) delete copy;
    return added;
}

namespace {

dsDListNode* nodeAt(dsDList* list, int index)
{
    if (!list || index < 0) return nullptr;
    dsDListNode* node = dsDListFirst(list, nullptr);
    for (int i = 0; node && i < index; ++i) node = dsDListNext(node, nullptr);
    return node;
}

} // namespace

// The pointer still belongs to the list and dies when the row is replaced or cleared.
LayerRow* GetLayerRow(dsDList* list, int index)
{
    dsDListNode* node = nodeAt(list, index);
    return node ? reinterpret_cast<LayerRow*>(dsDListData(node)) : nullptr;
}

void SetLayerRow(dsDList* list, int index, const LayerRow& row)
{
    dsDListNode* node = nodeAt(list, index);
    if (!node) return;
    auto* copy = new LayerRow(row);
    delete reinterpret_cast<LayerRow*>(dsDListChangeData(node, reinterpret_cast<ULONG_PTR>(copy)));
}

void ClearLayerRows(dsDList* list)
{
    if (!list) return;
    while (dsDListNode* node = dsDListFirst(list, nullptr))
        delete reinterpret_cast<LayerRow*>(dsDListRemove(list, node));
}
