// The dialogs of the image commands: resize (1076), free rotation (1082) and
// the slide-show interval (1085). Each writes its results back only on OK.
#pragma once

#include "dialogs.h"

#include "mfc/controls.h"
#include "mfc/dialog.h"

namespace kpv {

// The height that keeps width : height of the original at newWidth (and the
// same with the roles exchanged): single-precision ratio, rounded by + 0.5.
int ProportionalSide(int original, int originalOther, int newOther);

class CResizeDlg : public CDialog {
public:
    CResizeDlg(CWnd* parent, int* width, int* height, int* bitsPerPixel, int* method, int* proportion);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    int* m_width;
    int* m_height;
    int* m_bpp;
    int* m_method;
    int* m_proportion;
    int m_currentWidth = 0;
    int m_currentHeight = 0;
    BOOL m_ready = FALSE;
    CSpinButtonCtrl m_widthSpin, m_heightSpin;

private:
    void showSize(UINT id, int width, int height);
    void sideChanged(bool widthChanged);
};

class CRotateDlg : public CDialog {
public:
    CRotateDlg(CWnd* parent, int* angle, short picture);
    ~CRotateDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void Update(int angle, BOOL setRadios, BOOL setSpin, BOOL setSlider);
    // The angle as the controls give it: the spin's, negated for the other direction.
    int ShownAngle() const;

    int* m_angle;
    short m_picture;
    short m_reduced = 0;
    BOOL m_busy = FALSE;
    int m_lastShown = 10000;
    CSpinButtonCtrl m_spin;
    CSliderCtrl m_slider;
    CPictureCtrl m_preview;
};

class CSlideDelayDlg : public CDialog {
public:
    CSlideDelayDlg(int* interval, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

    int* m_interval;
    CSpinButtonCtrl m_spin;
};

} // namespace kpv
