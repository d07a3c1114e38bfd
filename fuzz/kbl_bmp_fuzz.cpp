// BMP files: every header version, RLE4 and RLE8, bit fields and top-down rows.
#include "kbl_fuzz.h"

KBL_FUZZ_TARGET(KBL_FORMAT_BMP)
