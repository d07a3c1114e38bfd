// What a settings object read from the registry, value by value. Its save
// writes back only the values this program changed since, so that two
// programs on one registry keep each other's changes; a value changed in
// both is the last writer's.
#pragma once

#include <map>
#include <string>
#include <variant>

#include "win/types.h"

class ReadValues {
public:
    // Numbers and flags, floats (stored as text) and texts, as read.
    using Value = std::variant<INT, float, std::string>;

    void Clear() { m_values.clear(); }
    // Notes the value read (or just written) as key\name.
    void Note(const std::string& key, const char* name, Value value);
    // True when the value is the one noted as key\name; false for one never
    // read, which a save writes.
    bool Unchanged(const std::string& key, const char* name, const Value& value) const;

private:
    std::map<std::string, Value> m_values;
};
