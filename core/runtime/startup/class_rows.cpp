// The rows of the class-object table. A runtime class names its constructor
// here; a class of a later subsystem has an empty row that the library's
// installers give its constructor when KMF40 is loaded (core/assembly), so
// the runtime's objects never link the subsystems built after them.
#include "class_table.h"
#include "kmf/guids.h"
#include "kmf/internal/runtime/service_objects.h"

namespace kmf {

namespace {
// Supplies the constant data behind object creation: a CLSID that has no override is matched to
// its row, and the row decides where the object comes from. A constructor, the row's own or an
// installed one, is called directly; failing that, a library name leads to loading that file and
// asking its class factory. Loaded libraries and installed constructors are recorded by the
// searching code, not here.
constexpr const char* kTools = "kctools.dll";
// Five rows share this library: once one of these classes has loaded it, the next finds the module
// listed and gives its extra load back.
constexpr const char* kExportPack = "iepack.dll";
} // namespace

// InstallClassConstructors accepts only rows with neither constructor nor library, and one unfit
// entry rejects its whole batch. The CLSID pointers are dereferenced unchecked, so none may be
// null.
const ClassRow kClassTable[] = {
    {&CLSID_CParagraphStyle, nullptr, nullptr},
    {&CLSID_CFontStyle, nullptr, nullptr},
    {&CLSID_CBitmapStyle, nullptr, nullptr},
    {&CLSID_CFillStyle, nullptr, nullptr},
    {&CLSID_CFillStyle2, nullptr, nullptr},
    {&CLSID_CPenStyle, nullptr, nullptr},
    {&CLSID_CArrowStyle, nullptr, nullptr},
    {&CLSID_CShadowStyle, nullptr, nullptr},
    {&CLSID_CTextStyle, nullptr, nullptr},
    {&CLSID_CSystemFontProvider, nullptr, nullptr},
    {&CLSID_CFontService, nullptr, nullptr},
    {&CLSID_CStyleTable, nullptr, nullptr},
    {&CLSID_CGlyphCache, &NewGlyphCache, nullptr},
    {&CLSID_CToolHost, nullptr, nullptr},
    {&CLSID_CUIManager, nullptr, nullptr},
    {&CLSID_CSelection, nullptr, nullptr},
    {&CLSID_CStarObject, nullptr, nullptr},
    {&CLSID_CRectObject, nullptr, nullptr},
    {&CLSID_CEllipseObject, nullptr, nullptr},
    {&CLSID_CBitmapObject, nullptr, nullptr},
    {&CLSID_CCurveObject, nullptr, nullptr},
    {&CLSID_CTableObject, nullptr, nullptr},
    {&CLSID_CTextObject, nullptr, nullptr},
    {&CLSID_CGroupObject, nullptr, nullptr},
    {&CLSID_CGroupEndObject, nullptr, nullptr},
    {&CLSID_CBlendObject, nullptr, nullptr},
    {&CLSID_CUnitCollection, &NewUnitCollection, nullptr},
    {&CLSID_UnitMillimeter, &NewUnitMillimeter, nullptr},
    {&CLSID_UnitCentimeter, &NewUnitCentimeter, nullptr},
    {&CLSID_UnitInch, &NewUnitInch, nullptr},
    {&CLSID_UnitPoint, &NewUnitPoint, nullptr},
    {&CLSID_UnitPica, &NewUnitPica, nullptr},
    {&CLSID_UnitPixel, &NewUnitPixel, nullptr},
    {&CLSID_CNotificationService, &NewNotificationService, nullptr},
    {&CLSID_CDocUnknown, nullptr, nullptr},
    {&CLSID_MorVersion, nullptr, "morver.dll"},
    {&CLSID_CRectEditTool, nullptr, kTools},
    {&CLSID_CStarEditTool, nullptr, kTools},
    {&CLSID_CFrameEditTool, nullptr, kTools},
    {&CLSID_CCurveEditTool, nullptr, kTools},
    {&CLSID_CTableEditTool, nullptr, kTools},
    {&CLSID_CTextEditTool, nullptr, kTools},
    {&CLSID_CEllipseEditTool, nullptr, kTools},
    {&CLSID_CBlendEditTool, nullptr, kTools},
    {&CLSID_ToolsAddIn, nullptr, kTools},
    {&CLSID_CapsAddIn, nullptr, "iecaps.dll"},
    {&CLSID_NativeFilter, nullptr, "iekmf40.dll"},
    {&CLSID_ExportPack1, nullptr, kExportPack},
    {&CLSID_ExportPack2, nullptr, kExportPack},
    {&CLSID_ExportPack3, nullptr, kExportPack},
    {&CLSID_ExportPack4, nullptr, kExportPack},
    {&CLSID_ExportPack5, nullptr, kExportPack},
    {&CLSID_OldNativeFilter, nullptr, "iekmf30.dll"},
};
// Must stay beside the definition: the header declares the array without a bound, so sizeof works
// only here. The 53 rows above give 53.
const int kClassTableSize = sizeof(kClassTable) / sizeof(kClassTable[0]);

} // namespace kmf
