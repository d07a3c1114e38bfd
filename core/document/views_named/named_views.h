// CNamedViewList: the document's IMorNamedViews. Internal to core/document.
#pragma once

#include "kmf/interfaces/named_views.h"

namespace kmf::views {

// Installs the creator of the named views into the document's links: the
// document installer runs it at library load, tests before they make a
// document.
void InstallNamedViewLinks();

} // namespace kmf::views
