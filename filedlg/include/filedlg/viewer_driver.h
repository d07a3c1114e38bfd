// The picture viewer's document object ("KPV.Document") as an automation
// client sees it: one call per method, by the object's dispatch ids. The file
// dialogs and the media browser drive the viewer through it.
#pragma once

#include "mfc/dispatch.h"

namespace filedlg {

// Each wrapper hands InvokeHelper a dispatch id, the result type, a place for the result and a
// string of parameter types. The arguments follow as varargs, which the compiler does not check,
// so their number, order and type must match that string.
class CViewerDriver : public COleDispatchDriver {
public:
    short FileOpen(LPCSTR path);
    void ShowWindowApp(short show);
    void ShowWindowWholeClient();
    short DoSlideShowActualPath(const VARIANT& list);
    CString GetSlideShowActualPath();
    short DoSlideShow(BOOL noLimit, long delay, BOOL repeat, BOOL showNames, const VARIANT& list, BOOL folderMode);
    void OLEConnect(BOOL connect, BOOL client);

private:
    // The VTS_ macros are char literals, while InvokeHelper takes its type string as bytes.
    static const BYTE* viewerParams(const char* vts) { return reinterpret_cast<const BYTE*>(vts); }
};

inline short CViewerDriver::FileOpen(LPCSTR path)
{
    // 0 is what the caller gets if the call writes no result.
    short result = 0;
    InvokeHelper(1, DISPATCH_METHOD, VT_I2, &result, viewerParams(VTS_LPCSTR), path);
    return result;
}

inline void CViewerDriver::ShowWindowApp(short show)
{
    InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY, nullptr, viewerParams(VTS_I2), int(show));
}

inline void CViewerDriver::ShowWindowWholeClient()
{
    InvokeHelper(3, DISPATCH_METHOD, VT_EMPTY, nullptr, viewerParams(VTS_NONE));
}

inline short CViewerDriver::DoSlideShowActualPath(const VARIANT& list)
{
    short result = 0;
    // VTS_VARIANT expects a pointer, so the address goes through and the caller's VARIANT has to
    // live until the call returns.
    InvokeHelper(4, DISPATCH_METHOD, VT_I2, &result, viewerParams(VTS_VARIANT), &list);
    return result;
}

inline CString CViewerDriver::GetSlideShowActualPath()
{
    CString result;
    InvokeHelper(5, DISPATCH_METHOD, VT_BSTR, &result, viewerParams(VTS_NONE));
    return result;
}

inline short CViewerDriver::DoSlideShow(BOOL noLimit, long delay, BOOL repeat, BOOL showNames, const VARIANT& list,
                                        BOOL folderMode)
{
    short result = 0;
    // Adjacent literals join into one string of six types for the six arguments; LONG(delay)
    // matches VTS_I4.
    InvokeHelper(6, DISPATCH_METHOD, VT_I2, &result,
                 viewerParams(VTS_BOOL VTS_I4 VTS_BOOL VTS_BOOL VTS_VARIANT VTS_BOOL), noLimit, LONG(delay), repeat,
                 showNames, &list, folderMode);
    return result;
}

inline void CViewerDriver::OLEConnect(BOOL connect, BOOL client)
{
    InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, viewerParams(VTS_BOOL VTS_BOOL), connect, client);
}

} // namespace filedlg
