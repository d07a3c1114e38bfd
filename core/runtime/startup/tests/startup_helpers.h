// What the start-up tests share: the stand-ins of KmfFakes.dll, named to the
// class-object table by full path for the classes whose subsystems are not
// built yet, the stand-in library's state, and threads registered with the
// library.
#pragma once

#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/library_testing.h"
#include "kmf_fakes.h"
#include "win/handle.h"
#include "win/module.h"
#include "win/sync.h"
#include "win/thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>

namespace kmf_test {

// The classes KmfFakes.dll stands in for.
inline const CLSID* const kStandInClasses[] = {&CLSID_CFontService, &CLSID_CSystemFontProvider, &CLSID_CDocUnknown};

class StandIns : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (const CLSID* clsid : kStandInClasses) ASSERT_EQ(KmfSetClassOverride(*clsid, KMF_FAKES_PATH), S_OK);
    }
    void TearDown() override
    {
        for (const CLSID* clsid : kStandInClasses) KmfSetClassOverride(*clsid, nullptr);
    }
};

// Once per test program, however many of its files include this.
inline ::testing::Environment* const kStandIns = ::testing::AddGlobalTestEnvironment(new StandIns);

// The state of the stand-in library while it is loaded, else null.
inline KmfFakeState* Fakes()
{
    HMODULE module = GetModuleHandleA(KMF_FAKES_PATH);
    if (!module) return nullptr;
    auto state = kvGetProc<KmfFakesStateProc>(module, KMF_FAKES_STATE_PROC);
    return state ? state() : nullptr;
}

// A thread that runs body between KmfThreadInit(0) and KmfThreadDone(0);
// id() is the thread's id once the constructor has returned.
class RegisteredThread {
public:
    explicit RegisteredThread(std::function<void()> body)
    {
        HANDLE registered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this, registered, body = std::move(body)] {
            KmfThreadInit(0);
            id_ = GetCurrentThreadId();
            SetEvent(registered);
            body();
            KmfThreadDone(0);
        });
        WaitForSingleObject(registered, INFINITE);
        CloseHandle(registered);
    }
    ~RegisteredThread() { join(); }
    RegisteredThread(const RegisteredThread&) = delete;
    RegisteredThread& operator=(const RegisteredThread&) = delete;

    DWORD id() const { return id_; }
    void join()
    {
        if (thread_.joinable()) thread_.join();
    }

private:
    DWORD id_ = 0;
    std::thread thread_;
};

} // namespace kmf_test
