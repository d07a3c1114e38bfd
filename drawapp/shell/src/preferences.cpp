// The preferences record and its registry section.
#include "shell/preferences.h"

#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"
#include "win/user.h"

#include <string>

namespace {

// Load and Save share this section name; changing it would leave preferences already stored
// unread.
const char* const kPreferences = "Preferences";
constexpr UINT kTextPreviewString = 1982;
// Counts the terminator, so the text itself has at most 255 characters.
constexpr int kTextLimit = 256;

// Shortens the text to fit a buffer of kTextLimit: 300 characters become 255, and shorter text
// passes unchanged.
CString cut(const CKString& text)
{
    std::string s(static_cast<const char*>(text));
    if (s.size() > kTextLimit - 1) s.resize(kTextLimit - 1);
    return CString(s.c_str());
}

} // namespace

// Takes the preview text from the resources, so that Load has a default to pass on. If the string
// cannot be loaded, the member keeps its initial value.
CAppPreferences::CAppPreferences()
{
    char text[kTextLimit] = {};
    if (LoadStringA(AfxGetResourceHandle(), kTextPreviewString, text, sizeof text) > 0) m_strTextPreview = text;
}

// Each call passes the member's current value as the default, so construct the object before
// loading and expect a repeated Load to start from the present values. The value names must stay
// the same as in Save, or a setting would not come back.
void CAppPreferences::Load()
{
    const CKString s(kPreferences);
    m_bRulerVisible = LoadRegBOOL(s, "rulerVisible", m_bRulerVisible, 0);
    m_nGridType = LoadRegInt(s, "gridType", m_nGridType, 0, 2, 0);
    m_nRightMouseButton = LoadRegInt(s, "rightMouseButton", m_nRightMouseButton, 0, 2, 0);
    m_bAlternativeColorSelection = LoadRegBOOL(s, "alternativeColorSelection", m_bAlternativeColorSelection, 0);
    m_nClipDPI = LoadRegInt(s, "clipDPI", m_nClipDPI, 0, 2, 0);
    // The lower limit is 1 here, not 0 as in the other ranges, since a resolution of zero would be
    // of no use.
    m_nClipUserDPI = LoadRegInt(s, "clipUserDPI", m_nClipUserDPI, 1, 5000, 0);
    m_bClipWMF = LoadRegBOOL(s, "clipWMF", m_bClipWMF, 0);
    m_bClipEMF = LoadRegBOOL(s, "clipEMF", m_bClipEMF, 0);
    m_bClipBMP = LoadRegBOOL(s, "clipBMP", m_bClipBMP, 0);
    m_bClipTextAsCurves = LoadRegBOOL(s, "clipTextAsCurves", m_bClipTextAsCurves, 0);
    m_bPreserveLayers = LoadRegBOOL(s, "preserveLayers", m_bPreserveLayers, 0);
    m_bClipAltPen = LoadRegBOOL(s, "clipAltPen", m_bClipAltPen, 0);
    m_nCurMove = LoadRegInt(s, "curMove", m_nCurMove, 0, 100000, 0);
    m_nCurMoveCtrl = LoadRegInt(s, "curMoveCtrl", m_nCurMoveCtrl, 0, 100000, 0);
    m_nDupOffsetX = LoadRegInt(s, "dupOffsetX", m_nDupOffsetX, 0, 100000, 0);
    m_nDupOffsetY = LoadRegInt(s, "dupOffsetY", m_nDupOffsetY, 0, 100000, 0);
    m_nFreeHandSmoothness = LoadRegInt(s, "FreeHandSmoothness", m_nFreeHandSmoothness, 0, 50, 0);
    m_bBoolOperLeaveOrig = LoadRegBOOL(s, "BoolOperLeaveOrig", m_bBoolOperLeaveOrig, 0);
    m_bTextAutoCharset = LoadRegBOOL(s, "TextAutoCharset", m_bTextAutoCharset, 0);
    m_bTextScreenCurves = LoadRegBOOL(s, "TextScreenCurves", m_bTextScreenCurves, 0);
    m_nTextUnicodeMapping = LoadRegInt(s, "TextUnicodeMapping", m_nTextUnicodeMapping, 0, 2, 0);
    // The stored text may have any length, so it is cut after reading; the default passes through
    // the same cut.
    m_strTextPreview = cut(LoadRegString(s, "TextPreview", CKString(static_cast<const char*>(m_strTextPreview)), 0));
    m_bIgnoreOldGroups = LoadRegBOOL(s, "IgnoreOldGroups", m_bIgnoreOldGroups, 0);
}

// Writes the members as they stand, without checking them; the limits and the text cut are applied
// only in Load. A new setting needs a line in both methods, with the same name and the same kind
// of value.
void CAppPreferences::Save() const
{
    const CKString s(kPreferences);
    SaveRegBOOL(s, "rulerVisible", m_bRulerVisible, 0);
    SaveRegInt(s, "gridType", m_nGridType, 0);
    SaveRegInt(s, "rightMouseButton", m_nRightMouseButton, 0);
    SaveRegBOOL(s, "alternativeColorSelection", m_bAlternativeColorSelection, 0);
    SaveRegInt(s, "clipDPI", m_nClipDPI, 0);
    SaveRegInt(s, "clipUserDPI", m_nClipUserDPI, 0);
    SaveRegBOOL(s, "clipWMF", m_bClipWMF, 0);
    SaveRegBOOL(s, "clipEMF", m_bClipEMF, 0);
    SaveRegBOOL(s, "clipBMP", m_bClipBMP, 0);
    SaveRegBOOL(s, "clipTextAsCurves", m_bClipTextAsCurves, 0);
    SaveRegBOOL(s, "preserveLayers", m_bPreserveLayers, 0);
    SaveRegBOOL(s, "clipAltPen", m_bClipAltPen, 0);
    SaveRegInt(s, "curMove", m_nCurMove, 0);
    SaveRegInt(s, "curMoveCtrl", m_nCurMoveCtrl, 0);
    SaveRegInt(s, "dupOffsetX", m_nDupOffsetX, 0);
    SaveRegInt(s, "dupOffsetY", m_nDupOffsetY, 0);
    SaveRegInt(s, "FreeHandSmoothness", m_nFreeHandSmoothness, 0);
    SaveRegString(s, "UserDataPath", CKString(static_cast<const char*>(m_strUserDataPath)), 0);
    SaveRegBOOL(s, "BoolOperLeaveOrig", m_bBoolOperLeaveOrig, 0);
    SaveRegBOOL(s, "TextAutoCharset", m_bTextAutoCharset, 0);
    SaveRegBOOL(s, "TextScreenCurves", m_bTextScreenCurves, 0);
    SaveRegInt(s, "TextUnicodeMapping", m_nTextUnicodeMapping, 0);
    // Written at full length, so a text beyond 255 characters comes back shortened at the next
    // Load.
    SaveRegString(s, "TextPreview", CKString(static_cast<const char*>(m_strTextPreview)), 0);
    SaveRegBOOL(s, "IgnoreOldGroups", m_bIgnoreOldGroups, 0);
}
