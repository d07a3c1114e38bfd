// TIFF files through libtiff: strips and tiles, every coding the library reads, pages.
#include "kbl_fuzz.h"

KBL_FUZZ_TARGET(KBL_FORMAT_TIFF)
