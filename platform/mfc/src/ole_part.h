// An interface that a command target hands out: its IUnknown is the target's
// external count and identity, and each call runs in the module state the
// target's module had when the part was made.
#pragma once

#include "mfc/app.h"
#include "win/unknwn.h"

namespace kvfx {

template <class I>
class TargetPart : public I {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        return m_target->ExternalQueryInterface(riid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_target->ExternalAddRef(); }
    // The last release ends the object inside its own module.
    STDMETHODIMP_(ULONG) Release() override
    {
        AFX_MANAGE_STATE(m_state);
        return m_target->ExternalRelease();
    }

protected:
    explicit TargetPart(CCmdTarget* target) : m_target(target), m_state(AfxGetModuleState()) {}
    ~TargetPart() = default;
    TargetPart(const TargetPart&) = delete;
    TargetPart& operator=(const TargetPart&) = delete;

    CCmdTarget* m_target;
    AFX_MODULE_STATE* m_state;
};

} // namespace kvfx

// The first line of every interface method of a part.
#define KV_PART_PROLOGUE() AFX_MANAGE_STATE(m_state)
