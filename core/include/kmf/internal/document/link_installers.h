// The installers of the parts behind the document's links (doc_links.h in
// core/document): the undo manager and records, the virtual layers, the page
// guidelines and the named views. The document installer runs them at
// library load, and test support before it makes documents. Library-internal
// (see kmf/internal/README.md).
#pragma once

#include "kmf/internal/runtime/missing_service.h"

namespace kmf {
// Every link back at its default, as a test leaves them.
void RemoveDocLinks();
// Reports each link that still holds its default.
void ReportDocLinkDefaults(MissingReport report, void* context);
} // namespace kmf

namespace kmf::undo {
void InstallUndoLinks();
} // namespace kmf::undo

namespace kmf::layers {
void InstallLayerLinks();
} // namespace kmf::layers

namespace kmf::guides {
void InstallGuideLinks();
} // namespace kmf::guides

namespace kmf::views {
void InstallNamedViewLinks();
} // namespace kmf::views
