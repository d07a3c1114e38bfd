// The viewer's document (see doc.h).
#include "doc.h"

#include "app_services.h"
#include "dialogs.h"
#include "early_read.h"
#include "libraries.h"
#include "picture_size.h"
#include "save_proposal.h"
#include "view.h"
#include "viewer_state.h"

#include "mfc/app.h"
#include "win/bus.h"
#include "res/resource.h"

#include <QStandardPaths>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace kpv {

namespace {

// Keeps the shown picture and carries it through opening, saving, converting, copying, pasting and
// cropping. The picture is a short handle of the bitmap library (kind 1) or of the vector library
// (kind 2). The kind lies in the shared viewer state, apart from the handle, so the two must
// change together, or the wrong library is asked to draw or free it. A new picture is finished
// before the old one is given up; UpdatePictureInfo then renews the sizes and tells the views.
// Zooming, scrolling and layout are left to commands for the main window, which may be absent.
HWND docMainWindow()
{
    CWnd* w = AfxGetMainWnd();
    return w ? w->m_hWnd : nullptr;
}

// Counts only regular files, so a folder or a device gives false, as does a null path.
bool fileExists(const char* path)
{
    struct stat st {};
    return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Returns the ending with its dot. A dot before the last slash belongs to a folder: "/a.b/c" has
// no ending, while "/a/c.tar.gz" gives ".gz".
std::string extensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return path.substr(dot);
}

std::string lower(std::string s)
{
    // The cast is needed because tolower is undefined for the negative values that bytes above 127
    // have where char is signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The system's reason, as the tail of a sentence.
std::string reasonText(const char* text)
{
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    // Only a capital followed by a small letter is lowered: "No such file" becomes "no such file",
    // while "I/O error" keeps its capital.
    if (s.size() > 1 && std::isupper(static_cast<unsigned char>(s[0])) &&
        std::islower(static_cast<unsigned char>(s[1])))
        s[0] = char(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

// Must be called before another system call can change the last error. If the system has no text
// for the error, the reason for an input/output error is given.
std::string lastErrorText()
{
    char text[256] = {};
    if (!::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ::GetLastError(), 0,
                          text, sizeof text, nullptr))
        return reasonText(std::strerror(EIO));
    return reasonText(text);
}

// Tells that the picture could not be written to path, with the reason the
// library left.
void tellSaveFailed(const std::string& path, const std::string& reason)
{
    ShowMessage(MB_OK | MB_ICONWARNING, IDS_SAVE_FAILED, path.c_str(), reason.c_str());
}

// The document constructed last. Its destructor clears the pointer only if it still names that
// document, so a newer one is not lost.
CKPVDoc* g_document = nullptr;

} // namespace

// Tells the user why a path cannot be opened, so a caller only has to stop on FALSE. Existence
// comes first, then the type, then the right to read.
BOOL CheckOpenable(LPCSTR path)
{
    const char* p = path ? path : "";
    struct stat st {};
    if (!*p || ::stat(p, &st) != 0) {
        // For an empty path stat was not called and errno means nothing, so it is treated as a
        // missing file.
        const int error = *p ? errno : ENOENT;
        if (error == ENOENT || error == ENOTDIR)
            ShowMessage(MB_OK, IDS_FILE_MISSING, p);
        else
            ShowMessage(MB_OK, IDS_FILE_NOT_OPENED, p, reasonText(std::strerror(error)).c_str());
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        ShowMessage(MB_OK, IDS_FILE_NOT_OPENED, p, reasonText(std::strerror(EISDIR)).c_str());
        return FALSE;
    }
    if (!S_ISREG(st.st_mode)) {
        ShowMessage(MB_OK, IDS_FILE_UNKNOWN, p);
        return FALSE;
    }
    // A trial open shows what stat does not: whether this user may read the file. O_NONBLOCK keeps
    // it from waiting if the path has meanwhile become a pipe.
    const int fd = ::open(p, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        ShowMessage(MB_OK, IDS_FILE_NOT_OPENED, p, reasonText(std::strerror(errno)).c_str());
        return FALSE;
    }
    ::close(fd);
    return TRUE;
}

CKPVDoc* TheDocument()
{
    return g_document;
}

// Packs the rows of SaveOptionsByte into one number, the byte for 1 bit lowest, then 4, 8 and 24
// bits. Code 30 has 0F, 07, 07, 57 there and 0x5707070F here, so the two tables must be changed
// together.
DWORD SaveDepthMask(int code)
{
    switch (code) {
    case 10: return 0x02020202;
    case 20: return 0x00848484;
    case 30: return 0x5707070F;
    case 40: return 0x01010101;
    case 50: return 0x00020202;
    case 80: return 0x01010001;
    case 90: return 0x10000000;
    case 100: return 0x84848484;
    case 110: return 0x05050505;
    default: return 0;
    }
}

// A zero byte means that the format cannot hold the depth: code 20 has 0x00848484, and at 24 bits
// the shift by 24 leaves 0. Depths other than 1, 4 and 8 are looked up as 24.
BOOL DepthStorable(DWORD mask, int bpp)
{
    const int shift = bpp == 1 ? 0 : bpp == 4 ? 8 : bpp == 8 ? 16 : 24;
    return ((mask >> shift) & 0xFF) != 0;
}

IMPLEMENT_DYNCREATE(CKPVDoc, CDocument)

BEGIN_MESSAGE_MAP(CKPVDoc, CDocument)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, OnUpdateFileSave)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, OnUpdateFileSaveAs)
ON_COMMAND(ID_SAVE_SELECTION, OnSaveSelection)
ON_UPDATE_COMMAND_UI(ID_SAVE_SELECTION, OnUpdateBitmapSelection)
ON_COMMAND(ID_CROP, OnCrop)
ON_UPDATE_COMMAND_UI(ID_CROP, OnUpdateBitmapSelection)
ON_COMMAND(ID_SEND_PICTURE, OnSendPicture)
ON_UPDATE_COMMAND_UI(ID_SEND_PICTURE, OnUpdateSendPicture)
ON_COMMAND(ID_CONVERT_EXPORT, OnConvertExport)
ON_UPDATE_COMMAND_UI(ID_CONVERT_EXPORT, OnUpdateConvertExport)
ON_COMMAND(ID_CONVERT_VECTOR, OnConvertExport)
ON_UPDATE_COMMAND_UI(ID_CONVERT_VECTOR, OnUpdateConvertVector)
ON_COMMAND(ID_EDIT_COPY_PICTURE, OnCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY_PICTURE, OnUpdateCopy)
ON_COMMAND(ID_EDIT_PASTE_PICTURE, OnPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE_PICTURE, OnUpdatePaste)
ON_COMMAND(ID_FULL_SCREEN, OnFullScreen)
ON_UPDATE_COMMAND_UI(ID_FULL_SCREEN, OnUpdateFullScreen)
ON_COMMAND(ID_STRETCH_SCREEN, OnStretchScreen)
ON_COMMAND(ID_OPEN_FILE_TO_OPEN, OnOpenFileToOpen)
ON_COMMAND(ID_SLIDE_SHOW_START, OnSlideShowStart)
ON_COMMAND(ID_SLIDE_NEXT, OnSlideNext)
ON_UPDATE_COMMAND_UI(ID_SLIDE_NEXT, OnUpdateSlideStep)
ON_COMMAND(ID_SLIDE_PREVIOUS, OnSlidePrevious)
ON_UPDATE_COMMAND_UI(ID_SLIDE_PREVIOUS, OnUpdateSlideStep)
ON_COMMAND(ID_ROTATE_LEFT, OnRotateLeft)
ON_COMMAND(ID_ROTATE_RIGHT, OnRotateRight)
ON_UPDATE_COMMAND_UI_RANGE(ID_ROTATE_LEFT, ID_ROTATE_RIGHT, OnUpdateBitmapCommand)
ON_COMMAND(ID_FLIP_HORIZONTAL, OnFlipHorizontal)
ON_COMMAND(ID_FLIP_VERTICAL, OnFlipVertical)
ON_UPDATE_COMMAND_UI_RANGE(ID_FLIP_HORIZONTAL, ID_FLIP_VERTICAL, OnUpdateBitmapCommand)
ON_COMMAND(ID_RESIZE, OnResize)
ON_COMMAND(ID_ENHANCE, OnEnhance)
ON_UPDATE_COMMAND_UI(ID_ENHANCE, OnUpdateBitmapCommand)
ON_UPDATE_COMMAND_UI(ID_RESIZE, OnUpdateBitmapCommand)
ON_COMMAND(ID_ROTATE_FREE, OnRotateFree)
ON_UPDATE_COMMAND_UI(ID_ROTATE_FREE, OnUpdateBitmapCommand)
ON_COMMAND_RANGE(ID_EFFECT_BLACK_WHITE, ID_EFFECT_SOFTEN, OnEffect)
ON_UPDATE_COMMAND_UI(ID_EFFECT_GRAYSCALE, OnUpdateBitmapCommand)
ON_UPDATE_COMMAND_UI(ID_EFFECT_BLACK_WHITE, OnUpdateBitmapCommand)
ON_UPDATE_COMMAND_UI(ID_EFFECT_INVERT, OnUpdateBitmapCommand)
ON_UPDATE_COMMAND_UI(ID_EFFECT_BRIGHTNESS, OnUpdateBitmapCommand)
ON_UPDATE_COMMAND_UI(ID_EFFECT_RGB, OnUpdateBitmapCommand)
ON_UPDATE_COMMAND_UI(ID_EFFECT_HSV, OnUpdateBitmapCommand)
ON_UPDATE_COMMAND_UI(ID_EFFECT_FOCUS, OnUpdateBitmapCommand)
ON_UPDATE_COMMAND_UI(ID_EFFECT_SOFTEN, OnUpdateBitmapCommand)
ON_UPDATE_COMMAND_UI(ID_EFFECT_EMBOSS, OnUpdateBitmapCommand)
ON_UPDATE_COMMAND_UI(ID_EFFECT_CONTOURS, OnUpdateBitmapCommand)
ON_UPDATE_COMMAND_UI(ID_EFFECT_POSTERIZE, OnUpdateBitmapCommand)
ON_COMMAND_RANGE(ID_PLUGIN_FIRST, ID_PLUGIN_LAST, OnPlugInFilter)
ON_UPDATE_COMMAND_UI_RANGE(ID_PLUGIN_FIRST, ID_PLUGIN_LAST, OnUpdateBitmapCommand)
ON_COMMAND(ID_EDIT_UNDO_PICTURE, OnUndoPicture)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO_PICTURE, OnUpdateUndoPicture)
END_MESSAGE_MAP()

CKPVDoc::CKPVDoc()
{
    g_document = this;
    EnableAutomation();
    m_cursors[0] = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_CURSOR_ZOOM));
    m_cursors[1] = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_CURSOR_PAN));
}

CKPVDoc::~CKPVDoc()
{
    // The program may end while a client still holds the document.
    KvBusDisconnectObject(GetIDispatch(FALSE));
    closeMediaWindow();
    dropPreparedSlide();
    DropReadPicture();
    DeleteContents();
    if (g_document == this) g_document = nullptr;
}

// ---- pictures --------------------------------------------------------------------------------------------

void CKPVDoc::deletePicture(short& picture, int kind)
{
    // A handle of 0 means no picture. The caller's variable is set to 0 below, so a second call
    // does nothing.
    if (!picture) return;
    if (kind == 2)
        Vectors().DeleteImage(picture);
    else
        KBLDeleteImage(picture);
    picture = 0;
}

// Takes over a finished bitmap. The old picture is freed by the library its kind names, so the
// kind may change only after that.
void CKPVDoc::replacePicture(short bitmap)
{
    deletePicture(m_picture, State().pictureKind);
    m_picture = bitmap;
    State().pictureKind = 1;
}

// Takes over the picture and frees the one kept before, so there is a single step of undo; 0 and 0
// just empty it. The caller must give up its own hold on the handle, as OnCrop does by overwriting
// m_picture.
void CKPVDoc::SetUndoPicture(short picture, int kind)
{
    deletePicture(m_undoPicture, m_undoKind);
    m_undoPicture = picture;
    m_undoKind = kind;
}

// Derives size, depth and data size from the picture handle, so it has to run after each change of
// picture. The views are told by a posted command and react once the caller has finished. With
// kind 0 it returns at once.
void CKPVDoc::UpdatePictureInfo()
{
    ViewerState& s = State();
    if (s.pictureKind == 0) return;
    if (s.pictureKind == 1) {
        m_info.width = KBLWidth(m_picture);
        m_info.height = KBLHeight(m_picture);
        m_info.bitsPerPixel = KBLbpp(m_picture);
        const DWORD size = KBLSizeImage(m_picture);
        m_info.dataBytes = size ? int(size) : 10;
    } else {
        // A size question: all four fields -1.
        METAFILEPICT mf{-1, -1, -1, reinterpret_cast<HMETAFILE>(-1)};
        if (Vectors().GetMetafile(&mf, m_picture)) {
            m_vectorExtent = SIZE{mf.xExt, mf.yExt};
            if (mf.xExt > 0 && mf.yExt > 0) {
                // Dividing both sides by the larger ratio makes the longer side 600 and keeps the
                // shape: 12000 by 6000 gives f = 20 and a size of 600 by 300. Adding 0.5 before
                // floor rounds to the nearest pixel.
                const float fx = float(mf.xExt) / 600.0f, fy = float(mf.yExt) / 600.0f;
                const float f = fx > fy ? fx : fy;
                m_info.width = int(std::floor(float(mf.xExt) / f + 0.5f));
                m_info.height = int(std::floor(float(mf.yExt) / f + 0.5f));
            } else {
                m_info.width = m_info.height = 0;
            }
            m_info.bitsPerPixel = 24;
            m_info.dataBytes = 0;
            // The answer may carry a metafile that has to be freed here; -1 is only the value put
            // in with the question and no handle.
            if (mf.hMF && mf.hMF != reinterpret_cast<HMETAFILE>(-1)) ::DeleteMetaFile(mf.hMF);
        }
    }
    s.halfWidth = m_info.width / 2;
    s.halfHeight = m_info.height / 2;
    for (CView* v : GetViews()) v->PostMessage(WM_COMMAND, ID_PICTURE_CHANGED);
}

// The pictures go before the kinds are reset, because the kind selects the library that frees
// them. A picture held by HoldReadPicture is left alone.
void CKPVDoc::DeleteContents()
{
    ViewerState& s = State();
    deletePicture(m_picture, s.pictureKind);
    deletePicture(m_undoPicture, m_undoKind);
    m_undoKind = 0;
    s.pictureKind = 0;
    s.lastLoadedKind = 0;
    m_info = FileInfoRecord{};
    m_vectorExtent = SIZE{0, 0};
    m_damaged = FALSE;
    EmptySelection();
    UpdatePictureInfo();
    CDocument::DeleteContents();
}

// Paints at once instead of waiting for the message loop, so that no remains of a closed dialog
// stand in the view during long work.
void CKPVDoc::UpdateViewWindows()
{
    for (CView* v : GetViews())
        if (v->m_hWnd) {
            ::InvalidateRect(v->m_hWnd, nullptr, FALSE);
            ::UpdateWindow(v->m_hWnd);
        }
}

BOOL CKPVDoc::OnNewDocument()
{
    // While the program starts up, other than as a server, the show command becomes SW_HIDE, so
    // that the main window is not shown for the empty document.
    if (!State().serverMode && State().startingUp) AfxGetApp()->m_nCmdShow = SW_HIDE;
    return CDocument::OnNewDocument();
}

// Draws the vector picture on white into a new 24-bit picture. On success the caller owns *bitmap;
// on failure it is 0 and what was made here is released. The drawing stays the caller's in both
// cases.
BOOL CKPVDoc::drawingToBitmap(short drawing, int width, int height, short* bitmap)
{
    *bitmap = 0;
    if (width <= 0 || height <= 0) return FALSE;
    const short image = KBLCreateImage(width, height, 24);
    if (!image) return FALSE;
    HBITMAP bits = KBLGetBitmap(image);
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    if (!bits || !mem) {
        if (mem) ::DeleteDC(mem);
        KBLDeleteImage(image);
        return FALSE;
    }
    HGDIOBJ oldBitmap = ::SelectObject(mem, bits);
    // The pen has to be white too: Rectangle draws its border with it, and the default pen would
    // leave a black edge.
    HGDIOBJ oldPen = ::SelectObject(mem, ::GetStockObject(WHITE_PEN));
    HGDIOBJ oldBrush = ::SelectObject(mem, ::GetStockObject(WHITE_BRUSH));
    ::Rectangle(mem, 0, 0, width, height);
    // GdiFlush has to follow, so that batched drawing has reached the bitmap's memory before the
    // library reads it. The old objects are then selected back, since the bitmap must not stay
    // tied to the deleted context.
    Vectors().StretchDraw(mem, 0, 0, width, height, drawing);
    ::GdiFlush();
    ::SelectObject(mem, oldPen);
    ::SelectObject(mem, oldBrush);
    ::SelectObject(mem, oldBitmap);
    ::DeleteDC(mem);
    *bitmap = image;
    return TRUE;
}

// Asks in turn for a result already at hand, the bitmap library and the vector library. A file
// that neither library knows is unknown; one that the vector library recognises but cannot load is
// unreadable. A picture returned in read belongs to the caller.
ReadResult CKPVDoc::ReadPictureFile(LPCSTR path, PictureRead* read)
{
    *read = PictureRead{};
    ReadResult result = ReadResult::unknown;
    if (TakeEarlyRead(path, read, &result)) return result;
    {
        CWaitCursor wait;
        // True means that the matter is settled, not that a picture was read, so result is passed
        // on whatever it says.
        if (ReadBitmapFile(path, docMainWindow(), read, &result)) return result;
    }
    VectorInfo scratch{};
    if (!Vectors().GetInfoFile(path, &scratch)) return ReadResult::unknown;
    CWaitCursor wait;
    const short drawing = Vectors().LoadImage(path);
    if (!drawing) return ReadResult::unreadable;
    read->picture = drawing;
    read->kind = 2;
    return ReadResult::read;
}

// Keeps a picture read in advance for the next OnOpenDocument, which then uses it instead of
// reading the file. The document owns it from here on, and one held before is freed.
void CKPVDoc::HoldReadPicture(const PictureRead& read)
{
    DropReadPicture();
    m_held = read;
}

void CKPVDoc::DropReadPicture()
{
    deletePicture(m_held.picture, m_held.kind);
    m_held = PictureRead{};
}

// For tooLarge, read.info must hold the picture's size and depth although no picture was loaded:
// the message gives the size and the memory it would take.
void TellNotRead(ReadResult result, LPCSTR path, const PictureRead& read)
{
    if (result == ReadResult::tooLarge) {
        const FileInfoRecord& i = read.info;
        ShowMessage(MB_OK, IDS_PICTURE_TOO_LARGE, path, i.width, i.height,
                    MemoryText(LoadedBytes(i.width, i.height, i.bitsPerPixel)).c_str());
        return;
    }
    ShowMessage(MB_OK, result == ReadResult::unknown ? IDS_FILE_UNKNOWN : IDS_FILE_UNREADABLE, path);
}

// Reads first and replaces afterwards, so a file that cannot be read leaves the shown picture in
// place. A held picture skips both the check and the reading. Turning a drawing into a bitmap
// comes after the old contents are gone, so a failure there leaves the document empty.
BOOL CKPVDoc::OnOpenDocument(LPCSTR path)
{
    ViewerState& s = State();
    UpdateViewWindows();
    PictureRead read = m_held;
    if (!read.picture && !CheckOpenable(path)) return FALSE;
    // Emptied without freeing: the picture now belongs to read.
    m_held = PictureRead{};
    if (!read.picture) {
        // The shown picture goes only once the new one is read.
        const ReadResult result = ReadPictureFile(path, &read);
        if (result != ReadResult::read) {
            TellNotRead(result, path, read);
            UpdateAllViews(nullptr);
            return FALSE;
        }
    }
    DeleteContents();
    // DeleteContents has just cleared the info and the kind, so they can be set only now.
    if (read.kind == 1) m_info = read.info;
    m_picture = read.picture;
    s.pictureKind = s.lastLoadedKind = read.kind;
    // For a drawing this call fills m_vectorExtent, from which the bitmap's size is worked out
    // below.
    UpdatePictureInfo();
    if (s.pictureKind == 2) {
        // Opened drawings are shown and handled as bitmaps at 150 dots per inch.
        const int w = int(static_cast<long long>(m_vectorExtent.cx) * 150 / 2540);
        const int h = int(static_cast<long long>(m_vectorExtent.cy) * 150 / 2540);
        short bitmap = 0;
        const BOOL made = drawingToBitmap(m_picture, w, h, &bitmap);
        Vectors().DeleteImage(m_picture);
        m_picture = 0;
        s.pictureKind = 0;
        if (!made) {
            // No picture to show: the open fails instead of leaving an
            // empty document that claims to be open.
            s.lastLoadedKind = 0;
            m_info = FileInfoRecord{};
            ShowMessage(MB_OK, IDS_FILE_UNREADABLE, path);
            UpdateAllViews(nullptr);
            return FALSE;
        }
        m_picture = bitmap;
        s.pictureKind = 1;
        UpdatePictureInfo();
    }
    EmptySelection();
    m_damaged = read.damaged;
    HWND main = docMainWindow();
    // The status bar's idle text tells of a damaged file (the frame's).
    if (main) ::PostMessageA(main, WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
    if (!m_slides.running && main) {
        s.zoom = 100;
        ::PostMessageA(main, WM_COMMAND, ID_ZOOM_FIT, 0);
    }
    return TRUE;
}

// ---- saving -------------------------------------------------------------------------------------------------

BOOL CKPVDoc::DoSave(LPCSTR path, BOOL replace)
{
    // Without a path the user is asked for one; with a path the file is written there. Only
    // replace makes the written file the document's own, so saving a selection passes FALSE.
    std::string name = path ? path : "";
    if (!path || !*path) {
        if (!Dialogs().Available(false)) {
            ShowMessage(MB_ICONWARNING, IDS_NO_FILE_DIALOGS);
            return FALSE;
        }
        const char* section = "Dlgs\\FileOpenSave";
        const std::string init = LoadAppRegString(section, "SaveInitName", "image");
        int preview = LoadAppRegInt(section, "SavePreview", 1, 0, 0);
        const bool vector = State().pictureKind == 2;
        // The open picture's own folder, name and type; a drawing's one type
        // is the metafile.
        const std::string current = GetPathName().str();
        // For a drawing or a document without a path the code is 0, so no type is taken from a
        // file.
        const int currentCode = current.empty() || vector ? 0 : KBLGetFormatFile(current.c_str());
        SaveProposal proposal = ProposeSave(current, currentCode, init, LoadAppRegInt(section, "SaveFilter", 1, 0, 0),
                                            vector ? std::vector<int>{} : SaveTypeCodes());
        if (vector && !current.empty()) proposal.filter = 1;
        int filter = proposal.filter;
        char folder[260] = {}, buffer[260] = {};
        std::snprintf(folder, sizeof folder, "%s", proposal.folder.c_str());
        std::snprintf(buffer, sizeof buffer, "%s", proposal.name.c_str());
        const CString title = LoadText(replace ? IDS_SAVE_AS_TITLE : IDS_SAVE_SELECTION_TITLE);
        const int result =
            Dialogs().GetFileSave(vector ? "Windows Metafile (*.wmf)|*.wmf|" : nullptr, buffer, sizeof buffer,
                                  docMainWindow(), vector ? 32772 : 32770, title, folder, &filter, &preview);
        // The dialog writes into both buffers; ending them here keeps the reads below within their
        // 260 bytes.
        folder[sizeof folder - 1] = buffer[sizeof buffer - 1] = 0;
        // Stored before the result is tested, so the folder, name, type and preview choice last
        // even when the dialog is cancelled.
        SaveAppRegString(section, "SaveInitPath", folder);
        SaveAppRegString(section, "SaveInitName", buffer);
        SaveAppRegInt(section, "SaveFilter", filter);
        SaveAppRegInt(section, "SavePreview", preview);
        if (result != 1) return FALSE;
        // OnSaveDocument finds the format by the ending, so the name has to carry that of the
        // chosen type.
        name = vector ? std::string(buffer) : WithTypeExtension(buffer, filter);
    }
    // The unchanged picture already is that file: writing it again would
    // only encode it anew (and lose quality in a lossy format).
    if (!m_selectionOnly && isOwnUnchangedFile(name)) return TRUE;
    // A failed save leaves the file it names as it was: the libraries write
    // a temporary file and rename it over the target only when complete.
    if (!OnSaveDocument(name.c_str())) return FALSE;
    // Only after success, so a failed save leaves the document with its old path.
    if (replace) SetPathName(name.c_str());
    return TRUE;
}

// Finds the format by the ending, asks for the options and writes the file. While a picture is
// being sent, the ending comes from the document's own path instead of the target's. Cancelling
// the options gives FALSE without a message; the other failures tell their reason here, so DoSave
// adds none.
BOOL CKPVDoc::OnSaveDocument(LPCSTR path)
{
    const std::string target = path ? path : "";
    const std::string formatPath = m_ownFormat ? GetPathName().str() : target;
    int code = KBLGetFormatFileExt(formatPath.c_str());
    // The bitmap library is asked first; 0 means that it does not know the ending. The vector
    // library's drawings are saved under the code 1010.
    if (!code) code = Vectors().GetFormatFileExt(formatPath.c_str());
    const short kind = State().pictureKind;
    // A drawing is written only as a drawing and a bitmap only as a bitmap:
    // the two libraries' handles name different pictures.
    if (!code || !m_picture || (code == 1010 && kind != 2) || (code != 1010 && kind == 2)) {
        ShowMessage(MB_OK, IDS_FORMAT_UNKNOWN, target.c_str());
        return FALSE;
    }
    if (code == 1010) {
        CWaitCursor wait;
        const BOOL ok = Vectors().SaveImage(m_picture, target.c_str(), 1010);
        if (ok)
            SetModifiedFlag(FALSE);
        else
            tellSaveFailed(target, lastErrorText());
        return ok;
    }
    KBLFORMAT record{};
    KBLGetFormatName(short(code), &record);
    const int depth = KBLbpp(m_picture);
    if (!DepthStorable(SaveDepthMask(code), depth)) {
        // Yes only posts the conversion command, and this save still ends with FALSE: the export
        // dialog opens once the save is over.
        if (ShowMessage(MB_YESNO | MB_ICONQUESTION, IDS_DEPTH_NOT_STORABLE, record.name[0] ? record.name + 1 : "",
                        depth) == IDYES)
            if (HWND main = docMainWindow()) ::PostMessageA(main, WM_COMMAND, ID_CONVERT_EXPORT, 0);
        return FALSE;
    }
    int quality = LoadAppRegInt("Dlgs\\Compress", "JPEGValue", 70, 0, 0);
    int options = 1;
    CSaveOptionsDlg dlg(AfxGetMainWnd(), code, depth, &options, &quality);
    const INT_PTR answer = dlg.DoModal();
    // After a cancel this stores the value loaded above, since the dialog writes quality only in
    // its OnOK.
    SaveAppRegInt("Dlgs\\Compress", "JPEGValue", quality);
    if (answer != IDOK) return FALSE;

    CWaitCursor wait;
    short stored = m_picture;
    short crop = 0;
    if (m_selectionOnly && HasSelection()) {
        // The selection's right and bottom lie just outside it, while the library is given the
        // last column and row inside: 10 to 20 is passed as 10 and 19, ten pixels.
        crop =
            KBLCropImage(m_picture, m_selection.left, m_selection.top, m_selection.right - 1, m_selection.bottom - 1);
        if (!crop) {
            wait.Restore();
            ShowMessage(MB_OK | MB_ICONWARNING, IDS_SAVE_FAILED, target.c_str(),
                        reasonText(std::strerror(ENOMEM)).c_str());
            return FALSE;
        }
        stored = crop;
    }
    // The total is at least 1, so that the progress has no empty range.
    ProgressStart(docMainWindow(), IDS_PROGRESS_SAVE, KBLHeight(stored) > 0 ? KBLHeight(stored) : 1);
    const BOOL ok = KBLSaveImage(stored, target.c_str(), short(code), options, quality, ProgressStep);
    // Fetched before ProgressEnd, which may change the last error.
    const std::string reason = ok ? std::string() : lastErrorText();
    ProgressEnd();
    if (!ok) tellSaveFailed(target, reason);
    // Frees the cut-out and not stored, which may be the document's own picture.
    KBLDeleteImage(crop);
    // After writing only a selection the whole picture is still unsaved, so the flag stays.
    if (ok && !crop) SetModifiedFlag(FALSE);
    return ok;
}

// Compares device and inode instead of names, so a link or another spelling of the same file is
// recognised. A changed or unnamed document, or a target that does not exist yet, gives FALSE and
// the save goes ahead.
BOOL CKPVDoc::isOwnUnchangedFile(const std::string& path)
{
    if (IsModified() || GetPathName().IsEmpty()) return FALSE;
    struct stat a {
    }, b{};
    return ::stat(path.c_str(), &a) == 0 && ::stat(GetPathName(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void CKPVDoc::OnUpdateFileSave(CCmdUI* ui)
{
    // lastLoadedKind stays 2 for an opened drawing although it is shown as a bitmap, so Save is
    // off for it while Save As remains.
    ui->Enable(m_picture && State().lastLoadedKind == 1);
}

void CKPVDoc::OnUpdateFileSaveAs(CCmdUI* ui)
{
    ui->Enable(m_picture != 0);
}

void CKPVDoc::OnSaveSelection()
{
    // DoSave and OnSaveDocument read this flag. It has to be cleared whatever the save answers, or
    // a later save of the whole picture would write only the selection.
    m_selectionOnly = TRUE;
    DoSave(nullptr, FALSE);
    m_selectionOnly = FALSE;
}

void CKPVDoc::OnUpdateBitmapSelection(CCmdUI* ui)
{
    ui->Enable(m_picture && State().pictureKind == 1 && HasSelection());
}

void CKPVDoc::OnSendPicture()
{
    // Sending takes the format from the document's path, so an unnamed picture has to be saved
    // first; if that save fails or is cancelled, nothing is sent.
    if (GetPathName().IsEmpty() && !DoSave(nullptr, TRUE)) return;
    m_ownFormat = TRUE;
    OnFileSendMail();
    m_ownFormat = FALSE;
}

void CKPVDoc::OnUpdateSendPicture(CCmdUI* ui)
{
    ui->Enable(m_picture != 0);
}

// ---- convert and export --------------------------------------------------------------------------------------

void CKPVDoc::OnUpdateConvertExport(CCmdUI* ui)
{
    ui->Enable(m_picture != 0);
}

void CKPVDoc::OnUpdateConvertVector(CCmdUI* ui)
{
    ui->Enable(m_picture && State().pictureKind == 2);
}

// Proposes a target, lets the user choose, then resizes the picture, changes its depth and writes
// the file. The results of resizing and conversion each become the document's picture and empty
// the undo step. The path and the modified flag change only when the file was written.
void CKPVDoc::OnConvertExport()
{
    ViewerState& s = State();
    if (!m_picture) {
        ShowMessage(MB_ICONWARNING, IDS_NO_PICTURE);
        return;
    }
    if (!Dialogs().Available(true)) {
        ShowMessage(MB_ICONWARNING, IDS_NO_FILE_DIALOGS);
        return;
    }
    // The proposal: the document's path, "x_" before the parts of an empty one.
    std::string path = GetPathName().str();
    std::string folder, name, ext;
    const size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    ext = lower(extensionOf(name));
    // Lowering the case keeps the length, so the size of ext also cuts the original ending:
    // "Photo.PNG" gives "Photo" and ".png".
    if (!ext.empty()) name.resize(name.size() - ext.size());
    std::string proposal = path.empty() ? "x_" + folder + name + ext : folder + name + ext;
    // A name with a bitmap ending is kept. With a drawing's ending it changes to .bmp in the same
    // folder, and otherwise the proposal is img.bmp in the user's pictures folder, or in the
    // current folder if there is none.
    if (!KBLGetFormatFileExt(proposal.c_str())) {
        if (Vectors().GetFormatFileExt(proposal.c_str())) {
            proposal = folder + name + ".bmp";
        } else {
            std::string pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString();
            if (pictures.empty()) pictures = ".";
            proposal = pictures + "/img.bmp";
        }
    }
    const int width = m_info.width, height = m_info.height;
    const int depth = s.pictureKind == 1 ? KBLbpp(m_picture) : 24;
    tagEXPORTBMP rec{};
    std::snprintf(rec.path, sizeof rec.path, "%s", proposal.c_str());
    rec.format = KBLGetFormatFileExt(proposal.c_str());
    rec.left = 0;
    rec.top = 0;
    // Pixels become hundredths of a millimetre at 96 dots per inch: 960 * 2540 / 96 = 25400.
    rec.right = width * 2540 / 96;
    rec.bottom = height * 2540 / 96;
    rec.posTab = 0;
    rec.isSizeXY = 1;
    rec.sizeX = width;
    rec.sizeY = height;
    rec.isProportion = 1;
    rec.isSizeDPI = 0;
    rec.sizeDPI = 96;
    rec.bpp = depth;
    const char* section = "Dlgs\\Convert";
    rec.dithering = LoadAppRegInt(section, "dithering", 0, 0, 0);
    rec.grayScale = LoadAppRegInt(section, "grayScale", 0, 0, 0);
    rec.ditherPalette = LoadAppRegInt(section, "ditherPalette", 0, 0, 0);
    rec.compress = LoadAppRegInt(section, "compress", 1, 0, 0);
    rec.jpegQuality = LoadAppRegInt(section, "jpegQuality", 75, 0, 0);
    rec.isSeparateColor = LoadAppRegInt(section, "isSeparateColor", 0, 0, 0);
    rec.colorSeparate = LoadAppRegInt(section, "colorSeparate", 0, 0, 0);
    rec.antialiasing = LoadAppRegInt(section, "antialiasing", 0, 0, 0);
    rec.transparent = LoadAppRegInt(section, "transparent", 0, 0, 0);
    rec.isbkgndcolor = LoadAppRegInt(section, "isbkgndcolor", 0, 0, 0);
    rec.bkgndcolor = LoadAppRegInt(section, "bkgndcolor", 0xFFFFFF, 0, 0);
    rec.exportFlags = 0;

    const std::string docName = name, docExt = ext;
    CString text;
    text.Format(LoadText(IDS_EXPORT_TEXT), docName.c_str(), docExt.c_str(), width, height, depth);
    // No to replacing a file goes back to the dialog with the choices made.
    for (;;) {
        const int result = Dialogs().DoDlgExportBmp(docMainWindow(), &rec, text);
        rec.path[sizeof rec.path - 1] = 0;
        // Stored in each round and before the result is tested, so the choices last after a cancel
        // too.
        SaveAppRegString(section, "InitPath", rec.path);
        SaveAppRegInt(section, "dithering", rec.dithering);
        SaveAppRegInt(section, "grayScale", rec.grayScale);
        SaveAppRegInt(section, "ditherPalette", rec.ditherPalette);
        SaveAppRegInt(section, "compress", rec.compress);
        SaveAppRegInt(section, "jpegQuality", rec.jpegQuality);
        SaveAppRegInt(section, "isSeparateColor", rec.isSeparateColor);
        SaveAppRegInt(section, "colorSeparate", rec.colorSeparate);
        SaveAppRegInt(section, "antialiasing", rec.antialiasing);
        SaveAppRegInt(section, "transparent", rec.transparent);
        SaveAppRegInt(section, "isbkgndcolor", rec.isbkgndcolor);
        SaveAppRegInt(section, "bkgndcolor", rec.bkgndcolor);
        if (result != 1) return;
        if (!fileExists(rec.path) || ShowMessage(MB_ICONWARNING | MB_YESNO, IDS_REPLACE_FILE, rec.path) == IDYES) break;
    }
    const std::string target = rec.path;

    CWaitCursor wait;
    UpdateViewWindows();
    HWND main = docMainWindow();
    short resized = 0;
    if (s.pictureKind == 1) {
        ProgressStart(main, IDS_PROGRESS_RESIZE, rec.sizeY > 0 ? rec.sizeY : 1);
        resized = KBLNewSizeImage(m_picture, rec.sizeX, rec.sizeY, ProgressStep);
        ProgressEnd();
    } else {
        // A drawing is drawn anew at the chosen size instead of having its pixels scaled, so its
        // lines stay sharp.
        drawingToBitmap(m_picture, rec.sizeX, rec.sizeY, &resized);
    }
    if (!resized) {
        wait.Restore();
        ShowMessage(MB_ICONWARNING, IDS_RESIZE_FAILED, GetPathName().str().c_str());
        return;
    }
    SetUndoPicture(0, 0);
    replacePicture(resized);
    UpdatePictureInfo();
    // Sent, not posted, so that the layout fits the new size before the views are painted below.
    if (main) ::SendMessageA(main, WM_COMMAND, ID_RECALC_LAYOUT, 0);
    UpdateAllViews(nullptr);
    UpdateViewWindows();

    short converted = 0;
    const int target_bpp = rec.bpp;
    // Only colour pictures going from 24 to 8 or 4 bits take this way. The others use the general
    // conversion below, which also steps in when this one fails, because converted is then still
    // 0.
    if (!rec.grayScale && (target_bpp == 8 || target_bpp == 4) && KBLbpp(m_picture) == 24) {
        short fresh = KBLCreateImage(KBLWidth(m_picture), KBLHeight(m_picture), 8);
        if (fresh) {
            if (target_bpp == 4) {
                const BYTE* pal = KBLGetWindows16Palette();
                // Each palette entry takes four bytes, of which the first three are the colour.
                // Without a palette the loop does not run.
                for (int i = 0; i < 16 && pal; ++i)
                    KBLSetColorToPalette(fresh, i, RGB(pal[4 * i], pal[4 * i + 1], pal[4 * i + 2]));
            }
            // The low bit of ditherPalette gives 0; otherwise this is the size of the target
            // palette, 1 << 4 = 16 or 1 << 8 = 256.
            const int colours = (rec.ditherPalette & 1) ? 0 : 1 << target_bpp;
            ProgressStartPending(main, IDS_PROGRESS_CONVERT, KBLHeight(m_picture));
            if (KBLFineColorConvert(fresh, m_picture, 0, 1 << target_bpp, rec.dithering, colours,
                                    ProgressStepWithTotal)) {
                // The picture was made with 8 bits, so a target of 4 needs a second step. If that
                // step fails, the 8-bit result is used.
                if (KBLbpp(fresh) != target_bpp) {
                    const short again = KBLColorConvert(fresh, target_bpp, 0, 1, 0, 0, nullptr);
                    if (again) {
                        KBLDeleteImage(fresh);
                        fresh = again;
                    }
                }
                converted = fresh;
            } else {
                KBLDeleteImage(fresh);
            }
        }
    }
    if (!converted) {
        ProgressStart(main, IDS_PROGRESS_CONVERT, KBLHeight(m_picture) > 0 ? KBLHeight(m_picture) : 1);
        converted =
            KBLColorConvert(m_picture, target_bpp, rec.dithering, rec.ditherPalette, rec.grayScale, 0, ProgressStep);
    }
    ProgressEnd();
    if (!converted) {
        wait.Restore();
        ShowMessage(MB_ICONWARNING, IDS_CONVERT_FAILED, GetPathName().str().c_str());
        return;
    }
    SetUndoPicture(0, 0);
    replacePicture(converted);
    UpdatePictureInfo();
    UpdateAllViews(nullptr);
    UpdateViewWindows();

    ProgressStart(main, IDS_PROGRESS_SAVE, KBLHeight(m_picture) > 0 ? KBLHeight(m_picture) : 1);
    const BOOL saved =
        KBLSaveImage(m_picture, target.c_str(), short(rec.format ? rec.format : KBLGetFormatFileExt(target.c_str())),
                     rec.compress, rec.jpegQuality, ProgressStep);
    // Taken before the progress and the cursor are undone: they may reset it.
    const std::string reason = saved ? std::string() : lastErrorText();
    ProgressEnd();
    if (saved) {
        SetPathName(target.c_str());
        SetModifiedFlag(FALSE);
    } else {
        wait.Restore();
        ShowMessage(MB_ICONWARNING, IDS_EXPORT_SAVE_FAILED, target.c_str(), reason.c_str());
    }
}

// ---- clipboard -----------------------------------------------------------------------------------------------

namespace {

// Whether pixel x of a mask row (1, 4 or 8 bits, leftmost in the high bits)
// is set: transparent.
bool maskSet(const BYTE* row, int x, int bpp)
{
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it by 7 - 2 = 5. At 4
    // bits an even x is the high half of its byte.
    if (bpp == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (bpp == 4) return ((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4) != 0;
    return row[x] != 0;
}

// A transparent picture goes to the clipboard with its alpha: a 32-bit DIB
// whose hidden pixels have alpha 0 and the others 255, which the desktop's
// clipboard offers as a PNG with alpha. FALSE when the picture has no mask.
BOOL copyWithAlpha(HWND owner, short image)
{
    const short mask = KBLGetImageTransparentImageEx(image);
    if (!mask) return FALSE;
    // Brought to 24 bits whatever the depth was, so that the loop below can copy three bytes for
    // each pixel.
    const short rgb = KBLColorConvert(image, 24, 0, 0, FALSE, 0, nullptr);
    if (rgb <= 0) return FALSE;
    const int w = KBLWidth(rgb), h = KBLHeight(rgb), maskBpp = KBLbpp(mask);
    // A mask of another size cannot be matched pixel by pixel. No block is then allocated, and the
    // FALSE below leads to the plain copy.
    const bool sameSize = KBLWidth(mask) == w && KBLHeight(mask) == h;
    // At four bytes a pixel each row is already a multiple of four bytes long, as a DIB requires,
    // so no padding is needed.
    const size_t stride = size_t(w) * 4;
    HGLOBAL block = sameSize ? ::GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + stride * size_t(h)) : nullptr;
    BYTE* out = block ? static_cast<BYTE*>(::GlobalLock(block)) : nullptr;
    if (!out) {
        if (block) ::GlobalFree(block);
        KBLDeleteImage(rgb);
        return FALSE;
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h; // bottom-up, as the library keeps its rows
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(stride * size_t(h));
    std::memcpy(out, &header, sizeof header);
    const int scan = KBLGetScanBytes(rgb), maskScan = KBLGetScanBytes(mask);
    for (int y = 0; y < h; ++y) {
        const BYTE* from = KBLGetBits(rgb) + size_t(y) * size_t(scan);
        const BYTE* hidden = KBLGetBits(mask) + size_t(y) * size_t(maskScan);
        BYTE* to = out + sizeof header + size_t(y) * stride;
        for (int x = 0; x < w; ++x) {
            std::memcpy(to + 4 * x, from + 3 * x, 3);
            to[4 * x + 3] = maskSet(hidden, x, maskBpp) ? 0 : 255;
        }
    }
    ::GlobalUnlock(block);
    KBLDeleteImage(rgb);
    if (!::OpenClipboard(owner)) {
        ::GlobalFree(block);
        return FALSE;
    }
    const bool set = ::EmptyClipboard() && ::SetClipboardData(CF_DIB, block) != nullptr;
    ::CloseClipboard();
    // Once SetClipboardData succeeds the block belongs to the system and must not be freed; only a
    // block it did not take is freed here.
    if (!set) ::GlobalFree(block);
    return set ? TRUE : FALSE;
}

// The copy with alpha comes first. A picture without a mask, or a failure on that way, falls back
// to the library's own copy.
BOOL copyPicture(HWND owner, short image)
{
    return copyWithAlpha(owner, image) || KBLCopyImageToClipboard(owner, image, CF_DIB, TRUE);
}

} // namespace

void CKPVDoc::OnCopy()
{
    if (!m_picture) return;
    CWaitCursor wait;
    HWND main = docMainWindow();
    // A drawing is copied whole by its own library; a selection counts only for bitmaps.
    if (State().pictureKind == 2) {
        Vectors().CopyImageToClipboard(main, m_picture);
    } else if (HasSelection()) {
        const short crop =
            KBLCropImage(m_picture, m_selection.left, m_selection.top, m_selection.right - 1, m_selection.bottom - 1);
        if (crop) copyPicture(main, crop);
        KBLDeleteImage(crop);
    } else {
        copyPicture(main, m_picture);
    }
}

void CKPVDoc::OnUpdateCopy(CCmdUI* ui)
{
    ui->Enable(m_picture != 0);
}

void CKPVDoc::OnPaste()
{
    short bitmap = 0;
    {
        // The inner block ends the wait cursor before PastePicture, which may ask the user about
        // the old picture.
        CWaitCursor wait;
        bitmap = KBLCreateImageFromClipboard(docMainWindow());
    }
    PastePicture(bitmap);
}

void CKPVDoc::OnUpdatePaste(CCmdUI* ui)
{
    // A metafile counts as well, because PastePicture turns to the vector library when no bitmap
    // was found.
    ui->Enable(::IsClipboardFormatAvailable(CF_DIB) || ::IsClipboardFormatAvailable(CF_BITMAP) ||
               ::IsClipboardFormatAvailable(CF_METAFILEPICT));
}

// Takes over the bitmap; 0 means that there was none, and the clipboard is then asked for a
// drawing. This happens before the document is touched, so a clipboard without a picture leaves
// the shown one alone.
void CKPVDoc::PastePicture(short bitmap)
{
    ViewerState& s = State();
    HWND main = docMainWindow();
    short kind = 1;
    if (!bitmap) {
        CWaitCursor wait;
        bitmap = Vectors().CreateImageFromClipboard(main);
        if (!bitmap) return;
        kind = 2;
    }
    // Sent, not posted: the modified flag tested next tells the outcome only after the command has
    // run.
    if (main) ::SendMessageA(main, WM_COMMAND, ID_FILE_NEW, 0);
    if (IsModified()) {
        // The question to save the old picture was cancelled: it stays.
        if (kind == 2)
            Vectors().DeleteImage(bitmap);
        else
            KBLDeleteImage(bitmap);
        return;
    }
    deletePicture(m_picture, s.pictureKind);
    m_picture = bitmap;
    s.pictureKind = s.lastLoadedKind = kind;
    // The pasted picture is in no file yet, so it counts as unsaved from the start.
    SetModifiedFlag(TRUE);
    UpdatePictureInfo();
    s.zoom = 100;
    if (main) ::PostMessageA(main, WM_COMMAND, ID_ZOOM_FIT, 0);
    UpdateAllViews(nullptr);
}

// ---- crop, full screen, file to open ------------------------------------------------------------------------

void CKPVDoc::OnCrop()
{
    if (!m_picture || State().pictureKind != 1 || !HasSelection()) return;
    CWaitCursor wait;
    const short crop =
        KBLCropImage(m_picture, m_selection.left, m_selection.top, m_selection.right - 1, m_selection.bottom - 1);
    if (!crop) return;
    // The old picture moves into the undo step instead of being freed, so this must come before
    // m_picture is overwritten.
    SetUndoPicture(m_picture, State().pictureKind);
    m_picture = crop;
    State().pictureKind = 1;
    UpdatePictureInfo();
    SetModifiedFlag(TRUE);
    // The selection's coordinates belong to the old picture and would not fit the cropped one.
    EmptySelection();
    if (HWND main = docMainWindow()) ::PostMessageA(main, WM_COMMAND, ID_SCROLL_HOME, 0);
    UpdateAllViews(nullptr);
}

void CKPVDoc::OnFullScreen()
{
    CWnd* main = AfxGetMainWnd();
    if (!main) return;
    if (m_fullScreen) {
        m_fullScreen = FALSE;
        State().fullScreen = FALSE;
        main->MoveWindow(m_savedWindowRect);
    } else {
        m_fullScreen = TRUE;
        State().fullScreen = TRUE;
        // Taken before OnStretchScreen moves the window; leaving full screen moves it back to this
        // rectangle.
        main->GetWindowRect(&m_savedWindowRect);
        OnStretchScreen();
    }
}

void CKPVDoc::OnUpdateFullScreen(CCmdUI* ui)
{
    ui->Enable(TRUE);
    ui->SetCheck(m_fullScreen ? 1 : 0);
}

// Enlarges the main window until the view alone covers the screen, with the frame, menu and bars
// lying outside it. It needs a main window and a view with a window, and does nothing without
// them.
void CKPVDoc::OnStretchScreen()
{
    CWnd* main = AfxGetMainWnd();
    CView* view = GetViews().empty() ? nullptr : GetViews().front();
    if (!main || !view || !view->m_hWnd) return;
    HDC dc = ::GetDC(main->m_hWnd);
    const int sw = ::GetDeviceCaps(dc, HORZRES), sh = ::GetDeviceCaps(dc, VERTRES);
    ::ReleaseDC(main->m_hWnd, dc);
    CRect frame, client;
    main->GetWindowRect(&frame);
    view->GetClientRect(&client);
    ::MapWindowPoints(view->m_hWnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    // The four numbers are the widths of what surrounds the view. On a 1920 by 1080 screen with
    // margins of 10, 80, 10 and 30 the window goes to (-12, -82) at 1944 by 1194. The view then
    // runs from (-2, -2) over 1924 by 1084, two pixels past each edge.
    const int left = client.left - frame.left, top = client.top - frame.top;
    const int right = frame.right - client.right, bottom = frame.bottom - client.bottom;
    main->MoveWindow(-left - 2, -top - 2, sw + left + right + 4, sh + top + bottom + 4);
}

// Carries out the command posted by the automation call FileOpen, which left the path in
// m_fileToOpen. The window is raised before the file is opened.
void CKPVDoc::OnOpenFileToOpen()
{
    CWnd* main = AfxGetMainWnd();
    if (main) {
        ::SetWindowPos(main->m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ::SetWindowPos(main->m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    if (!m_fileToOpen.empty()) AfxGetApp()->OpenDocumentFile(m_fileToOpen.c_str());
}

BOOL CKPVDoc::CanCloseFrame(CFrameWnd* frame)
{
    if (m_slides.running) {
        // Closing ends the show without its end's consequences.
        m_slides.running = FALSE;
        dropPreparedSlide();
    }
    // Paints the picture before the base class may ask whether to save it, so that the user sees
    // what the question is about.
    UpdateViewWindows();
    return CDocument::CanCloseFrame(frame);
}

} // namespace kpv
