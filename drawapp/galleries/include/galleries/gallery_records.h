// The item records of the clip-art thumbnails and of the layer list: a
// thumbnail image owned by its item, and layer rows owned by the core list
// that holds them.
#pragma once

#include "kmf/runtime/ds_list.h"

#include <string>

struct ClipartItem {
    std::string path;
    short image = 0; // a bitmap library image, 0 for none
};

struct LayerRow {
    std::string name;
    int visible = 0;
    int locked = 0;
    int flag = 0;
};

// Replaces the item's thumbnail, deleting the one it held; the handle it
// already holds changes nothing.
void SetClipartImage(ClipartItem& item, short image);
void FreeClipartImage(ClipartItem& item);

// A copy of row attached next to node (after it when after is nonzero); the new node.
dsDListNode* AddLayerRow(dsDList* list, dsDListNode* node, int after, const LayerRow& row);
// The index-th row, or null past the end of the list.
LayerRow* GetLayerRow(dsDList* list, int index);
// Replaces the index-th row by a copy of row; nothing past the end.
void SetLayerRow(dsDList* list, int index, const LayerRow& row);
// Removes and deletes every row; the list itself stays.
void ClearLayerRows(dsDList* list);
