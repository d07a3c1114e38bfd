// File permissions as an ordinary user has them, for tests of folders that
// cannot be written and files that cannot be read: while the scope lives,
// the calling thread runs without the capabilities that let a superuser
// pass over them. Outside a superuser's process it changes nothing.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class KvWithoutPermissionOverride {
public:
    KvWithoutPermissionOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~KvWithoutPermissionOverride()
    {
        if (m_lowered) ::syscall(SYS_capset, &m_header, m_saved);
    }
    KvWithoutPermissionOverride(const KvWithoutPermissionOverride&) = delete;
    KvWithoutPermissionOverride& operator=(const KvWithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};
