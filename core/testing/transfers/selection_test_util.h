// The real selection in the data exchange's tests: its class row, installed
// before the documents are made, and what a document's selection holds.
// Header-only: a test program that includes it links kmf_selection_objs.
#pragma once

#include "kmf/exchange/selection_install.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/internal/runtime/class_constructors.h"

#include <vector>

namespace transfer_test {

// The selection's class row (once per process); false when refused.
inline bool InstallSelection()
{
    static const kmf::ClassConstructorEntry kClasses[] = {{&CLSID_CSelection, &kmf::NewSelection}};
    static const bool installed = kmf::InstallClassConstructors(kClasses, 1);
    return installed;
}

// The document's selection, without a reference (the document keeps it);
// null when it has none.
inline IMorSelection* SelectionOf(IMorDocument* document)
{
    IMorSelection* selection = nullptr;
    if (!document || FAILED(document->GetSelection(&selection)) || !selection) return nullptr;
    selection->Release();
    return selection;
}

// The selected objects at the top level, in the selection's order.
inline std::vector<tagOBJECTDATA> SelectedObjects(IMorSelection* selection)
{
    std::vector<tagOBJECTDATA> objects;
    if (!selection) return objects;
    for (void* at = selection->GetFirst(); at; at = selection->GetNext(at, TRUE)) {
        tagOBJECTDATA object{};
        if (selection->GetItemData(at, &object) == S_OK) objects.push_back(object);
    }
    return objects;
}

} // namespace transfer_test
