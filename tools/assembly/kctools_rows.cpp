// The tool add-in and the eight edit tools.
#include "kctools_rows.h"

#include "kedit/blend_edit_tool.h"
#include "kedit/curve_edit_tool.h"
#include "kedit/ellipse_edit_tool.h"
#include "kedit/frame_edit_tool.h"
#include "kedit/rect_edit_tool.h"
#include "kedit/star_edit_tool.h"
#include "kedit/table_edit_tool.h"
#include "kedit/text_edit_tool.h"
#include "kmf/guids.h"
#include "ktools/tools_addin.h"

#include <new>

namespace kctools {
namespace {

// Builds the table from which GetToolClassObject picks a constructor: each row pairs the address
// of a CLSID with a plain function that makes the object. The functions use the non-throwing new,
// so a failed allocation reaches the factory's CreateInstance as null and becomes E_OUTOFMEMORY
// there.
IUnknown* NewToolsAddIn()
{
    return static_cast<IMorToolAddIn*>(new (std::nothrow) CToolsAddIn);
}

template <class Tool>
IUnknown* NewEditTool()
{
    // The cast names the base through which the tool becomes an IUnknown; a null pointer stays
    // null.
    return static_cast<IMorTool*>(new (std::nothrow) Tool);
}

} // namespace

const ktools::ToolClassRow kClassRows[] = {
    {&CLSID_ToolsAddIn, &NewToolsAddIn},
    {&CLSID_CRectEditTool, &NewEditTool<CRectEditTool>},
    {&CLSID_CEllipseEditTool, &NewEditTool<CEllipseEditTool>},
    {&CLSID_CStarEditTool, &NewEditTool<CStarEditTool>},
    {&CLSID_CCurveEditTool, &NewEditTool<CCurveEditTool>},
    {&CLSID_CTableEditTool, &NewEditTool<CTableEditTool>},
    {&CLSID_CTextEditTool, &NewEditTool<CTextEditTool>},
    {&CLSID_CFrameEditTool, &NewEditTool<CFrameEditTool>},
    {&CLSID_CBlendEditTool, &NewEditTool<CBlendEditTool>},
};
const int kClassRowCount = sizeof kClassRows / sizeof kClassRows[0];

} // namespace kctools
