// The rendering's outline lists, which the text engine's tests lay text out
// into: outlineListCreate and outlineSetCreate.
#pragma once

#include "kmf/render/outline_list.h"
