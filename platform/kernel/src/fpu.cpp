// Floating-point control in the C runtime's bit encoding, over fenv.
#include "win/kernel.h"

#include <fenv.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

// Translates between the C runtime's control and status bits and the fenv calls. Control changes
// run through apply, which touches just the fields chosen by the mask, and then through current,
// which reads the word back from the processor state, so no copy is kept that could go stale.
// Status calls use the same exception table for the raised flags.
struct ExceptionBit {
    unsigned ms;
    int fe;
};

const ExceptionBit kExceptions[] = {
    {_EM_INEXACT, FE_INEXACT},      {_EM_UNDERFLOW, FE_UNDERFLOW}, {_EM_OVERFLOW, FE_OVERFLOW},
    {_EM_ZERODIVIDE, FE_DIVBYZERO}, {_EM_INVALID, FE_INVALID},
};

unsigned current()
{
    // These two bits are constant, since apply changes neither the denormal exception nor the
    // precision.
    unsigned word = _EM_DENORMAL | _PC_53;
    int enabled = fegetexcept();
    // The runtime's bit means masked while fegetexcept reports what is enabled, so the test is
    // inverted.
    for (const auto& e : kExceptions)
        if (!(enabled & e.fe)) word |= e.ms; // masked
    switch (fegetround()) {
    case FE_DOWNWARD: word |= _RC_DOWN; break;
    case FE_UPWARD: word |= _RC_UP; break;
    case FE_TOWARDZERO: word |= _RC_CHOP; break;
    default: break;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (_mm_getcsr() & 0x8040) // flush-to-zero / denormals-are-zero
        word |= _DN_FLUSH;
#endif
    return word;
}

// A zero mask changes nothing, so _controlfp(0, 0) simply reads the current word.
void apply(unsigned word, unsigned mask)
{
    if (mask & _MCW_EM) {
        int enable = 0, disable = 0;
        for (const auto& e : kExceptions) {
            // Exceptions outside the mask keep their state.
            if (!(mask & e.ms)) continue;
            if (word & e.ms)
                disable |= e.fe;
            else
                enable |= e.fe;
        }
        if (disable) fedisableexcept(disable);
        if (enable) {
            feclearexcept(enable); // a pending flag must not trap at once
            feenableexcept(enable);
        }
    }
    if (mask & _MCW_RC) {
        switch (word & _MCW_RC) {
        case _RC_DOWN: fesetround(FE_DOWNWARD); break;
        case _RC_UP: fesetround(FE_UPWARD); break;
        case _RC_CHOP: fesetround(FE_TOWARDZERO); break;
        default: fesetround(FE_TONEAREST); break;
        }
    }
#if defined(__x86_64__) || defined(__i386__)
    if (mask & _MCW_DN) {
        unsigned csr = _mm_getcsr();
        // Sets or clears both bits together and leaves the rest of the register alone.
        csr = (word & _DN_FLUSH) ? (csr | 0x8040) : (csr & ~0x8040u);
        _mm_setcsr(csr);
    }
#endif
}

} // namespace

unsigned int _controlfp(unsigned int newValue, unsigned int mask)
{
    apply(newValue, mask);
    return current();
}

unsigned int _control87(unsigned int newValue, unsigned int mask)
{
    return _controlfp(newValue, mask);
}

unsigned int _statusfp()
{
    int raised = fetestexcept(FE_ALL_EXCEPT);
    unsigned status = 0;
    for (const auto& e : kExceptions)
        if (raised & e.fe) status |= e.ms; // the _SW_* bits equal the _EM_* bits
    return status;
}

unsigned int _clearfp()
{
    // Must be read before the clearing, since the caller gets the flags as they were.
    unsigned status = _statusfp();
    feclearexcept(FE_ALL_EXCEPT);
    return status;
}

void _fpreset()
{
    fesetenv(FE_DFL_ENV);
}
