// The preferences sheet: General, Clipboard, Text and Plug-Ins pages over
// the application's preferences record. A page copies its fields when it is
// first shown and writes them back on OK, so a page never shown writes
// nothing; the user data folder and the plug-in folders change at once.
#pragma once

#include "controls/unit_edit.h"
#include "mfc/controls.h"
#include "mfc/propsheet.h"

#include <string>

class CAppPreferences;
struct KPIHost;

// What the four pages share: the record they edit.
class CPreferencesPage : public CPropertyPage {
public:
    explicit CPreferencesPage(UINT templateId) : CPropertyPage(templateId) {}
    CAppPreferences* m_pPreferences = nullptr;
};

class CMainPreferencesPage : public CPreferencesPage {
public:
    enum { IDD = 1832 };
    CMainPreferencesPage();

    int m_nRightMouseButton = 0;
    int m_bReversedColors = 0;
    int m_bIgnoreOldGroups = 0;
    CUnitEdit m_MoveEdit, m_MoveCtrlEdit, m_DupXEdit, m_DupYEdit;
    CString m_strUserData;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnChangeFolder();
    DECLARE_MESSAGE_MAP()
};

class CClipboardPreferencesPage : public CPreferencesPage {
public:
    enum { IDD = 1831 };
    CClipboardPreferencesPage();

    int m_nDPI = 0; // 0 75, 1 150, 2 user defined
    CSpinEdit m_DPIEdit;
    int m_bWMF = 0, m_bEMF = 0, m_bBMP = 0, m_bTextAsCurves = 0, m_bAltPen = 0, m_bPreserveLayers = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDPIChoice();
    DECLARE_MESSAGE_MAP()

private:
    void enableUserDPI();
};

class CTextPreferencesPage : public CPreferencesPage {
public:
    enum { IDD = 3001 };
    CTextPreferencesPage();

    int m_bScreenCurves = 0;
    int m_bAutoCharset = 0;
    int m_nUnicodeMapping = 0;
    CString m_strPreview;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDefault();
    DECLARE_MESSAGE_MAP()
};

class CPluginsPreferencesPage : public CPreferencesPage {
public:
    enum { IDD = 1833 };
    CPluginsPreferencesPage();
    ~CPluginsPreferencesPage() override;

    KPIHost* m_hList = nullptr;
    BOOL m_bChanged = FALSE;
    CString m_strCount;

    BOOL OnSetActive() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnAdd();
    afx_msg void OnDelete();
    afx_msg void OnDeleteAll();
    afx_msg void OnRefresh();
    afx_msg void OnSelect();
    DECLARE_MESSAGE_MAP()

private:
    void refresh();
    std::string listFile() const;
};

class CPreferencesSheet : public CPropertySheet {
public:
    CPreferencesSheet(CWnd* parent, UINT firstPage, CAppPreferences* preferences);
    CAppPreferences* GetPreferences() const { return m_pPreferences; }

    CMainPreferencesPage m_GeneralPage;
    CClipboardPreferencesPage m_ClipboardPage;
    CTextPreferencesPage m_TextPage;
    CPluginsPreferencesPage m_PluginsPage;

private:
    CAppPreferences* m_pPreferences;
};
