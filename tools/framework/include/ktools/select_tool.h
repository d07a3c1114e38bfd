// CSelectTool: the object editing tool that stays on every tool host behind
// the creation tools. It selects by click and rubber band, moves, scales,
// rotates, skews, mirrors and envelopes the selection through its handles,
// answers the single-key shortcuts and the selection commands of the command
// bars, and runs the edit tool of a single object in shaping mode.
#pragma once

#include "kmf/records/document.h"
#include "kmf/records/matrix.h"
#include "ktools/saved_pixels.h"
#include "ktools/tool_base.h"
#include "ktools/xor_feedback.h"

// Forward declarations are enough for these three because the class below handles them only
// through pointers. tagOBJECTDATA is held by value in m_hitObject, so its full definition has to
// be included.
struct IMorSelection;
struct tagMORSELECTIONINFO;
struct tagMORTRANSPORTHEADER;

// Gestures of the select tool: the state of the current or last press.
enum : int {
    // A pressed or armed code is usually followed directly by its running code, as 8 by 9, 14 by
    // 15 or 23 by 24. The line ends break that pattern: 10 goes with 12 and 11 with 13, so adding
    // one to a pressed code is not a general rule.
    SELGESTURE_IDLE = 0,
    SELGESTURE_ON_SELECTED = 1,
    SELGESTURE_ON_UNSELECTED = 2,
    SELGESTURE_ON_EMPTY = 3,
    SELGESTURE_CLICK_SELECT = 4,
    SELGESTURE_RUBBER_BAND = 5,
    SELGESTURE_MOVE = 6,
    SELGESTURE_CLEAR = 7,
    SELGESTURE_SCALE_PRESSED = 8,
    SELGESTURE_SCALE = 9,
    SELGESTURE_LINE_END1_PRESSED = 10,
    SELGESTURE_LINE_END2_PRESSED = 11,
    SELGESTURE_LINE_END1 = 12,
    SELGESTURE_LINE_END2 = 13,
    SELGESTURE_ROTATE_PRESSED = 14,
    SELGESTURE_ROTATE = 15,
    SELGESTURE_SKEW_PRESSED = 16,
    SELGESTURE_SKEW = 17,
    SELGESTURE_CENTRE_PRESSED = 18,
    SELGESTURE_CENTRE = 19,
    SELGESTURE_TO_ROTATE_MARKS = 20,
    SELGESTURE_TO_SCALE_HANDLES = 21,
    SELGESTURE_SHAPING = 22,
    SELGESTURE_ROTATE_LINE_ARMED = 23,
    SELGESTURE_ROTATE_LINE = 24,
    SELGESTURE_MIRROR_LINE_ARMED = 25,
    SELGESTURE_MIRROR_LINE = 26,
    SELGESTURE_CORNER_PRESSED = 27,
    SELGESTURE_CORNER = 28,
};

// Handle modes.
enum : int {
    // A separate numbering from the gestures: shaping is 2 as a handle mode but 22 as a gesture,
    // so the two ints must not be compared or exchanged.
    SELMODE_SCALE = 0,
    SELMODE_ROTATE = 1,
    SELMODE_SHAPING = 2,
    SELMODE_ENVELOPE = 3,
};

// Undo step names of the resource library.
enum : int {
    // The values are resource ids, so changing one here without the resource library makes the
    // step show another name or none.
    SELUNDO_FILL_STYLE = 2218,
    SELUNDO_PEN_STYLE = 2220,
    SELUNDO_SHADOW_STYLE = 2221,
    SELUNDO_TRANSPARENCY_STYLE = 2222,
    SELUNDO_INTERSECT = 2253,
    SELUNDO_MIRROR = 2255,
    SELUNDO_MOVE = 2256,
    SELUNDO_MOVE_LINE = 2257,
    SELUNDO_ROTATE = 2263,
    SELUNDO_SIZE = 2265,
    SELUNDO_SKEW = 2266,
    SELUNDO_TRIM = 2271,
    SELUNDO_DELETE_TRIM_CUTTERS = 2272,
    SELUNDO_WELD = 2277,
};

// Cursors of the resource library.
enum : int {
    SELCURSOR_CENTRE = 1116,
    SELCURSOR_CORNER = 1118,
    SELCURSOR_MIRROR = 1421,
    SELCURSOR_ROTATE = 1627,
    SELCURSOR_SHAPING = 1682,
};

// The state of a press is kept in single members (one gesture, one drag view, one device context),
// so an instance can follow only one drag at a time.
class CSelectTool : public CToolBase {
public:
    CSelectTool();
    ~CSelectTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    void OnFinalRelease() override;
    HRESULT OnSetCursor(IMorView* view) override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonUp(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDblClk(IMorView* view, const POINT* point) override;
    void OnViewDetach(IMorView* view) override;
    void OnShowMarks() override;
    void OnHideMarks() override;
    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    HRESULT OnKey(DWORD code) override;
    HRESULT OnChar(WCHAR ch) override;
    void OnSelectionChanging(int flag) override;
    void OnSelectionChanged(int flag) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void OnNotify(IMorTool* sender, int event, void* data) override;
    HRESULT OnOtherEvent(IMorTool* sender, int event, void* data) override;

    int HandleMode() const { return m_nHandleMode; }
    // The code can describe a press that is already over, so a value other than idle does not
    // prove that a drag is still running.
    int Gesture() const { return m_nGesture; }
    POINT RotationCentre() const { return m_ptCentre; }

protected:
    // The press, its steps and its end.
    void HitTestPress(IMorView* view, const POINT* point);
    void DragStep(BOOL final);
    HRESULT ApplyGesture(IMorView* view);
    HRESULT EndDrag(IMorView* view, const POINT* point, BOOL cancel);
    void CancelDrag();
    // Feedback drawn in an inverting mix disappears only when the same shape is drawn again, so
    // the points and keys behind it must not change between drawing and erasing.
    void DrawDragFeedback(HDC dc, IMorMapper* mapper, BOOL erase);
    HRESULT SetDragCursor();
    // The sizing cursor of scale handle 1-8 (clockwise from the top left
    // corner, as HitTestScaleHandles counts them); null for another.
    HCURSOR ScaleHandleCursor(int handle) const;
    HRESULT SetHoverCursor(IMorView* view);
    void HideSelectionMarks();
    void ShowSelectionMarks();
    void ResetRotationCentre();
    void LeaveSpecialMode();
    void EnterRotateByLineMode();
    void EnterMirrorByLineMode();
    // Takes two pairs of gesture and command item, which lets one body serve both the
    // rotate-by-line and the mirror-by-line mode.
    void EnterLineMode(int gesture, int item, int other, int otherItem);
    void EnterEnvelopeMode();
    void ResetEnvelope();
    void SetViewItemCheck(int item, BOOL on);
    void ReleaseTrimCutters();

    // The transform gestures.
    void MakeScaleMatrix(tagTRANSFORMMATRIX2D* matrix);
    // The only matrix maker here that also hands back an angle, through its last parameter.
    void MakeSkewMatrix(tagTRANSFORMMATRIX2D* matrix, DWORD keys, double* angle);
    void MakeRotationMatrix(tagTRANSFORMMATRIX2D* matrix);
    void MakeLineRotationMatrix(tagTRANSFORMMATRIX2D* matrix);
    void MakeLineMirrorMatrix(tagTRANSFORMMATRIX2D* matrix);
    void TransformStep(DWORD keys, BOOL near);
    void DrawTransformFeedback(HDC dc, IMorMapper* mapper, DWORD keys);
    HRESULT ApplyTransform(BOOL copy, DWORD keys);

    // Shaping mode and the commands.
    void EnterShapingMode();
    int CanStartEditTool();
    HRESULT StartEditTool();
    HRESULT ShapingModeClick(int page, POINT point, LONG tolerance);
    HRESULT ApplyStyleFromUI(int kind);
    HRESULT OnViewCommand(int item, BOOL copy);
    void OnTrimCommand(int item);
    void DrawTrimCutters(HDC dc, IMorMapper* mapper);

    // Helpers.
    tagMORSELECTIONINFO* Summary(bool* notEmpty = nullptr);
    bool MarksShownOn(IMorView* view);
    int ViewPage(IMorView* view);
    LONG PixelsToLength(IMorMapper* mapper, LONG pixels);
    DWORD KeyState();
    // The catches pointer may be left out by callers that need only the resulting point.
    POINT Snapped(POINT point, DWORD flags, POINT* catches = nullptr);
    POINT HandlePosition(int code) const;
    HRESULT TransformSelection(const tagTRANSFORMMATRIX2D& matrix, BOOL copy, int undoName);
    BOOL CopyMode();
    int DocumentBar(IMorUIManager* ui);
    HRESULT InvokeDocumentItem(int item);
    HRESULT ExecuteDocumentItem(int item, LONG_PTR value);
    void SendResume();
    // Both arrays need room for count points. With no matrix given, the points are converted as
    // they stand.
    void ToPixels(const POINT* in, POINT* out, int count, IMorMapper* mapper,
                  const tagTRANSFORMMATRIX2D* matrix = nullptr);
    // The 4 in the parameter is not enforced by the compiler, which sees a plain pointer; the
    // caller must supply four points.
    void DrawCorners(HDC dc, const POINT corners[4]);
    void DrawOutlines(HDC dc, IMorMapper* mapper, const tagTRANSFORMMATRIX2D& matrix);
    // Has to run before the outlines are drawn, or the copy would contain them and putting it back
    // would leave them on screen. The outline count matters because CSavedPixels::WorthKeeping
    // weighs it against the area to be copied.
    void KeepPixelsUnder(HDC dc, IMorMapper* mapper, POINT offset, const RECT& box, LONG outlines);

    BOOL m_bDragging;
    IMorMapper* m_pDragMapper;
    HDC m_hDragDC;
    ktools::CRubberBand m_band;
    // PutBack ends the holding, so each new step needs its own Keep. Free gives up the copy when
    // the drag ends.
    ktools::CSavedPixels m_saved; // under a move's outlines, while they show
    POINT m_ptPress;
    POINT m_ptCurrent;
    POINT m_ptLastMove;
    int m_nFeedbackHidden;
    BOOL m_bFirstMove;
    BOOL m_bPressTaken;
    HCURSOR m_hRotateCursor;
    HCURSOR m_hMirrorCursor;
    HCURSOR m_hCentreCursor;
    HCURSOR m_hSizeAllCursor;
    // Four sizing cursors cover the eight scale handles, since opposite handles share an arrow:
    // counted clockwise from the top left, 1 and 5 lie on the NWSE diagonal, 2 and 6 on NS, 3 and
    // 7 on NESW, 4 and 8 on WE.
    HCURSOR m_hSizeNSCursor;
    HCURSOR m_hSizeNESWCursor;
    HCURSOR m_hSizeWECursor;
    HCURSOR m_hSizeNWSECursor;
    HCURSOR m_hShapingCursor;
    HCURSOR m_hCornerCursor;
    HCURSOR m_hLineEndCursor;
    int m_nHandleMode;
    int m_nGesture;
    RECT m_rcBounds;
    tagOBJECTDATA m_hitObject;
    int m_nHandle;
    DWORD m_dwFeedbackKeys;
    POINT m_ptCentre;
    double m_dBaseAngle;
    double m_dRotation;
    float m_fAspect;
    POINT m_ptHandle;
    int m_nMarksHidden;
    void* m_pOutlineResume;
    IMorSelection* m_pSelection;
    // Two sets of the same four corners, so one can change during a gesture while the other still
    // holds the earlier shape.
    POINT m_ptEnvelope[4];
    POINT m_ptEnvelopeWork[4];
    int m_nCorner;
    POINT m_ptLineEnd[2];
    // The array carries no length of its own; m_nCutters is its only measure, so pointer and count
    // must change together. One page number stands for all the cutters.
    tagMORTRANSPORTHEADER** m_ppCutters;
    int m_nCutters;
    int m_nCutterPage;
    // Holding no reference, this pointer does not keep the view alive and must not be used once
    // the view is gone; OnViewDetach is where the tool hears of that.
    IMorView* m_pDragView; // the view of the running drag, not counted
    // Kept beside m_hDragDC because CSavedPixels::Keep wants a device context together with its
    // window, as does ReleaseDC.
    HWND m_hDragWindow;
};
