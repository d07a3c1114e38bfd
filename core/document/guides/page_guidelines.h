// CPageGuidelines: the document's IMorPageGuidelines, over the guideline
// lists of its pages. Internal to core/document.
#pragma once

#include "kmf/interfaces/page_guidelines.h"

class XMorDocument;

namespace kmf::guides {

// Installs the creator of the page guidelines into the document's links:
// the document installer runs it at library load, tests before they make a
// document.
void InstallGuideLinks();

} // namespace kmf::guides
