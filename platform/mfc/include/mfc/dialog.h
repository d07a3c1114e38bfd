// Dialogs from templates of the resource library, and the exchange and
// validation of their fields with member variables.
#pragma once

#include "mfc/app.h"

// As in the framework they follow, each class's Create takes its own
// arguments and hides CWnd::Create: these classes are made with theirs only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

class KV_MFC_API CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    // Modeless.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Exchange into the controls (UpdateData(FALSE)); TRUE gives the focus to the first control.
    virtual BOOL OnInitDialog();
    void EndDialog(int nResult);
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    LPCSTR m_lpszTemplateName = nullptr;
    // A template in memory, taken before the named one when set.
    LPCDLGTEMPLATEA m_lpDialogTemplate = nullptr;
    // The module the template comes from; null: the resource handle.
    HINSTANCE m_hTemplateInstance = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

    // The dialog that a modal loop runs now (idle messages go to it), or null.
    static CDialog* ActiveModal();

protected:
    // Validated exchange; the dialog ends only when every field passes.
    afx_msg virtual void OnOK();
    afx_msg virtual void OnCancel();
    afx_msg LRESULT OnInitDialogMsg(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
    CDialog* m_pPrevModal = nullptr;
};
#pragma GCC diagnostic pop

// Thrown by CDataExchange::Fail to stop an exchange; UpdateData catches it.
struct CUserException {};

class KV_MFC_API CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);
    // The control of the id for the next DDV to report on.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Focus to the last prepared control (its text selected) and stop.
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    HWND m_hWndLastControl = nullptr;
    BOOL m_bEditLastControl = FALSE;
};

// Numbers are read and written in the C locale, whatever the process's.
KV_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
KV_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
KV_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, long long& value);
KV_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
KV_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
KV_MFC_API void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
KV_MFC_API void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The index of the checked button of the group starting at nIDC; -1 for none.
KV_MFC_API void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
KV_MFC_API void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
KV_MFC_API void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
KV_MFC_API void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
KV_MFC_API void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

KV_MFC_API void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
KV_MFC_API void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
KV_MFC_API void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal);
KV_MFC_API void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal);
KV_MFC_API void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
