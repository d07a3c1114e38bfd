// The seven toolbars and the property controls on them, as the main frame
// and the in-place frame both build them: the same windows, ids, images,
// flyouts, gaps and controls, whichever frame they serve.
#pragma once

#include "frame_ids.h"

#include "controls/flat_toolbar.h"
#include "controls/font_combo.h"
#include "controls/gradient_preview.h"
#include "controls/image_controls.h"
#include "controls/layer_combo.h"
#include "controls/repeat_button.h"
#include "controls/small_controls.h"
#include "controls/unit_edit.h"
#include "mfc/bars.h"
#include "mfc/controls.h"

#include <memory>

namespace kdraw {

class FrameBars {
public:
    FrameBars() = default;
    FrameBars(const FrameBars&) = delete;
    FrameBars& operator=(const FrameBars&) = delete;
    virtual ~FrameBars();

    CToolBar* Toolbar(int index) const { return m_toolbars[index].get(); }
    // The toolbox with its flyout buttons.
    CMainToolBar* Toolbox() const { return m_toolbars[kBarMain].get(); }
    CComboBox* RedrawQualityCombo() const { return m_redrawQuality.get(); }
    CComboBox* TextStyleCombo() const { return m_textStyle.get(); }
    CFontCombo* FontCombo() const { return m_fontCombo.get(); }
    CBarComboBox* FontSizeCombo() const { return m_fontSize.get(); }
    // 0 character placement, 1 baseline placement, 2 vertical alignment.
    CImageCombo* ImageCombo(int index) const { return m_imageCombos[index].get(); }
    CButton* ArcPieBox() const { return m_arcPie.get(); }
    CGradientPreviewButton* BlendColoursButton() const { return m_blendColours.get(); }
    // The charset button: its caption is the charset's short name; its
    // click opens the font's charsets.
    CDropArrowButton* CharsetButton() const { return m_charset.get(); }
    CLayerCombo* LayerCombo() const { return m_layerCombo.get(); }
    // The property controls the context property bar places.
    enum PropertyControlIndex : int {
        kPcRounding,
        kPcStarPoints,
        kPcStarSharpness,
        kPcArcBegin,
        kPcArcEnd,
        kPcArcPie,
        kPcBlendAngle,
        kPcBlendSteps,
        kPcBlendColours,
        kPcPrecision,
        kPcRedrawQuality,
        kPcCharacterPlacement,
        kPcBaselinePlacement,
        kPcVerticalAlignment,
        kPcCount
    };
    CWnd* PropertyControl(int index) const;
    CUnitEdit* RoundingEdit() const { return m_rounding.get(); }
    // The spin edits: star points, star sharpness, arc beginning and ending
    // angles, blend angle, blend steps, freehand precision (null for others).
    CSpinEdit* PropertySpin(int index) const;
    CSpinEdit* LineSpacingEdit() const { return m_lineSpacing.get(); }
    // The label a label width (2-9) belongs to, or null.
    CStatic* PropertyLabel(int labelWidth) const;
    // Label widths 1-10 measured at creation; 0 for others.
    int LabelWidth(int n) const { return n >= 1 && n <= 10 ? m_labelWidths[n - 1] : 0; }

protected:
    // The toolbars in their creation order (Standard, Main, Zoom, Alternate,
    // Galleries, Layers, Text) as children of site, the Text bar a child of
    // textSite, with the toolbox's flyouts, the redraw-quality combo, the
    // gaps, the layer combo and the Text bar's controls. FALSE at the first
    // that cannot be made; what was made stays.
    BOOL CreateToolbars(CWnd* site, CWnd* textSite);
    // The Alternate bar's controls (parked and hidden) and the Text bar's
    // line-spacing edit.
    BOOL CreatePropertyControls();
    // The font combo and the image combos, which use the program's shared
    // control images, go before those images do.
    void ReleaseImageControls();

private:
    void measureLabelWidths(HWND window);
    BOOL createTextControls();
    void setUpFlyouts();

    std::unique_ptr<CMainToolBar> m_toolbars[kBarCount];
    std::unique_ptr<CButton> m_arcPie;
    std::unique_ptr<CGradientPreviewButton> m_blendColours;
    std::unique_ptr<CDropArrowButton> m_charset;
    std::unique_ptr<CLayerCombo> m_layerCombo;
    std::unique_ptr<CUnitEdit> m_rounding;
    std::unique_ptr<CSpinEdit> m_spins[kPcPrecision + 1];
    std::unique_ptr<CSpinEdit> m_lineSpacing;
    int m_labelWidths[10] = {};
    std::unique_ptr<CComboBox> m_redrawQuality;
    std::unique_ptr<CStatic> m_labels[8];
    std::unique_ptr<CComboBox> m_textStyle;
    std::unique_ptr<CFontCombo> m_fontCombo;
    std::unique_ptr<CBarComboBox> m_fontSize;
    std::unique_ptr<CImageCombo> m_imageCombos[3];
};

// A control in the place of a button: the button becomes a separator as wide
// as the control, the control moves to its top-left corner.
void PlaceOnBar(CToolBar* bar, int index, UINT id, int width, CWnd* control);

} // namespace kdraw
