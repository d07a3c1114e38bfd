// The real selection, tool host and UI manager in documents made from the
// core's objects (the selection's tests, the selection benchmark): their
// class rows and the document's tool host part. Header-only: a program that
// calls them links kmf_selection_objs and kmf_toolhost_objs.
#pragma once

#include "kmf/exchange/selection_install.h"
#include "kmf/exchange/toolhost_install.h"
#include "kmf/guids.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/internal/runtime/class_constructors.h"

namespace test_selection {

// The class rows of the selection, the tool host and the UI manager (once
// per process); false when refused.
inline bool InstallSelectionClasses()
{
    static const kmf::ClassConstructorEntry kClasses[] = {
        {&CLSID_CSelection, &kmf::NewSelection},
        {&CLSID_CToolHost, &kmf::NewToolHost},
        {&CLSID_CUIManager, &kmf::NewUIManager},
    };
    static const bool installed = kmf::InstallClassConstructors(kClasses, sizeof kClasses / sizeof kClasses[0]);
    return installed;
}

// The tool host's part in every new document.
inline void InstallToolHostPart()
{
    KMFDOCNEIGHBOURS parts{};
    parts.cbSize = sizeof parts;
    parts.CreateToolHostPart = &kmf::CreateToolHostPart;
    parts.ReleaseToolHostTools = &kmf::ReleaseToolHostTools;
    kmf::InstallDocNeighbours(&parts);
}

} // namespace test_selection
