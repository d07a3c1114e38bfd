// The installer of the data exchange (the documents' data-transfer parts),
// run with the library's other installers when KMF40 is loaded.
// Library-internal.
#pragma once

namespace kmf {

void InstallDataExchangeServices();

} // namespace kmf
