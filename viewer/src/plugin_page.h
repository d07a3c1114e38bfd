// The plug-in page of the preferences (template 1084): the filter host's
// list of plug-in folders, bound to the list file in the user data folder,
// which OK writes when the page changed it.
#pragma once

#include "kpi32.h"

#include "mfc/propsheet.h"

namespace kpv {

class CPlugInPP : public CPropertyPage {
public:
    // changed: the sheet's plug-ins-changed flag, set by OK after a change.
    explicit CPlugInPP(BOOL* changed);
    ~CPlugInPP() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    HKPIHOST List() const { return m_list; }
    CString m_path; // the list file's path, as control 1060 shows it

private:
    HKPIHOST m_list = nullptr;
    BOOL m_changed = FALSE;
    BOOL* m_sheetChanged;

    void refresh();
    bool chooseFolder(std::string& folder);
    void newList(bool bind);
};

} // namespace kpv
