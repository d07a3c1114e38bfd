// The Colors page of the Object Styles bar (page 4): the active document's
// palette as a colour grid, the colour strip, the default fill and pen
// sample, and the Options menu. A click applies the colour through the
// program, which is reached through ColorsPageServices.
#pragma once

#include "galleries/color_grid.h"
#include "galleries/gallery_bars.h"

#include "controls/color_button.h"
#include "controls/fill_preview.h"
#include "controls/image_controls.h"

#include "mfc/propsheet.h"

struct ColorsPageServices {
    // A colour (null: none) applied with the left (1) or right (0) button.
    void (*applyColor)(const COLORREF* colour, BOOL leftButton) = nullptr;
    void (*setActivePalette)(int palette) = nullptr;
    void (*showColorMixer)(int palette, int colour) = nullptr;
};
void SetColorsPageServices(const ColorsPageServices* services); // null: none

class CColorsPage : public CPropertyPage, public CGalleryPageEvents {
    DECLARE_DYNCREATE(CColorsPage)
public:
    CColorsPage();
    ~CColorsPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnDocumentActivated(IUnknown* document) override;
    void OnGalleryLastDocumentClosing() override;
    void OnOptions();

    CColorsGalleryView& Grid() { return m_Grid; }
    CColorSpectrum& Strip() { return m_Strip; }
    CFillLinePreview& Sample() { return m_Preview; }
    CBitmapButtonEx& OptionsButton() { return m_Options; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void saveStrip();

    CBitmapButtonEx m_Options;
    CColorsGalleryView m_Grid;
    CColorSpectrum m_Strip;
    CFillLinePreview m_Preview;
    BOOL m_bStripRead = FALSE;
};

// The Colors page's fill-and-pen sample, when the page's window exists.
CFillLinePreview* ColorsPageSample();
// The page class of page 4 given to the bars.
void RegisterColorsPageClass();
