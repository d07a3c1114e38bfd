// Guidelines: the dotted horizontal and vertical lines of a page (and of the
// master page) for alignment and snapping. An unbounded guideline crosses
// the whole drawing; a bounded one (a margin line) runs from start to end.
// A page keeps them in its guideline list, the page's second node server
// (kmf/document/doc_page.h). Used inside the library only.
#pragma once

#include "kmf/records/document.h"
#include "kmf/runtime/std_server.h"

struct IMorMapper;
struct IMorRecordSink;

class CGuideline : public CObjBase {
public:
    CGuideline();
    CGuideline(int position, int horizontal);
    CGuideline(int position, int start, int end, int horizontal);

    // Draws the part inside clip (document units) in dotted view pixels;
    // master is non-zero for the master page's guidelines.
    virtual void Draw(HDC dc, IMorMapper* mapper, const RECT* clip, int master);
    // 1 when the guideline, taken as an infinite line, is nearer the point
    // than the best found so far (and within range): snapped and the best
    // distance take it.
    virtual int Snap(const POINT* point, POINT* snapped, int* bestX, int* bestY, int range);
    // The distance of an unbounded guideline; -1 for a bounded one.
    virtual int GetDistance(const POINT* point);
    virtual tagMORGUIDELINE* GetParams(tagMORGUIDELINE* out);
    virtual void SetParams(const tagMORGUIDELINE* in);

    bool IsBounded() const { return m_bBounded != 0; }
    bool IsHorizontal() const { return m_bHorizontal != 0; }
    int GetPosition() const { return m_nPosition; }
    int GetStart() const { return m_nStart; }
    int GetEnd() const { return m_nEnd; }

private:
    int m_bBounded;
    int m_bHorizontal;
    int m_nPosition;
    int m_nStart;
    int m_nEnd;
};

class CGuidelineList : public CStdServer {
public:
    CStdNode* AddHorizontalGuideline(int y);
    CStdNode* AddVerticalGuideline(int x);
    CStdNode* AddHorizontalMarginLine(int y, int x1, int x2);
    CStdNode* AddVerticalMarginLine(int x, int y1, int y2);
    // Appends a node for a guideline made elsewhere (its reference passes).
    CStdNode* AddGuideline(CGuideline* guideline);
    void RemoveGuideline(CStdNode* node);
    CGuideline* GuidelineOf(CStdNode* node) const;

    void Draw(HDC dc, IMorMapper* mapper, const RECT* clip, int master);
    void DrawOne(CStdNode* node, HDC dc, IMorMapper* mapper, const RECT* clip, int master);
    // The nearest unbounded guideline within range (document units), the
    // first one on ties; null when none is near enough.
    CStdNode* FindNearest(const POINT* point, int range);
    // range in view pixels; non-zero when a guideline snapped the point.
    int Snap(IMorMapper* mapper, const POINT* in, POINT* out, int* dx, int* dy, int range);
    // S_FALSE and no record for an empty list.
    HRESULT WriteRecord(IMorRecordSink* sink, LONG_PTR value);
    // Appends the record's guidelines; a record that does not hold together
    // within its size changes nothing (E_INVALIDARG).
    HRESULT ReadRecord(const tagMORTRANSPORTHEADER* record);
    // Four bounded guidelines at 0 when the list is empty or starts with an
    // unbounded one.
    int EnsureMarginLines();
};
