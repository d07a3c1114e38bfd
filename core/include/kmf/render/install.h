// The rendering subsystem's installer, run once when KMF40 loads: the real
// rendering services table of the geometry kernel and the document model's
// units, default mapper, page renderers, views and outline lists.
#pragma once

namespace kmf {

void InstallRenderServices();

} // namespace kmf
