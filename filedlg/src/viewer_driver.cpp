// CViewerDriver: the picture viewer's document object called by its dispatch ids.
#include "viewer_driver.h"

namespace filedlg {

namespace {

// The VTS_ macros are string literals holding one type code per argument, while InvokeHelper takes
// a BYTE pointer, so the cast changes the pointer's type and no data.
const BYTE* params(const char* vts)
{
    return reinterpret_cast<const BYTE*>(vts);
}

} // namespace

short CViewerDriver::FileOpen(LPCSTR path)
{
    short result = 0;
    // A failed call leaves InvokeHelper as an exception, so callers such as CViewerLink have to
    // catch it.
    InvokeHelper(1, DISPATCH_METHOD, VT_I2, &result, params(VTS_LPCSTR), path);
    return result;
}

void CViewerDriver::ShowWindowApp(short show)
{
    InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_I2), int(show));
}

void CViewerDriver::ShowWindowWholeClient()
{
    InvokeHelper(3, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_NONE));
}

short CViewerDriver::DoSlideShowActualPath(const VARIANT& list)
{
    short result = 0;
    // VTS_VARIANT stands for a pointer to the VARIANT, hence the address.
    InvokeHelper(4, DISPATCH_METHOD, VT_I2, &result, params(VTS_VARIANT), &list);
    return result;
}

CString CViewerDriver::GetSlideShowActualPath()
{
    CString result;
    InvokeHelper(5, DISPATCH_METHOD, VT_BSTR, &result, params(VTS_NONE));
    return result;
}

short CViewerDriver::DoSlideShow(BOOL noLimit, long delay, BOOL repeat, BOOL showNames, const VARIANT& list,
                                 BOOL folderMode)
{
    short result = 0;
    // The adjacent literals join into one list of six codes, which must match the six arguments in
    // order and width.
    InvokeHelper(6, DISPATCH_METHOD, VT_I2, &result, params(VTS_BOOL VTS_I4 VTS_BOOL VTS_BOOL VTS_VARIANT VTS_BOOL),
                 noLimit, LONG(delay), repeat, showNames, &list, folderMode);
    return result;
}

void CViewerDriver::OLEConnect(BOOL connect, BOOL client)
{
    InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_BOOL VTS_BOOL), connect, client);
}

} // namespace filedlg
