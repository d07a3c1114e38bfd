// A registry key of the bar-code settings below the library's root. Reads
// note what they read; a write is left out when the value is the one read
// and the registry still holds a value of its name and form, so what
// another program wrote meanwhile stays.
#pragma once

#include <string>

#include "barcode/ui/read_values.h"
#include "kmf/runtime/kstring.h"

class SettingsKey {
public:
    SettingsKey(const char* path, ReadValues* read) : m_path(path), m_key(path), m_read(read) {}

    INT Int(const char* name, INT def, INT min, INT max) const;
    BOOL Flag(const char* name, BOOL def) const;
    float Float(const char* name, float def, float min, float max) const;
    std::string Text(const char* name, const std::string& def) const;

    void Put(const char* name, INT value) const;
    void PutFlag(const char* name, BOOL value) const { Put(name, value); }
    void PutFloat(const char* name, double value) const;
    void PutText(const char* name, const std::string& value) const;

private:
    // True when the value is unchanged since it was read and stored in the
    // form a write would give it (type, and size for a number).
    bool Kept(const char* name, const ReadValues::Value& value, DWORD type) const;

    std::string m_path;
    CKString m_key;
    ReadValues* m_read;
};
