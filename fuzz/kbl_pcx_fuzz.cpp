// PCX files: planes, run lengths and the 256-colour palette at the end.
#include "kbl_fuzz.h"

KBL_FUZZ_TARGET(KBL_FORMAT_PCX)
