// The document's commands that make a new picture from the current bitmap:
// quarter turns and flips, with the one-step undo.
#include "doc.h"

#include "res/resource.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "win/user.h"

namespace kpv {

namespace {

HWND imageMainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

} // namespace

void CKPVDoc::takeNewPicture(short picture)
{
    SetUndoPicture(m_picture, State().pictureKind);
    m_picture = picture;
    State().pictureKind = 1;
    UpdatePictureInfo();
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr);
}

BOOL CKPVDoc::HasBitmap() const
{
    return m_picture && State().pictureKind == 1;
}

void CKPVDoc::OnUpdateBitmapCommand(CCmdUI* ui)
{
    ui->Enable(HasBitmap());
}

void CKPVDoc::rotateQuarter(int angle)
{
    if (!HasBitmap()) return;
    short turned = 0;
    {
        CWaitCursor wait;
        turned = KBLRotateImage(m_picture, angle, 1, nullptr);
    }
    if (turned <= 0) {
        ::MessageBeep(MB_OK);
        return;
    }
    takeNewPicture(turned);
}

void CKPVDoc::OnRotateLeft()
{
    rotateQuarter(-90);
}

void CKPVDoc::OnRotateRight()
{
    rotateQuarter(90);
}

void CKPVDoc::flip(int mode)
{
    if (!HasBitmap()) return;
    short copy = 0;
    {
        CWaitCursor wait;
        copy = KBLCreateImageFrom(m_picture, 0);
        if (copy > 0) KBLFlipImage(copy, mode);
    }
    if (copy <= 0) {
        ::MessageBeep(MB_OK);
        return;
    }
    takeNewPicture(copy);
}

void CKPVDoc::OnFlipHorizontal()
{
    flip(1);
}

void CKPVDoc::OnFlipVertical()
{
    flip(2);
}

void CKPVDoc::OnUndoPicture()
{
    if (!m_undoPicture) return;
    HWND main = imageMainWindow();
    if (main) ::SendMessageA(main, WM_COMMAND, ID_SELECT_NONE, 0);
    // Taken out of the slot first: the slot no longer owns it.
    const short back = m_undoPicture;
    const int kind = m_undoKind;
    m_undoPicture = 0;
    m_undoKind = 0;
    replacePicture(back);
    State().pictureKind = short(kind);
    UpdatePictureInfo();
    State().zoom = 100;
    if (main) ::PostMessageA(main, WM_COMMAND, ID_ZOOM_FIT, 0);
    UpdateAllViews(nullptr);
}

void CKPVDoc::OnUpdateUndoPicture(CCmdUI* ui)
{
    ui->Enable(m_undoPicture != 0);
}

} // namespace kpv
