// The in-place label editor of tree and list views.
#include "label_edit.h"

#include "win/controls.h"

#include <map>
#include <memory>

namespace kvuser {

namespace {

// Subclasses an edit window and turns Enter, Escape and a lost focus into one call of the caller's
// callback. State sits in a map keyed by window, from beginLabelEdit until WM_NCDESTROY. All
// endings meet in finish, which reports the text and then destroys the window.
struct Editor {
    WNDPROC old = nullptr;
    std::function<void(bool, const std::string&)> done;
    bool ending = false;
};

std::map<HWND, std::shared_ptr<Editor>>& editors()
{
    static std::map<HWND, std::shared_ptr<Editor>> m;
    return m;
}

std::shared_ptr<Editor> editorOf(HWND h)
{
    auto it = editors().find(h);
    return it == editors().end() ? nullptr : it->second;
}

// The ending flag blocks re-entry: the callback or DestroyWindow can take the focus away, and
// WM_KILLFOCUS leads back here. The local shared pointer keeps the Editor alive after its map
// entry is erased.
void finish(HWND h, bool cancel)
{
    auto e = editorOf(h);
    if (!e || e->ending) return;
    e->ending = true;
    char buf[1024];
    int n = GetWindowTextA(h, buf, sizeof buf);
    std::string text(buf, static_cast<size_t>(std::max(0, n)));
    auto done = std::move(e->done);
    if (done) done(cancel, text);
    // The callback may already have destroyed the window.
    if (IsWindow(h)) DestroyWindow(h);
}

LRESULT CALLBACK editorProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    auto e = editorOf(h);
    WNDPROC old = e ? e->old : DefWindowProcA;
    switch (msg) {
    // Otherwise a dialog would take Enter and Escape for its buttons.
    case WM_GETDLGCODE: return CallWindowProcA(old, h, msg, wp, lp) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (wp == VK_RETURN || wp == VK_ESCAPE) {
            finish(h, wp == VK_ESCAPE);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wp == '\r' || wp == 0x1B) return 0;
        break;
    case WM_KILLFOCUS: {
        // The old procedure goes first, because finish destroys the window.
        LRESULT r = CallWindowProcA(old, h, msg, wp, lp);
        finish(h, false);
        return r;
    }
    case WM_NCDESTROY: {
        LRESULT r = CallWindowProcA(old, h, msg, wp, lp);
        editors().erase(h);
        return r;
    }
    default: break;
    }
    return CallWindowProcA(old, h, msg, wp, lp);
}

} // namespace

HWND beginLabelEdit(HWND owner, const RECT& rc, const std::string& text, HFONT font,
                    std::function<void(bool, const std::string&)> done)
{
    HWND e = CreateWindowExA(0, "Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, rc.left, rc.top,
                             rc.right - rc.left, rc.bottom - rc.top, owner, nullptr, nullptr, nullptr);
    if (!e) return nullptr;
    auto ed = std::make_shared<Editor>();
    ed->done = std::move(done);
    // Must precede the subclassing, as editorProc finds the old procedure through this entry.
    editors()[e] = ed;
    ed->old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editorProc)));
    if (font) SendMessageA(e, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageA(e, EM_SETSEL, 0, -1);
    ShowWindow(e, SW_SHOW);
    SetFocus(e);
    return e;
}

void endLabelEdit(HWND edit, bool cancel)
{
    finish(edit, cancel);
}

} // namespace kvuser
