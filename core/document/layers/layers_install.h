// Installs the virtual layers into the document's links (doc_links.h): the
// document installer runs it at library load.
#pragma once

namespace kmf::layers {

void InstallLayerLinks();

} // namespace kmf::layers
