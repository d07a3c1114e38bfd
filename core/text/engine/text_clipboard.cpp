// Plain-text exchange of the editing interface with the desktop clipboard:
// the selection goes out as Unicode text (UTF-16, marks as CR LF) and as
// ANSI text of the same characters; pasting prefers Unicode text. Styles
// stay behind: pasted text takes the typing style.
#include "text_engine_impl.h"

#include "kmf/text/text_data.h"
#include "win/codepage.h"
#include "win/memory.h"
#include "win/user.h"

#include <cstring>
#include <string>

namespace kmf::text {

namespace {

// The ordered selection; false when it is empty.
bool Selection(CTextEngine& e, TPos& a, TPos& b)
{
    if (!e.m_selecting || !e.m_anchor.valid() || !e.m_caret.valid()) return false;
    a = e.m_anchor;
    b = e.m_caret;
    if (e.Compare(a, b) > 0) std::swap(a, b);
    return e.Compare(a, b) != 0;
}

HGLOBAL Block(const void* bytes, size_t size)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    std::memcpy(p, bytes, size);
    GlobalUnlock(h);
    return h;
}

// The text of a block up to its first terminator, never past its size.
template <class C>
std::basic_string<C> TextOf(HANDLE h)
{
    std::basic_string<C> out;
    const SIZE_T size = GlobalSize(h);
    const C* p = static_cast<const C*>(GlobalLock(h));
    if (!p) return out;
    const SIZE_T n = size / sizeof(C);
    SIZE_T len = 0;
    while (len < n && p[len]) ++len;
    out.assign(p, len);
    GlobalUnlock(h);
    return out;
}

} // namespace

STDMETHODIMP CTextEdit::Copy(BOOL query)
{
    CTextEngine& e = *m_engine;
    if (!e.m_caret.valid()) return E_UNEXPECTED;
    TPos a, b;
    const bool any = Selection(e, a, b);
    if (query || !any) return any ? S_OK : S_FALSE;
    std::u16string chars;
    for (CharIt it = a.ch; it != b.ch; ++it) chars.push_back(char16_t(it->code));
    BSTR text = SysAllocStringLen(reinterpret_cast<const WCHAR*>(chars.data()), UINT(chars.size()));
    if (!text) return E_OUTOFMEMORY;
    BSTR converted = textStringCnvEnter2CRLF(text, TRUE, TRUE);
    SysFreeString(text);
    if (!converted) return E_OUTOFMEMORY;
    const int units = int(SysStringLen(converted));
    // ANSI text: the same characters in the system code page.
    const int bytes = units ? WideCharToMultiByte(CP_ACP, 0, converted, units, nullptr, 0, nullptr, nullptr) : 0;
    std::string ansi(size_t(bytes) + 1, '\0');
    if (bytes) WideCharToMultiByte(CP_ACP, 0, converted, units, ansi.data(), bytes, nullptr, nullptr);
    HGLOBAL ansiBlock = Block(ansi.data(), ansi.size());
    HGLOBAL wideBlock = Block(converted, (size_t(units) + 1) * sizeof(WCHAR));
    SysFreeString(converted);
    if (!ansiBlock || !wideBlock) {
        if (ansiBlock) GlobalFree(ansiBlock);
        if (wideBlock) GlobalFree(wideBlock);
        return E_OUTOFMEMORY;
    }
    if (!OpenClipboard(nullptr)) {
        GlobalFree(ansiBlock);
        GlobalFree(wideBlock);
        return E_FAIL;
    }
    EmptyClipboard();
    // The clipboard owns a block once it took it.
    HRESULT hr = S_OK;
    if (!SetClipboardData(CF_TEXT, ansiBlock)) {
        GlobalFree(ansiBlock);
        hr = E_FAIL;
    }
    if (!SetClipboardData(CF_UNICODETEXT, wideBlock)) {
        GlobalFree(wideBlock);
        hr = E_FAIL;
    }
    CloseClipboard();
    return hr;
}

STDMETHODIMP CTextEdit::Cut(BOOL query)
{
    CTextEngine& e = *m_engine;
    if (!e.m_caret.valid()) return E_UNEXPECTED;
    if (query) return Copy(TRUE);
    TPos a, b;
    if (!Selection(e, a, b)) return S_FALSE;
    const HRESULT hr = Copy(FALSE);
    if (FAILED(hr)) return hr;
    e.DeleteSelection();
    e.UpdateCommandState();
    return S_OK;
}

STDMETHODIMP CTextEdit::Paste(BOOL query)
{
    CTextEngine& e = *m_engine;
    if (!e.m_caret.valid()) return E_UNEXPECTED;
    const bool wide = IsClipboardFormatAvailable(CF_UNICODETEXT);
    const bool ansi = !wide && IsClipboardFormatAvailable(CF_TEXT);
    if (query) return wide || ansi ? S_OK : S_FALSE;
    if (!wide && !ansi) return S_FALSE;
    if (!OpenClipboard(nullptr)) return E_FAIL;
    std::u16string text;
    HANDLE h = GetClipboardData(wide ? CF_UNICODETEXT : CF_TEXT);
    if (!h) {
        CloseClipboard();
        return E_FAIL;
    }
    if (wide) {
        const std::basic_string<WCHAR> w = TextOf<WCHAR>(h);
        text.assign(w.begin(), w.end());
    } else {
        const std::string a = TextOf<char>(h);
        const int n = a.empty() ? 0 : MultiByteToWideChar(CP_ACP, 0, a.data(), int(a.size()), nullptr, 0);
        std::basic_string<WCHAR> w(size_t(n), 0);
        if (n) MultiByteToWideChar(CP_ACP, 0, a.data(), int(a.size()), w.data(), n);
        text.assign(w.begin(), w.end());
    }
    CloseClipboard();
    BSTR s = SysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()), UINT(text.size()));
    if (!s) return E_OUTOFMEMORY;
    // What cannot be inserted (no typing or paragraph style) leaves the
    // text alone; the paste itself still succeeded.
    InsertText(s);
    SysFreeString(s);
    return S_OK;
}

} // namespace kmf::text
