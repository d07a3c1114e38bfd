// Printing's layout: the preview control of the printer's page, on which the
// picture is placed and sized with the mouse, and the layout dialog (158)
// that holds it as control 1046 and hands out the printed rectangle.
#pragma once

#include "mfc/controls.h"
#include "mfc/dialog.h"

namespace kpv {

inline constexpr const char* kPrintPreviewClass = "PRINTPREVIEWSITUATION4";

// Registers the preview's window class once; FALSE when that fails or a
// class of the name exists with another window procedure.
BOOL RegisterPrintPreviewClass();

class CPrintPreviewSituation : public CWnd {
public:
    void SetDevice(int resolutionX, int resolutionY, const RECT& paper, const RECT& printable);
    void SetLayout(int proportion, int description, int position, int alignment, int x1, int y1, int x2, int y2);
    void SetImage(short image);
    void SetProportion(int flag);
    void SetDescription(int flag);
    void SetPosition(int value);
    void SetAlignment(int value);
    void GetLayoutRect(int* x1, int* y1, int* x2, int* y2) const;
    void GetOutputRect(int* x1, int* y1, int* x2, int* y2) const;

    // The page's geometry for the client rectangle: the page P and the
    // printable area B in preview pixels.
    void PageGeometry(RECT& page, RECT& printable, float& sx, float& sy) const;
    int HitTest(POINT p) const;
    int DragMode() const { return m_dragMode; }
    RECT PictureRect() const { return m_picture; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    static LRESULT CALLBACK ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    short m_image = 0;
    int m_proportion = 1, m_description = 1, m_position = 1, m_alignment = 1;
    int m_resolutionX = 0, m_resolutionY = 0;
    RECT m_paper{}, m_printable{};
    RECT m_picture{};
    RECT m_dragStartRect{};
    POINT m_dragStart{};
    int m_dragMode = 0;

    void zeroDrag(int mode);
    void mouseMove(POINT p);
    void updateCursor();
    void paint(HDC dc);
};

class CPrintSituationDlg : public CDialog {
public:
    CPrintSituationDlg(CWnd* parent, short image, int resolutionX, int resolutionY, RECT paper, RECT printable,
                       int* proportion, int* description, int* position, int* alignment, int* x1, int* y1, int* x2,
                       int* y2);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void GetPrintRect(int* x1, int* y1, int* x2, int* y2) const;
    CPrintPreviewSituation* Preview() const { return m_preview; }

    int m_proportionCheck = 0;
    int m_descriptionCheck = 0;

private:
    CPrintPreviewSituation* m_preview = nullptr;
    short m_image;
    int m_resolutionX, m_resolutionY;
    RECT m_paper, m_printable;
    int *m_proportion, *m_description, *m_position, *m_alignment, *m_x1, *m_y1, *m_x2, *m_y2;
    int m_output[4] = {0, 0, 0, 0};

    void storeSettings();
    void enableDescriptionChoices();
};

} // namespace kpv
