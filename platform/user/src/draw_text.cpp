// DrawTextA over the graphics layer's text (GetTextMetricsA,
// GetTextExtentPoint32A, ExtTextOutA), and the 3-D edges, focus rectangles
// and frame controls that owner drawing uses.
#include "gdi_bridge.h"
#include "user_state.h"

#include "win/errors.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstring>

namespace kvuser {

namespace {

// A line of DrawTextA: its bytes and where the prefix underline falls.
struct Line {
    // Holds the text after stripPrefix(), so offsets into it do not count the removed ampersands.
    std::string text;
    int underline = -1; // byte offset of the underlined character, -1 none
};

// UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80, while the lead byte 0xC3
// gives 0xC0.
bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Counts the byte at i and the continuation bytes after it: C3 A9 gives 2, an ASCII letter 1. The
// result is never 0, so loops that step by it move forward.
size_t charLength(const std::string& s, size_t i)
{
    size_t n = 1;
    while (i + n < s.size() && isContinuation(s[i + n])) ++n;
    return n;
}

int widthOf(HDC dc, const std::string& s, int tabWidth)
{
    if (s.empty()) return 0;
    // A tabWidth of 0 means tabs are not expanded, and the string is measured in one call, tabs
    // included.
    if (tabWidth <= 0 || s.find('\t') == std::string::npos) {
        SIZE sz{};
        GetTextExtentPoint32A(dc, s.data(), static_cast<INT>(s.size()), &sz);
        return sz.cx;
    }
    int x = 0;
    size_t start = 0;
    for (;;) {
        size_t tab = s.find('\t', start);
        std::string part = s.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        SIZE sz{};
        if (!part.empty()) GetTextExtentPoint32A(dc, part.data(), static_cast<INT>(part.size()), &sz);
        x += sz.cx;
        if (tab == std::string::npos) break;
        // Moves to the next stop strictly beyond x: with stops every 40, 25 becomes 40, and 40
        // becomes 80. DrawTextA's drawing loop uses the same formula, so measured and drawn
        // positions agree.
        x = (x / tabWidth + 1) * tabWidth;
        start = tab + 1;
    }
    return x;
}

// Takes the & prefixes out of one line: "&&" is an ampersand, "&x" underlines x.
Line stripPrefix(const std::string& s, UINT fmt)
{
    Line l;
    if (fmt & DT_NOPREFIX) {
        l.text = s;
        return l;
    }
    // "Save &As" becomes "Save As" with the underline at byte 5.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                l.text.push_back('&');
                ++i;
                continue;
            }
            // Only the first prefix sets the underline. Later single ampersands, and one at the
            // very end, are removed without leaving a mark.
            if (i + 1 < s.size() && l.underline < 0) l.underline = static_cast<int>(l.text.size());
            continue;
        }
        l.text.push_back(s[i]);
    }
    // DT_HIDEPREFIX still takes the ampersands out; only the underline is given up.
    if (fmt & DT_HIDEPREFIX) l.underline = -1;
    return l;
}

// The longest prefix of s (whole characters) no wider than width, with "..." after it.
std::string endEllipsis(HDC dc, const std::string& s, int width, int tabWidth)
{
    if (widthOf(dc, s, tabWidth) <= width) return s;
    // The dots alone are the least that is returned, even when they are wider than the rectangle.
    std::string best = "...";
    size_t i = 0;
    while (i < s.size()) {
        size_t n = charLength(s, i);
        std::string candidate = s.substr(0, i + n) + "...";
        // Prefixes are tried from short to long, so the first one too wide ends the search and
        // best holds the one before it.
        if (widthOf(dc, candidate, tabWidth) > width) break;
        best = candidate;
        i += n;
    }
    return best;
}

std::string pathEllipsis(HDC dc, const std::string& s, int width, int tabWidth)
{
    if (widthOf(dc, s, tabWidth) <= width) return s;
    // Either separator counts, and it stays with the file name: "C:\docs\old\a.txt" splits into
    // "C:\docs\old" and "\a.txt". The first shortened try is then "C:\docs\ol...\a.txt".
    size_t slash = s.find_last_of("\\/");
    if (slash == std::string::npos) return endEllipsis(dc, s, width, tabWidth);
    std::string tail = s.substr(slash);
    // Characters are taken off the end of the folder part until the path fits.
    std::string head = s.substr(0, slash);
    while (!head.empty()) {
        // Backs up over continuation bytes to the lead byte, so a multi-byte character is removed
        // whole.
        size_t cut = head.size() - 1;
        while (cut > 0 && isContinuation(head[cut])) --cut;
        head.erase(cut);
        std::string candidate = head + "..." + tail;
        if (widthOf(dc, candidate, tabWidth) <= width) return candidate;
    }
    // The file name is never shortened, so this result can still be wider than the rectangle;
    // clipping then cuts it.
    return "..." + tail;
}

// Tries the text up to each space in turn: "one two three" is tried as "one...", then "one
// two...". If not even the first word fits with its dots, only the dots remain.
std::string wordEllipsis(HDC dc, const std::string& s, int width, int tabWidth)
{
    if (widthOf(dc, s, tabWidth) <= width) return s;
    std::string best = "...";
    size_t pos = 0;
    for (;;) {
        size_t sp = s.find(' ', pos);
        std::string candidate = s.substr(0, sp) + "...";
        if (widthOf(dc, candidate, tabWidth) > width) break;
        best = candidate;
        // With no space left, the candidate was the whole text, so there is nothing longer to try.
        if (sp == std::string::npos) break;
        pos = sp + 1;
    }
    return best;
}

// Breaks one paragraph into lines between words; a word wider than the
// rectangle stays whole (it is clipped) unless DT_EDITCONTROL asks for it to be broken.
std::vector<std::string> wrap(HDC dc, const std::string& para, int width, int tabWidth, bool breakWords)
{
    std::vector<std::string> out;
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
        size_t end = para.find(' ', i);
        std::string word = para.substr(i, end == std::string::npos ? std::string::npos : end - i);
        std::string candidate = line.empty() ? word : line + " " + word;
        // A line is closed only when it already holds something, so a single word that is too wide
        // gets a line of its own instead of an empty one before it. The space at the break belongs
        // to neither line.
        if (!line.empty() && widthOf(dc, candidate, tabWidth) > width) {
            out.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        // Cuts pieces off the front while the line is too wide; the rest stays in line, so the
        // next word can still join it.
        while (breakWords && widthOf(dc, line, tabWidth) > width && line.size() > 1) {
            size_t k = 0, last = 0;
            while (k < line.size()) {
                size_t n = charLength(line, k);
                if (widthOf(dc, line.substr(0, k + n), tabWidth) > width) break;
                last = k + n;
                k += n;
            }
            // Takes at least one character even if it does not fit; without this a very narrow
            // rectangle would cut off empty pieces forever.
            if (last == 0) last = charLength(line, 0);
            out.push_back(line.substr(0, last));
            line = line.substr(last);
        }
        if (end == std::string::npos) break;
        i = end + 1;
    }
    // The last line is added even when empty, so an empty paragraph yields one blank line and
    // keeps its height.
    out.push_back(line);
    return out;
}

} // namespace

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    int WINAPI DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rc, UINT fmt)
    {
        if (!dc || !rc || !text) {
            setError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // A negative count means the text ends at its null; otherwise exactly count bytes are
        // taken, and no terminator is needed.
        std::string all = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
        TEXTMETRICA tm{};
        if (!GetTextMetricsA(dc, &tm)) return 0;
        int lineHeight = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
        // With DT_TABSTOP, bits 8 to 15 hold the tab size in characters; without it, tabs are 8
        // average characters wide.
        int tabChars = (fmt & DT_TABSTOP) ? static_cast<int>((fmt >> 8) & 0xFF) : 8;
        // Zero means that tabs are not expanded. Otherwise both factors are at least 1, so the
        // divisions by tabWidth cannot hit zero. A size of 4 with an average width of 7 puts a
        // stop every 28 units.
        int tabWidth = (fmt & DT_EXPANDTABS) ? std::max(1, tabChars) * std::max<int>(1, tm.tmAveCharWidth) : 0;
        // A tab size of 4 sits in the format as 0x400, which would otherwise be taken for
        // DT_CALCRECT further down.
        if (fmt & DT_TABSTOP) fmt &= ~0xFF00u; // the tab size took those bits
        int width = rc->right - rc->left;

        std::vector<std::string> paras;
        if (fmt & DT_SINGLELINE) {
            paras.push_back(all);
        } else {
            size_t start = 0;
            for (;;) {
                size_t nl = all.find('\n', start);
                std::string p = all.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
                // Accepts both "\r\n" and "\n" as line ends. Text that ends in a newline leaves
                // one more empty paragraph, which counts in the height.
                if (!p.empty() && p.back() == '\r') p.pop_back();
                paras.push_back(p);
                if (nl == std::string::npos) break;
                start = nl + 1;
            }
        }
        std::vector<Line> lines;
        for (auto& p : paras) {
            // Prefixes go before anything is measured, so an ampersand takes no room in wrapping
            // or alignment. Each paragraph can have an underline of its own.
            Line stripped = stripPrefix(p, fmt);
            if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE)) {
                // Wrapping runs on the text without prefixes; the underline stays on its line.
                auto parts = wrap(dc, stripped.text, width, tabWidth, (fmt & DT_EDITCONTROL) != 0);
                int offset = 0;
                for (auto& part : parts) {
                    Line l{part, -1};
                    // offset is where this part begins in the unwrapped text. "Open &file" has its
                    // underline at 5; wrapped into "Open" and "file", the second part starts at 5,
                    // so its underline is 0.
                    if (stripped.underline >= offset && stripped.underline < offset + static_cast<int>(part.size()))
                        l.underline = stripped.underline - offset;
                    // The 1 stands for the space that wrap() drops at a break between words.
                    offset += static_cast<int>(part.size()) + 1;
                    lines.push_back(l);
                }
            } else {
                lines.push_back(stripped);
            }
        }
        if (fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
            for (auto& l : lines) {
                std::string before = l.text;
                if (fmt & DT_PATH_ELLIPSIS)
                    l.text = pathEllipsis(dc, l.text, width, tabWidth);
                else if (fmt & DT_WORD_ELLIPSIS)
                    l.text = wordEllipsis(dc, l.text, width, tabWidth);
                else
                    l.text = endEllipsis(dc, l.text, width, tabWidth);
                // Drops an underline that would fall on or after dots at the end of the line. In
                // "Hello..." (8 bytes) an underline at 5 or later goes, and one at 4 stays.
                if (l.text != before && l.underline >= static_cast<int>(l.text.size()) - 3) l.underline = -1;
            }
            // The text is written to through its const pointer, so with DT_MODIFYSTRING the caller
            // must pass a writable buffer, not a literal.
            if ((fmt & DT_MODIFYSTRING) && lines.size() == 1 && count != 0) {
                // The caller's buffer takes the shortened text (at most what it held).
                auto* out = const_cast<char*>(text);
                size_t room = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
                size_t n = std::min(room, lines[0].text.size());
                std::memcpy(out, lines[0].text.data(), n);
                // n is at most the old length, so the terminator fits where the buffer already had
                // room. A counted buffer gets no terminator.
                if (count < 0) out[n] = 0;
            }
        }
        int maxWidth = 0;
        for (auto& l : lines) maxWidth = std::max(maxWidth, widthOf(dc, l.text, tabWidth));
        int textHeight = static_cast<int>(lines.size()) * lineHeight;
        // Only measures: left and top stay, right and bottom are set, and nothing is drawn. The
        // incoming width still matters, because wrapping and ellipses have already used it.
        if (fmt & DT_CALCRECT) {
            rc->right = rc->left + maxWidth;
            rc->bottom = rc->top + textHeight;
            return textHeight;
        }
        int y = rc->top;
        // Vertical placement applies to single-line text only. With a rectangle from 0 to 40 and a
        // line height of 16, DT_VCENTER gives y = 12 and DT_BOTTOM gives 24.
        if (fmt & DT_SINGLELINE) {
            if (fmt & DT_VCENTER)
                y = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
            else if (fmt & DT_BOTTOM)
                y = rc->bottom - lineHeight;
        }
        // Saved so that the clip region narrowed on the next line, and the pen position moved by
        // the underline, come back at the end.
        int saved = SaveDC(dc);
        if (!(fmt & DT_NOCLIP)) IntersectClipRect(dc, rc->left, rc->top, rc->right, rc->bottom);
        // The positions computed below are the top left corner of each line, so the caller's
        // alignment must not apply while drawing.
        UINT align = SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
        for (auto& l : lines) {
            int w = widthOf(dc, l.text, tabWidth);
            int x = rc->left;
            if (fmt & DT_CENTER)
                x = rc->left + (width - w) / 2;
            else if (fmt & DT_RIGHT)
                x = rc->right - w;
            // DT_PREFIXONLY skips the text but still draws the underline and moves on to the next
            // line.
            if (!(fmt & DT_PREFIXONLY)) {
                if (tabWidth > 0 && l.text.find('\t') != std::string::npos) {
                    int cx = 0;
                    size_t start = 0;
                    for (;;) {
                        size_t tab = l.text.find('\t', start);
                        std::string part =
                            l.text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
                        if (!part.empty())
                            ExtTextOutA(dc, x + cx, y, 0, nullptr, part.data(), static_cast<UINT>(part.size()),
                                        nullptr);
                        // A part holds no tab, so a tab width of 0 is enough to measure it.
                        cx += widthOf(dc, part, 0);
                        if (tab == std::string::npos) break;
                        cx = (cx / tabWidth + 1) * tabWidth;
                        start = tab + 1;
                    }
                } else if (!l.text.empty()) {
                    ExtTextOutA(dc, x, y, 0, nullptr, l.text.data(), static_cast<UINT>(l.text.size()), nullptr);
                }
            }
            if (l.underline >= 0 && static_cast<size_t>(l.underline) < l.text.size()) {
                // Measured with the same tab width as the text, so the underline stays under its
                // character even after a tab.
                int ux = x + widthOf(dc, l.text.substr(0, static_cast<size_t>(l.underline)), tabWidth);
                // The underline spans a whole character, which may be several bytes long.
                size_t n = charLength(l.text, static_cast<size_t>(l.underline));
                int uw = widthOf(dc, l.text.substr(static_cast<size_t>(l.underline), n), 0);
                HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
                HGDIOBJ old = SelectObject(dc, pen);
                int uy = y + tm.tmAscent + 1;
                MoveToEx(dc, ux, uy, nullptr);
                LineTo(dc, ux + uw, uy);
                // The pen has to be out of the device context before it is deleted.
                SelectObject(dc, old);
                DeleteObject(pen);
            }
            y += lineHeight;
        }
        SetTextAlign(dc, align);
        RestoreDC(dc, saved);
        // y is now the bottom of the line, so the result is the distance from the rectangle's top
        // to it: a 16-unit line centred in 0 to 40 gives 12 + 16 = 28, not 16.
        if ((fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM))) return y - rc->top;
        return textHeight;
    }

    BOOL WINAPI DrawEdge(HDC dc, LPRECT qrc, UINT edge, UINT flags)
    {
        if (!dc || !qrc) return FALSE;
        // The rings shrink this copy; the caller's rectangle changes only under BF_ADJUST.
        RECT r = *qrc;
        auto brushOf = [](int index) { return GetSysColorBrush(index); };
        auto line = [&](int l, int t, int rr, int b, int index) {
            RECT x{l, t, rr, b};
            FillRect(dc, &x, brushOf(index));
        };
        // One ring of two colours (top-left, bottom-right), then the inner one.
        auto ring = [&](int tl, int br) {
            if (flags & BF_TOP) line(r.left, r.top, r.right, r.top + 1, tl);
            if (flags & BF_LEFT) line(r.left, r.top, r.left + 1, r.bottom, tl);
            // Bottom and right are painted after top and left, so they win the corner pixels they
            // share.
            if (flags & BF_BOTTOM) line(r.left, r.bottom - 1, r.right, r.bottom, br);
            if (flags & BF_RIGHT) line(r.right - 1, r.top, r.right, r.bottom, br);
            // Shrinks only on the sides that were drawn, so the next ring lies directly inside.
            // With all four sides, 0,0,20,10 becomes 1,1,19,9 after one ring and 2,2,18,8 after
            // two.
            if (flags & BF_TOP) r.top++;
            if (flags & BF_LEFT) r.left++;
            if (flags & BF_BOTTOM) r.bottom--;
            if (flags & BF_RIGHT) r.right--;
        };
        bool flat = (flags & (BF_FLAT | BF_MONO)) != 0;
        // BDR_OUTER covers both the raised and the sunken outer bit, so the last branch is the
        // sunken one; the inner ring works the same way.
        if (edge & BDR_OUTER) {
            if (flat)
                ring(COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
            else if (edge & BDR_RAISEDOUTER)
                ring((flags & BF_SOFT) ? COLOR_3DHILIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW);
            else
                ring(COLOR_3DSHADOW, COLOR_3DHILIGHT);
        }
        if (edge & BDR_INNER) {
            if (flat)
                ring(COLOR_3DFACE, COLOR_3DFACE);
            else if (edge & BDR_RAISEDINNER)
                ring((flags & BF_SOFT) ? COLOR_3DLIGHT : COLOR_3DHILIGHT, COLOR_3DSHADOW);
            else
                ring(COLOR_3DDKSHADOW, COLOR_3DLIGHT);
        }
        // Runs after the rings, so it fills only what they left free.
        if (flags & BF_MIDDLE) FillRect(dc, &r, brushOf(flat ? COLOR_WINDOW : COLOR_3DFACE));
        if (flags & BF_ADJUST) *qrc = r;
        return TRUE;
    }

    BOOL WINAPI DrawFocusRect(HDC dc, const RECT* rc)
    {
        if (!dc || !rc) return FALSE;
        // Dotted, every other pixel inverted: drawn twice it is gone.
        auto invert = [&](int x, int y) {
            COLORREF c = GetPixel(dc, x, y);
            // Flipping all 24 colour bits undoes itself: 0x123456 becomes 0xEDCBA9 and then
            // 0x123456 again. Pixels that cannot be read, such as those outside the clip region,
            // are left alone.
            if (c != CLR_INVALID) SetPixelV(dc, x, y, c ^ 0x00FFFFFFu);
        };
        for (int x = rc->left; x < rc->right; x += 2) {
            invert(x, rc->top);
            // In a rectangle one pixel high, top and bottom are the same row; inverting it twice
            // would erase the dots.
            if (rc->bottom - 1 > rc->top) invert(x, rc->bottom - 1);
        }
        // Begins two below the top, keeping the every-other-pixel rhythm from the top left corner,
        // and stops before the bottom row, so no corner pixel is inverted a second time.
        for (int y = rc->top + 2; y < rc->bottom - 1; y += 2) {
            invert(rc->left, y);
            if (rc->right - 1 > rc->left) invert(rc->right - 1, y);
        }
        return TRUE;
    }

    BOOL WINAPI DrawFrameControl(HDC dc, LPRECT rc, UINT type, UINT state)
    {
        // The glyphs and indicators need the widget application's style and painter, so a process
        // without a QApplication gets FALSE.
        if (!dc || !rc || !qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
        if (type == DFC_BUTTON && (state & DFCS_BUTTONPUSH)) {
            // A checked push button looks pressed in, the same as one being pushed.
            UINT edge = (state & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED;
            RECT r = *rc;
            return DrawEdge(dc, &r, edge, BF_RECT | BF_MIDDLE | ((state & DFCS_FLAT) ? BF_FLAT : 0));
        }
        if (type == DFC_CAPTION) {
            // A caption button: a raised face (sunken while pushed) and its glyph.
            RECT r = *rc;
            DrawEdge(dc, &r, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
            // The glyph moves one pixel right and down with the pushed face.
            const int shift = (state & DFCS_PUSHED) ? 1 : 0;
            return paintOnDc(dc, *rc,
                             [&](QPainter& p) {
                                 const int w = rc->right - rc->left, h = rc->bottom - rc->top;
                                 // The margin is a quarter of the shorter side, at least 2. A 16
                                 // by 14 button gives m = 3 and a glyph rectangle 9 wide and 7
                                 // high.
                                 const int m = std::max(2, std::min(w, h) / 4);
                                 QRect g(m + shift, m + shift, w - 2 * m - 1, h - 2 * m - 1);
                                 p.setPen(
                                     QPen(sysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT), 1.5));
                                 switch (state & 0xFF) {
                                 case DFCS_CAPTIONCLOSE:
                                     p.drawLine(g.topLeft(), g.bottomRight());
                                     p.drawLine(g.topRight(), g.bottomLeft());
                                     break;
                                 case DFCS_CAPTIONMIN: p.drawLine(g.bottomLeft(), g.bottomRight()); break;
                                 case DFCS_CAPTIONMAX: p.drawRect(g); break;
                                 case DFCS_CAPTIONRESTORE:
                                     // Two overlapping frames, each two thirds of the glyph's
                                     // size: the first at the top right, the second at the bottom
                                     // left.
                                     p.drawRect(g.adjusted(g.width() / 3, 0, 0, -g.height() / 3));
                                     p.drawRect(g.adjusted(0, g.height() / 3, -g.width() / 3, 0));
                                     break;
                                 default: p.drawText(g, Qt::AlignCenter, QStringLiteral("?")); break;
                                 }
                             })
                       ? TRUE
                       : FALSE;
        }
        return paintOnDc(dc, *rc,
                         [&](QPainter& p) {
                             QStyle* s = QApplication::style();
                             QStyleOptionButton opt;
                             // The rectangle starts at 0,0 because the painter's origin is the top
                             // left corner of rc, as with the caption glyphs above.
                             opt.rect = QRect(0, 0, rc->right - rc->left, rc->bottom - rc->top);
                             opt.state = (state & DFCS_INACTIVE) ? QStyle::State_None : QStyle::State_Enabled;
                             if (state & DFCS_PUSHED) opt.state |= QStyle::State_Sunken;
                             if (type == DFC_BUTTON) {
                                 bool radio = (state & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE)) != 0;
                                 // A checked three-state button shows the undetermined mark
                                 // (State_NoChange), not the tick.
                                 if (state & DFCS_CHECKED)
                                     opt.state |=
                                         (state & DFCS_BUTTON3STATE) ? QStyle::State_NoChange : QStyle::State_On;
                                 else
                                     opt.state |= QStyle::State_Off;
                                 s->drawPrimitive(
                                     radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &opt, &p);
                             } else if (type == DFC_SCROLL || type == DFC_MENU) {
                                 QStyle::PrimitiveElement pe = QStyle::PE_IndicatorArrowDown;
                                 switch (state & 0xFF) {
                                 case DFCS_SCROLLUP: pe = QStyle::PE_IndicatorArrowUp; break;
                                 case DFCS_SCROLLLEFT: pe = QStyle::PE_IndicatorArrowLeft; break;
                                 case DFCS_SCROLLRIGHT: pe = QStyle::PE_IndicatorArrowRight; break;
                                 default: break;
                                 }
                                 // Tested after the switch and together with the type, since the
                                 // menu and scroll constants share the same small numbers.
                                 if (type == DFC_MENU && (state & 0xFF) == DFCS_MENUCHECK) {
                                     opt.state |= QStyle::State_On;
                                     pe = QStyle::PE_IndicatorMenuCheckMark;
                                 }
                                 // Scroll arrows get a face behind them; menu glyphs leave the
                                 // background showing.
                                 if (type == DFC_SCROLL) p.fillRect(opt.rect, sysColor(COLOR_3DFACE));
                                 s->drawPrimitive(pe, &opt, &p);
                             }
                         })
                   ? TRUE
                   : FALSE;
    }
}
