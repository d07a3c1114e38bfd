// PNG files through libpng: every colour type and depth, transparency, interlacing.
#include "kbl_fuzz.h"

KBL_FUZZ_TARGET(KBL_FORMAT_PNG)
