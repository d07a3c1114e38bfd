// Strings, run-time classes, command targets and the update-UI state.
#include "mfc/app.h"
#include "win/resource.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

// ---- CString ---------------------------------------------------------------------------------------

int CString::Compare(const char* s) const
{
    // A null argument compares as an empty string.
    return std::strcmp(m_s.c_str(), s ? s : "");
}

int CString::CompareNoCase(const char* s) const
{
    const char* a = m_s.c_str();
    const char* b = s ? s : "";
    // The loop ends at the first difference or at the common end, so the sign of the result orders
    // the strings. The casts to unsigned char matter because tolower is undefined for negative
    // values other than EOF.
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a)), cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || !ca) return ca - cb;
    }
}

int CString::Find(char ch, int start) const
{
    // A start equal to the length is still valid and searches the empty tail; one past it gives
    // -1.
    if (start < 0 || size_t(start) > m_s.size()) return -1;
    auto p = m_s.find(ch, size_t(start));
    return p == std::string::npos ? -1 : int(p);
}

int CString::Find(const char* s, int start) const
{
    if (!s || start < 0 || size_t(start) > m_s.size()) return -1;
    auto p = m_s.find(s, size_t(start));
    return p == std::string::npos ? -1 : int(p);
}

int CString::ReverseFind(char ch) const
{
    auto p = m_s.rfind(ch);
    return p == std::string::npos ? -1 : int(p);
}

CString CString::Left(int n) const
{
    // A count out of range is clamped: negative gives an empty string, too large gives the whole
    // string.
    return CString(m_s.substr(0, size_t(std::clamp(n, 0, GetLength()))));
}

CString CString::Right(int n) const
{
    n = std::clamp(n, 0, GetLength());
    return CString(m_s.substr(m_s.size() - size_t(n)));
}

CString CString::Mid(int first, int n) const
{
    first = std::clamp(first, 0, GetLength());
    int rest = GetLength() - first;
    // A negative count means the rest of the string, and so does one that runs past the end:
    // Mid(2, 9) of "abcd" gives "cd".
    if (n < 0 || n > rest) n = rest;
    return CString(m_s.substr(size_t(first), size_t(n)));
}

CString& CString::MakeUpper()
{
    for (auto& c : m_s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::MakeLower()
{
    for (auto& c : m_s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[i]))) ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_s.empty() && std::isspace(static_cast<unsigned char>(m_s.back()))) m_s.pop_back();
    return *this;
}

int CString::Replace(const char* from, const char* to)
{
    // An empty search string would match at each position without end, so it replaces nothing.
    if (!from || !*from) return 0;
    std::string f(from), t(to ? to : "");
    int n = 0;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // string is not replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
    for (size_t p = 0; (p = m_s.find(f, p)) != std::string::npos; p += t.size(), ++n) m_s.replace(p, f.size(), t);
    return n;
}

void CString::Format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    FormatV(fmt, ap);
    va_end(ap);
}

void CString::FormatV(const char* fmt, va_list args)
{
    va_list copy;
    // Measuring consumes an argument list, so the first pass runs on a copy and leaves args for
    // the second.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) {
        m_s.clear();
        return;
    }
    // vsnprintf writes a terminating zero too; the string gets one more character for it and loses
    // it again below.
    m_s.assign(size_t(n) + 1, '\0');
    std::vsnprintf(m_s.data(), m_s.size(), fmt, args);
    m_s.resize(size_t(n));
}

BOOL CString::LoadString(UINT id)
{
    // Text longer than 4095 characters is cut, since the buffer also holds the terminating zero.
    char buf[4096];
    int n = ::LoadStringA(AfxGetResourceHandle(), id, buf, int(sizeof buf));
    if (n <= 0) {
        m_s.clear();
        return FALSE;
    }
    m_s.assign(buf, size_t(n));
    return TRUE;
}

// The string grows to n characters but does not shrink, so the caller may write n characters.
// ReleaseBuffer must follow to set the true length.
char* CString::GetBuffer(int n)
{
    if (n > GetLength()) m_s.resize(size_t(n));
    m_s.reserve(m_s.size() + 1);
    return m_s.data();
}

void CString::ReleaseBuffer(int n)
{
    // A negative n takes the length up to the first zero the caller wrote; otherwise n is capped
    // at the present size, so this call cannot lengthen the string.
    if (n < 0)
        m_s.resize(std::strlen(m_s.c_str()));
    else
        m_s.resize(std::min(size_t(n), m_s.size()));
}

// ---- run-time classes --------------------------------------------------------------------------------

namespace {
std::map<std::string, CRuntimeClass*>& classTable()
{
    // Built on first use, because AFX_CLASSINIT objects in other source files register during
    // static initialization, whose order across files is not fixed.
    static std::map<std::string, CRuntimeClass*> table;
    return table;
}
std::mutex& classMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // The class counts as derived from itself. Classes are compared by address, not by name, and a
    // null base gives FALSE.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(const char* name)
{
    if (!name) return nullptr;
    std::lock_guard lk(classMutex());
    auto it = classTable().find(name);
    return it == classTable().end() ? nullptr : it->second;
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* cls)
{
    std::lock_guard lk(classMutex());
    // Registering a second class under the same name replaces the first in FromName.
    classTable()[cls->m_lpszClassName] = cls;
}

CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), nullptr, nullptr};
static const AFX_CLASSINIT kv_init_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

// ---- command targets ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The entry with a null pfn ends the table; FindEntry relies on it to stop.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

// Searches the most derived map first and then its bases, so a derived class's entry hides a base
// entry for the same message. Within one map the first match wins.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            // A registered message gets its number at run time, so the entry points to a variable.
            // While that is still 0 the entry is skipped.
            UINT m = e->nMessage == KV_MSG_REGISTERED ? (e->pRegistered ? *e->pRegistered : 0) : e->nMessage;
            if (m != message || !m) continue;
            bool reflected = message == WM_REFLECT_BASE + WM_COMMAND || message == WM_REFLECT_BASE + WM_NOTIFY;
            if (message == WM_COMMAND || message == WM_NOTIFY || reflected) {
                // Notification codes are compared on their low word (WM_NOTIFY codes are negative).
                if (message == WM_NOTIFY || message == WM_REFLECT_BASE + WM_NOTIFY ? WORD(e->nCode) != WORD(code)
                                                                                   : e->nCode != code)
                    continue;
                // An entry covers the ids from nID to nLastID inclusive. Reflected messages skip
                // this test, since they go to the control that sent them.
                if (!reflected && (id < e->nID || id > e->nLastID)) continue;
            }
            return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    UINT message = WM_COMMAND;
    UINT code = UINT(nCode);
    // A notification arrives with WM_NOTIFY in the high word and its code in the low one:
    // NM_CLICK, which is -2, comes as 0x004EFFFE and is looked up as 0xFFFE.
    if (nCode != CN_UPDATE_COMMAND_UI && HIWORD(UINT(nCode)) == WM_NOTIFY) {
        message = WM_NOTIFY;
        code = LOWORD(UINT(nCode));
    }
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, code, nID);
    if (!e) return FALSE;
    if (pHandlerInfo) return TRUE; // only asked whether there is one
    AFX_CALL call{message, 0, 0, nID, nCode, pExtra, 0};
    return e->pfn(this, call);
}

BOOL CCmdTarget::DoUpdateCmdUI(CCmdUI* pCmdUI)
{
    // The CCmdUI itself travels as pExtra, so the update handler can change the state through it.
    return OnCmdMsg(pCmdUI->m_nID, CN_UPDATE_COMMAND_UI, pCmdUI, nullptr);
}

void CCmdTarget::BeginWaitCursor()
{
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
}

void CCmdTarget::EndWaitCursor()
{
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
}

// ---- update UI ------------------------------------------------------------------------------------------

void CCmdUI::Enable(BOOL bOn)
{
    // Tells DoUpdate that a handler has decided the enabled state, so its default does not
    // override that.
    m_bEnableChanged = TRUE;
    if (m_pMenu) {
        ::EnableMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
    } else if (m_pOther) {
        // A dialog control; the focus leaves a control that is disabled.
        if (!bOn && ::GetFocus() == m_pOther->m_hWnd) {
            HWND parent = ::GetParent(m_pOther->m_hWnd);
            // WM_NEXTDLGCTL with zero parameters moves the focus to the next control. This must
            // come before the disabling, or the keyboard input would stay with a disabled window.
            if (parent) ::SendMessageA(parent, WM_NEXTDLGCTL, 0, FALSE);
        }
        m_pOther->EnableWindow(bOn);
    }
}

void CCmdUI::SetCheck(int nCheck)
{
    if (m_pMenu) {
        ::CheckMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther) {
        // BM_SETCHECK has a meaning for buttons alone, so the control is asked for its kind first.
        if (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON) m_pOther->SendMessage(BM_SETCHECK, WPARAM(nCheck));
    }
}

void CCmdUI::SetRadio(BOOL bOn)
{
    if (m_pMenu) {
        MENUITEMINFOA mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE | MIIM_STATE;
        // The present type and state are read first, so that the write changes just the radio and
        // check bits and keeps the others, such as grayed.
        if (!::GetMenuItemInfoA(m_pMenu, m_nIndex, TRUE, &mi)) return;
        mi.fType = bOn ? (mi.fType | MFT_RADIOCHECK) : (mi.fType & ~MFT_RADIOCHECK);
        mi.fState = bOn ? (mi.fState | MFS_CHECKED) : (mi.fState & ~MFS_CHECKED);
        ::SetMenuItemInfoA(m_pMenu, m_nIndex, TRUE, &mi);
    } else {
        SetCheck(bOn ? 1 : 0);
    }
}

void CCmdUI::SetText(const char* text)
{
    if (m_pMenu) {
        MENUITEMINFOA mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_STRING;
        mi.dwTypeData = const_cast<char*>(text ? text : "");
        ::SetMenuItemInfoA(m_pMenu, m_nIndex, TRUE, &mi);
    } else if (m_pOther) {
        m_pOther->SetWindowText(text);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE; // separators and popups
    m_bEnableChanged = FALSE;
    // The handler calls back into this object through Enable, SetCheck, SetRadio or SetText.
    BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!handled && bDisableIfNoHndler && !m_bEnableChanged) {
        // No update handler: enabled exactly when someone handles the command.
        int marker = 0;
        // A non-null pHandlerInfo makes OnCmdMsg report whether a handler exists without running
        // it, so the command is not carried out here.
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &marker));
    }
    return handled;
}
