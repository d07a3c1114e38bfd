// Tests that touch the registry get a database of their own, and read and
// write raw values below the bar-code library's root "Software".
#pragma once

#include <gtest/gtest.h>
#include "kv_test_scratch.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "win/registry.h"

namespace bcuitest {

// Points KAVREN_REGISTRY at a database file in a new temporary folder before the first test runs,
// and deletes that folder with its contents after the last one. The tests of one program run share
// this database, so values stay until something deletes them.
class PrivateRegistry : public ::testing::Environment {
public:
    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the six X's, so it needs a writable string
        // that ends in them.
        std::string templ = (KvTestScratch() / "kv-bcui-registry-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        setenv("KAVREN_REGISTRY", (m_dir / "registry.db").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

private:
    std::filesystem::path m_dir;
};

inline std::string UserKey(const std::string& key)
{
    return "Software\\" + key;
}

inline void DeleteUserKey(const std::string& key)
{
    // The result is ignored, so a key that does not exist yet is no failure.
    RegDeleteTreeA(HKEY_CURRENT_USER, UserKey(key).c_str());
}

inline void SetRaw(const std::string& key, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY k = nullptr;
    // A fatal assertion leaves just this helper; the calling test goes on after it.
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, UserKey(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(k);
}

inline void SetDword(const std::string& key, const char* name, DWORD value)
{
    SetRaw(key, name, REG_DWORD, &value, sizeof value);
}

inline void SetText(const std::string& key, const char* name, const std::string& value)
{
    // The size counts the terminating zero: "12" is stored as three bytes.
    SetRaw(key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

// The value's type and bytes; false when it is missing.
inline bool GetRaw(const std::string& key, const char* name, DWORD* type, std::string* data)
{
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, UserKey(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // Asked without a buffer, the call reports the type and size; the second call then fills a
    // string of that size.
    bool ok = RegQueryValueExA(k, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
        data->assign(size, '\0');
        ok = RegQueryValueExA(k, name, nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(k);
    return ok;
}

inline DWORD GetDword(const std::string& key, const char* name)
{
    DWORD type = 0;
    std::string data;
    EXPECT_TRUE(GetRaw(key, name, &type, &data)) << key << "\\" << name;
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << name;
    DWORD v = 0;
    // The expectations above don't stop the helper, so a missing value or one of another size ends
    // here as 0.
    if (data.size() == 4) std::memcpy(&v, data.data(), 4);
    return v;
}

// A REG_SZ value without its terminating zero.
inline std::string GetText(const std::string& key, const char* name)
{
    DWORD type = 0;
    std::string data;
    EXPECT_TRUE(GetRaw(key, name, &type, &data)) << key << "\\" << name;
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << name;
    if (!data.empty() && data.back() == '\0') data.pop_back();
    return data;
}

} // namespace bcuitest
