// The colour stops of a gradient (the blend-colour dialog's input and output)
// and the owner-drawn button that previews them as fifty slices.
#pragma once

#include "kmf/records/styles.h"
#include "mfc/controls.h"

#include <cstddef>
#include <vector>

// A colour stop as it travels between the document's bar items, the blend
// colours dialog and this preview: the colour record with its palette as a
// 32-bit reference, then the position.
struct tagCOLORSTOP {
    tagFILLCOLOR color; // its native value holds the RGB value shown
    float position;     // 0.0 to 1.0
};
static_assert(sizeof(tagCOLORSTOP) == 16 && offsetof(tagCOLORSTOP, color.crValue) == 4 &&
              offsetof(tagCOLORSTOP, position) == 12);

class CGradientPreviewButton : public CButton {
public:
    CGradientPreviewButton() = default;
    ~CGradientPreviewButton() override = default;
    // Keeps a copy of two or more stops (none otherwise) and repaints
    // without erasing.
    void SetStops(const tagCOLORSTOP* stops, int count);
    int StopCount() const { return int(m_Stops.size()); }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The colour at position p (0.0 to 1.0) between the stops.
    static COLORREF ColorAt(const tagCOLORSTOP* stops, int count, float p);
    static constexpr int kSlices = 50;

private:
    std::vector<tagCOLORSTOP> m_Stops;
};
