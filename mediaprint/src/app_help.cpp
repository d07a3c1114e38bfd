// The print program's help: every request of the framework (F1 in the main
// window or the print dialog, the Help menu) opens the help pages beside the
// program, the request's page or else the contents.
#include "app.h"

#include "res/resource.h"

#include "mfc/help_request.h"
#include "win/htmlhelp.h"

namespace kmeprint {

BEGIN_MESSAGE_MAP(CKMEPrintApp, CWinApp)
ON_COMMAND(ID_HELP_CONTENTS, OnHelpContents)
END_MESSAGE_MAP()

void CKMEPrintApp::WinHelp(DWORD_PTR data, UINT)
{
    AfxPrepareForHelp();
    kvShowHelpContext(kvProgramHelpFile(m_hResources), data);
}

void CKMEPrintApp::OnHelpContents()
{
    WinHelp(0, 1);
}

} // namespace kmeprint
