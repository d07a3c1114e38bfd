// Version, system information, computer and user names, MulDiv.
#include "win/kernel.h"

#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info)
{
    // The caller states by the size which of the two structures it passed. With another size
    // nothing is written, as the extent of its memory is unknown.
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                  info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const DWORD size = info->dwOSVersionInfoSize;
    // Clears what follows the size member, which comes first and keeps the caller's value.
    std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
    info->dwMajorVersion = KV_WINVER_MAJOR;
    info->dwMinorVersion = KV_WINVER_MINOR;
    info->dwBuildNumber = KV_WINVER_BUILD;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::snprintf(info->szCSDVersion, sizeof info->szCSDVersion, "Service Pack 1");
    // The further members may be written only for the larger structure; with the smaller one they
    // would lie past the caller's memory.
    if (size == sizeof(OSVERSIONINFOEXA)) {
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
        ex->wServicePackMajor = 1;
        ex->wProductType = VER_NT_WORKSTATION;
    }
    return TRUE;
}

DWORD WINAPI GetVersion()
{
    // Major version in the low byte, minor in the next, build in the high word: 6, 1 and 7601
    // would give 0x1DB10106.
    return static_cast<DWORD>(KV_WINVER_MAJOR | (KV_WINVER_MINOR << 8) | (KV_WINVER_BUILD << 16));
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO si)
{
    std::memset(si, 0, sizeof(*si));
#if defined(__x86_64__)
    si->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    si->dwProcessorType = PROCESSOR_AMD_X8664;
#elif defined(__aarch64__)
    si->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
    si->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    long page = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it cannot tell, and the fallback keeps that from becoming a huge
    // unsigned size.
    si->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    si->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(0x10000));
    si->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(0x7FFFFFFEFFFFull));
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    si->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
    // One bit for each processor, so 4 give 0xF. Shifting a 64-bit one by 64 is undefined, hence
    // the separate full mask.
    si->dwActiveProcessorMask =
        si->dwNumberOfProcessors >= 64 ? ~DWORD_PTR(0) : ((DWORD_PTR(1) << si->dwNumberOfProcessors) - 1);
    si->dwAllocationGranularity = 65536;
    si->wProcessorLevel = 6;
}

BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX ms)
{
    if (!ms || ms->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct sysinfo si;
    if (sysinfo(&si) != 0) {
        SetLastError(kvErrorFromErrno(errno));
        return FALSE;
    }
    // sysinfo counts in blocks of mem_unit bytes, and a unit of 0 is taken as single bytes.
    ULONGLONG unit = si.mem_unit ? si.mem_unit : 1;
    ms->ullTotalPhys = si.totalram * unit;
    ms->ullAvailPhys = (si.freeram + si.bufferram) * unit;
    // The page file figures count RAM and swap together, not swap alone.
    ms->ullTotalPageFile = (si.totalram + si.totalswap) * unit;
    ms->ullAvailPageFile = (si.freeram + si.freeswap) * unit;
    ms->ullTotalVirtual = 0x7FFFFFFEFFFFull;
    ms->ullAvailVirtual = ms->ullTotalVirtual;
    ms->ullAvailExtendedVirtual = 0;
    // With 8 GB in total and 2 GB available this is 100 - 25 = 75. The test keeps a total of 0
    // from dividing.
    ms->dwMemoryLoad = ms->ullTotalPhys ? static_cast<DWORD>(100 - (ms->ullAvailPhys * 100 / ms->ullTotalPhys)) : 0;
    return TRUE;
}

// On success nSize becomes the length without the NUL; when the buffer is missing or too small it
// becomes the size needed with the NUL.
BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize)
{
    if (!nSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char host[256] = {};
    // One byte less is offered than the zeroed array holds, so a name cut to fit still ends in a
    // NUL.
    if (gethostname(host, sizeof host - 1) != 0) std::snprintf(host, sizeof host, "localhost");
    std::string name = host;
    // Keeps the part before the first dot: "pc1.lan" becomes "PC1" and needs a buffer of 4.
    if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!lpBuffer || *nSize <= name.size()) {
        *nSize = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), name.size() + 1);
    *nSize = static_cast<DWORD>(name.size());
    return TRUE;
}

// Unlike GetComputerNameA, this counts the NUL in the size on success too, and reports a short
// buffer with another error code.
BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer)
{
    if (!pcbBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    struct passwd pw, *result = nullptr;
    char buf[4096];
    // The account of the effective user comes first, and USER is asked only when that gives no
    // name. With neither, the name is empty and the call still succeeds, with size 1.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_name)
        name = result->pw_name;
    else if (const char* u = getenv("USER"))
        name = u;
    if (!lpBuffer || *pcbBuffer <= name.size()) {
        *pcbBuffer = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), name.size() + 1);
    *pcbBuffer = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    // -1 stands for a zero denominator and for a result out of range, but it can also be a true
    // quotient, so callers cannot tell them apart by value.
    if (nDenominator == 0) return -1;
    // Two 32-bit factors give at most 2^62, which fits in 64 bits, so only the final quotient
    // needs a range check.
    long long product = static_cast<long long>(nNumber) * nNumerator;
    long long d = nDenominator;
    // Round half away from zero.
    bool negative = (product < 0) != (d < 0);
    long long ap = product < 0 ? -product : product;
    long long ad = d < 0 ? -d : d;
    // Half the divisor is added to the magnitudes and the sign put back afterwards: 7 * 1 / 2
    // gives (7 + 1) / 2 = 4, and -7 gives -4.
    long long q = (ap + ad / 2) / ad;
    long long r = negative ? -q : q;
    if (r > 0x7FFFFFFFLL || r < -0x7FFFFFFFLL - 1) return -1;
    return static_cast<int>(r);
}
