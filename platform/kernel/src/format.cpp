// FormatMessageA: inserts, escapes, argument arrays and va_lists, system texts.
#include "win/kernel.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Builds message texts from a caller's string or from the table of system texts and expands the
// inserts and escapes in them. FormatMessageA picks the text, then scanInserts works out how each
// numbered argument must be fetched. The arguments are read once, in order, into pointer-sized
// values, and a second pass renders each insert through parseConversion and formatValue. Both
// passes must read the insert syntax alike, because the second indexes the values by the numbers
// the first one found. The result goes to the caller's buffer or to a block from LocalAlloc.
struct SystemText {
    DWORD id;
    const char* text;
};

// Texts for the error codes the layer reports.
const SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, "The operation succeeded."},
    {ERROR_INVALID_FUNCTION, "The function is not valid here."},
    {ERROR_FILE_NOT_FOUND, "The file could not be found."},
    {ERROR_PATH_NOT_FOUND, "The path could not be found."},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open."},
    {ERROR_ACCESS_DENIED, "Access was denied."},
    {ERROR_INVALID_HANDLE, "The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory for this operation."},
    {ERROR_BAD_FORMAT, "The file has a format that cannot be used."},
    {ERROR_INVALID_DATA, "The data is not valid."},
    {ERROR_OUTOFMEMORY, "There is not enough memory to finish this operation."},
    {ERROR_NOT_SAME_DEVICE, "The file cannot be moved to a different device."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_SEEK, "The position in the file could not be set."},
    {ERROR_WRITE_FAULT, "The data could not be written."},
    {ERROR_READ_FAULT, "The data could not be read."},
    {ERROR_GEN_FAILURE, "A device does not work."},
    {ERROR_SHARING_VIOLATION, "The file is in use."},
    {ERROR_LOCK_VIOLATION, "A part of the file is locked."},
    {ERROR_HANDLE_EOF, "The end of the file was reached."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file already exists."},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {ERROR_BUFFER_OVERFLOW, "The name is too long."},
    {ERROR_DISK_FULL, "The disk is full."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not available."},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data."},
    {ERROR_INVALID_NAME, "The file name, folder name or volume label is not valid."},
    {ERROR_MOD_NOT_FOUND, "The module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The procedure could not be found in the module."},
    {ERROR_NEGATIVE_SEEK, "The file position would be before the start of the file."},
    {ERROR_DIR_NOT_EMPTY, "The folder is not empty."},
    {ERROR_DISCARDED, "The memory block was discarded."},
    {ERROR_NOT_LOCKED, "The memory block was not locked."},
    {ERROR_BAD_PATHNAME, "The path is not valid."},
    {ERROR_ALREADY_EXISTS, "The file or object already exists."},
    {ERROR_BAD_EXE_FORMAT, "The file is not a program or module for this system."},
    {ERROR_ENVVAR_NOT_FOUND, "The environment variable is not set."},
    {ERROR_FILENAME_EXCED_RANGE, "The file name is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "There are no more items."},
    {ERROR_DIRECTORY, "The name is not a folder."},
    {ERROR_NOT_OWNER, "The caller does not own the mutex."},
    {ERROR_TOO_MANY_POSTS, "The semaphore count would exceed its maximum."},
    {ERROR_MR_MID_NOT_FOUND, "No text is known for message number %1."},
    {ERROR_INVALID_ADDRESS, "The address is not valid."},
    {ERROR_ARITHMETIC_OVERFLOW, "The arithmetic result is too large."},
    {ERROR_ABANDONED_WAIT_0, "The owner of the mutex ended without releasing it."},
    {ERROR_NOACCESS, "The memory could not be accessed."},
    {ERROR_INVALID_FLAGS, "The flags are not valid."},
    {ERROR_BADDB, "The configuration database is damaged."},
    {ERROR_BADKEY, "The configuration key is not valid."},
    {ERROR_CANTOPEN, "The configuration key could not be opened."},
    {ERROR_CANTREAD, "The configuration key could not be read."},
    {ERROR_CANTWRITE, "The configuration key could not be written."},
    {ERROR_REGISTRY_CORRUPT, "The configuration database is corrupt."},
    {ERROR_KEY_DELETED, "The configuration key has been deleted."},
    {ERROR_NO_UNICODE_TRANSLATION, "A character has no mapping in the target code page."},
    {ERROR_DLL_INIT_FAILED, "The module could not be initialised."},
    {ERROR_INVALID_WINDOW_HANDLE, "The window handle is not valid."},
    {ERROR_CLASS_ALREADY_EXISTS, "The window class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, "The window class does not exist."},
    {ERROR_INVALID_INDEX, "The index is not valid."},
    {ERROR_NO_SYSTEM_RESOURCES, "There are not enough system resources to finish the operation."},
    {ERROR_TIMEOUT, "The operation timed out."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The resource type could not be found."},
    {ERROR_CANT_RESOLVE_FILENAME, "The file name could not be resolved."},
};

// Searches the table from the start and returns a pointer to a string literal, which the caller
// must not free, or nullptr for an unknown id. For example, 0x80070002 is cut to 2 and finds the
// text of Win32 code 2.
const char* systemText(DWORD id)
{
    // HRESULT_FROM_WIN32 codes share the texts of their Win32 codes.
    if ((id & 0xFFFF0000u) == 0x80070000u) id &= 0xFFFFu;
    for (const auto& t : kSystemTexts)
        if (t.id == id) return t.text;
    return nullptr;
}

// How an insert's argument is fetched from a va_list: once, for all its
// uses. A text may use one insert with several conversions (a translation
// that writes "%1!d!" beside "%1"): the argument is then fetched whole, as a
// pointer-sized value, so that no use sees it cut to 32 bits.
struct Insert {
    // Stays false for a number the text skips: "%1 %3" leaves the second entry unused, yet that
    // entry still takes up an argument.
    bool used = false;
    bool onlyFloating = true; // every use a floating conversion
    bool wide = false;        // some use reads a pointer or a 64-bit value
};

// Win32's printf dialect: 'l' is 32-bit, I64 64-bit, I pointer-sized, S/ls/ws wide text.
struct Conversion {
    // Kept without the leading '%'. It may hold a '*', which makes formatValue return an empty
    // string.
    std::string flags; // flags, width, precision
    // The default serves a conversion that names no type: "!5!" is rendered as "%5s".
    char type = 's';
    // formatValue prints Long64 and Pointer alike as 64-bit numbers; Int cuts the value to its low
    // 32 bits.
    enum Size { Int, Long64, Pointer } size = Int;
    bool wide = false;
    bool floating = false;
};

// Widths and precisions above this count as this (win/format.h).
constexpr int kMaxField = KV_FORMAT_MAX_FIELD;

// A run of digits, saturated at kMaxField.
int parseField(const std::string& text, size_t& i)
{
    // Growth stops once the value reaches the limit, but the loop still consumes the remaining
    // digits, so that i ends behind the whole run and the rest of the conversion is read from the
    // right place.
    int value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < kMaxField) value = value * 10 + (text[i] - '0');
    return value > kMaxField ? kMaxField : value;
}

// Splits the text between the exclamation marks. "-08.3I64x" gives the flags "-0", the width 8 and
// the precision ".3", joined as "-08.3", then the size Long64 and the type 'x'. Text after the
// type letter is ignored.
Conversion parseConversion(const std::string& conversion)
{
    Conversion c;
    size_t i = 0;
    // Flags, width and precision are rebuilt from what they say, so that
    // snprintf only ever sees a well-formed specification.
    while (i < conversion.size() && std::strchr("-+ #0", conversion[i])) c.flags += conversion[i++];
    if (i < conversion.size() && conversion[i] == '*') {
        // The star is kept as a marker that formatValue looks for.
        c.flags += conversion[i++];
    } else if (i < conversion.size() && conversion[i] >= '0' && conversion[i] <= '9') {
        c.flags += std::to_string(parseField(conversion, i));
    }
    if (i < conversion.size() && conversion[i] == '.') {
        // A dot without digits becomes ".0", which is what a bare dot means to printf.
        ++i;
        if (i < conversion.size() && conversion[i] == '*')
            c.flags += std::string(".") + conversion[i++];
        else
            c.flags += "." + std::to_string(parseField(conversion, i));
    }
    // Takes size prefixes until something else appears. The longer ones must be tested first: if a
    // bare 'I' were tried before "I64", the '6' would be left over and taken for the type.
    while (i < conversion.size()) {
        char ch = conversion[i];
        if (conversion.compare(i, 3, "I64") == 0) {
            c.size = Conversion::Long64;
            i += 3;
        } else if (conversion.compare(i, 3, "I32") == 0) {
            // Adds nothing, since Int is 32-bit already.
            i += 3;
        } else if (ch == 'I' || ch == 'z' || ch == 't' || ch == 'j') {
            c.size = Conversion::Pointer;
            ++i;
        } else if (conversion.compare(i, 2, "ll") == 0) {
            c.size = Conversion::Long64;
            i += 2;
        } else if (ch == 'l' || ch == 'w') {
            c.wide = true; // for s and c; integers stay 32-bit
            ++i;
        } else if (ch == 'h') {
            ++i;
        } else {
            break;
        }
    }
    // With nothing left, the type stays 's'.
    if (i < conversion.size()) c.type = conversion[i];
    // The capital letters fold into 's' and 'c' with the wide mark set, so formatValue needs one
    // case for each.
    if (c.type == 'S' || c.type == 'C') {
        c.wide = true;
        c.type = static_cast<char>(c.type == 'S' ? 's' : 'c');
    }
    // An 'l' before a number has no effect: "ld" set the mark above, loses it here and keeps the
    // size Int.
    if (c.type != 's' && c.type != 'c') c.wide = false;
    c.floating = std::strchr("eEfFgGaA", c.type) != nullptr;
    return c;
}

// The value is the raw argument; the conversion alone decides whether its bits are a text pointer,
// an integer or a double. The caller must therefore have fetched it to suit the conversion.
std::string formatValue(const Conversion& c, DWORD_PTR value)
{
    // With a star left in, snprintf would look for a width argument that run does not pass.
    if (c.flags.find('*') != std::string::npos) return {}; // variable widths are not offered
    std::string fmt = "%" + c.flags;
    std::vector<char> buf(64);
    auto run = [&](auto v, const std::string& f) {
        int n = std::snprintf(buf.data(), buf.size(), f.c_str(), v);
        // snprintf returns the full length without the terminator, so a result of 64 or more did
        // not fit the first buffer. A length of 64 needs 65 bytes, hence the one added before the
        // second call.
        if (n >= static_cast<int>(buf.size())) {
            buf.resize(static_cast<size_t>(n) + 1);
            std::snprintf(buf.data(), buf.size(), f.c_str(), v);
        }
        // An error or an empty result both give an empty string.
        return std::string(buf.data(), n > 0 ? static_cast<size_t>(n) : 0);
    };
    switch (c.type) {
    case 's': {
        // Wide text is turned into UTF-8 first, so width and precision count bytes of the UTF-8
        // form.
        std::string text;
        if (c.wide)
            text = kvWideToUtf8(reinterpret_cast<LPCWSTR>(value));
        else
            text = value ? reinterpret_cast<const char*>(value) : "(null)";
        // Repeated for both branches, so that a null wide pointer prints the same text as a null
        // narrow one.
        if (!value) text = "(null)";
        return run(text.c_str(), fmt + "s");
    }
    case 'c': {
        // Printed through "%s", because one wide character can become several UTF-8 bytes, which
        // "%c" could not print. A zero character prints nothing but its padding.
        std::string text;
        if (c.wide) {
            WCHAR w[2] = {static_cast<WCHAR>(value), 0};
            text = kvWideToUtf8(w);
        } else {
            text = std::string(1, static_cast<char>(value));
        }
        return run(text.c_str(), fmt + "s");
    }
    case 'd':
    case 'i':
        if (c.size == Conversion::Long64 || c.size == Conversion::Pointer)
            return run(static_cast<long long>(value), fmt + "lld");
        // The upper half of the value is dropped before the sign is read, so an argument fetched
        // whole for another use of the insert still prints as a 32-bit number.
        return run(static_cast<int>(static_cast<INT>(value)), fmt + "d");
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        if (c.size == Conversion::Long64 || c.size == Conversion::Pointer)
            return run(static_cast<unsigned long long>(value), fmt + "ll" + c.type);
        // Keeps the low 32 bits: 0xFFFFFFFF00000001 prints as 1 here, but in full with an I64
        // prefix.
        return run(static_cast<unsigned>(static_cast<DWORD>(value)), fmt + c.type);
    case 'p': return run(reinterpret_cast<void*>(value), fmt + "p");
    default:
        if (c.floating) {
            double d;
            // The double travels as its bit pattern and is copied back, not converted, so both
            // types must have the same size.
            static_assert(sizeof(d) == sizeof(value));
            std::memcpy(&d, &value, sizeof d);
            return run(d, fmt + c.type);
        }
        // A type letter not handled above, 'n' among them, gives an empty string and does not
        // reach snprintf.
        return {};
    }
}

// Scans the message for insert numbers and their conversions.
void scanInserts(const std::string& text, std::vector<Insert>& inserts)
{
    // Entry k describes insert k + 1. The loop stops one short of the end because a lone '%' there
    // cannot start an insert.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') continue;
        char d = text[i + 1];
        // Inserts behind "%0" are not printed, so they ask for no argument.
        if (d == '0') return; // the message ends here
        if (d < '1' || d > '9') {
            // Steps over the escaped character, so that "%%1" is not taken for insert 1.
            ++i; // an escape
            continue;
        }
        size_t j = i + 1;
        int n = text[j++] - '0';
        // At most two digits belong to the number: "%123" is insert 12 followed by the character
        // '3'.
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') n = n * 10 + (text[j++] - '0');
        std::string conversion = "s";
        if (j < text.size() && text[j] == '!') {
            size_t end = text.find('!', j + 1);
            // Without a closing mark the '!' is ordinary text and the conversion stays "s". The
            // rendering pass decides this the same way.
            if (end != std::string::npos) {
                conversion = text.substr(j + 1, end - j - 1);
                j = end + 1;
            }
        }
        // The list grows to the highest number seen. "%3" alone makes three entries, the first two
        // unused.
        if (static_cast<size_t>(n) > inserts.size()) inserts.resize(static_cast<size_t>(n));
        Insert& insert = inserts[static_cast<size_t>(n) - 1];
        const Conversion c = parseConversion(conversion);
        insert.used = true;
        // One use that is not floating is enough to clear this for good.
        insert.onlyFloating = insert.onlyFloating && c.floating;
        insert.wide = insert.wide || c.type == 's' || c.type == 'p' || c.size != Conversion::Int;
        // Leaves i on the insert's last character; the loop's own step moves past it.
        i = j - 1;
    }
}

} // namespace

// Returns the length without the terminator, or 0 after setting the last error. An empty result
// also returns 0, but sets no error here. When several source flags are given, the string wins
// over the system texts, and these win over the module.
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize,
                            va_list* Arguments)
{
    std::string text;
    if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
        if (!lpSource) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        text = static_cast<const char*>(lpSource);
    } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
        const char* t = systemText(dwMessageId);
        if (!t) {
            SetLastError(ERROR_MR_MID_NOT_FOUND);
            return 0;
        }
        // The table holds its texts without a line end, so it is added here. When source breaks
        // are suppressed, this pair turns into one trailing space.
        text = std::string(t) + "\r\n";
    } else if (dwFlags & FORMAT_MESSAGE_FROM_HMODULE) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // In allocate mode this is the address of the caller's pointer rather than a text buffer, so
    // it is required in both modes.
    if (!lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool ignoreInserts = dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS;
    // Acts only when all bits of the width mask are set; a smaller line width has no effect.
    const bool noSourceBreaks = (dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == FORMAT_MESSAGE_MAX_WIDTH_MASK;

    // Fetch the arguments once, in order, as pointer-sized values.
    std::vector<Insert> inserts;
    std::vector<DWORD_PTR> values;
    if (!ignoreInserts) {
        scanInserts(text, inserts);
        // This holds for system texts too: the one for ERROR_MR_MID_NOT_FOUND contains "%1", so it
        // needs either arguments or the flag that ignores inserts.
        if (!inserts.empty() && !Arguments) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        values.resize(inserts.size());
        if (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
            // With this flag the parameter is no va_list but the start of an array of
            // pointer-sized values. It must reach up to the highest insert number: a text with
            // only "%3" reads three elements.
            const auto* array = reinterpret_cast<const DWORD_PTR*>(Arguments);
            for (size_t k = 0; k < inserts.size(); ++k) values[k] = array[k];
        } else {
            // Each va_arg moves on to the next argument, so unused numbers must be fetched as
            // well, or the later ones would shift.
            for (size_t k = 0; k < inserts.size(); ++k) {
                const Insert& insert = inserts[k];
                if (insert.used && insert.onlyFloating) {
                    // A double has to be fetched as a double, since calling conventions may pass
                    // it in other registers than integers.
                    double d = va_arg(*Arguments, double);
                    std::memcpy(&values[k], &d, sizeof d);
                } else if (!insert.used || insert.wide) { // a number not named counts as a string
                    values[k] = reinterpret_cast<DWORD_PTR>(va_arg(*Arguments, void*));
                } else {
                    // Going through DWORD clears the upper half: -1 is stored as
                    // 0x00000000FFFFFFFF, and "%d" later turns its low 32 bits back into -1.
                    values[k] = static_cast<DWORD>(va_arg(*Arguments, int));
                }
            }
        }
    }

    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            if (noSourceBreaks) {
                // A CR LF pair counts as one break, so "a\r\nb" becomes "a b". Breaks written as
                // "%n" are unaffected, because they are added further down.
                if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                out += ' ';
            } else {
                out += ch;
            }
            continue;
        }
        // A '%' at the very end has nothing to introduce and is copied as it is.
        if (ch != '%' || i + 1 >= text.size()) {
            out += ch;
            continue;
        }
        char d = text[++i];
        // Ends the output here, which also drops any line break that follows in the text.
        if (d == '0') break;
        if (d >= '1' && d <= '9') {
            // Position of the '%', needed to copy the insert back unchanged.
            size_t start = i - 1;
            int n = d - '0';
            // Must take as many digits as scanInserts does, or the index into values below could
            // lie outside it.
            if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') n = n * 10 + (text[++i] - '0');
            std::string conversion = "s";
            if (i + 1 < text.size() && text[i + 1] == '!') {
                size_t end = text.find('!', i + 2);
                if (end != std::string::npos) {
                    conversion = text.substr(i + 2, end - i - 2);
                    i = end;
                }
            }
            // Ignored inserts are copied whole, "%1!d!" included, while escapes such as "%n" are
            // still expanded.
            if (ignoreInserts)
                out += text.substr(start, i - start + 1);
            else
                out += formatValue(parseConversion(conversion), values[static_cast<size_t>(n) - 1]);
            continue;
        }
        switch (d) {
        case 'n': out += "\r\n"; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: out += d; break; // %% %. %! %space and the rest
        }
    }

    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // In allocate mode nSize is a minimum: a 10-character result with nSize 256 gets 256
        // bytes.
        size_t bytes = std::max<size_t>(out.size() + 1, nSize);
        // A fixed block's handle is its address, so the caller can use the pointer directly and
        // later hand it to LocalFree.
        auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, bytes));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, out.c_str(), out.size() + 1);
        *reinterpret_cast<LPSTR*>(lpBuffer) = block;
        return static_cast<DWORD>(out.size());
    }
    // The terminator must fit as well: 10 characters need an nSize of at least 11. On failure the
    // caller's buffer is left untouched.
    if (out.size() + 1 > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, out.c_str(), out.size() + 1);
    return static_cast<DWORD>(out.size());
}
