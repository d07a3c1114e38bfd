// The page classes of the Transformations, Layers and Cliparts bars, made
// known to the bars before the main window builds them.
#pragma once

void RegisterLayoutGalleryPages();
