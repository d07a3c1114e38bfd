// Bounds-checked little-endian records.
#include "barcode/ui/flat_bytes.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace bcui {

namespace {

// Assembles the value byte by byte, so the result does not depend on the machine's byte order: 78
// 56 34 12 gives 0x12345678. Each byte is widened before its shift, as a plain int would overflow
// at the top byte. Four readable bytes are the caller's duty, met through Take.
std::uint32_t Le32(const BYTE* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

// Keeps the low 16 bits only, so 70000 would be written as 4464. Ranges have to be checked before
// the call.
void ByteWriter::I16(INT value)
{
    const auto v = static_cast<std::uint32_t>(value);
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
}

// Writes the lowest byte first: 258 becomes 02 01 00 00.
void ByteWriter::I32(INT value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) U8((v >> shift) & 0xFF);
}

void ByteWriter::F32(float value)
{
    I32(static_cast<INT>(std::bit_cast<std::uint32_t>(value)));
}

// The low half goes first, which ByteReader::F64 relies on.
void ByteWriter::F64(double value)
{
    const auto v = std::bit_cast<std::uint64_t>(value);
    I32(static_cast<INT>(static_cast<std::uint32_t>(v)));
    I32(static_cast<INT>(static_cast<std::uint32_t>(v >> 32)));
}

// Cut at the first zero byte, because the reader ends a text there and would take the rest for the
// next fields. An empty text is a single zero byte.
void ByteWriter::Text(std::string_view text)
{
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.push_back(0);
}

// Checks that the bytes are there before handing out a pointer and moving on. After a failure
// further calls return at once, so the first error message is kept and callers may make several
// reads before testing Ok(). The output of a failed read is left unchanged.
bool ByteReader::Take(size_t count, const char* what, const BYTE** at)
{
    if (!Ok()) return false;
    // Compares with what remains instead of adding count to the offset, so a huge count cannot
    // overflow.
    if (Remaining() < count) {
        m_error = (m_context.empty() ? std::string() : m_context + ": ") + what + " at offset " +
                  std::to_string(m_offset) + " runs past the end of the data (" + std::to_string(Remaining()) + " of " +
                  std::to_string(count) + " bytes left)";
        return false;
    }
    *at = m_bytes.data() + m_offset;
    m_offset += count;
    return true;
}

bool ByteReader::U8(BYTE* value, const char* what)
{
    const BYTE* p = nullptr;
    if (!Take(1, what, &p)) return false;
    *value = p[0];
    return true;
}

// Goes through int16_t to bring back the sign: FF FF is read as -1, not 65535.
bool ByteReader::I16(INT* value, const char* what)
{
    const BYTE* p = nullptr;
    if (!Take(2, what, &p)) return false;
    *value = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
    return true;
}

bool ByteReader::I32(INT* value, const char* what)
{
    const BYTE* p = nullptr;
    if (!Take(4, what, &p)) return false;
    *value = static_cast<INT>(Le32(p));
    return true;
}

bool ByteReader::F32(float* value, const char* what)
{
    const BYTE* p = nullptr;
    if (!Take(4, what, &p)) return false;
    *value = std::bit_cast<float>(Le32(p));
    return true;
}

bool ByteReader::F64(double* value, const char* what)
{
    const BYTE* p = nullptr;
    if (!Take(8, what, &p)) return false;
    *value = std::bit_cast<double>(static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32);
    return true;
}

// The search for the end byte stops at the end of the data, so an unterminated text is an error
// and not an overrun. The end byte is skipped but not returned: "AB" moves the offset by 3.
bool ByteReader::Text(std::string* value, const char* what)
{
    if (!Ok()) return false;
    const BYTE* start = m_bytes.data() + m_offset;
    const void* zero = Remaining() ? std::memchr(start, 0, Remaining()) : nullptr;
    if (!zero) {
        m_error = (m_context.empty() ? std::string() : m_context + ": ") + what + " at offset " +
                  std::to_string(m_offset) + " runs past the end of the data without its end byte";
        return false;
    }
    const size_t length = static_cast<size_t>(static_cast<const BYTE*>(zero) - start);
    value->assign(reinterpret_cast<const char*>(start), length);
    m_offset += length + 1;
    return true;
}

} // namespace bcui
