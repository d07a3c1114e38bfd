// Floating-point control in the C runtime's encoding. In the exception mask
// (_MCW_EM) a set bit means the exception is masked (no trap); all are masked
// by default, and threads of CreateThread start with the default state.
#pragma once

#include "win/types.h"

#define _EM_INEXACT 0x00000001u
#define _EM_UNDERFLOW 0x00000002u
#define _EM_OVERFLOW 0x00000004u
#define _EM_ZERODIVIDE 0x00000008u
#define _EM_INVALID 0x00000010u
#define _EM_DENORMAL 0x00080000u
#define _MCW_EM 0x0008001Fu

#define _RC_NEAR 0x00000000u
#define _RC_DOWN 0x00000100u
#define _RC_UP 0x00000200u
#define _RC_CHOP 0x00000300u
#define _MCW_RC 0x00000300u

#define _PC_64 0x00000000u
#define _PC_53 0x00010000u
#define _PC_24 0x00020000u
#define _MCW_PC 0x00030000u

#define _IC_PROJECTIVE 0x00000000u
#define _IC_AFFINE 0x00040000u
#define _MCW_IC 0x00040000u

#define _DN_SAVE 0x00000000u
#define _DN_FLUSH 0x01000000u
#define _MCW_DN 0x03000000u

#define _SW_INEXACT 0x00000001u
#define _SW_UNDERFLOW 0x00000002u
#define _SW_OVERFLOW 0x00000004u
#define _SW_ZERODIVIDE 0x00000008u
#define _SW_INVALID 0x00000010u
#define _SW_DENORMAL 0x00080000u

#define _CW_DEFAULT                                                                                                    \
    (_RC_NEAR + _PC_53 + _EM_INVALID + _EM_ZERODIVIDE + _EM_OVERFLOW + _EM_UNDERFLOW + _EM_INEXACT + _EM_DENORMAL)

KV_EXTERN_C
{
    // Sets the bits of newValue selected by mask and returns the new control
    // word. Exception masks and rounding take effect; the denormal exception is
    // always masked; precision and infinity control are reported as _PC_53 and
    // are not changeable; _MCW_DN selects flush-to-zero of SSE arithmetic.
    KV_EXPORT unsigned int _controlfp(unsigned int newValue, unsigned int mask);
    KV_EXPORT unsigned int _control87(unsigned int newValue, unsigned int mask);
    // The exception flags raised so far (_SW_*); _clearfp also clears them.
    KV_EXPORT unsigned int _statusfp();
    KV_EXPORT unsigned int _clearfp();
    KV_EXPORT void _fpreset(); // the default state
}
