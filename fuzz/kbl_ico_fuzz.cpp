// ICO files: the directory, its DIB entries with their AND masks, PNG entries.
#include "kbl_fuzz.h"

KBL_FUZZ_TARGET(KBL_FORMAT_ICO)
