// The style drag-and-drop of the controls (controls/style_drops.h) served by
// the galleries' drop target and drag starters; the program installs it.
#pragma once

#include "controls/style_drops.h"

const ControlStyleServices* GalleryControlStyleServices();
