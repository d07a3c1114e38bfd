// What a module that links the tool bases supplies: its object counter, which
// every tool and class factory moves, and a guard that each entry into a tool
// (QueryInterface, AddRef, Release, OnEvent) holds for the length of the
// call, where a plug-in makes its own module state current.
#pragma once

namespace ktools {

// One live object more (up) or less; interlocked, any thread.
void CountModuleObject(bool up);

// Made on entry to a tool and ended on return; the token EnterModule gives
// is handed back to LeaveModule.
void* EnterModule();
void LeaveModule(void* token);

class ModuleEntry {
public:
    ModuleEntry() : m_token(EnterModule()) {}
    ~ModuleEntry() { LeaveModule(m_token); }
    ModuleEntry(const ModuleEntry&) = delete;
    ModuleEntry& operator=(const ModuleEntry&) = delete;

private:
    void* m_token;
};

} // namespace ktools
