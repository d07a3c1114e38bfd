// Installs the undo manager and records into the document's links
// (doc_links.h): the document installer runs it at library load.
#pragma once

namespace kmf::undo {

void InstallUndoLinks();

} // namespace kmf::undo
