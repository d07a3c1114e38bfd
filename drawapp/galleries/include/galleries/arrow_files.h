// The user's arrow heads as pen style files: what the application's arrow
// list reads and writes through (ArrowFileServices).
#pragma once

#include "shell/style_values.h"

// The start arrow of a pen style file: a new curve and its width; FALSE when
// the file cannot be read, holds no pen or the pen no start arrow.
BOOL ReadPenArrowFile(const char* path, tagFMEGAPPLINE** curve, float* width);
BOOL WritePenArrowFile(const char* path, const CLineValue& value);
