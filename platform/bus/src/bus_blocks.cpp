// The blocks of the suite's messages, read within their length.
#include "win/bus_messages.h"

#include <cstdint>
#include <cstring>

std::string KvOAReadString(const BYTE* data, size_t size)
{
    if (!data) return {};
    // The search stops at size, so five bytes "a.bmp" without a zero give all five characters.
    const void* end = std::memchr(data, 0, size);
    const size_t length = end ? size_t(static_cast<const BYTE*>(end) - data) : size;
    return std::string(reinterpret_cast<const char*>(data), length);
}

std::vector<BYTE> KvOAMakeString(const std::string& text)
{
    std::vector<BYTE> block(text.begin(), text.end());
    block.push_back(0);
    return block;
}

std::vector<BYTE> KvOAMakeWindowPosBlock(const int (&fields)[5])
{
    std::vector<BYTE> block(20, 0);
    for (int k = 0; k < 5; ++k) {
        // Narrowing to 16 bits before widening carries the sign up: 40000 is stored as -25536.
        const int32_t v = int16_t(fields[k]);
        std::memcpy(block.data() + 4 * k, &v, 4);
    }
    return block;
}

BOOL KvOAReadWindowPosBlock(const BYTE* data, size_t size, int (&fields)[5])
{
    // The length is checked before the first field is written, so a refused block leaves the
    // caller's values as they were.
    if (!data || size < 20) return FALSE;
    for (int k = 0; k < 5; ++k) {
        int32_t v = 0;
        std::memcpy(&v, data + 4 * k, 4);
        fields[k] = int16_t(v & 0xFFFF);
    }
    return TRUE;
}

std::vector<std::string> KvOAReadNameList(const BYTE* data, size_t size)
{
    std::vector<std::string> names;
    for (size_t at = 0; data && at < size;) {
        std::string name = KvOAReadString(data + at, size - at);
        // The first empty name ends the list.
        if (name.empty()) break;
        // Steps over the name and its zero, and must come before the move empties the name. For
        // "a", zero, "b" in 3 bytes the position goes 0, 2, 4; the last step passes the end and
        // the loop stops.
        at += name.size() + 1;
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<BYTE> KvOAMakeNameList(const std::vector<std::string>& names)
{
    std::vector<BYTE> block;
    for (const std::string& name : names) {
        // An empty name would end the list early; it names nothing anyway.
        if (name.empty()) continue;
        block.insert(block.end(), name.begin(), name.end());
        block.push_back(0);
    }
    // This extra zero is the empty name that ends the list: "a" and "b" take five bytes, and an
    // empty list is one zero byte.
    block.push_back(0);
    return block;
}

namespace {

// The field lists of the slide show reader and writer must both have this many entries, in the
// same order.
constexpr size_t kSlideFields = 5;

int readInt32(const BYTE* p)
{
    // The bytes are widened to unsigned first, because a top byte of 128 or more would not fit a
    // signed int when shifted by 24. Four FF bytes give -1.
    return int(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void writeInt32(std::vector<BYTE>* out, int value)
{
    const uint32_t v = uint32_t(value);
    // The low byte goes first, matching readInt32: 258 becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) out->push_back(BYTE(v >> shift));
}

} // namespace

BOOL KvOAReadSlideShowBlock(const BYTE* data, size_t size, KvOASlideShowBlock* out)
{
    if (!data || !out || size < kSlideFields * 4) return FALSE;
    int* fields[kSlideFields] = {&out->noLimit, &out->delay, &out->repeat, &out->showNames, &out->folderMode};
    for (size_t i = 0; i < kSlideFields; ++i) *fields[i] = readInt32(data + 4 * i);
    // A block of exactly 20 bytes is valid and gives an empty list, replacing names already in
    // out.
    out->names = KvOAReadNameList(data + 4 * kSlideFields, size - 4 * kSlideFields);
    return TRUE;
}

std::vector<BYTE> KvOAMakeSlideShowBlock(const KvOASlideShowBlock& block)
{
    std::vector<BYTE> out;
    for (int v : {block.noLimit, block.delay, block.repeat, block.showNames, block.folderMode}) writeInt32(&out, v);
    const std::vector<BYTE> names = KvOAMakeNameList(block.names);
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

BOOL KvOAReadPrintBlock(const BYTE* data, size_t size, KvOAPrintBlock* out)
{
    if (!data || !out || size < 16) return FALSE;
    int* fields[4] = {&out->information, &out->wholeFolder, &out->pageSelection, &out->sizeIndex};
    // All four fields are taken at their full 32 bits; the narrowing of the last two is done by
    // KvOAMakePrintBlock.
    for (size_t i = 0; i < 4; ++i) *fields[i] = readInt32(data + 4 * i);
    out->names = KvOAReadNameList(data + 16, size - 16);
    return TRUE;
}

std::vector<BYTE> KvOAMakePrintBlock(const KvOAPrintBlock& block)
{
    std::vector<BYTE> out;
    for (int v :
         {block.information, block.wholeFolder, int(int16_t(block.pageSelection)), int(int16_t(block.sizeIndex))})
        writeInt32(&out, v);
    const std::vector<BYTE> names = KvOAMakeNameList(block.names);
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

std::vector<BYTE> KvOAMakePrintDataBlock(const int (&fields)[4])
{
    std::vector<BYTE> out;
    for (int k = 0; k < 4; ++k) writeInt32(&out, k < 2 ? fields[k] : int(int16_t(fields[k])));
    // Brings the block to 20 bytes. The reader needs the first 16 and does not look at this field.
    writeInt32(&out, 0);
    return out;
}

BOOL KvOAReadPrintDataBlock(const BYTE* data, size_t size, int (&fields)[4])
{
    if (!data || size < 16) return FALSE;
    for (int k = 0; k < 4; ++k) fields[k] = readInt32(data + 4 * k);
    // The low half is read as signed, so 65535 becomes -1 whatever the upper half holds.
    fields[2] = int16_t(fields[2] & 0xFFFF);
    fields[3] = int16_t(fields[3] & 0xFFFF);
    return TRUE;
}
