// ANSI code pages and GDI character sets: the user's default, the keyboard
// layout's, the one chosen for mapping text to Unicode, conversions between
// them, and the character sets a font face offers (by enumerating it).
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/library.h"
#include "../startup/lib_state.h"
#include "locale_info.h"
#include "win/gdi.h"
#include "win/user.h"

#include <utility>

namespace {

struct CharsetCodePage {
    BYTE charset;
    UINT codePage;
};

// The charset <-> code page pairs of the system's character-set table.
constexpr CharsetCodePage kCharsets[] = {
    {0, 1252},   {238, 1250}, {204, 1251}, {161, 1253}, {162, 1254}, {177, 1255}, {178, 1256}, {186, 1257},
    {163, 1258}, {222, 874},  {128, 932},  {134, 936},  {129, 949},  {136, 950},  {130, 1361}, {2, 42},
};

bool CharsetOfCodePage(UINT codePage, BYTE* charset)
{
    for (const auto& row : kCharsets)
        if (row.codePage == codePage) {
            *charset = row.charset;
            return true;
        }
    return false;
}

bool CodePageOfCharset(BYTE charset, UINT* codePage)
{
    for (const auto& row : kCharsets)
        if (row.charset == charset) {
            *codePage = row.codePage;
            return true;
        }
    return false;
}

// The active document's character set for Unicode mapping, from item 52 of
// its settings group.
bool DocumentCharset(BYTE* charset)
{
    IUnknown* active = nullptr;
    if (GetActiveDocument(&active) != S_OK || !active) return false;
    bool found = false;
    IMorDocument* document = nullptr;
    if (SUCCEEDED(active->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) && document) {
        IMorUIManager* manager = nullptr;
        if (SUCCEEDED(document->GetUIManager(&manager)) && manager) {
            int row = -1;
            LONG value = 0;
            if (SUCCEEDED(manager->FindGroup(GUID_DocumentSettingsGroup, &row)) && row != -1 &&
                manager->QueryItem(row, 52, reinterpret_cast<LONG_PTR>(&value)) == S_OK) {
                *charset = static_cast<BYTE>(value);
                found = true;
            }
            manager->Release();
        }
        document->Release();
    }
    active->Release();
    return found;
}

LANGID g_activeKeyboard = 0;

LANGID KeyboardLanguage()
{
    return g_activeKeyboard ? g_activeKeyboard : kmf::UserLanguageId();
}

} // namespace

UINT KmfGetUserDefaultACP()
{
    const UINT codePage = kmf::AnsiCodePageOfLanguage(kmf::UserLanguageId());
    return codePage ? codePage : 1252;
}

UINT KmfGetKeyboardACP()
{
    const UINT codePage = kmf::AnsiCodePageOfLanguage(KeyboardLanguage());
    return codePage ? codePage : 1252;
}

BYTE KmfGetCharsetFromACP(UINT codePage)
{
    BYTE charset = 0;
    if (CharsetOfCodePage(codePage, &charset)) return charset;
    // The user's default code page is always one of the table's.
    if (CharsetOfCodePage(KmfGetUserDefaultACP(), &charset)) return charset;
    return 0;
}

UINT KmfGetACPFromCharset(BYTE charset)
{
    if (charset == 2) return 0;
    UINT codePage = 0;
    if (CodePageOfCharset(charset, &codePage)) return codePage;
    return KmfGetUserDefaultACP();
}

BYTE KmfGetUserDefaultCharSet()
{
    return KmfGetCharsetFromACP(KmfGetUserDefaultACP());
}

BYTE KmfGetKeyboardCharSet()
{
    return KmfGetCharsetFromACP(KmfGetKeyboardACP());
}

BYTE KmfGetCurrentUnicodeMappingCharSet()
{
    switch (KmfGetDialogData(49)) {
    case 1: {
        BYTE charset = 0;
        return DocumentCharset(&charset) ? charset : KmfGetKeyboardCharSet();
    }
    case 2: return KmfGetUserDefaultCharSet();
    default: return KmfGetKeyboardCharSet();
    }
}

UINT KmfGetCurrentUnicodeMappingACP()
{
    switch (KmfGetDialogData(49)) {
    case 1: {
        BYTE charset = 0;
        return DocumentCharset(&charset) ? KmfGetACPFromCharset(charset) : KmfGetKeyboardACP();
    }
    case 2: return KmfGetUserDefaultACP();
    default: return KmfGetKeyboardACP();
    }
}

int KmfActivateKeyboard(LANGID languageId)
{
    // The installed layouts are those of the user's locale.
    if (languageId == kmf::UserLanguageId()) g_activeKeyboard = languageId;
    return 0;
}

BYTE KmfValidateCharsetForFont(const LOGFONTA* logFont, BYTE charset)
{
    if (!logFont) return 0;
    HDC dc = kmf::GetThreadScreenDC();
    // Before the library has set the thread up: a screen DC for the call.
    const bool own = !dc;
    if (own) dc = GetDC(nullptr);
    if (!dc) return 0;
    BYTE result = 0;
    // The set asked for, else ANSI_CHARSET, else SYMBOL_CHARSET.
    for (const BYTE wanted : {charset, BYTE(0), BYTE(2)}) {
        LOGFONTA copy = *logFont;
        copy.lfCharSet = wanted;
        copy.lfPitchAndFamily = 0;
        auto proc = [](const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) -> int {
            auto* state = reinterpret_cast<std::pair<BYTE, bool>*>(param);
            if (font->lfCharSet != state->first) return 1;
            state->second = true;
            return 0;
        };
        std::pair<BYTE, bool> state{wanted, false};
        EnumFontFamiliesExA(dc, &copy, proc, reinterpret_cast<LPARAM>(&state), 0);
        if (state.second) {
            result = wanted;
            break;
        }
    }
    if (own) ReleaseDC(nullptr, dc);
    return result;
}

UINT MakeGlyphCharCode(UINT bytes)
{
    if (bytes < 256) return bytes;
    return (bytes & 0xFFFF0000u) | ((bytes & 0xFFu) << 8) | ((bytes >> 8) & 0xFFu);
}
