// TGA files, which have no signature: every image type, run lengths, origins.
#include "kbl_fuzz.h"

KBL_FUZZ_TARGET(KBL_FORMAT_TGA)
