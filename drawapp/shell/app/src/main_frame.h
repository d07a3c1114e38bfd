// The drawing application's main window: an MDI frame with its toolbars,
// the plain property controls, the status bar with the progress display,
// the docking layout and its saving, and the frame's command group.
#pragma once

#include "drop_targets.h"
#include "frame_ids.h"
#include "frame_ui_callback.h"

#include "controls/flat_toolbar.h"
#include "controls/font_combo.h"
#include "controls/gradient_preview.h"
#include "controls/small_controls.h"
#include "controls/image_controls.h"
#include "controls/layer_combo.h"
#include "controls/palette_bar.h"
#include "controls/repeat_button.h"
#include "controls/unit_edit.h"
#include "galleries/gallery_bars.h"
#include "mfc/bars.h"
#include "mfc/controls.h"
#include "mfc/mdi.h"

#include <memory>

class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // ---- status panes and progress ----
    // Pane 1-3 texts (the pointer position, the size, the third pane).
    void SetPaneText(int pane, const char* text);
    CString PaneText(int pane) const;
    // 0, or E_NOTIMPL while the progress windows do not exist.
    HRESULT ShowProgress(BOOL show);
    HRESULT SetProgressText(const char* text);
    // Sets the bar to the rounded percentage, takes one key-down message out
    // of the queue; Escape there or a signalled event gives the cancel code;
    // with pump one paint message is dispatched. E_FAIL without the bar.
    HRESULT StepProgress(float percent, BOOL pump, HANDLE cancel);
    // Follows the active document and view (either may be null): with no
    // view the panes show their placeholders; the text combos are enabled
    // only with a document.
    void SetActiveDocView(CDocument* document, CView* view);
    CDocument* TrackedDocument() const;
    CView* TrackedView() const;

    // The keyboard focus back to the main window 50 ms later (a gallery page
    // that became active asks for it); a pending one starts again.
    void SetFocusLater();

    // Docks bar in the row of beside, to its right.
    void DockControlBarBeside(CControlBar* bar, CControlBar* beside);

    // The toolbar a View > Toolbars command names, or null.
    CToolBar* ToolbarOfCommand(UINT id) const;
    CToolBar* Toolbar(int index) const { return m_toolbars[index].get(); }
    // The toolbox with its flyout buttons.
    CMainToolBar* Toolbox() const { return m_toolbars[kdraw::kBarMain].get(); }
    CStatusBar* StatusBar() const { return m_statusBar.get(); }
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
    CPaletteBar* PaletteBar() { return &m_paletteBar; }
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
    CProgressCtrl* ProgressBar() const { return m_progressBar.get(); }
    CStatic* ProgressLabel() const { return m_progressText.get(); }
    CFrameUICallback& FrameHandler() { return m_handler; }
    CFrameDropTarget& DropTarget() { return m_dropTarget; }
    // The frame group's row in the global UI manager, -1 before creation.
    int FrameGroupRow() const { return m_groupRow; }
    // The preferences sheet closed: the plug-in filter entries are rebuilt.
    void PreferencesClosed();
    // The preferences sheet on a page (0 general, 3 plug-ins), modal.
    void ShowPreferences(UINT page);
    // Full-screen mode on or off; off puts the placement of before back.
    void ToggleFullScreen();
    BOOL IsFullScreen() const;
    // Preferences, full-screen mode, the plug-in Tools entries and help
    // (frame_commands.cpp), then the framework's route.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR id);
    // The floating bars a restored layout made wait for the frame to show:
    // they show once it is on the screen.
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg LRESULT OnShowFloatingBars(WPARAM, LPARAM);
    // The property controls on the Alternate and Text bars follow their
    // update handlers as the bars' buttons do.
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    // View > Toolbars: shows or hides one toolbar, checked while shown.
    afx_msg void OnViewToolbar(UINT id);
    afx_msg void OnUpdateViewToolbar(CCmdUI* ui);
    // View > Palette: shows or hides the palette bar, checked while shown.
    afx_msg void OnViewPalette();
    afx_msg void OnUpdateViewPalette(CCmdUI* ui);
    // Tools > Colors: the colour mixer on the active drawing's active palette.
    afx_msg void OnColorMixer();
    afx_msg void OnUpdateColorMixer(CCmdUI* ui);
    // Galleries > page: shows the page's bar on it, or hides the bar showing it.
    afx_msg void OnGalleryPage(UINT id);
    afx_msg void OnUpdateGalleryPage(CCmdUI* ui);
    // The named views: Alt+1 to Alt+0, the views by number, Add View.
    afx_msg void OnNamedView(UINT id);
    afx_msg void OnUpdateAddView(CCmdUI* ui);
    BOOL createGalleryBars();
    // The Bitmaps popup's plug-in filter entries (plugin_menu.cpp), then the framework's.
    afx_msg void OnInitMenuPopup(HMENU hPopup, UINT nIndex, BOOL bSysMenu);
    DECLARE_MESSAGE_MAP()

private:
    BOOL createToolbars();
    BOOL createTextControls();
    void measureLabelWidths();
    BOOL createPropertyControls();
    BOOL createStatusBar();
    void dockBars();
    void createProgress();
    void registerGroup();
    void removeGroup();
    // A control in the place of a button: the button becomes a separator
    // as wide as the control, the control moves to its top-left corner.
    void placeAt(CToolBar* bar, int index, UINT id, int width, CWnd* control);
    void setUpFlyouts();

    CFrameUICallback m_handler;
    CFrameDropTarget m_dropTarget;
    std::unique_ptr<CMainToolBar> m_toolbars[kdraw::kBarCount];
    CTransformationsGalleryBar m_transformationsBar;
    CObjectStylesGalleryBar m_objectStylesBar;
    CLayersGalleryBar m_layersBar;
    CClipartsGalleryBar m_clipartsBar;
    CPaletteBar m_paletteBar;
    std::unique_ptr<CStatusBar> m_statusBar;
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
    std::unique_ptr<CProgressCtrl> m_progressBar;
    std::unique_ptr<CStatic> m_progressText;
    int m_groupRow = -1;
    UINT_PTR m_focusTimer = 0;
};

// The one main frame, or null.
CMainFrame* TheMainFrame();
// The gallery pages' host (app_gallery_host.cpp), installed at the start for
// the whole run: every main frame's pages reach the program through it, and
// it answers nothing while there is no main frame.
void InstallDrawGalleryHost(BOOL install);
