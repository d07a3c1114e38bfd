// Small pieces of the control library: the image bundle beside the program,
// the static control that shows one of its pictures, the flat button with a
// drop-down triangle, and the drawing view's corner between its scroll bars.
#pragma once

#include "mfc/controls.h"

// Image index of "morvimgs.dat" in the program's folder as a bitmap-library
// handle (the caller frees it with KBLDeleteImage), or 0.
short LoadBundleImage(int index);
// The same from a named bundle file.
short LoadBundleImageFrom(const char* path, int index);

// A static control showing a picture (or the face colour without one).
class CLogoCtrl : public CStatic {
public:
    CLogoCtrl() = default;
    ~CLogoCtrl() override;
    // The control owns image from now on; the one shown so far is deleted.
    void SetImage(short image);
    short Image() const { return m_nImage; }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    short m_nImage = 0;
    int m_nReserved1 = 0, m_nReserved2 = 0;
};

// An owner-drawn flat push button: its text at the left, a small triangle at
// the right; pressed, both move one pixel right and down.
class CDropArrowButton : public CButton {
public:
    CDropArrowButton() = default;
    ~CDropArrowButton() override = default;
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// The plain face-coloured window in the corner between a view's scroll bars.
class CViewFillerWnd : public CWnd {
public:
    CViewFillerWnd() = default;
    ~CViewFillerWnd() override = default;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    // The whole client area in the button face colour.
    afx_msg void OnPaint();
};
