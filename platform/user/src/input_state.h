// The keyboard's state, characters of keys, and activation (input_state.cpp).
#pragma once

#include "win/user.h"

namespace kvuser {

void keyStateFromMessage(BYTE* keys, const MSG& m);
// In a key-down's lPrivate: the character is a dead key's mark, which
// TranslateMessage sends as WM_DEADCHAR or WM_SYSDEADCHAR.
inline constexpr DWORD kDeadCharFlag = 0x80000000u;
// In a key-down's lPrivate above the character (bits 0-20): the spacing
// mark of a dead key the character could not take, sent first as its own
// WM_CHAR (every dead key's mark is below 0x400).
inline constexpr int kLeadMarkShift = 21;
inline constexpr DWORD kCharMask = (1u << kLeadMarkShift) - 1;
// The character a key makes on the US layout with these modifiers, or 0.
int charFromVirtualKey(int vk, bool shift, bool ctrl, bool alt, bool caps);
bool activationChanging(); // inside SetActiveWindow on this thread

} // namespace kvuser
