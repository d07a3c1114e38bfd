// The property bar's blend colours edited in Define Blend Colors.
#include "exe_doc.h"

#include "dialogs/command_dialogs.h"
#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "mfc/app.h"

void CExeDoc::OnBlendColours()
{
    // The blend's colour list of the property bar (item 122, item 123 entries).
    int row = -1;
    if (!m_pUIManager || FAILED(m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row)) || row < 0) return;
    LONG_PTR stops = 0;
    LONG count = 0;
    m_pUIManager->QueryItem(row, 122, reinterpret_cast<LONG_PTR>(&stops));
    m_pUIManager->QueryItem(row, 123, reinterpret_cast<LONG_PTR>(&count));
    if (!stops) return;
    CDefineBlendColorsDlg dlg(AfxGetMainWnd(), reinterpret_cast<const BlendColorEntry*>(stops), int(count));
    if (dlg.DoModal() != IDOK) return;
    int n = 0;
    const BlendColorEntry* result = dlg.GetResult(&n);
    if (!result) return;
    m_pUIManager->ExecuteItem(row, 123, n, 0);
    m_pUIManager->ExecuteItem(row, 122, reinterpret_cast<LONG_PTR>(result), 1);
    m_pUIManager->InvokeItem(row, 122);
}
