// A style of a document's table by id and its data block, as the drawing
// code looks them up for the styles an object names. Library-internal.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/styles.h"

namespace kmf {

// The style of that id with one reference the caller releases; null without
// a table, for id -1 or for an id the table does not hold.
inline IMorStyle* StyleOf(IMorStyleTable* styles, LONG id)
{
    if (!styles || id == -1) return nullptr;
    IMorStyle* style = nullptr;
    if (FAILED(styles->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle))) return nullptr;
    return style;
}

// The style's data block, owned by the style; null without one.
inline void* DataOf(IMorStyle* style)
{
    void* data = nullptr;
    return style && SUCCEEDED(style->GetData(&data)) ? data : nullptr;
}

} // namespace kmf
