// The colour-model controls (see color_model.h). The screens here are true
// colour, so the drawing with 16 colours and the 256-colour palette of the
// bitmap library are not needed: the areas and sliders are 24-bit images.
#include "controls/color_model.h"

#include "kbl32c.h"
#include "kmf/runtime/color.h"
#include "mfc/app.h"
#include "win/arith.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr UINT kAreaMarkBitmap = 1050, kSliderMarkBitmap = 1057, kAreaCursor = 1422;
constexpr double kPi = 3.14159265358979323846;

void fillNoOutline(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    // A rectangle without outline fills up to one pixel before its right and bottom.
    const RECT r{left, top, right - 1, bottom - 1};
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
}

// Joins the points in order. LineTo leaves out its end point, so the last pixel of each run stays
// unpainted.
void polyline(HDC dc, std::initializer_list<POINT> points)
{
    bool first = true;
    for (const POINT& p : points) {
        if (first)
            ::MoveToEx(dc, p.x, p.y, nullptr);
        else
            ::LineTo(dc, p.x, p.y);
        first = false;
    }
}

// Draws the bitmap at its own size and skips a null one. The raster operation decides how it mixes
// with what is there. The bitmap must be selected out again before the memory DC goes, or it could
// not be deleted later.
void blitBitmap(HDC dc, HBITMAP bitmap, int x, int y, DWORD rop)
{
    if (!bitmap) return;
    BITMAP bm{};
    ::GetObjectA(bitmap, sizeof bm, &bm);
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, rop);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

HBITMAP loadBitmap(UINT id)
{
    return ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
}

int clampByte(int v)
{
    return std::clamp(v, 0, 255);
}

} // namespace

CColorModelCtrl::CColorModelCtrl() = default;

CColorModelCtrl::~CColorModelCtrl()
{
    KBLDeleteImage(m_hAreaImage);
    KBLDeleteImage(m_hSliderImage);
    if (m_pSliderMark) ::DeleteObject(m_pSliderMark);
    if (m_pAreaMark) ::DeleteObject(m_pAreaMark);
    // The picture is loaded by useFixedPicture, which sets the flag with it. The library images
    // above are freed by their own call, as they are not GDI objects.
    if (m_bFixedArea && m_pAreaPicture) ::DeleteObject(m_pAreaPicture);
    delete m_pColor;
}

BOOL CColorModelCtrl::CreateIn(CWnd* page, UINT id)
{
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 244, 196), page, id);
}

// Looked up through the parent window on each use. Without a window, or with a parent that is no
// CColorModelHost, the result is null and the control goes on working without reporting.
CColorModelHost* CColorModelCtrl::host() const
{
    return m_hWnd ? dynamic_cast<CColorModelHost*>(CWnd::FromHandle(::GetParent(m_hWnd))) : nullptr;
}

// Called from the constructors of the derived controls, so the depth is taken from the screen:
// there is no window yet and m_nBitsPixel is filled later. It has to run before OnCreate, which
// uses the flag to decide which images to make.
void CColorModelCtrl::useFixedPicture(UINT deep, UINT shallow)
{
    m_bFixedArea = 1;
    HDC screen = ::GetDC(nullptr);
    const int bits = ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES);
    ::ReleaseDC(nullptr, screen);
    m_pAreaPicture = loadBitmap(bits > 15 ? deep : shallow);
}

int CColorModelCtrl::OnCreate(LPCREATESTRUCTA lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    HDC dc = ::GetDC(m_hWnd);
    m_nBitsPixel = ::GetDeviceCaps(dc, BITSPIXEL) * ::GetDeviceCaps(dc, PLANES);
    ::ReleaseDC(m_hWnd, dc);
    m_bTracking = 0;
    // Both flags up makes the first BuildImages fill whatever images the control has.
    m_bAreaStale = m_bSliderStale = 1;
    delete m_pColor;
    // Must exist before BuildImages, which reads the components from it.
    m_pColor = new CColor(RGB(0, 0, 0));
    // At 4 bits or fewer no images are made; the building and painting code tests the handles and
    // skips them.
    if (m_nBitsPixel > 4) {
        KBLDeleteImage(m_hAreaImage);
        KBLDeleteImage(m_hSliderImage);
        m_hAreaImage = m_hSliderImage = 0;
        // A control with a fixed picture needs an area image only at 8 bits. At other depths
        // drawFixedPicture copies the bitmap straight to the window.
        if (!m_bFixedArea || m_nBitsPixel == 8)
            m_hAreaImage = m_bFixedArea && m_pAreaPicture ? KBLCreateImageFromBitmap(m_pAreaPicture)
                                                          : KBLCreateImage(kSide, kSide, 24);
        // The width of 30 is repeated in the fillRow calls of the derived controls. A narrower
        // image would make them write past the end of a row.
        m_hSliderImage = KBLCreateImage(30, kSide, 24);
        BuildImages();
    }
    m_pSliderMark = loadBitmap(kSliderMarkBitmap);
    m_pAreaMark = loadBitmap(kAreaMarkBitmap);
    return 0;
}

CColorModelCtrl::ImageRows::ImageRows(short image)
    : bits(KBLGetBits(image)), stride(KBLGetScanBytes(image)), height(KBLHeight(image))
{}

void CColorModelCtrl::ImageRows::put(int x, int y, COLORREF colour) const
{
    // Rows are stored from the bottom up, three bytes a pixel in the order blue, green, red. With
    // a height of 100 the top row, y = 0, starts at 99 times the stride, and x = 2 adds 6 bytes.
    // Nothing is checked, so callers must stay inside the image.
    BYTE* p = bits + size_t(height - 1 - y) * size_t(stride) + size_t(x) * 3;
    p[0] = GetBValue(colour);
    p[1] = GetGValue(colour);
    p[2] = GetRValue(colour);
}

void CColorModelCtrl::ImageRows::fillRow(int y, int width, COLORREF colour) const
{
    for (int x = 0; x < width; ++x) put(x, y, colour);
}

void CColorModelCtrl::drawFixedPicture(HDC dc)
{
    // At 8 bits the picture already sits in the area image and PaintImages shows it.
    if (m_nBitsPixel == 8 || !m_pAreaPicture) return;
    m_bAreaStale = 0;
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, m_pAreaPicture);
    ::BitBlt(dc, 8, 8, kSide, kSide, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

void CColorModelCtrl::notifyHost(const double* components, int count)
{
    CColorModelHost* page = host();
    if (!page) return;
    // Keeps the page from treating the values written into its edits as typed input, which would
    // build the colour again from rounded numbers and send it back here. The flag must come down
    // again after OnControlColor.
    page->SetUpdating(TRUE);
    page->WriteComponents(components, count);
    page->OnControlColor(m_pColor);
    page->SetUpdating(FALSE);
}

void CColorModelCtrl::Redraw(HDC dc)
{
    // The images are rebuilt from m_pColor before painting, so UpdateColor has to run first. The
    // stale flags are not cleared here; TrackTo changes them as the marks move.
    BuildImages();
    PaintImages(dc);
}

void CColorModelCtrl::ShowInSwatch()
{
    if (CColorModelHost* page = host(); page && m_pColor) page->ShowMixedColor(COLORREF(m_pColor->GetRGB(1)));
}

void CColorModelCtrl::PaintImages(HDC dc)
{
    if (!KBLUseVFW()) KBLSet256PaletteToDC(dc, 0);
    // Painted at offset 8, 8, and the slider at 212, 8. TrackTo subtracts the same 8 from the
    // mouse position, so the two have to change together.
    if ((!m_bFixedArea || m_nBitsPixel == 8) && m_bAreaStale && m_hAreaImage) {
        const RECT r{8, 8, 8 + KBLWidth(m_hAreaImage), 8 + KBLHeight(m_hAreaImage)};
        KBLStretchBlt(dc, r, m_hAreaImage, r, 2, SRCCOPY, 0);
    }
    if (m_bSliderStale && m_hSliderImage) {
        const RECT r{212, 8, 212 + KBLWidth(m_hSliderImage), 8 + KBLHeight(m_hSliderImage)};
        KBLStretchBlt(dc, r, m_hSliderImage, r, 2, SRCCOPY, 0);
    }
}

// Just stores the colour. The derived controls replace this with versions that also move the marks
// and repaint.
void CColorModelCtrl::SetColor(CColor* colour)
{
    if (colour && m_pColor) *m_pColor = *colour;
}

void CColorModelCtrl::DrawSliderMark(HDC dc)
{
    // The whole strip beside the slider is wiped first, because the old mark's position is no
    // longer known here. SRCAND then leaves the background showing wherever the bitmap is white.
    fillNoOutline(dc, 200, 0, 211, 200, ::GetSysColor(COLOR_BTNFACE));
    blitBitmap(dc, m_pSliderMark, 200, m_nSlider + 3, SRCAND);
}

void CColorModelCtrl::DrawAreaMark(HDC dc)
{
    // SRCINVERT undoes itself: drawing the mark twice at the same place restores the picture. So
    // it must be drawn once more to erase it before m_nAreaX or m_nAreaY change, and never twice
    // by accident.
    blitBitmap(dc, m_pAreaMark, m_nAreaX + 3, m_nAreaY + 3, SRCINVERT);
}

BOOL CColorModelCtrl::HitTest(int x, int y) const
{
    const POINT p{x, y};
    return ::PtInRect(&kAreaHit, p) || ::PtInRect(&kSliderHit, p);
}

void CColorModelCtrl::TrackTo(int x, int y)
{
    // The area image depends on the slider's component, and the slider image on the two of the
    // area. Moving one mark thus makes the other image stale, while its own stays right. A press
    // at y = 58 gives a slider value of 50.
    if (x > 200) {
        const int s = y - 8;
        if (s != m_nSlider) {
            m_bAreaStale = 1;
            m_bSliderStale = 0;
        }
        m_nSlider = s;
        return;
    }
    const int ax = x - 8, ay = y - 8;
    if (ax != m_nAreaX || ay != m_nAreaY) {
        m_bSliderStale = 1;
        m_bAreaStale = 0;
    }
    m_nAreaX = ax;
    m_nAreaY = ay;
}

void CColorModelCtrl::DrawFrame(HDC dc)
{
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // Eight strips of face colour around the two fields. As fillNoOutline stops short, the first
    // one covers columns 0 to 197 and rows 0 to 6; the frame lines drawn below cover the pixels
    // next to the fields.
    const RECT margins[] = {{0, 0, 199, 8},   {194, 0, 199, 199}, {0, 0, 8, 199},     {0, 194, 199, 199},
                            {207, 0, 247, 8}, {242, 0, 247, 199}, {207, 0, 212, 199}, {207, 194, 247, 199}};
    for (const RECT& r : margins) fillNoOutline(dc, r.left, r.top, r.right, r.bottom, face);
    HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    HPEN light = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = ::SelectObject(dc, shadow);
    // Shadow on the top and left and highlight on the bottom and right, two lines deep, make both
    // fields look sunken.
    polyline(dc, {{6, 195}, {6, 6}, {195, 6}});
    polyline(dc, {{7, 194}, {7, 7}, {194, 7}});
    polyline(dc, {{210, 195}, {210, 6}, {243, 6}});
    polyline(dc, {{211, 194}, {211, 7}, {242, 7}});
    ::SelectObject(dc, light);
    polyline(dc, {{6, 196}, {196, 196}, {196, 6}});
    polyline(dc, {{7, 195}, {195, 195}, {195, 7}});
    polyline(dc, {{210, 196}, {244, 196}, {244, 6}});
    polyline(dc, {{211, 195}, {243, 195}, {243, 7}});
    ::SelectObject(dc, old);
    ::DeleteObject(shadow);
    ::DeleteObject(light);
}

void CColorModelCtrl::clipTo(const RECT& client)
{
    // ClipCursor works in screen coordinates, so the client rectangle is shifted by the window's
    // origin. The caller saves the former clip so that it can be put back at the release.
    POINT origin{0, 0};
    ::ClientToScreen(m_hWnd, &origin);
    const RECT r{client.left + origin.x, client.top + origin.y, client.right + origin.x, client.bottom + origin.y};
    ::ClipCursor(&r);
}

void CColorModelCtrl::onButtonDown(int x, int y)
{
    if (!HitTest(x, y)) return;
    m_bTracking = 1;
    ::SetCapture(m_hWnd);
    HDC dc = ::GetDC(m_hWnd);
    // Erases the mark at its old place before TrackTo moves the coordinates. It stays off during
    // the drag and is drawn again in onButtonUp.
    DrawAreaMark(dc);
    TrackTo(x, y);
    ::GetClipCursor(&m_rcSavedClip);
    if (x < 200) {
        clipTo(kArea);
        ::SetCursor(::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kAreaCursor)));
        // TrackTo may just have cleared this flag; it is raised again so that the pressed field is
        // repainted as well.
        m_bAreaStale = 1;
    } else {
        clipTo(kSlider);
        ::ShowCursor(FALSE);
        m_bSliderStale = 1;
    }
    // The order matters from here on: the colour follows from the marks, the images from the
    // colour, and the swatch and page are told last.
    UpdateColor();
    DrawSliderMark(dc);
    Redraw(dc);
    ::ReleaseDC(m_hWnd, dc);
    ShowInSwatch();
    NotifyPage();
}

void CColorModelCtrl::onMouseMove(int x, int y)
{
    if (!m_bTracking || !HitTest(x, y)) return;
    ::ShowCursor(FALSE);
    // The HSB control may move the cursor inside TrackTo, so it is hidden around the call. The
    // ShowCursor calls are counted and have to balance; in a slider drag the cursor stays hidden
    // after the second one.
    TrackTo(x, y);
    ::ShowCursor(TRUE);
    UpdateColor();
    HDC dc = ::GetDC(m_hWnd);
    DrawSliderMark(dc);
    Redraw(dc);
    ::ReleaseDC(m_hWnd, dc);
    ShowInSwatch();
    NotifyPage();
}

void CColorModelCtrl::onButtonUp(int x, int y)
{
    if (!m_bTracking || !HitTest(x, y)) return;
    ::SetCursor(::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    m_bTracking = 0;
    ::ReleaseCapture();
    TrackTo(x, y);
    ::ClipCursor(&m_rcSavedClip);
    UpdateColor();
    HDC dc = ::GetDC(m_hWnd);
    DrawSliderMark(dc);
    Redraw(dc);
    // Drawn after Redraw at the final position, which pairs with the erasing in onButtonDown.
    DrawAreaMark(dc);
    ::ReleaseDC(m_hWnd, dc);
    ShowInSwatch();
    NotifyPage();
    // Balances the ShowCursor(FALSE) made when the slider was pressed.
    if (x >= 200) ::ShowCursor(TRUE);
}

BOOL CColorModelCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_CREATE: *pResult = OnCreate(reinterpret_cast<LPCREATESTRUCTA>(lParam)); return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        // The window may have been covered, so both fields are drawn afresh. The area mark has to
        // come after the area, as it inverts the pixels beneath it.
        m_bAreaStale = m_bSliderStale = 1;
        Redraw(dc);
        DrawFrame(dc);
        DrawSliderMark(dc);
        DrawAreaMark(dc);
        ::EndPaint(m_hWnd, &ps);
        *pResult = 0;
        return TRUE;
    }
    case WM_LBUTTONDOWN: onButtonDown(x, y); break;
    case WM_MOUSEMOVE: onMouseMove(x, y); break;
    case WM_LBUTTONUP: onButtonUp(x, y); break;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- RGB ----------------------------------------------------------------------------------

void CRGBModelCtrl::UpdateColor()
{
    // Maps a position from 0 to kSide onto 0 to 256: the middle gives 128, and the far end gives
    // 256, which is limited to 255. Green and blue are turned round, so their highest value is at
    // the top.
    const int red = m_nAreaX * 256 / kSide;
    const int green = std::min(255, 256 - m_nAreaY * 256 / kSide);
    const int blue = std::min(255, 256 - m_nSlider * 256 / kSide);
    m_pColor->SetRGB(BYTE(clampByte(red)), BYTE(clampByte(green)), BYTE(clampByte(blue)));
}

void CRGBModelCtrl::NotifyPage()
{
    const double values[] = {double(m_pColor->GetRed()), double(m_pColor->GetGreen()), double(m_pColor->GetBlue())};
    notifyHost(values, 3);
}

void CRGBModelCtrl::BuildImages()
{
    const int red = m_pColor->GetRed(), green = m_pColor->GetGreen(), blue = m_pColor->GetBlue();
    if (m_bAreaStale && m_hAreaImage) {
        const ImageRows area(m_hAreaImage);
        // Red rises to the right and green upwards, with blue constant. Taking kSide - 1 - y gives
        // the top row the highest step.
        if (area.bits)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) area.put(x, y, RGB(RisingRamp(x), RisingRamp(kSide - 1 - y), blue));
    }
    if (m_bSliderStale && m_hSliderImage) {
        const ImageRows slider(m_hSliderImage);
        if (slider.bits)
            for (int y = 0; y < kSide; ++y) slider.fillRow(y, 30, RGB(red, green, RisingRamp(kSide - 1 - y)));
    }
}

void CRGBModelCtrl::SetColor(CColor* colour)
{
    if (!colour || !m_pColor) return;
    HDC dc = m_hWnd ? ::GetDC(m_hWnd) : nullptr;
    // Erases the mark while the old coordinates still hold. Without a window dc is null, and only
    // the state and the images are brought up to date.
    if (dc) DrawAreaMark(dc);
    *m_pColor = *colour;
    // The reverse of UpdateColor: red 128 puts the mark in the middle, and green 0 puts it at
    // kSide, the bottom.
    m_nAreaX = m_pColor->GetRed() * kSide / 256;
    m_nAreaY = kSide - m_pColor->GetGreen() * kSide / 256;
    m_nSlider = kSide - m_pColor->GetBlue() * kSide / 256;
    m_bAreaStale = m_bSliderStale = 1;
    endDrawing(dc);
}

// Common end of the derived SetColor methods. It releases the DC they obtained, so they must not
// use it afterwards. It calls PaintImages and not Redraw, so a fixed picture is not copied again
// and the old mark must have been erased beforehand.
void CColorModelCtrl::endDrawing(HDC dc)
{
    BuildImages();
    if (!dc) return;
    PaintImages(dc);
    DrawAreaMark(dc);
    DrawSliderMark(dc);
    ::ReleaseDC(m_hWnd, dc);
}

// ---- CMYK ---------------------------------------------------------------------------------

void CCMYKModelCtrl::UpdateColor()
{
    const int c = m_nAreaX * 100 / kSide;
    const int m = 100 - m_nAreaY * 100 / kSide;
    const int y = 100 - m_nSlider * 100 / kSide;
    // The share common to all three inks becomes black. Positions giving 50, 75 and 60 are stored
    // as cyan 0, magenta 25, yellow 10 and black 50, so at least one ink is zero after a drag.
    const int k = std::min({c, m, y});
    m_pColor->SetCMYK(BYTE(c - k), BYTE(m - k), BYTE(y - k), BYTE(k));
}

void CCMYKModelCtrl::NotifyPage()
{
    const double values[] = {double(m_pColor->GetCyan()), double(m_pColor->GetMagenta()), double(m_pColor->GetYellow()),
                             double(m_pColor->GetBlack())};
    notifyHost(values, 4);
}

void CCMYKModelCtrl::BuildImages()
{
    const int red = m_pColor->GetRed(), green = m_pColor->GetGreen(), blue = m_pColor->GetBlue();
    if (m_bAreaStale && m_hAreaImage) {
        const ImageRows area(m_hAreaImage);
        // The image is made of light and the components are ink, so the ramps fall: red drops as
        // cyan grows to the right, and green as magenta grows upwards.
        if (area.bits)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) area.put(x, y, RGB(FallingRamp(x), FallingRamp(kSide - 1 - y), blue));
    }
    if (m_bSliderStale && m_hSliderImage) {
        const ImageRows slider(m_hSliderImage);
        if (slider.bits)
            for (int y = 0; y < kSide; ++y) slider.fillRow(y, 30, RGB(red, green, FallingRamp(kSide - 1 - y)));
    }
}

void CCMYKModelCtrl::SetColor(CColor* colour)
{
    if (!colour || !m_pColor) return;
    HDC dc = m_hWnd ? ::GetDC(m_hWnd) : nullptr;
    if (dc) DrawAreaMark(dc);
    *m_pColor = *colour;
    const int c = m_pColor->GetCyan(), m = m_pColor->GetMagenta(), y = m_pColor->GetYellow(), k = m_pColor->GetBlack();
    // Black is added back to each ink, the reverse of UpdateColor: 0, 25, 10 and 50 return to 50,
    // 75 and 60. Typed values can exceed 100 in sum, such as 80 and 40, and are then held at the
    // edge of the field.
    m_nAreaX = std::min(kSide, (c + k) * kSide / 100);
    m_nAreaY = std::max(0, kSide - (m + k) * kSide / 100);
    m_nSlider = std::max(0, kSide - (y + k) * kSide / 100);
    m_bAreaStale = m_bSliderStale = 1;
    endDrawing(dc);
}

// ---- HSB ----------------------------------------------------------------------------------

CHSBModelCtrl::CHSBModelCtrl()
{
    useFixedPicture(1052, 1051);
}

void CHSBModelCtrl::TrackTo(int x, int y)
{
    CColorModelCtrl::TrackTo(x, y);
    // Distances from the centre of the wheel at 93, 93, with dy turned round because window rows
    // count downwards.
    const double dx = m_nAreaX - 93, dy = 93 - m_nAreaY;
    const double r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
    if (r <= 93) return;
    // A point outside the wheel is drawn back to the rim along its own direction. With dx and dy
    // both 93 the distance is about 131, and the mark goes to 158, 27. The cursor is then moved to
    // match.
    m_nAreaX = int(std::cos(a) * 93 + 93);
    m_nAreaY = int(93 - std::sin(a) * 93);
    if (!m_hWnd) return;
    POINT p{m_nAreaX + 8, m_nAreaY + 8};
    ::ClientToScreen(m_hWnd, &p);
    ::SetCursorPos(p.x, p.y);
}

void CHSBModelCtrl::UpdateColor()
{
    const double dx = m_nAreaX - 93, dy = 93 - m_nAreaY;
    const double r = std::min(93.0, std::sqrt(dx * dx + dy * dy)), a = std::atan2(dy, dx);
    // atan2 gives -180 to 180 degrees, so negative angles are shifted: a point straight below the
    // centre has -90 and becomes hue 270.
    int hue = int(a * 180 / kPi);
    if (hue < 0) hue += 360;
    // Saturation grows with the distance from the centre and reaches 100 at half of kSide.
    const int saturation = int(std::floor(r * 200 / kSide));
    const int brightness = 100 - m_nSlider * 100 / kSide;
    m_pColor->SetHSB((unsigned short)hue, BYTE(saturation), BYTE(brightness));
}

void CHSBModelCtrl::NotifyPage()
{
    const double values[] = {double(m_pColor->GetHue()), double(m_pColor->GetSaturation()),
                             double(m_pColor->GetBrightness())};
    notifyHost(values, 3);
}

void CHSBModelCtrl::Redraw(HDC dc)
{
    // The picture has to go down before any mark is drawn, since it paints over the whole area.
    drawFixedPicture(dc);
    CColorModelCtrl::Redraw(dc);
}

void CHSBModelCtrl::BuildImages()
{
    // Only the slider is computed; the wheel comes from the bitmap.
    if (!m_bSliderStale || !m_hSliderImage) return;
    const int hue = m_pColor->GetHue(), saturation = m_pColor->GetSaturation();
    const ImageRows slider(m_hSliderImage);
    if (!slider.bits) return;
    CColor shade;
    for (int y = 0; y < kSide; ++y) {
        // Each row gets its own brightness, from just under 100 at the top to 0 at the bottom. A
        // separate colour is used, so m_pColor keeps its value.
        shade.SetHSB((unsigned short)hue, BYTE(saturation), BYTE(::MulDiv(kSide - 1 - y, 100, kSide)));
        slider.fillRow(y, 30, COLORREF(shade.GetRGB(1)));
    }
}

void CHSBModelCtrl::SetColor(CColor* colour)
{
    if (!colour || !m_pColor) return;
    HDC dc = m_hWnd ? ::GetDC(m_hWnd) : nullptr;
    if (dc) DrawAreaMark(dc);
    *m_pColor = *colour;
    // The reverse of UpdateColor: saturation sets the distance and hue the angle. Saturation 0
    // lands on the centre whatever the hue, and hue 90 lies straight above it.
    const double r = m_pColor->GetSaturation() * double(kSide) / 200;
    double a = m_pColor->GetHue() * kPi / 180;
    if (a > kPi) a -= 2 * kPi;
    m_nAreaX = int(std::floor(std::cos(a) * r + 93));
    m_nAreaY = int(std::floor(93 - std::sin(a) * r));
    m_nSlider = kSide - m_pColor->GetBrightness() * kSide / 100;
    m_bAreaStale = m_bSliderStale = 1;
    endDrawing(dc);
}

// ---- HSL ----------------------------------------------------------------------------------

CHSLModelCtrl::CHSLModelCtrl()
{
    useFixedPicture(1054, 1053);
}

void CHSLModelCtrl::UpdateColor()
{
    // Across the field the hue runs from 0 to 360, with 180 in the middle; saturation is 100 at
    // the top and 0 at the bottom.
    const int hue = m_nAreaX * 360 / kSide;
    const int saturation = 100 - m_nAreaY * 100 / kSide;
    const int luminosity = 100 - m_nSlider * 100 / kSide;
    m_pColor->SetHSL((unsigned short)hue, BYTE(saturation), BYTE(luminosity));
}

void CHSLModelCtrl::NotifyPage()
{
    const double values[] = {double(m_pColor->GetHSLHue()), double(m_pColor->GetHSLSaturation()),
                             double(m_pColor->GetHSLLumidity())};
    notifyHost(values, 3);
}

void CHSLModelCtrl::Redraw(HDC dc)
{
    drawFixedPicture(dc);
    CColorModelCtrl::Redraw(dc);
}

void CHSLModelCtrl::BuildImages()
{
    if (!m_bSliderStale || !m_hSliderImage) return;
    // Worked on a copy: the control's colour keeps its luminosity.
    CColor shade(*m_pColor);
    // Read once before the loop, because each pass overwrites shade.
    const int hue = shade.GetHSLHue(), saturation = shade.GetHSLSaturation();
    const ImageRows slider(m_hSliderImage);
    if (!slider.bits) return;
    for (int y = 0; y < kSide; ++y) {
        shade.SetHSL((unsigned short)hue, BYTE(saturation), BYTE(::MulDiv(kSide - 1 - y, 100, kSide)));
        slider.fillRow(y, 30, COLORREF(shade.GetRGB(1)));
    }
}

void CHSLModelCtrl::SetColor(CColor* colour)
{
    if (!colour || !m_pColor) return;
    HDC dc = m_hWnd ? ::GetDC(m_hWnd) : nullptr;
    if (dc) DrawAreaMark(dc);
    *m_pColor = *colour;
    m_nAreaX = m_pColor->GetHSLHue() * kSide / 360;
    m_nAreaY = kSide - m_pColor->GetHSLSaturation() * kSide / 100;
    m_nSlider = kSide - m_pColor->GetHSLLumidity() * kSide / 100;
    // The area is the fixed field: only the slider follows the colour.
    m_bSliderStale = 1;
    endDrawing(dc);
}
