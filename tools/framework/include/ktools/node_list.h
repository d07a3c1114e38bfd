// The paths of a curve while it is drawn or node-edited: one CNodePath per
// line, converted from and to poly-polylines and mega packs, the selection
// summed over the paths, the node commands run on every path and the node
// items of the document command bar kept enabled to match.
#pragma once

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/records/mega_ppline.h"
#include "ktools/node_path.h"

// Items of the document command bar for node editing.
enum {
    NODEITEM_CLOSE_CURVE = 38,
    NODEITEM_CONNECT = 39, // a check item: state bit 1 is on
    NODEITEM_ADD = 41,
    NODEITEM_DELETE = 42,
    NODEITEM_TO_LINE = 43,
    NODEITEM_TO_BEZIER = 44,
    NODEITEM_BREAK = 45,
    NODEITEM_NO_TYPE = 46, // then 47 symmetric, 48 smooth, 49 sharp
    NODEITEM_BAND_ENDED = 113,
};

class CNodeList {
public:
    CNodeList();
    ~CNodeList();
    CNodeList(const CNodeList&) = delete;
    CNodeList& operator=(const CNodeList&) = delete;

    // ---- building and converting ----
    dsDListNode* AddPath();
    // After the given list node (at the head for null); the new path is the
    // current one. Gives the new path's list node.
    dsDListNode* InsertPathAfter(dsDListNode* listNode);
    void AddLine(POINT start, POINT end);
    void AddCurve(POINT start, POINT c1, POINT c2, POINT end);
    void RemovePath(dsDListNode* listNode);
    void RemoveAll();
    // A pack that fails validation loads nothing (the list is left empty).
    void LoadFromMegaPack(tagMEGAPACK* pack);
    void LoadFromPPLine(const tagMEGAPPLINE* lines);
    // The caller's pack holds pathCount lines and CountPoints() points.
    void StoreToMegaPack(tagMEGAPACK* pack) const;
    // New arrays (new[]) that the caller frees; nothing for an empty list.
    void StoreToPPLine(tagMEGAPPLINE* lines) const;
    int CountPoints() const;
    void UnionBounds(RECT* rect, BOOL* empty) const;
    void SetCurrentClosed(BOOL closed);
    int GetCurrentSegmentCount() const;
    void CloseCurrentPath(IMorUIManager* ui);
    int FindJoinTarget(POINT docPoint, int tolerance, const CNodePath* excluded, CNodePath** outPath,
                       tagNODESEGMENT** outSegment, int* outIsStart) const;
    void ReversePath(CNodePath* path);

    // ---- selection and node commands ----
    void SelectAllNodes(IMorUIManager* ui);
    void DeselectAllNodes(IMorUIManager* ui);
    void SelectFirstNode(IMorUIManager* ui);
    void MoveSelectedNodes(POINT offset, BOOL keepControls);
    int SetNodeType(int type);
    int FlagSelectedNodes(IMorUIManager* ui); // "Change to Line"
    int ConvertSelectedToCurves(IMorUIManager* ui);
    int AddNodesToSelectedSegments(IMorUIManager* ui);
    int DeleteSelectedNodes(IMorUIManager* ui, BOOL allowEmpty);
    int BreakAtSelectedNodes(IMorUIManager* ui);
    void CloseSelectedPaths(BOOL addSegment, IMorUIManager* ui);
    int InsertNodeAtPoint(IMorView* view, POINT viewPoint, IMorUIManager* ui);
    int SelectInRect(const RECT& rect, DWORD keyState);
    void UpdateSingleNodeType();
    void UpdateCommandBar(IMorUIManager* ui);

    // ---- gestures (points in view pixels unless said) ----
    // A press: a node or control point (result 1), a segment or empty space.
    int PressAt(POINT viewPoint, IMorMapper* mapper, DWORD keyState, POINT* outHitPoint, dsDListNode** outPathNode,
                dsDListNode** outSegmentNode, int* outPart, int* outRedraw);
    int OnButtonDown(IMorView* view, POINT viewPoint, DWORD keyState, int segmentMode, int* outRedraw,
                     IMorUIManager* ui);
    // One drag step; point in document units.
    void DragNodes(POINT point, IMorMapper* mapper, IMorDocument* document, IMorView* view, DWORD keyState,
                   BOOL constrain, int nodeType, IMorUIManager* ui);
    int OnButtonUp(DWORD keyState, IMorUIManager* ui);
    void ApplyNodeDrag();

    // ---- marks (the caller has set R2_NOTXORPEN) ----
    void SaveMarkState();
    void DrawNodes(IMorView* view, IMorMapper* mapper, HDC dc);
    // Only the marks whose selection changed since SaveMarkState.
    void UpdateNodeMarks(IMorView* view, IMorMapper* mapper, HDC dc);
    // The running gesture's feedback: the band, or the dragged nodes.
    void Draw(IMorView* view, HDC dc, IMorMapper* mapper);
    // The creation marks of every path with a dotted pen; the view is not read.
    void DrawOutlines(IMorView* view, IMorMapper* mapper, HDC dc, BOOL noMirror);

    // ---- hit tests (view pixels) ----
    int HitTest(POINT viewPoint, IMorMapper* mapper) const;
    int HitTestParts(POINT viewPoint, IMorMapper* mapper, dsDListNode** outPathNode, dsDListNode** outSegmentNode,
                     int* outPart) const;
    int HitTestSegments(POINT viewPoint, IMorMapper* mapper, dsDListNode** outPathNode, dsDListNode** outSegmentNode,
                        POINT* outPoint, float* outT) const;

    // The path of a node of the list of paths.
    static CNodePath* PathOf(dsDListNode* node)
    {
        return node ? reinterpret_cast<CNodePath*>(dsDListData(node)) : nullptr;
    }

    // Read and written by the owning tools.
    dsDList* m_pPaths;
    int m_nPathCount;
    int m_nSelectedCount;
    CNodePath* m_pCurrentPath;
    int m_bNoJoin;
    int m_nSingleNodeType;
    int m_bUpdatingCommandBar;

    // The gesture of the last press.
    int m_bPressHitNode = 0;
    POINT m_ptBandStart{};
    POINT m_ptBandEnd{};
    POINT m_ptPress{};
    POINT m_ptHit{};
    POINT m_ptMoveOffset{};
    dsDListNode* m_pHitPathNode = nullptr;
    dsDListNode* m_pHitSegmentNode = nullptr;
    int m_nHitPart = 0;
    int m_nSegmentHitCode = 0;
    int m_nSegmentMode = 0;
    POINT m_ptSegmentHit{};
    dsDListNode* m_pSegmentPathNode = nullptr;
    dsDListNode* m_pSegmentNode = nullptr;
    float m_fSegmentT = 0;
    int m_bNodePressArmed = 0;
    int m_bBandArmed = 0;
    int m_bSegmentPressArmed = 0;
    int m_bNodeDragActive = 0;
    int m_bBandActive = 0;
    int m_bSegmentDragActive = 0;

private:
    void Recount();
    bool LeftThreshold(POINT point, IMorMapper* mapper) const;
    void Refresh(IMorUIManager* ui);
};
