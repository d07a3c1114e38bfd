// The user's arrow files, read and written as pen style files.
#include "galleries/arrow_files.h"

#include "galleries/style_values.h"

#include "kmf/geometry/mega_ppline.h"

// Extracts the start arrow and its width from a saved pen style file, and saves a pen value as
// such a file. Reading succeeds only for a pen style that has a start arrow.
BOOL ReadPenArrowFile(const char* path, tagFMEGAPPLINE** curve, float* width)
{
    if (!curve || !width) return FALSE;
    *curve = nullptr;
    StyleValue value{};
    if (!LoadStyleFile(path, &value)) return FALSE;
    BOOL found = FALSE;
    if (value.kind == STYLEVALUE_PEN) {
        auto* pen = static_cast<CLineValue*>(value.object);
        if (pen->m_pStartArrow) {
            *curve = DuplicateFMEGAPPLINE(pen->m_pStartArrow);
            *width = pen->m_fStartArrowWidth;
            // The caller gets a duplicate because the loaded value is freed below; a failed
            // duplicate gives FALSE.
            found = *curve != nullptr;
        }
    }
    FreeStyleValue(&value);
    return found;
}

BOOL WritePenArrowFile(const char* path, const CLineValue& value)
{
    CLineValue pen(value);
    return SavePenStyleFile(path, &pen) ? TRUE : FALSE;
}
