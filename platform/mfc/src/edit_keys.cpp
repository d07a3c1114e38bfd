// Keys a focused text field keeps from the frame's accelerators.
#include "edit_keys.h"

#include <cctype>
#include <cstring>

namespace kvfx {

namespace {

bool isTextField(HWND h)
{
    char name[32] = {};
    if (!h || !::GetClassNameA(h, name, int(sizeof name))) return false;
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (std::strcmp(name, "edit") == 0) return true;
    // A drop-down or simple combo box carries its own edit.
    const LONG kind = ::GetWindowLongA(h, GWL_STYLE) & 3;
    return std::strcmp(name, "combobox") == 0 && (kind == CBS_SIMPLE || kind == CBS_DROPDOWN);
}

bool isCaretKey(WPARAM vk)
{
    switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_BACK:
    case VK_DELETE:
    case VK_INSERT: return true;
    default: return false;
    }
}

bool isTypingKey(WPARAM vk)
{
    return vk == VK_SPACE || (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') ||
           (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) || (vk >= VK_OEM_1 && vk <= VK_OEM_3) ||
           (vk >= VK_OEM_4 && vk <= VK_OEM_7) || vk == VK_OEM_102;
}

} // namespace

bool IsEditingKey(const MSG* pMsg)
{
    if (!pMsg || !isTextField(pMsg->hwnd)) return false;
    // Alt turns a key into a menu or system key.
    if (pMsg->message != WM_KEYDOWN && pMsg->message != WM_CHAR) return false;
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    if (pMsg->message == WM_CHAR) {
        const WPARAM c = pMsg->wParam;
        // Printable text, Backspace, and the control characters of Ctrl+A, C, V, X and Z.
        return c >= 0x20 || c == 0x08 || c == 0x01 || c == 0x03 || c == 0x16 || c == 0x18 || c == 0x1A;
    }
    const WPARAM vk = pMsg->wParam;
    if (isCaretKey(vk)) return true;
    if (ctrl) return vk == 'A' || vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Z' || vk == 'Y';
    return isTypingKey(vk);
}

} // namespace kvfx
