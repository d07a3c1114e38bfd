// The Document Properties sheet: its five pages in their order.
#include "dialogs/page_setup_pages.h"

CPageSetupSheet::CPageSetupSheet(UINT captionId, CWnd* parent, UINT firstPage, CAppPreferences* preferences,
                                 int shownPage)
    : CPropertySheet(nullptr, parent, firstPage), m_FormatPage(preferences), m_GridPage(preferences),
      m_GuidelinesPage(shownPage)
{
    m_strCaption.LoadString(captionId);
    // The pages write their settings themselves: no Apply.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    AddPage(&m_FormatPage);
    AddPage(&m_BordersPage);
    AddPage(&m_GridPage);
    AddPage(&m_GuidelinesPage);
    AddPage(&m_MarksPage);
}
