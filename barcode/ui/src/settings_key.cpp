// Registry values of the bar-code settings that a save writes only when
// changed.
#include "settings_key.h"

#include "kmf/runtime/reg_settings.h"
#include "win/registry.h"

// The path is part of the map key, so equal value names under two registry keys stay apart. A
// later note replaces the earlier one.
void ReadValues::Note(const std::string& key, const char* name, Value value)
{
    m_values[key + '\\' + name] = std::move(value);
}

bool ReadValues::Unchanged(const std::string& key, const char* name, const Value& value) const
{
    const auto it = m_values.find(key + '\\' + name);
    // A value that was never noted counts as changed, which leads to a write.
    return it != m_values.end() && it->second == value;
}

INT SettingsKey::Int(const char* name, INT def, INT min, INT max) const
{
    const INT value = LoadRegInt(m_key, name, def, min, max, 0);
    m_read->Note(m_path, name, value);
    return value;
}

BOOL SettingsKey::Flag(const char* name, BOOL def) const
{
    const BOOL value = LoadRegBOOL(m_key, name, def, 0);
    // Noted as an INT because PutFlag goes through Put, which compares and notes an INT.
    m_read->Note(m_path, name, INT(value));
    return value;
}

float SettingsKey::Float(const char* name, float def, float min, float max) const
{
    const float value = LoadRegFloat(m_key, name, def, min, max, 0);
    m_read->Note(m_path, name, value);
    return value;
}

std::string SettingsKey::Text(const char* name, const std::string& def) const
{
    std::string value(static_cast<const char*>(LoadRegString(m_key, name, def.c_str(), 0)));
    m_read->Note(m_path, name, value);
    return value;
}

bool SettingsKey::Kept(const char* name, const ReadValues::Value& value, DWORD type) const
{
    // The comparison in memory comes first, so a changed value is written without opening the
    // registry here.
    if (!m_read->Unchanged(m_path, name, value)) return false;
    // A value missing (a first run) or of another form is written, as a
    // read would not take it.
    HKEY root = GetRegRootKey(0);
    // Without a root key nothing can be confirmed, so the caller goes on to its save call.
    if (!root) return false;
    HKEY key = nullptr;
    bool stored = false;
    if (RegOpenKeyExA(root, m_key, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD found = 0, size = 0;
        // With no data buffer the query returns only type and size. The content is deliberately
        // not compared: a number needs four bytes, a text may have any length.
        stored = RegQueryValueExA(key, name, nullptr, &found, nullptr, &size) == ERROR_SUCCESS && found == type &&
                 (type != REG_DWORD || size == sizeof(DWORD));
        RegCloseKey(key);
    }
    RegCloseKey(root);
    return stored;
}

void SettingsKey::Put(const char* name, INT value) const
{
    if (Kept(name, value, REG_DWORD)) return;
    SaveRegInt(m_key, name, value, 0);
    // Noting the written value lets a second save of the same number be skipped.
    m_read->Note(m_path, name, value);
}

void SettingsKey::PutFloat(const char* name, double value) const
{
    // Narrowed before comparing, since Float notes a float. A double 0.1 differs from the float
    // 0.1 and would look changed at each save.
    const float stored = static_cast<float>(value);
    // The form looked for is REG_SZ: a float counts as kept only when it is stored as text.
    if (Kept(name, stored, REG_SZ)) return;
    SaveRegFloat(m_key, name, stored, 0);
    m_read->Note(m_path, name, stored);
}

void SettingsKey::PutText(const char* name, const std::string& value) const
{
    if (Kept(name, value, REG_SZ)) return;
    SaveRegString(m_key, name, value.c_str(), 0);
    m_read->Note(m_path, name, value);
}
