// Little-endian byte records without padding: the flat form of the
// designer's items and documents. The reader never reads past its bytes; its
// first failure sticks and says where it happened.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace bcui {

class ByteWriter {
public:
    void U8(UINT value) { m_bytes.push_back(static_cast<BYTE>(value)); }
    void I16(INT value); // the low 16 bits
    void I32(INT value);
    void F32(float value);
    void F64(double value);
    // The bytes of the text up to its first zero byte, then one zero byte.
    void Text(std::string_view text);

    size_t Size() const { return m_bytes.size(); }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    std::vector<BYTE> Take() { return std::move(m_bytes); }

private:
    std::vector<BYTE> m_bytes;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const BYTE> bytes) : m_bytes(bytes) {}

    // Each read fails (and every later one with it) when the bytes end first.
    bool U8(BYTE* value, const char* what);
    bool I16(INT* value, const char* what); // sign-extended
    bool I32(INT* value, const char* what);
    bool F32(float* value, const char* what);
    bool F64(double* value, const char* what);
    // A text that ends with a zero byte within the bytes.
    bool Text(std::string* value, const char* what);

    bool Ok() const { return m_error.empty(); }
    // What could not be read, and at which offset.
    const std::string& Error() const { return m_error; }
    size_t Offset() const { return m_offset; }
    size_t Remaining() const { return m_bytes.size() - m_offset; }
    // Prefixes the error with the record it occurred in ("item 3: ...").
    void SetContext(std::string context) { m_context = std::move(context); }

private:
    bool Take(size_t count, const char* what, const BYTE** at);
    std::span<const BYTE> m_bytes;
    size_t m_offset = 0;
    std::string m_context;
    std::string m_error;
};

} // namespace bcui
