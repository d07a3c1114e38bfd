// The one place where the subsystems built after the runtime hand it their
// services and class constructors (kmf/internal/runtime/neighbour_services.h,
// kmf/internal/runtime/class_constructors.h). Each later subsystem adds its
// installer to the list in InstallSubsystemServices.
#include "kmf/exchange/metaimport_install.h"
#include "kmf/exchange/selection_install.h"
#include "kmf/exchange/toolhost_install.h"
#include "kmf/exchange/transfer_install.h"
#include "kmf/interfaces/filters.h"
#include "kmf/internal/runtime/class_constructors.h"
#include "kmf/internal/document/document_classes.h"
#include "kmf/internal/text/font_classes.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/internal/text/style_classes.h"
#include "kmf/render/install.h"
#include "kmf/text/install.h"
#include "kmf/guids.h"
#include "win/debug.h"

namespace kmf {

namespace {

// Hands the runtime the class constructors and services of the subsystems built on top of it.
// Tables pair a class id with the function that makes the object, and this helper passes each
// table on. A refused table is reported by subsystem name on the debug output and installation
// carries on with the next step. The public entry point at the end runs the installers in a fixed
// sequence.
void Install(const ClassConstructorEntry* entries, int count, const char* subsystem)
{
    if (!InstallClassConstructors(entries, count)) {
        OutputDebugStringA("KMF40: the class rows refused the constructors of ");
        OutputDebugStringA(subsystem);
        OutputDebugStringA("\n");
    }
}

// Styles and fonts (subsystem 4).
void InstallTextClasses()
{
    // A new style or font class needs a row here to have its constructor handed over by this
    // function.
    static const ClassConstructorEntry kClasses[] = {
        {&CLSID_CStyleTable, &NewStyleTable},
        {&CLSID_CFillStyle, &NewFillStyle},
        {&CLSID_CFillStyle2, &NewTransparencyFillStyle},
        {&CLSID_CPenStyle, &NewPenStyle},
        {&CLSID_CArrowStyle, &NewArrowStyle},
        {&CLSID_CShadowStyle, &NewShadowStyle},
        {&CLSID_CBitmapStyle, &NewBitmapStyle},
        {&CLSID_CFontService, &NewFontService},
        {&CLSID_CSystemFontProvider, &NewSystemFontProvider},
        {&CLSID_CFontStyle, &NewFontStyle},
        {&CLSID_CParagraphStyle, &NewParagraphStyle},
        {&CLSID_CTextStyle, &NewTextStyle},
    };
    // The count comes from the array itself, so adding a row needs no other change. The text ends
    // the debug message if the rows are refused.
    Install(kClasses, sizeof kClasses / sizeof kClasses[0], "styles and fonts");
}

// The document model (subsystem 3).
void InstallDocumentClasses()
{
    static const ClassConstructorEntry kClasses[] = {
        {&CLSID_CDocUnknown, &NewDocument},
        // clang-format off
        {&CLSID_CRectObject, &NewRectObject},
        {&CLSID_CEllipseObject, &NewEllipseObject},
        {&CLSID_CStarObject, &NewStarObject},
        {&CLSID_CCurveObject, &NewCurveObject},
        {&CLSID_CGroupObject, &NewGroupObject},
        {&CLSID_CGroupEndObject, &NewGroupEndObject},
        {&CLSID_CBitmapObject, &NewBitmapObject},
        {&CLSID_CBlendObject, &NewBlendObject},
        {&CLSID_CTableObject, &NewTableObject},
        {&CLSID_CTextObject, &NewTextObject},
        // clang-format on
    };
    Install(kClasses, sizeof kClasses / sizeof kClasses[0], "the document model");
    // Runs even when the table above was refused, because Install returns no result.
    InstallDocumentServices();
}

} // namespace

// Call this before creating objects of these classes, as their constructors are handed over only
// here.
void InstallSubsystemServices()
{
    InstallTextClasses();
    InstallTextServices();
    InstallDocumentClasses();
    InstallRenderServices();
    InstallToolHostServices();
    InstallSelectionClasses();
    InstallFilterServices();
    InstallMetafileImportServices();
    InstallDataExchangeServices();
    // Stays last, after all the installers have run; a new installer goes above this line.
    KeepInstalledServices();
}

} // namespace kmf
