// The object kinds' classes as the class-object table creates them, and the
// few parts of them that other files of the folder use. Internal to
// core/document/kinds; the constructors are declared for the library's
// installers in kmf/internal/document/document_classes.h.
#pragma once

#include "kmf/internal/document/document_classes.h"
