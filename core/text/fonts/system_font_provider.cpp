// CSystemFontProvider: the installed font families as a font provider. The
// list is made when the provider is initialised and again whenever
// WM_FONTCHANGE reaches its hidden window; each time the font service
// renumbers and tells its sinks.
#include "font_internal.h"
#include "kmf/guids.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/initialize.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"
#include "win/com_object.h"
#include "win/module.h"
#include "win/resource.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

namespace kmf::fonts {
namespace {

// Lists the installed outline font families, one entry per face name, and answers questions about
// them by index. Initialize makes a hidden window and calls Enumerate, which fills m_entries;
// WM_FONTCHANGE reaches WatchProc, which calls Enumerate again. Init hands over the service that
// is told after each rebuilt list. Style queries go back to GDI with the face of an entry, while
// CreateFontStyle and GetLogFont turn an entry into font attributes. Indexes and name pointers
// hold only until the next enumeration.
constexpr int kGrowth = 256;
// Font technology of an entry, and the resource bitmap that pictures it.
constexpr int kTechnologyBitmaps[3] = {1081, 1080, 1078};

// Entries are zeroed with memset and moved with memcpy when the array grows, so this must stay
// plain data.
struct FontEntry {
    LOGFONTA lf;
    DWORD technology; // 0 other, 1 Type 1, 2 OpenType
    char display[64]; // face (script)
};

LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class CSystemFontProvider final
    : public KvComObject<CSystemFontProvider, KvIids<IMorFontProvider, IID_IMorFontProvider>,
                         KvIids<IMorInitialize, IID_IMorInitialize>> {
public:
    ~CSystemFontProvider() override
    {
        if (m_window) {
            // Cleared before the window goes, so that WatchProc can no longer reach a provider
            // that is being destroyed.
            SetWindowLongPtrA(m_window, GWL_USERDATA, 0);
            DestroyWindow(m_window);
            // The class goes with its window, so that a provider made later
            // (the library started again) can register it anew.
            UnregisterClassA(KMF_FONT_WATCH_WINDOW_CLASS, GetModuleHandleA(nullptr));
        }
        for (HBITMAP bitmap : m_bitmaps)
            if (bitmap) DeleteObject(bitmap);
        std::free(m_entries);
    }

    // ---- IMorInitialize ----
    STDMETHODIMP Initialize() override
    {
        // The window marks the provider as initialised, so a second call is refused even when the
        // first one failed in Enumerate.
        if (m_window) return E_UNEXPECTED;
        HINSTANCE instance = GetModuleHandleA(nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = &WatchProc;
        wc.cbWndExtra = 4;
        wc.hInstance = instance;
        wc.lpszClassName = KMF_FONT_WATCH_WINDOW_CLASS;
        // Registering a class name twice in one module fails, so a second provider gets E_FAIL
        // while the first still has its window.
        if (!RegisterClassA(&wc)) return E_FAIL;
        // A popup without a parent is a top-level window though it is never shown; a message-only
        // window would not get the WM_FONTCHANGE broadcast.
        m_window = CreateWindowExA(0, KMF_FONT_WATCH_WINDOW_CLASS, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                                   nullptr);
        if (!m_window) {
            UnregisterClassA(KMF_FONT_WATCH_WINDOW_CLASS, instance);
            return E_OUTOFMEMORY;
        }
        SetWindowLongPtrA(m_window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return Enumerate();
    }

    // ---- IMorFontProvider ----
    STDMETHODIMP Init(IMorFontService* service) override
    {
        if (m_service) return E_UNEXPECTED;
        if (!service) return E_INVALIDARG;
        // No reference is taken, so the service must outlive its use here. Init may come before or
        // after Initialize, but only an Init that came first lets the first enumeration call
        // Rebuild.
        m_service = service;
        return S_OK;
    }

    STDMETHODIMP_(int) GetFontCount() override { return m_count; }

    // The name points into m_entries, which Enumerate frees: a caller that keeps it past a font
    // change must copy it.
    STDMETHODIMP GetFontName(int index, const char** name) override
    {
        if (!m_entries) return E_UNEXPECTED;
        if (!name || !Valid(index)) return E_INVALIDARG;
        *name = m_entries[index].lf.lfFaceName;
        return S_OK;
    }

    STDMETHODIMP FindFont(const char* name, int* index) override
    {
        if (!m_entries) return E_UNEXPECTED;
        if (!name || !index) return E_INVALIDARG;
        *index = -1;
        for (int i = 0; i < m_count; ++i)
            if (strcasecmp(m_entries[i].lf.lfFaceName, name) == 0) {
                *index = i;
                return S_OK;
            }
        return S_FALSE;
    }

    STDMETHODIMP IsSymbolFont(int index) override
    {
        if (!m_entries) return E_UNEXPECTED;
        if (!Valid(index)) return E_INVALIDARG;
        // The set is the one the family was first enumerated with, as Enumerate drops later
        // entries of the same face.
        return m_entries[index].lf.lfCharSet == SYMBOL_CHARSET ? S_OK : S_FALSE;
    }

    STDMETHODIMP GetFontTypeBitmap(int index, HBITMAP* bitmap) override
    {
        if (!m_entries) return E_UNEXPECTED;
        if (!bitmap || !Valid(index)) return E_INVALIDARG;
        *bitmap = nullptr;
        // All three are loaded at the first request, and the flag is set beforehand so that a
        // failed load is not tried again. The bitmaps stay the provider's, which deletes them in
        // its destructor.
        if (!m_bitmapsLoaded) {
            m_bitmapsLoaded = true;
            for (int i = 0; i < 3; ++i)
                m_bitmaps[i] = LoadBitmapA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(kTechnologyBitmaps[i]));
        }
        const DWORD technology = m_entries[index].technology;
        *bitmap = m_bitmaps[technology < 3 ? technology : 0];
        // A resource library without the pictures gives none.
        return *bitmap ? S_OK : E_FAIL;
    }

    // Errors come back through the count as negative HRESULT values, so a caller must check the
    // sign before using it.
    STDMETHODIMP_(int) GetStyleCount(int index) override
    {
        if (!m_entries) return E_UNEXPECTED;
        if (!Valid(index)) return E_INVALIDARG;
        HDC dc = GetDC(nullptr);
        if (!dc) return E_OUTOFMEMORY;
        int count = 0;
        EnumFontsEx(dc, FamilyOf(index), [&](const ENUMLOGFONTEXA&, const NEWTEXTMETRICEXA&, DWORD) {
            ++count;
            return true;
        });
        ReleaseDC(nullptr, dc);
        return count;
    }

    STDMETHODIMP GetStyleInfo(int index, int n, char* styleName, int* attributes) override
    {
        if (!styleName && !attributes) return E_INVALIDARG;
        if (!m_entries) return E_UNEXPECTED;
        if (!Valid(index) || n < 0) return E_INVALIDARG;
        HDC dc = GetDC(nullptr);
        if (!dc) return E_OUTOFMEMORY;
        // Counts down to the wanted style: for n = 2 the first two calls pass, the third fills the
        // output and stops the enumeration. If the styles run out first, found stays false and n
        // is reported as invalid.
        int skip = n;
        bool found = false;
        EnumFontsEx(dc, FamilyOf(index), [&](const ENUMLOGFONTEXA& elf, const NEWTEXTMETRICEXA&, DWORD) {
            if (skip-- > 0) return true;
            if (styleName) CopyText(styleName, FONTSTYLE_NAME_SIZE, reinterpret_cast<const char*>(elf.elfStyle));
            if (attributes) {
                // Any weight above FW_NORMAL (400) counts as bold, so a medium face of 500 does
                // too.
                const LOGFONTA& lf = elf.elfLogFont;
                *attributes = (lf.lfWeight > FW_NORMAL ? FONTSTYLE_BOLD : 0) | (lf.lfItalic ? FONTSTYLE_ITALIC : 0) |
                              (lf.lfUnderline ? FONTSTYLE_UNDERLINE : 0) | (lf.lfStrikeOut ? FONTSTYLE_STRIKEOUT : 0);
            }
            found = true;
            return false;
        });
        ReleaseDC(nullptr, dc);
        return found ? S_OK : E_INVALIDARG;
    }

    STDMETHODIMP CreateFontStyle(int index, IMorStyleTable* table, const char* name, int flags, float size,
                                 BYTE charset, LONG parentStyle, LONG* newId, IMorStyle** style) override
    {
        // Cleared before the checks, so that the early returns below leave a null style.
        if (style) *style = nullptr;
        if (!table) return E_INVALIDARG;
        if (!m_entries) return E_UNEXPECTED;
        if (!Valid(index)) return E_INVALIDARG;
        IMorStyle* made = nullptr;
        HRESULT hr = table->CreateStyle(CLSID_CFontStyle, newId, &made);
        if (FAILED(hr)) return hr;
        if (!made) return E_UNEXPECTED;
        tagMORFONTATTRS attrs{};
        MakeAttrs(index, flags, size, charset, &attrs);
        LONG parent = parentStyle;
        tagMORSTYLEDESC description{};
        description.lpszName = const_cast<char*>(name);
        // A parentStyle of -1 means no parent: lpRefs still points at it, but a count of 0 keeps
        // it from being read as a reference. Both lpRefs and lpData point at locals, valid only
        // during this call.
        description.nRefs = parentStyle == -1 ? 0 : 1;
        description.lpRefs = &parent;
        description.lpData = &attrs;
        hr = made->InitFromDescription(&description, table);
        if (style)
            *style = made;
        else
            made->Release();
        return hr;
    }

    // Builds the same attributes as CreateFontStyle but resolves them against parentStyle
    // directly, without adding a style to the table. The output is written only on success.
    STDMETHODIMP GetLogFont(int index, IMorStyleTable* table, int flags, float size, BYTE charset, LONG parentStyle,
                            LOGFONTA* out) override
    {
        if (!m_entries) return E_UNEXPECTED;
        if (!out || !Valid(index)) return E_INVALIDARG;
        tagMORFONTATTRS attrs{};
        MakeAttrs(index, flags, size, charset, &attrs);
        tagMORFONTATTRS resolved{};
        const HRESULT hr = fontAttrsResolve(&attrs, &resolved, parentStyle, table);
        if (FAILED(hr)) return hr;
        fontAttrsToLogFont(&resolved, out);
        return S_OK;
    }

    STDMETHODIMP GetStyleClassID(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_CFontStyle;
        return S_OK;
    }

    // The installed families afresh, then the service renumbers.
    HRESULT Enumerate()
    {
        // The old list goes first and the counts with it, so if no DC can be had the provider is
        // left without a list and the getters return E_UNEXPECTED.
        std::free(m_entries);
        m_entries = nullptr;
        m_count = m_capacity = 0;
        HDC dc = GetDC(nullptr);
        if (!dc) return E_OUTOFMEMORY;
        LOGFONTA all{};
        // With an empty face name this asks GDI for the faces in all character sets, so one family
        // can arrive several times; the name comparison below keeps the first.
        all.lfCharSet = DEFAULT_CHARSET;
        const bool modern = KmfVerifyVersion(0x30003) != 0;
        EnumFontsEx(dc, all, [&](const ENUMLOGFONTEXA& elf, const NEWTEXTMETRICEXA& ntm, DWORD type) {
            const LOGFONTA& lf = elf.elfLogFont;
            // Names starting with '@' are the variants for vertical writing. Returning true skips
            // a font and goes on, while false ends the enumeration.
            if (lf.lfFaceName[0] == '@' || lf.lfCharSet == MAC_CHARSET || !IsOutlineFontType(type)) return true;
            // May move the array, so it has to come before the reference to the new entry is
            // taken. On failure the list ends with the entries made so far.
            if (!Reserve()) return false;
            for (int i = 0; i < m_count; ++i)
                if (strcasecmp(m_entries[i].lf.lfFaceName, lf.lfFaceName) == 0) return true;
            FontEntry& entry = m_entries[m_count++];
            std::memset(&entry, 0, sizeof entry);
            entry.lf = lf;
            entry.lf.lfFaceName[LF_FACESIZE - 1] = 0;
            // The Type 1 flag is tested first and wins over the OpenType ones. Without modern only
            // the enumeration type is used, and 2 is never assigned.
            const DWORD flags = ntm.ntmTm.ntmFlags;
            if (modern)
                entry.technology = (flags & NTM_TYPE1) ? 1 : (flags & (NTM_PS_OPENTYPE | NTM_TT_OPENTYPE)) ? 2 : 0;
            else
                entry.technology = type == DEVICE_FONTTYPE ? 1 : 0;
            // Gives for example "Liberation Sans (Western)". The script is measured with a bound
            // in case it fills its array without a terminator. Face and script together can exceed
            // the 64 bytes of display, so its size goes along to CopyText.
            const std::string display =
                std::string(entry.lf.lfFaceName) + " (" +
                std::string(reinterpret_cast<const char*>(elf.elfScript),
                            strnlen(reinterpret_cast<const char*>(elf.elfScript), sizeof elf.elfScript)) +
                ")";
            CopyText(entry.display, sizeof entry.display, display.c_str());
            return true;
        });
        ReleaseDC(nullptr, dc);
        // The getters take a null m_entries to mean that nothing was enumerated; with this array
        // an empty system answers E_INVALIDARG for an index instead.
        if (!m_entries) {
            // An empty list is still a list.
            m_entries = static_cast<FontEntry*>(std::calloc(kGrowth, sizeof(FontEntry)));
            if (!m_entries) return E_OUTOFMEMORY;
            m_capacity = kGrowth;
        }
        // Comes last, so that a service asking for names or counts sees the finished new list.
        if (m_service) m_service->Rebuild(CLSID_CSystemFontProvider);
        return S_OK;
    }

private:
    bool Valid(int index) const { return index >= 0 && index < m_count; }

    // Room for one more entry, in steps of 256.
    bool Reserve()
    {
        if (m_count < m_capacity) return true;
        // A full array of 256 entries becomes one of 512. The old array is freed only after the
        // copy, so a failed allocation leaves it usable.
        auto* grown = static_cast<FontEntry*>(std::malloc(sizeof(FontEntry) * (m_capacity + kGrowth)));
        if (!grown) return false;
        if (m_count) std::memcpy(grown, m_entries, sizeof(FontEntry) * m_count);
        std::free(m_entries);
        m_entries = grown;
        m_capacity += kGrowth;
        return true;
    }

    // The styles of an entry's family: its face, ANSI_CHARSET.
    LOGFONTA FamilyOf(int index) const
    {
        // Zero filling is what selects ANSI_CHARSET; DEFAULT_CHARSET would bring each style once
        // for every set it supports.
        LOGFONTA lf{};
        CopyText(lf.lfFaceName, LF_FACESIZE, m_entries[index].lf.lfFaceName);
        return lf;
    }

    void MakeAttrs(int index, int flags, float size, BYTE charset, tagMORFONTATTRS* attrs) const
    {
        const LOGFONTA& face = m_entries[index].lf;
        // The requested set is checked against the entry's face first, so the attributes may carry
        // another one than the caller passed.
        fontAttrsInit(attrs, static_cast<DWORD>(flags), size, KmfValidateCharsetForFont(&face, charset),
                      face.lfFaceName);
    }

    IMorFontService* m_service = nullptr;
    HWND m_window = nullptr;
    FontEntry* m_entries = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    HBITMAP m_bitmaps[3] = {};
    bool m_bitmapsLoaded = false;
};

// Runs on the thread that created the window, when that thread handles messages. The list has no
// lock, so calls to the provider belong on that thread too.
LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_FONTCHANGE) {
        if (auto* provider = reinterpret_cast<CSystemFontProvider*>(GetWindowLongPtrA(window, GWL_USERDATA)))
            provider->Enumerate();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace
} // namespace kmf::fonts

namespace kmf {

IUnknown* NewSystemFontProvider()
{
    // The cast picks one of the two interfaces, as each brings its own IUnknown. The result is
    // null when memory runs out, and the object still needs Initialize.
    return static_cast<IMorFontProvider*>(new (std::nothrow) fonts::CSystemFontProvider);
}

} // namespace kmf
