// The picture viewer's document object ("KPV.Document") as an automation
// client sees it: one call per method, by the object's dispatch ids.
#pragma once

#include "mfc/dispatch.h"

namespace filedlg {

class CViewerDriver : public COleDispatchDriver {
public:
    short FileOpen(LPCSTR path);
    void ShowWindowApp(short show);
    void ShowWindowWholeClient();
    short DoSlideShowActualPath(const VARIANT& list);
    CString GetSlideShowActualPath();
    short DoSlideShow(BOOL noLimit, long delay, BOOL repeat, BOOL showNames, const VARIANT& list, BOOL folderMode);
    void OLEConnect(BOOL connect, BOOL client);
};

} // namespace filedlg
