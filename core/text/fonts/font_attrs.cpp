// The font attribute block of font styles and font records: filling it,
// inheriting from the parent font style, and the LOGFONTA it stands for.
#include "font_internal.h"
#include "kmf/guids.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/styles.h"
#include "kmf/text/fonts.h"

#include <cmath>
#include <cstring>

namespace kmf::fonts {
namespace {

void SetBit(DWORD* flags, DWORD bit, bool on)
{
    if (on)
        *flags |= bit;
    else
        *flags &= ~bit;
}

} // namespace
} // namespace kmf::fonts

// Clearing the whole block first leaves every field not set here at zero. Only the low byte of
// charSet is kept, so 0x1EE becomes 0xEE.
void fontAttrsInit(tagMORFONTATTRS* attrs, DWORD flags, float size, UINT charSet, const char* face)
{
    if (!attrs) return;
    std::memset(attrs, 0, sizeof *attrs);
    attrs->dwFlags = flags;
    attrs->fSize = size;
    attrs->dwCharSet = charSet & 0xFF;
    kmf::fonts::CopyText(attrs->szFace, sizeof attrs->szFace, face);
}

// Fills in from the parent what the block does not mark as its own. One level is enough because
// the parent is asked for its resolved values. The flags in out keep the parent and own bits, so a
// result must not be resolved again: a relative size of 2 over a parent of 12 gives 14, and a
// second pass would give 26.
HRESULT fontAttrsResolve(const tagMORFONTATTRS* own, tagMORFONTATTRS* out, LONG parentStyle, IMorStyleTable* table)
{
    if (!own || !out) return E_INVALIDARG;
    const tagMORFONTATTRS mine = *own; // own and out may be one block
    *out = mine;
    const DWORD flags = mine.dwFlags;
    if (!(flags & FONTATTR_HAS_PARENT)) return S_OK;
    // From here on a failure leaves out holding the unresolved copy.
    if (!table || parentStyle == -1) return E_INVALIDARG;
    IMorFontStyle* parent = nullptr;
    const HRESULT hr = table->GetStyle(parentStyle, reinterpret_cast<void**>(&parent), IID_IMorFontStyle);
    if (FAILED(hr)) return hr;
    if (!parent) return E_UNEXPECTED;

    if (!(flags & FONTATTR_OWN_FACE))
        kmf::fonts::CopyText(out->szFace, sizeof out->szFace, parent->GetResolvedFaceName());
    // With a parent of 12, an own size of 2 gives 14, or stays 2 when it is absolute. Without the
    // own bit the result is 12, whatever the absolute bit says.
    const bool ownSize = (flags & FONTATTR_OWN_SIZE) != 0;
    const bool absolute = (flags & FONTATTR_ABSOLUTE_SIZE) != 0;
    // A size that is neither own nor absolute is the parent's.
    if (ownSize && !absolute)
        out->fSize = mine.fSize + parent->GetResolvedSize();
    else if (!ownSize)
        out->fSize = parent->GetResolvedSize();
    if (!(flags & FONTATTR_OWN_CHARSET)) out->dwCharSet = parent->GetResolvedCharSet();
    const DWORD theirs = parent->GetResolvedFlags();
    constexpr struct {
        DWORD own;
        DWORD value;
    } kInherited[] = {{FONTATTR_OWN_ITALIC, FONTATTR_ITALIC},
                      {FONTATTR_OWN_BOLD, FONTATTR_BOLD},
                      {FONTATTR_OWN_UNDERLINE, FONTATTR_UNDERLINE},
                      {FONTATTR_OWN_STRIKEOUT, FONTATTR_STRIKEOUT}};
    // Inheriting clears as well as sets: a bold bit without its own bit is removed when the parent
    // is not bold.
    for (const auto& bit : kInherited)
        if (!(flags & bit.own)) kmf::fonts::SetBit(&out->dwFlags, bit.value, (theirs & bit.value) != 0);
    parent->Release();
    return S_OK;
}

// A null attrs still leaves a fully zeroed out. Only two weights result, bold and normal.
void fontAttrsToLogFont(const tagMORFONTATTRS* attrs, LOGFONTA* out)
{
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    if (!attrs) return;
    kmf::fonts::CopyText(out->lfFaceName, LF_FACESIZE, attrs->szFace);
    out->lfCharSet = static_cast<BYTE>(attrs->dwCharSet & 0xFF);
    out->lfWeight = (attrs->dwFlags & FONTATTR_BOLD) ? FW_BOLD : FW_NORMAL;
    out->lfItalic = (attrs->dwFlags & FONTATTR_ITALIC) ? 1 : 0;
    // Truncated toward zero; sizes a LONG cannot hold are held at its range.
    const float size = attrs->fSize;
    // NaN must be caught first, since it fails both comparisons and would reach the cast.
    // 2147483520 is the largest float below 2^31; the next one no longer fits a LONG, and
    // converting it would be undefined. Ordinary sizes lose their fraction, 12.9 becoming 12 and
    // -12.9 becoming -12.
    if (std::isnan(size))
        out->lfHeight = 0;
    else if (size >= 2147483520.0f)
        out->lfHeight = 2147483520;
    else if (size <= -2147483520.0f)
        out->lfHeight = -2147483520;
    else
        out->lfHeight = static_cast<LONG>(size);
}
