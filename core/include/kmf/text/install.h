// The installer of styles and text, run once when KMF40 loads: the record
// check, the pack functions, the text data block's readers and the text
// engine that the document model calls through its neighbours' table.
#pragma once

namespace kmf {

void InstallTextServices();

} // namespace kmf
