// GIF files through giflib: frames, extensions, interlacing, transparency.
#include "kbl_fuzz.h"

KBL_FUZZ_TARGET(KBL_FORMAT_GIF)
