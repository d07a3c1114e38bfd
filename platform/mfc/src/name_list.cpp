// File lists between their NameList and their automation form.
#include "mfc/name_list.h"

#include <cstring>
#include <string>
#include <vector>

// Converts file lists between a block of zero-terminated names closed by an empty name and a
// one-dimensional automation array of strings. NameListToVariant builds the array, and
// NameListFromArray checks one and either measures it or writes it as a block. NamesFromArray
// calls the latter twice, first for the size and then for the bytes, and splits the result into
// strings.
int NameListToVariant(const char* list, size_t length, VARIANT* out)
{
    VariantInit(out);
    std::vector<std::string> names;
    size_t at = 0;
    // The block may end at an empty name or at length: "a\0bc\0\0" with length 6 gives "a" and
    // "bc" and stops at offset 5.
    while (list && at < length && list[at]) {
        const void* zero = std::memchr(list + at, 0, length - at);
        const size_t end = zero ? size_t(static_cast<const char*>(zero) - list) : length;
        names.emplace_back(list + at, end - at);
        at = end + 1;
    }
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, ULONG(names.size()));
    if (!array) AfxThrowOleDispatchException(1004, "Out of Memory");
    for (LONG i = 0; i < LONG(names.size()); ++i) {
        BSTR name = kvBstrFromUtf8(names[size_t(i)].c_str());
        const HRESULT hr = name ? SafeArrayPutElement(array, &i, name) : E_OUTOFMEMORY;
        // SafeArrayPutElement stores its own copy of the string, so this one is freed whether the
        // call succeeded or not.
        SysFreeString(name);
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            AfxThrowOleDispatchException(1003, "Unexpected Failure in GetArray method");
        }
    }
    out->vt = VT_ARRAY | VT_BSTR;
    out->parray = array;
    return int(names.size());
}

// Without a buffer the result is the bytes to allocate; with one it is the number of names
// written, 0 for an empty array or a failure. A wrong type or dimension throws.
size_t NameListFromArray(const VARIANT& list, char* buffer, size_t bufferSize, UINT descriptionId)
{
    if (list.vt != (VT_ARRAY | VT_BSTR) || !list.parray) AfxThrowOleDispatchException(1001, descriptionId);
    if (SafeArrayGetDim(list.parray) != 1) AfxThrowOleDispatchException(1002, descriptionId);
    const auto terminate = [&] {
        if (buffer && bufferSize) buffer[0] = 0;
    };
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(list.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(list.parray, 1, &upper)) ||
        upper < lower) {
        terminate();
        return buffer ? 0 : 10;
    }
    // The size starts with 10 spare bytes: "a" and "bc" give 10 + 2 + 3 = 15, while the block
    // itself takes 6.
    size_t need = 10, used = 0, count = 0;
    for (LONG i = lower; i <= upper; ++i) {
        BSTR item = nullptr;
        if (FAILED(SafeArrayGetElement(list.parray, &i, &item))) {
            terminate();
            return 0;
        }
        const std::string name = kvBstrToUtf8(item);
        SysFreeString(item);
        need += name.size() + 1;
        if (!buffer) continue;
        // The name, its zero and the list's final zero must fit.
        if (used + name.size() + 2 > bufferSize) {
            terminate();
            return 0;
        }
        std::memcpy(buffer + used, name.c_str(), name.size() + 1);
        used += name.size() + 1;
        ++count;
    }
    if (!buffer) return need;
    buffer[used] = 0;
    return count;
}

std::vector<std::string> NamesFromArray(const VARIANT& list, UINT descriptionId)
{
    const size_t size = NameListFromArray(list, nullptr, 0, descriptionId);
    std::vector<char> block(size, 0);
    std::vector<std::string> names;
    // A result of 0 covers both an empty array and a failed read; either way the caller gets no
    // names.
    if (!NameListFromArray(list, block.data(), block.size(), descriptionId)) return names;
    for (size_t at = 0; at < block.size() && block[at];) {
        names.emplace_back(block.data() + at);
        at += names.back().size() + 1;
    }
    return names;
}
