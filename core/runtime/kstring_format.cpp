// CKString formatting: Format, FormatV and FormatMessageA.
//
// The output is produced one conversion at a time with snprintf, so its
// length is measured rather than estimated: a fixed reserve for floating
// conversions cannot hold "%f" of 1e300. The estimate of the longest output
// is still computed and reserved, so that the buffer is at least as large as
// it always was. The conversions keep the sizes of the 32-bit model the
// callers were written for: "l" integers are 32-bit, "I64" and "ll" 64-bit,
// "L" floating values are plain doubles, "S"/"ls" strings and "C"/"lc"
// characters are UTF-16. "%n" consumes its pointer and stores nothing.
#include "kstring.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include <locale.h>

#include "win/codepage.h"
#include "win/format.h"
#include "win/memory.h"

namespace {

// Numbers are formatted in the "C" locale whatever the process chose.
class CNumericLocale {
public:
    CNumericLocale()
    {
        // Created once, on first use, and kept for the life of the process.
        static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        // uselocale changes the calling thread alone, so other threads keep their locale. It
        // returns the one in force before, which the destructor puts back; if newlocale failed,
        // nothing is switched and nothing restored.
        previous_ = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    }
    ~CNumericLocale()
    {
        if (previous_)
            uselocale(previous_);
    }

private:
    locale_t previous_;
};

// Measures with a first snprintf and writes with a second, so the text has no length limit. Each
// caller must build a conversion that matches the type of value, since snprintf cannot check it.
template <typename T>
void AppendFormatted(std::string& out, const std::string& conversion, T value)
{
    const int n = std::snprintf(nullptr, 0, conversion.c_str(), value);
    // An error or an empty result adds nothing.
    if (n <= 0)
        return;
    const size_t at = out.size();
    // One byte more than the text, for the terminator snprintf writes; the last resize takes it
    // off again.
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(&out[at], static_cast<size_t>(n) + 1, conversion.c_str(), value);
    out.resize(at + static_cast<size_t>(n));
}

// Converts UTF-16 to the ANSI code page. A negative length means the text is zero-terminated; a
// null pointer or a failed conversion gives an empty string.
std::string WideToAnsi(const WCHAR* wide, int length)
{
    if (!wide || length == 0)
        return std::string();
    const int size = ::WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string text(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide, length, &text[0], size, nullptr, nullptr);
    // With a negative length the converted size counts the terminator, which must not become part
    // of the text.
    if (length < 0 && !text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

size_t WideLength(const WCHAR* wide)
{
    size_t n = 0;
    if (wide)
        while (wide[n])
            ++n;
    return n;
}

// Formats into out and returns the estimate of the longest output.
int FormatInto(std::string& out, const char* format, va_list args)
{
    int estimate = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            ++estimate;
            continue;
        }
        // "%%" is settled before flags and width are read, and takes no argument.
        if (p[1] == '%') {
            out += '%';
            ++estimate;
            ++p;
            continue;
        }
        ++p;
        std::string flags;
        int extra = 0;
        // The test of *p comes first because strchr also finds the terminating zero, and the loop
        // would then run past the end of the format.
        for (; *p && std::strchr("-+0 #", *p); ++p) {
            // Room for a prefix such as "0x": "%#x" adds 32 + 2 = 34 to the estimate.
            if (*p == '#')
                extra += 2;
            flags += *p;
        }
        int width = 0;
        if (*p == '*') {
            width = va_arg(args, int);
            ++p;
            // As in C, a negative width from an argument means left-justified: "%*d" with -8 is
            // formatted as "%-8d".
            if (width < 0) {
                flags += '-';
                width = -width;
            }
        } else {
            for (; *p >= '0' && *p <= '9'; ++p)
                width = width * 10 + (*p - '0');
        }
        // -1 means no precision was given. A negative one from "*" counts as none too, while a
        // bare "." means 0.
        int precision = -1;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                precision = 0;
                for (; *p >= '0' && *p <= '9'; ++p)
                    precision = precision * 10 + (*p - '0');
            }
        }
        // The size prefixes are only noted here and never copied into the conversion, because
        // snprintf would read "l" as this platform's long. The cases below add the "ll" or "h"
        // that fits the argument they fetch.
        bool narrow = false, wide = false, isShort = false, is64 = false;
        for (;; ++p) {
            if (*p == 'F' || *p == 'N' || *p == 'L') {
                continue;
            } else if (*p == 'h') {
                narrow = isShort = true;
            } else if (*p == 'l') {
                if (p[1] == 'l') {
                    is64 = true;
                    ++p;
                } else {
                    wide = true;
                }
            } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
                is64 = true;
                p += 2;
            } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
                p += 2;
            } else if (*p == 'I' || *p == 'z' || *p == 't' || *p == 'j') {
                is64 = true;
            } else {
                break;
            }
        }
        const char conv = *p;
        // The format ended inside a conversion. Leaving the outer loop here matters: its ++p would
        // step beyond the terminator.
        if (!conv)
            break;

        std::string conversion = "%" + flags;
        if (width > 0)
            conversion += std::to_string(width);
        if (precision >= 0)
            conversion += "." + std::to_string(precision);
        int item = 0;
        switch (conv) {
        case 'c':
        case 'C': {
            const int ch = va_arg(args, int);
            // "C" is wide unless "h" comes before it, and "c" is narrow unless "l" does; the
            // strings below follow the same rule.
            const bool wideChar = conv == 'C' ? !narrow : wide;
            std::string text;
            if (wideChar) {
                const WCHAR w = static_cast<WCHAR>(ch);
                text = WideToAnsi(&w, 1);
            } else {
                text.assign(1, static_cast<char>(ch));
            }
            if (!text.empty() && text[0] == '\0')
                out += '\0';  // a zero character ends the text, as it always did
            else
                AppendFormatted(out, "%" + flags + (width > 0 ? std::to_string(width) : std::string()) + "s",
                                text.c_str());
            item = 2;
            break;
        }
        case 's':
        case 'S': {
            const bool wideString = conv == 'S' ? !narrow : wide;
            std::string text;
            int length;
            if (wideString) {
                const WCHAR* w = va_arg(args, const WCHAR*);
                text = w ? WideToAnsi(w, -1) : std::string("(null)");
                length = static_cast<int>(WideLength(w));
            } else {
                const char* s = va_arg(args, const char*);
                text = s ? s : "(null)";
                length = s ? static_cast<int>(std::strlen(s)) : 0;
            }
            // The estimate counts the source characters, at least 1, raised to the width and then
            // capped by a positive precision: "%.3s" of "abcdef" counts 3.
            item = length < 1 ? 1 : length;
            if (item < width)
                item = width;
            if (precision > 0 && item > precision)
                item = precision;
            AppendFormatted(out, conversion + "s", text.c_str());
            break;
        }
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            if (is64)
                AppendFormatted(out, conversion + "ll" + conv, va_arg(args, long long));
            else if (isShort)
                AppendFormatted(out, conversion + "h" + conv, va_arg(args, int));
            else
                AppendFormatted(out, conversion + conv, va_arg(args, int));
            item = width + (precision > 0 ? precision : 0);
            if (item < 32)
                item = 32;
            break;
        }
        case 'p':
            AppendFormatted(out, conversion + "p", va_arg(args, void*));
            item = width + (precision > 0 ? precision : 0);
            if (item < 32)
                item = 32;
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            AppendFormatted(out, conversion + conv, va_arg(args, double));
            item = width + (precision > 0 ? precision : 0);
            // Just a floor: "%f" of 1e300 gives 308 characters against an estimate of 128, and
            // FormatV then goes by the measured length.
            if (item < 128)
                item = 128;
            break;
        case 'n':
            (void)va_arg(args, int*);
            break;
        default:
            // Unknown conversions take no argument and give nothing.
            break;
        }
        estimate += item + extra;
    }
    return estimate;
}

}  // namespace

// The whole text is built in out before this string's buffer is touched, so an argument may point
// into the string being formatted. A null format empties the string.
void CKString::FormatV(const char* format, va_list args)
{
    if (!format) {
        Empty();
        return;
    }
    std::string out;
    int estimate;
    {
        CNumericLocale c;
        va_list copy;
        // FormatInto uses up the copy, so the caller's list is not advanced.
        va_copy(copy, args);
        estimate = FormatInto(out, format, copy);
        va_end(copy);
    }
    const int length = static_cast<int>(out.size());
    // The larger of the two sizes: "%d" of 5 asks for 32 although the text is 1 character long.
    char* buffer = GetBuffer(estimate > length ? estimate : length);
    if (length > 0)
        std::memcpy(buffer, out.data(), out.size());
    if (GetAllocLength() > 0)  // not the shared empty buffer
        buffer[length] = 0;
    ReleaseBuffer(-1);
}

void CKString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CKString::Format(UINT formatId, ...)
{
    // Loaded into a local string, so this string's old text is still there to serve as an
    // argument.
    CKString format;
    format.LoadStringA(formatId);
    va_list args;
    va_start(args, formatId);
    FormatV(format, args);
    va_end(args);
}

namespace {

// Formats with the system's FormatMessageA, whose inserts are numbered ("%1") rather than typed by
// letter as in FormatV. On failure the target becomes empty.
void FormatMessageInto(CKString& target, const char* format, va_list* args)
{
    char* buffer = nullptr;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                                     reinterpret_cast<LPSTR>(&buffer), 0, args);
    if (n == 0 || !buffer)
        target.Empty();
    else
        target = buffer;
    if (buffer)
        ::LocalFree(buffer);
}

}  // namespace

void CKString::FormatMessageA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatMessageInto(*this, format, &args);
    va_end(args);
}

void CKString::FormatMessageA(UINT formatId, ...)
{
    CKString format;
    format.LoadStringA(formatId);
    va_list args;
    va_start(args, formatId);
    FormatMessageInto(*this, format, &args);
    va_end(args);
}
