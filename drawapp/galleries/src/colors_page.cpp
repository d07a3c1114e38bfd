// The Colors page: grid, strip, sample and Options menu (template 1784).
#include "galleries/colors_page.h"

#include "controls/control_messages.h"
#include "kmf/document/kw_doc.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"

#include "style_page_parts.h"

#include <algorithm>
#include <memory>

// Builds a gallery page whose child windows are made in OnInitDialog and which acts on the rest of
// the program through the callbacks in g_colorsServices. Colour picks arrive in OnWndMsg and go to
// applyColor, or with Shift down change the strip itself. OnOptions shows a popup whose choices
// come back to OnCommand as menu commands. The strip's mode and two colours are read from the
// registry when the dialog starts and written back by the destructor.
IMPLEMENT_DYNCREATE(CColorsPage, CPropertyPage)

namespace {

constexpr UINT kColorsTemplate = 1784;
constexpr int kSamplePlace = 1299, kStripPlace = 1298, kOptionsButton = 1297, kGridPlace = 1295;
constexpr UINT kOptionsBitmap = 1011;
constexpr COLORREF kOptionsMask = 0xC0C0C0;
constexpr UINT kOptionsMenu = 1876;
constexpr UINT kColorsCommand = 20232;
constexpr UINT kGreysCommand = 20027, kSpectrumCommand = 20028, kGradientCommand = 20029;
// Palette n is command 1324 + n, so the range runs from 1324 to 1423, and OnCommand subtracts the
// base to get n back.
constexpr UINT kFirstPaletteCommand = 1324;
// The menu offers the first hundred palettes: more would reach other commands.
constexpr int kMaxPaletteCommands = 100;
constexpr const char* kStripKey = "Dialogs\\ColorPicker";

ColorsPageServices g_colorsServices;

__attribute__((no_sanitize("vptr"))) int colorsPaletteCount(CKWDoc* doc)
{
    return doc->GetNumPalettes();
}

// A missing palette gives an empty name, so its menu item stays and the numbering of those after
// it holds.
__attribute__((no_sanitize("vptr"))) CKString colorsPaletteName(CKWDoc* doc, int n)
{
    CKWPalette* p = doc->GetPalette(n);
    return p ? p->GetName() : CKString("");
}

// Asks through the grid's services, so that page and grid work on the same document.
CKWDoc* colorsDocument()
{
    const ColorGridServices& grid = ColorGridServicesOf();
    return grid.activeDocument ? grid.activeDocument() : nullptr;
}

std::unique_ptr<CPropertyPage> makeColorsPage(UINT, UINT)
{
    return std::make_unique<CColorsPage>();
}

} // namespace

void SetColorsPageServices(const ColorsPageServices* services)
{
    g_colorsServices = services ? *services : ColorsPageServices{};
}

CColorsPage::CColorsPage() : CPropertyPage(kColorsTemplate) {}

CColorsPage::~CColorsPage()
{
    // Saved before the strip's window is destroyed. The IsWindow tests below pass over children
    // that have already gone with their parent.
    saveStrip();
    if (m_Preview.m_hWnd && ::IsWindow(m_Preview.m_hWnd)) m_Preview.DestroyWindow();
    if (m_Strip.m_hWnd && ::IsWindow(m_Strip.m_hWnd)) m_Strip.DestroyWindow();
    if (m_Grid.m_hWnd && ::IsWindow(m_Grid.m_hWnd)) m_Grid.DestroyWindow();
}

void CColorsPage::saveStrip()
{
    // Until OnInitDialog has loaded the strip its values are not the user's, and saving them would
    // overwrite the stored ones.
    if (!m_bStripRead) return;
    SaveRegInt(kStripKey, "mode", m_Strip.GetMode(), 0);
    SaveRegInt(kStripKey, "leftColor", int(m_Strip.GetColor1()), 0);
    SaveRegInt(kStripKey, "rightColor", int(m_Strip.GetColor2()), 0);
}

void CColorsPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kOptionsButton, m_Options);
}

BOOL CColorsPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    if (!m_Grid.Create(nullptr, "ColorsGalleryView", WS_CHILD | WS_VISIBLE | WS_BORDER,
                       stylepage::placeOf(this, kGridPlace), this, 0xFFFF) ||
        !m_Strip.Create(nullptr, "ColorPicker", WS_CHILD | WS_VISIBLE, stylepage::placeOf(this, kStripPlace), this,
                        0) ||
        !m_Preview.Create(nullptr, "ColorsPreview", WS_CHILD | WS_VISIBLE, stylepage::placeOf(this, kSamplePlace), this,
                          0))
        return -1;
    m_Options.LoadBitmaps(kOptionsBitmap, kOptionsMask);
    const int mode = LoadRegInt(kStripKey, "mode", 0, 0, 2, 0);
    // Colours are stored as plain ints, so the whole int range is let through. With red in the low
    // byte, the two defaults are cyan and magenta.
    const COLORREF first = COLORREF(LoadRegInt(kStripKey, "leftColor", 0xFFFF00, INT_MIN, INT_MAX, 0));
    const COLORREF second = COLORREF(LoadRegInt(kStripKey, "rightColor", 0xFF00FF, INT_MIN, INT_MAX, 0));
    m_Strip.SetGradient(mode, first, second);
    m_bStripRead = TRUE;
    return TRUE;
}

BOOL CColorsPage::OnSetActive()
{
    UpdateBarTitle(this);
    return CPropertyPage::OnSetActive();
}

void CColorsPage::OnDocumentActivated(IUnknown*)
{
    // Guards against a notice that comes before OnInitDialog has made the grid window.
    if (m_Grid.m_hWnd) m_Grid.ShowDocumentPalette();
}

void CColorsPage::OnGalleryLastDocumentClosing()
{
    if (m_Grid.m_hWnd) m_Grid.ClearPalette();
}

BOOL CColorsPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_SPECTRUM_PICK_LEFT || message == WM_SPECTRUM_PICK_RIGHT) {
        const BOOL left = message == WM_SPECTRUM_PICK_LEFT;
        const auto* colour = reinterpret_cast<const COLORREF*>(wParam);
        // GetKeyState is negative while the key is down. A zero wParam gives a null colour, which
        // cannot be put on the strip and goes to applyColor even with Shift held, so that callback
        // has to accept null.
        if (::GetKeyState(VK_SHIFT) < 0 && colour) {
            // Shift sets the strip's gradient colours instead of applying.
            if (left)
                m_Strip.SetColor1(*colour & 0xFFFFFF);
            else
                m_Strip.SetColor2(*colour & 0xFFFFFF);
        } else if (g_colorsServices.applyColor) {
            g_colorsServices.applyColor(colour, left);
        }
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CColorsPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // A control's notification carries its window handle in lParam, while a menu command carries
    // zero; the test further down relies on that.
    if (HIWORD(wParam) == BN_CLICKED && id == UINT(kOptionsButton) && lParam) {
        OnOptions();
        return TRUE;
    }
    if (lParam == 0) {
        if (id == kColorsCommand) {
            if (g_colorsServices.showColorMixer) g_colorsServices.showColorMixer(m_Grid.m_nPalette, 0);
            stylepage::focusMain();
            return TRUE;
        }
        if (id >= kFirstPaletteCommand && id < kFirstPaletteCommand + kMaxPaletteCommands) {
            // Command 1326, for example, asks for palette 2.
            if (g_colorsServices.setActivePalette) g_colorsServices.setActivePalette(int(id - kFirstPaletteCommand));
            stylepage::focusMain();
            return TRUE;
        }
        if (id == kSpectrumCommand || id == kGreysCommand || id == kGradientCommand) {
            m_Strip.SetMode(id == kSpectrumCommand ? SPECTRUM_COLORS
                            : id == kGreysCommand  ? SPECTRUM_GREYS
                                                   : SPECTRUM_GRADIENT);
            stylepage::focusMain();
            return TRUE;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

void CColorsPage::OnOptions()
{
    CKWDoc* doc = colorsDocument();
    if (!doc) return;
    // Loaded anew each time, so that palette items from the last opening do not pile up. The popup
    // is part of this menu and is freed with it.
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kOptionsMenu));
    if (!menu) return;
    HMENU popup = ::GetSubMenu(menu, 0);
    if (!popup) {
        ::DestroyMenu(menu);
        return;
    }
    const int palettes = std::min(colorsPaletteCount(doc), kMaxPaletteCommands);
    // Appending leaves the resource's own items in place, which the marks set by position need:
    // modes 0 to 2 mark items 2 to 4, so mode 1 marks item 3.
    for (int i = 0; i < palettes; ++i)
        ::AppendMenuA(popup, MF_STRING, kFirstPaletteCommand + UINT(i),
                      static_cast<const char*>(colorsPaletteName(doc, i)));
    ::SetMenuDefaultItem(popup, 0, TRUE);
    ::CheckMenuRadioItem(popup, 2, 4, UINT(2 + std::clamp(m_Strip.GetMode(), 0, 2)), MF_BYPOSITION);
    // With no palettes this cannot hold, which keeps the range's last command from falling below
    // its first. A shown palette beyond the hundredth gets no mark.
    if (m_Grid.m_nPalette >= 0 && m_Grid.m_nPalette < palettes)
        ::CheckMenuRadioItem(popup, kFirstPaletteCommand, kFirstPaletteCommand + UINT(palettes) - 1,
                             kFirstPaletteCommand + UINT(m_Grid.m_nPalette), MF_BYCOMMAND);
    // TrackPopupMenu takes screen coordinates, as GetWindowRect gives. It is not asked to return
    // the choice, so that reaches this page as WM_COMMAND.
    CRect button;
    m_Options.GetWindowRect(&button);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, button.left - 1, button.bottom, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

CFillLinePreview* ColorsPageSample()
{
    // The result points into the page, so it must not be kept beyond the page's life. It is null
    // until the sample's window exists.
    auto* page = dynamic_cast<CColorsPage*>(GetGalleryWindow(4));
    return page && page->Sample().m_hWnd ? &page->Sample() : nullptr;
}

void RegisterColorsPageClass()
{
    // ColorsPageSample looks the page up under the same index, so the two must change together.
    SetGalleryPageClass(4, makeColorsPage);
}
