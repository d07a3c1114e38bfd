// CPlaceBitmapTool: places one image of the bitmap library as a bitmap
// object: a dragged frame on the image's proportions, or a click giving a
// bitmap half as wide as the view; one "Scan" step. The tool owns the image.
#pragma once

#include "ktools/drag_tool.h"

class CPlaceBitmapTool : public CBandCreateTool {
public:
    explicit CPlaceBitmapTool(short image);
    ~CPlaceBitmapTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end) override;
    void OnStartPoint(POINT* start) override;
    void OnMovePoint(POINT* current) override;
    void OnEndPoint(POINT* end) override;

    short Image() const { return m_nImage; }
    float AspectRatio() const { return m_fAspect; }

private:
    int Page() const;

    float m_fAspect;
    short m_nImage;
};
