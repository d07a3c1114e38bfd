// The editable form of one line of a curve while its nodes are edited: a
// chain of line and Bezier segments that share their end nodes, with the
// selection of nodes and control points, the node editor's operations and
// the hit tests in view pixels. Coordinates are document units.
#pragma once

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/ds_list.h"

class CNodeList;

// Part indexes within a segment.
enum {
    NODEPART_START = 0,
    NODEPART_CONTROL1 = 1,
    NODEPART_CONTROL2 = 2,
    NODEPART_END = 3,
};

// Segment kinds.
enum {
    NODESEG_CURVE = 0,
    NODESEG_LINE = 1,
};

// One segment of a path, made and deleted by the path.
struct tagNODESEGMENT {
    INT nKind; // NODESEG_LINE or NODESEG_CURVE
    POINT ptStart;
    POINT ptControl1; // a line keeps whatever it held as a curve
    POINT ptControl2;
    POINT ptEnd;
    INT bFlags[4];      // start selected, control 1 shown, control 2 shown, end selected
    INT bSavedFlags[4]; // the flags at the last saved mark state
    INT bActive;        // follows the single selected node
    INT bSavedActive;
    INT nUnused1;
    IMorView* pErased[2]; // the view in which a preview already erased control line 1 and 2 (not counted)
    INT nUnused2;
};

class CNodePath {
public:
    CNodePath();
    ~CNodePath();
    CNodePath(const CNodePath&) = delete;
    CNodePath& operator=(const CNodePath&) = delete;

    // ---- building and storing ----
    tagNODESEGMENT* AppendLine(POINT start, POINT end);
    tagNODESEGMENT* AppendCurve(POINT start, POINT c1, POINT c2, POINT end);
    tagNODESEGMENT* PrependLine(POINT start, POINT end);
    tagNODESEGMENT* PrependCurve(POINT start, POINT c1, POINT c2, POINT end);
    void RemoveLastSegment();
    void RemoveAllSegments();
    // Reads one line of a poly-polyline of count points: type 1 at a segment
    // start is a line to the next point, 2 a Bezier over the next three, 100
    // ends the line. Any other type, or a segment that would read past count,
    // ends the loading there. The caller sets the closed flag.
    void LoadPoints(const POINT* points, const INT* types, int count);
    int CountPoints() const;
    // Writes CountPoints() points and types (1, 2, 3, 4, only the last 100);
    // returns that count.
    int StorePoints(POINT* points, INT* types) const;
    // The first start and the last end; (0, 0) for an empty path.
    POINT GetFirstPoint() const;
    POINT GetLastPoint() const;
    // Grows rect by every point of the path, control points included. While
    // *empty is set the rectangle holds nothing yet: the first point sets it
    // and clears *empty, so that a path through (0, 0) counts that point.
    void UnionBounds(RECT* rect, BOOL* empty) const;

    // ---- selection ----
    void SelectPart(tagNODESEGMENT* segment, dsDListNode* node, int part);
    void DeselectPart(tagNODESEGMENT* segment, dsDListNode* node, int part);
    void TogglePart(tagNODESEGMENT* segment, dsDListNode* node, int part);
    void SelectAllNodes();
    void DeselectAll();
    void SelectFirstNode();
    void UpdateSelection();
    int ClickSelect(POINT viewPoint, IMorMapper* mapper, DWORD flags, POINT* outPoint);
    int SelectInRect(const RECT& rect, DWORD flags);

    // ---- queries ----
    int GetSingleNodeType() const;
    int HitTest(POINT viewPoint, IMorMapper* mapper) const;
    int HitPart(POINT viewPoint, IMorMapper* mapper, dsDListNode** outNode, int* outPart) const;
    int HitSegment(POINT viewPoint, IMorMapper* mapper, dsDListNode** outNode, POINT* outPoint, float* outT) const;
    int IsOverMark(POINT viewPoint, IMorMapper* mapper) const;
    int HitEndNode(POINT docPoint, int tolerance, tagNODESEGMENT** outSegment, int* outIsStart) const;
    int FindJoinTarget(POINT docPoint, int tolerance, dsDList* pathList, dsDListNode** outListNode, CNodePath** outPath,
                       tagNODESEGMENT** outSegment, POINT* outPoint, int* outIsStart) const;

    // ---- node operations: 1 when the path changed ----
    void MoveSelectedNodes(POINT offset, BOOL keepControls);
    int SetNodeType(int type);
    int ConvertSelectedToCurves();
    int ConvertSelectedToLines();
    int AddNodesToSelectedSegments();
    void InsertNodeAt(dsDListNode* segmentNode, POINT point, float t);
    int DeleteSelectedNodes(BOOL allowEmpty);
    // Opens a closed path at its first selected node; an open path hands the
    // segments from each later selected node on to a new path of the node
    // list, inserted after this one. The caller recounts.
    int BreakAtSelectedNodes(CNodeList* nodeList, dsDListNode* pathListNode);
    void Reverse();
    void JoinPath(BOOL atStart, BOOL keepDirection, const CNodePath& other);
    void ClosePath();
    void JoinEnds(BOOL addSegment);

    // ---- marks (on a DC in R2_NOTXORPEN: a mark drawn twice is gone) ----
    void SaveMarkState();
    // Node handles, the control lines of the shown control points and the
    // active segment in green; pen draws the control lines.
    void DrawNodeMarks(IMorView* view, IMorMapper* mapper, HDC dc, HPEN pen);
    // Only the marks that changed since SaveMarkState: the old ones drawn
    // again to remove them, then the new ones.
    void UpdateNodeMarks(IMorView* view, IMorMapper* mapper, HDC dc, HPEN pen);

    // The point drag's shape with its new points; the first call after the
    // begin also takes away the control lines that the drag replaces.
    void DrawPointDragPreview(IMorView* view, HDC dc, IMorMapper* mapper, HPEN pen);
    // The selected nodes and their segments displaced by offset.
    void DrawMovePreview(HDC dc, IMorMapper* mapper, POINT offset);
    // The segment drag's moved segment, a filled handle at the pointer and
    // the changed neighbours; the view is not read.
    void DrawSegmentDragPreview(IMorView* view, HDC dc, IMorMapper* mapper, HPEN pen);
    // The handles of a path the curve creation tool draws: starts, and the
    // last end (for the current path its outgoing control line when the
    // last segment is a curve, mirrored unless noMirror). The view is not read.
    void DrawCreationMarks(IMorView* view, IMorMapper* mapper, HDC dc, HPEN pen, BOOL noMirror, BOOL isCurrent);

    // ---- drags (points in document units); the geometry changes at the end ----
    void BeginPointDrag(dsDListNode* segmentNode, int part, BOOL joinEnabled, dsDList* pathList, int pathCount);
    void DragPoint(POINT point, IMorMapper* mapper, IMorDocument* document, IMorView* view, DWORD keyState,
                   BOOL constrain, int nodeType, IMorUIManager* ui);
    // Stores the drag; closes the path when its end met the other end, joins
    // the path met (and removes it from the node list).
    void EndPointDrag(CNodeList* nodeList);
    void BeginSegmentDrag(int hitKind, BOOL convertLine, POINT point, dsDListNode* segmentNode, float t);
    void DragSegment(POINT point, IMorMapper* mapper, IMorDocument* document, IMorView* view, DWORD keyState,
                     IMorUIManager* ui);
    void EndSegmentDrag();
    // The dragged point as it stands now.
    POINT DragPosition() const { return m_ptDragNew; }

    // ---- state ----
    // The segments in path order; only the path adds and removes their nodes.
    dsDList* Segments() const
    {
        MarkRecordsOut();
        return m_pSegments;
    }
    int SegmentCount() const { return m_nSegments; }
    BOOL IsClosed() const { return m_bClosed; }
    void SetClosed(BOOL closed) { m_bClosed = closed; }
    int SelectedCount() const { return m_nSelected; }
    int ListSelectedCount() const { return m_nListSelected; }
    // Written by the node list after each change of its selection.
    void SetListSelectedCount(int count) { m_nListSelected = count; }

    // The cells the segments come in (defined with the path's code).
    struct SegmentCell;
    struct SegmentChunk;
    struct ChunkCache;

private:
    // Segment records and their list nodes come in cells from the path's own
    // chunks: a curve of 100,000 nodes loads without 200,000 heap blocks.
    SegmentCell* NewCell();
    void FreeCell(SegmentCell* cell);
    void ReleaseChunks();
    static SegmentCell* CellOf(tagNODESEGMENT* segment);
    // A cell not in use holds no state (flags, saved flags, active marks,
    // erased views): a load writes only the node, kind and points. Records
    // that went out of the load and store walks are cleared when they are
    // given back.
    static void ClearState(SegmentCell* cell);
    void MarkRecordsOut() const { m_bRecordsOut = true; }
    tagNODESEGMENT* NewSegment(int kind, POINT start, POINT c1, POINT c2, POINT end);
    dsDListNode* Add(dsDListNode* reference, int after, tagNODESEGMENT* segment);
    void DeleteNode(dsDListNode* node);
    // The neighbours of a segment, wrapping round for a closed path.
    dsDListNode* PrevNode(dsDListNode* node) const;
    dsDListNode* NextNode(dsDListNode* node) const;
    void SplitSegment(dsDListNode* node, POINT linePoint, double t, BOOL atMiddle);
    // The control points and the active segment count only while this path
    // holds every selected node of the node list.
    bool HoldsTheListsSelection() const { return m_nSelected == m_nListSelected; }
    // The handle type of a segment's start node, selected or not.
    int StartHandle(dsDListNode* node, bool selected) const;
    void DrawActive(IMorMapper* mapper, HDC dc, const tagNODESEGMENT& s, const POINT v[4]) const;

    dsDList* m_pSegments;
    int m_nSegments;
    BOOL m_bClosed;
    int m_nSelected;
    int m_nListSelected;
    int m_nSavedSelected;
    int m_nSavedListSelected;

    // Point drag.
    tagNODESEGMENT* m_pDragSeg = nullptr;
    int m_nDragPart = 0;
    tagNODESEGMENT* m_pDragPrev = nullptr;
    tagNODESEGMENT* m_pDragNext = nullptr;
    POINT m_ptDragNew{};
    POINT m_ptDragControlIn{};  // the second control point at the node
    POINT m_ptDragControlOut{}; // the first control point at the node
    BOOL m_bFirstPreview = FALSE;
    BOOL m_bJoinCandidate = FALSE;
    BOOL m_bCanClose = FALSE;
    POINT m_ptOtherEnd{};
    dsDList* m_pPathList = nullptr;
    BOOL m_bJoinFound = FALSE;
    CNodePath* m_pJoinPath = nullptr;
    dsDListNode* m_pJoinListNode = nullptr;
    tagNODESEGMENT* m_pJoinSegment = nullptr;
    int m_bJoinAtStart = 0;
    // Segment drag.
    tagNODESEGMENT* m_pSegDrag = nullptr;
    dsDListNode* m_pSegDragNode = nullptr;
    tagNODESEGMENT* m_pSegPrev = nullptr;
    tagNODESEGMENT* m_pSegNext = nullptr;
    int m_nSegMode = 0;
    POINT m_ptSegPress{};
    POINT m_ptSegCurrent{};
    float m_fSegT = 0;
    int m_nStartType = 0;
    int m_nEndType = 0;
    POINT m_ptSegNew[4]{};
    POINT m_ptPrevControl{}; // the previous segment's new second control point
    POINT m_ptNextControl{}; // the next segment's new first control point

    // The cells: chunks in the order they were made, the one being filled,
    // and the cells given back since the last time the path was emptied.
    SegmentChunk* m_pChunks = nullptr;
    SegmentChunk* m_pFilling = nullptr;
    SegmentCell* m_pFreeCells = nullptr;
    mutable bool m_bRecordsOut = false;
};

// The segment record of a node of a path's list.
inline tagNODESEGMENT* NodeSegment(dsDListNode* node)
{
    return node ? reinterpret_cast<tagNODESEGMENT*>(dsDListData(node)) : nullptr;
}
