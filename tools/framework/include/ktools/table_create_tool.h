// CTableCreateTool: the toolbox's table item. A dragged frame or a click
// runs the application's "Table" dialog; the table of the rows and columns
// it answers, every line and cell in the current pen and the current text
// settings, is made as one "Create Table" step, and shaping mode follows so
// that the table edit tool takes it.
#pragma once

#include "ktools/drag_tool.h"

class CTableCreateTool : public CBandCreateTool {
public:
    CTableCreateTool();
    ~CTableCreateTool() override;

    HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end) override;
    HRESULT OnCancelDrag() override;

    // A new empty text in the current text settings, with one reference.
    LONG GetEmptyTextStyle();

private:
};
