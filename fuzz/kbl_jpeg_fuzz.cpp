// JPEG files through libjpeg-turbo: baseline, progressive, grey and CMYK, and their previews.
#include "kbl_fuzz.h"

KBL_FUZZ_TARGET(KBL_FORMAT_JPEG)
