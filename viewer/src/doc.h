// The viewer's document: one picture (a bitmap of the bitmap library or a
// vector drawing of the vector preview library) and one undo copy; it opens,
// saves, converts and exports, copies and pastes, crops to the selection and
// stretches the main window over the screen.
#pragma once

#include "kbl32c.h"
#include "picture_read.h"
#include "mfc/dispatch.h"
#include "mfc/doc.h"

#include <string>
#include <vector>

namespace kpv {

// The slide show's state, in the document.
struct SlideShowState {
    BOOL running = FALSE;
    int count = 0;
    int shown = 0;
    BOOL noLimit = FALSE;
    BOOL folderMode = FALSE;
    BOOL shownInCycle = FALSE;
    int delaySeconds = 0, delayMinutes = 0, delayHours = 0;
    BOOL repeat = FALSE;
    BOOL folderRepeat = FALSE;
    BOOL showNames = FALSE;
    std::vector<std::string> pictures; // the picture list
    size_t nextName = 0;               // index of the prepared slide's name
    std::vector<std::string> folders;  // the folder list; empty when none
    BOOL hasFolderList = FALSE;
    size_t nextFolder = 0;
    std::string slideName;
    std::string currentFolder;
};

// Says why a file was not read.
void TellNotRead(ReadResult result, LPCSTR path, const PictureRead& read);

// TRUE for a path that names a file the viewer may read; otherwise FALSE
// after telling why: missing, a folder, or refused by the system.
BOOL CheckOpenable(LPCSTR path);

// The depth-capability word the viewer keeps for each format code.
DWORD SaveDepthMask(int code);
// TRUE when the mask has a byte for the depth.
BOOL DepthStorable(DWORD mask, int bitsPerPixel);

// The bitmap library's effect code of an effect command, or -1.
int EffectCodeOf(UINT command);
// The bitmap library's resampling mode of the resize dialog's method.
int ResampleModeOf(int method);

class CKPVDoc : public CDocument {
    DECLARE_DYNCREATE(CKPVDoc)
public:
    CKPVDoc();
    ~CKPVDoc() override;

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    BOOL OnSaveDocument(LPCSTR path) override;
    BOOL DoSave(LPCSTR path, BOOL replace = TRUE) override;
    void DeleteContents() override;
    BOOL CanCloseFrame(CFrameWnd* frame) override;

    void UpdatePictureInfo();
    void SetUndoPicture(short picture, int kind);
    void PastePicture(short bitmap);
    void UpdateViewWindows();
    // Reads the picture of an existing file; the shown picture stays as it is.
    ReadResult ReadPictureFile(LPCSTR path, PictureRead* read);
    // A picture the application read for the open it starts: that open takes
    // it instead of reading the file again; one no open took is deleted.
    void HoldReadPicture(const PictureRead& read);
    void DropReadPicture();

    short m_picture = 0;
    short m_undoPicture = 0;
    int m_undoKind = 0;
    SlideShowState m_slides;
    std::string m_fileToOpen;
    RECT m_selection{0, 0, 0, 0};
    RECT m_savedWindowRect{0, 0, 0, 0};
    BOOL m_fullScreen = FALSE;
    // A plug-in filter runs (its host keeps the messages flowing); Escape
    // meanwhile asks it to stop.
    BOOL m_filterRunning = FALSE;
    BOOL m_filterStop = FALSE;
    BOOL m_zoomTool = TRUE;
    BOOL m_selectionOnly = FALSE;
    HCURSOR m_cursors[2] = {nullptr, nullptr};
    FileInfoRecord m_info{};
    SIZE m_vectorExtent{0, 0}; // hundredths of a millimetre
    BOOL m_ownFormat = FALSE;
    BOOL m_damaged = FALSE; // the picture is what could be read of a damaged file
    PictureRead m_held;

    BOOL HasSelection() const { return m_selection.left != m_selection.right && m_selection.top != m_selection.bottom; }
    void EmptySelection() { m_selection = RECT{0, 0, 0, 0}; }

    afx_msg void OnUpdateFileSave(CCmdUI* ui);
    afx_msg void OnUpdateFileSaveAs(CCmdUI* ui);
    afx_msg void OnSaveSelection();
    afx_msg void OnUpdateBitmapSelection(CCmdUI* ui);
    afx_msg void OnCrop();
    // Image commands: a new picture from the current bitmap, the old one kept for undo.
    BOOL HasBitmap() const;
    afx_msg void OnUpdateBitmapCommand(CCmdUI* ui);
    afx_msg void OnRotateLeft();
    afx_msg void OnRotateRight();
    afx_msg void OnFlipHorizontal();
    afx_msg void OnFlipVertical();
    afx_msg void OnEffect(UINT command);
    afx_msg void OnPlugInFilter(UINT command);
    afx_msg void OnResize();
    afx_msg void OnEnhance();
    afx_msg void OnRotateFree();
    // The slide on the screen stays for seconds from now.
    void KeepSlideFor(int seconds);
    // Seconds until the prepared slide is due (negative when it is).
    double SecondsToChange() const;
    int m_rotateAngle = 0;
    afx_msg void OnUndoPicture();
    afx_msg void OnUpdateUndoPicture(CCmdUI* ui);
    afx_msg void OnSendPicture();
    afx_msg void OnUpdateSendPicture(CCmdUI* ui);
    afx_msg void OnConvertExport();
    afx_msg void OnUpdateConvertExport(CCmdUI* ui);
    afx_msg void OnUpdateConvertVector(CCmdUI* ui);
    afx_msg void OnCopy();
    afx_msg void OnUpdateCopy(CCmdUI* ui);
    afx_msg void OnPaste();
    afx_msg void OnUpdatePaste(CCmdUI* ui);
    afx_msg void OnFullScreen();
    afx_msg void OnUpdateFullScreen(CCmdUI* ui);
    afx_msg void OnStretchScreen();
    afx_msg void OnOpenFileToOpen();

    // ---- automation (automation.cpp): the methods of KPV.Document ----
    short FileOpen(LPCSTR path);
    void ShowWindowApp(short showCommand);
    void ShowWindowWholeClient();
    short DoSlideShowActualPath(const VARIANT& list);
    BSTR GetSlideShowActualPath();
    short DoSlideShow(BOOL noLimit, LONG delay, BOOL repeat, BOOL showNames, const VARIANT& list, BOOL folderMode);
    void OLEConnect(BOOL connect, BOOL exitOnDisconnect);
    // The client that made the object let it go: the viewer it started ends.
    void OnFinalRelease() override;

    // ---- the slide show (slideshow.cpp) ----
    // Called by the view's 100 ms timer; acts only while running.
    void SlideShowTick();
    void StopSlideShow(BOOL endReached);
    // Plays the media file of the slide on the screen (and clears it).
    void PlayMediaFile();
    // Asks the client for the next folder ("KavrenSlideShowFolder").
    void BroadcastSlideShowFolder();
    afx_msg void OnSlideShowStart();
    afx_msg void OnSlideNext();
    afx_msg void OnSlidePrevious();
    afx_msg void OnUpdateSlideStep(CCmdUI* ui);

    short m_prepared = 0;
    int m_preparedKind = 0;
    double m_nextChange = 0; // seconds of the slide clock
    std::string m_mediaFile;
    HWND m_mediaWindow = nullptr;

protected:
    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()

private:
    void dropPreparedSlide();
    // The picture of a slide by the slide rules: placeholder 1006 for a film
    // (m_mediaFile set), a bitmap, a drawing, placeholder 1002.
    void loadSlide(const std::string& name, short* picture, int* kind);
    double slideDelay() const;
    void closeMediaWindow();
    void deletePicture(short& picture, int kind);
    void replacePicture(short bitmap);
    void takeNewPicture(short picture);
    void rotateQuarter(int angle);
    void prepareFitted();
    void flip(int mode);
    BOOL drawingToBitmap(short drawing, int width, int height, short* bitmap);
    // TRUE when path names the file the unchanged picture was read from.
    BOOL isOwnUnchangedFile(const std::string& path);
};

CKPVDoc* TheDocument();

} // namespace kpv
