// The Select Color popup (template 1765).
#include "dialogs/select_color_dlg.h"

#include "controls/control_messages.h"
#include "galleries/gallery_bars.h"
#include "kmf/document/kw_doc.h"
#include "kmf/runtime/kw_palette.h"
#include "mfc/app.h"

#include "dialogs/small_dialogs.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kGridPlace = 1138;
constexpr int kOptionsButton = 1139;
constexpr int kStripPlace = 1140;
constexpr UINT kStripId = 1141;
constexpr UINT kGridId = 0xFFFF;
constexpr UINT kOptionsBitmap = 1011;
constexpr COLORREF kOptionsMask = RGB(192, 192, 192);
constexpr UINT kOptionsMenu = 1876;
constexpr UINT kColorsCommand = 20232;
constexpr UINT kGreysCommand = 20027;
constexpr UINT kSpectrumCommand = 20028;
constexpr UINT kGradientCommand = 20029;
constexpr UINT kColorsPage = 4;

// Shared by every popup. Any callback may be unset, so each use tests it first.
SelectColorServices g_services;

// The core exports the drawing's members but not its type information, which
// the sanitizer's dynamic type check of a member call would need.
__attribute__((no_sanitize("vptr"))) int activePaletteOf(CKWDoc* doc)
{
    return doc->GetActivePalette();
}

__attribute__((no_sanitize("vptr"))) int paletteCount(CKWDoc* doc)
{
    return doc->GetNumPalettes();
}

__attribute__((no_sanitize("vptr"))) CKString paletteName(CKWDoc* doc, int n)
{
    CKWPalette* p = doc->GetPalette(n);
    return p ? p->GetName() : CKString("");
}

__attribute__((no_sanitize("vptr"))) void makeActive(CKWDoc* doc, int n)
{
    doc->SetActivePalette(n);
}

// Null when no callback is installed or when it reports no document; callers have to test the
// result.
CKWDoc* activeDocument()
{
    const ColorGridServices& grid = ColorGridServicesOf();
    return grid.activeDocument ? grid.activeDocument() : nullptr;
}

// The client rectangle of a placeholder in the dialog's client coordinates.
CRect placeOf(CWnd* dialog, int id)
{
    CRect r;
    HWND place = ::GetDlgItem(dialog->m_hWnd, id);
    if (!place) return r;
    ::GetClientRect(place, &r);
    ::MapWindowPoints(place, dialog->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The Colors gallery page's strip, when that page exists.
CColorSpectrum* colorsPageStrip()
{
    CPropertyPage* page = GetGalleryWindow(kColorsPage);
    if (!page || !page->m_hWnd) return nullptr;
    // The strip is recognised by its window text, the same "ColorPicker" that OnInitDialog gives
    // this popup's own strip. A matching window without a permanent C++ object, or of another
    // class, gives null.
    for (HWND child = ::GetWindow(page->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {};
        ::GetWindowTextA(child, name, sizeof name);
        if (std::strcmp(name, "ColorPicker") == 0)
            return dynamic_cast<CColorSpectrum*>(CWnd::FromHandlePermanent(child));
    }
    return nullptr;
}

bool shiftHeld()
{
    // The high bit of the 16-bit state means the key is down, which makes the value negative.
    return ::GetKeyState(VK_SHIFT) < 0;
}

} // namespace

void SetSelectColorServices(const SelectColorServices* services)
{
    // The table is copied, so the caller's need not outlive the call. Null puts back an empty
    // table, which turns the callbacks off.
    g_services = services ? *services : SelectColorServices{};
}

BEGIN_MESSAGE_MAP(CSelectColorDlg, CDialog)
ON_MESSAGE(WM_SPECTRUM_PICK_LEFT, OnLeftPick)
ON_MESSAGE(WM_SPECTRUM_PICK_RIGHT, OnRightPick)
ON_BN_CLICKED(kOptionsButton, OnOptions)
ON_COMMAND(kColorsCommand, OnColors)
ON_COMMAND_RANGE(kGreysCommand, kGradientCommand, OnStripMode)
ON_COMMAND_RANGE(kFirstPaletteCommand, kFirstPaletteCommand + kMaxPaletteCommands - 1, OnPalette)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSelectColorDlg::CSelectColorDlg(CWnd* parent) : CDialog(IDD, parent), m_pColor(std::make_unique<COLORREF>(0)) {}

CSelectColorDlg::~CSelectColorDlg() = default;

BOOL CSelectColorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    PlaceAtCursor(this);
    // A click in the popup picks a colour; it never starts a drag.
    m_Grid.m_bDragColors = 0;
    m_Grid.Create(nullptr, "ColorsGalleryView", WS_CHILD | WS_VISIBLE | WS_BORDER, placeOf(this, kGridPlace), this,
                  kGridId);
    m_Spectrum.Create(nullptr, "ColorPicker", WS_CHILD | WS_VISIBLE, placeOf(this, kStripPlace), this, kStripId);
    m_Options.SubclassDlgItem(kOptionsButton, this);
    m_Options.LoadBitmaps(kOptionsBitmap, kOptionsMask);
    // Hands the application a pointer to this popup; OnDestroy takes it back with null.
    if (g_services.registerPopup) g_services.registerPopup(this);
    // Without a document the grid keeps the palette it was created with.
    if (CKWDoc* doc = activeDocument()) m_Grid.SetPalette(activePaletteOf(doc));
    if (CColorSpectrum* strip = colorsPageStrip())
        m_Spectrum.SetGradient(strip->GetMode(), strip->GetColor1(), strip->GetColor2());
    return TRUE;
}

// A null colour means "no colour" and is kept as an empty m_pColor, distinct from black, which is
// a stored 0. Otherwise only the low 24 bits are kept: 0x02123456 becomes 0x00123456.
void CSelectColorDlg::take(const COLORREF* colour)
{
    if (colour) {
        // An earlier Shift pick of the no-colour cell may have emptied the result while the popup
        // stayed open.
        if (!m_pColor) m_pColor = std::make_unique<COLORREF>(0);
        *m_pColor = *colour & 0xFFFFFF;
    } else {
        m_pColor.reset();
    }
}

// wParam points to the picked colour, or is null for no colour. Shift with a colour sets the
// strip's first gradient colour and leaves both the result and the popup as they are. Shift
// without a colour counts as a plain pick and closes, unlike in OnRightPick.
LRESULT CSelectColorDlg::OnLeftPick(WPARAM wParam, LPARAM)
{
    const auto* colour = reinterpret_cast<const COLORREF*>(wParam);
    if (shiftHeld() && colour) {
        m_Spectrum.SetColor1(*colour & 0xFFFFFF);
        return 0;
    }
    take(colour);
    EndDialog(IDOK);
    return 0;
}

// Mirrors OnLeftPick for the strip's second colour. A plain right pick also stores its colour and
// closes with IDOK, so the caller cannot tell from the return code which button was used.
LRESULT CSelectColorDlg::OnRightPick(WPARAM wParam, LPARAM)
{
    const auto* colour = reinterpret_cast<const COLORREF*>(wParam);
    const bool shift = shiftHeld();
    if (shift && colour) {
        m_Spectrum.SetColor2(*colour & 0xFFFFFF);
        return 0;
    }
    take(colour);
    // Shift on the no-colour cell clears the result and keeps the popup.
    if (!shift) EndDialog(IDOK);
    return 0;
}

// Builds the menu afresh on each click. Palette names are appended at the end, so the strip modes
// stay at positions 2 to 4 of the template's popup: mode 1 marks position 3, and a mode outside 0
// to 2 is clamped first. The template must keep those three items there.
void CSelectColorDlg::OnOptions()
{
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kOptionsMenu));
    if (!menu) return;
    HMENU popup = ::GetSubMenu(menu, 0);
    if (!popup) {
        ::DestroyMenu(menu);
        return;
    }
    // More palettes than the id range holds would reach other commands: the
    // first hundred are offered, as the palette bar does.
    int palettes = 0;
    // With no document the count stays 0, no names are added and the palette mark below is
    // skipped.
    if (CKWDoc* doc = activeDocument()) {
        palettes = std::min(paletteCount(doc), kMaxPaletteCommands);
        for (int i = 0; i < palettes; ++i)
            ::AppendMenuA(popup, MF_STRING, kFirstPaletteCommand + UINT(i),
                          static_cast<const char*>(paletteName(doc, i)));
    }
    ::SetMenuDefaultItem(popup, 0, TRUE);
    ::CheckMenuRadioItem(popup, 2, 4, UINT(2 + std::clamp(m_Spectrum.GetMode(), 0, 2)), MF_BYPOSITION);
    // A grid palette that is not in the menu gets no mark. The test also fails for zero palettes,
    // when the last id of the range would fall below the first.
    if (m_Grid.m_nPalette >= 0 && m_Grid.m_nPalette < palettes)
        ::CheckMenuRadioItem(popup, kFirstPaletteCommand, kFirstPaletteCommand + UINT(palettes) - 1,
                             kFirstPaletteCommand + UINT(m_Grid.m_nPalette), MF_BYCOMMAND);
    // TrackPopupMenu wants screen coordinates, which GetWindowRect gives. The choice comes back to
    // this dialog as a WM_COMMAND and goes through the message map.
    CRect button;
    m_Options.GetWindowRect(&button);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, button.left - 1, button.bottom, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

// Ends with IDCANCEL because no colour was picked here; the grid's palette number is read before
// the popup closes.
void CSelectColorDlg::OnColors()
{
    if (g_services.showColorMixer) g_services.showColorMixer(m_Grid.m_nPalette, 0);
    EndDialog(IDCANCEL);
}

void CSelectColorDlg::OnStripMode(UINT id)
{
    // The command range admits just three consecutive ids, 20027 to 20029, so the last branch can
    // only be kGradientCommand.
    const int mode = id == kSpectrumCommand ? SPECTRUM_COLORS
                     : id == kGreysCommand  ? SPECTRUM_GREYS
                                            : SPECTRUM_GRADIENT;
    m_Spectrum.SetMode(mode);
}

// The distance from the first id is the palette's index, so kFirstPaletteCommand + 7 selects
// palette 7. OnOptions has to number its items the same way.
void CSelectColorDlg::OnPalette(UINT id)
{
    const int n = int(id - kFirstPaletteCommand);
    if (g_services.setActivePalette) {
        // The application shows the palette in this popup's grid too.
        g_services.setActivePalette(n);
        return;
    }
    CKWDoc* doc = activeDocument();
    // The count is checked again because this path asks for the document anew instead of relying
    // on what the menu was built from.
    if (!doc || n >= paletteCount(doc)) return;
    makeActive(doc, n);
    m_Grid.SetPalette(n);
}

void CSelectColorDlg::OnDestroy()
{
    // Withdrawn before the base class handles the destruction, so the application is not left with
    // a pointer to a closed popup.
    if (g_services.registerPopup) g_services.registerPopup(nullptr);
    CDialog::OnDestroy();
}
