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
#include "kmf/runtime/kstring.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include <locale.h>

#include "win/codepage.h"
#include "win/format.h"
#include "win/memory.h"

namespace {

constexpr int kMaxFormatField = CKString::kMaxFormatField;

// Numbers are formatted in the "C" locale whatever the process chose.
class CNumericLocale {
public:
    CNumericLocale()
    {
        static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        previous_ = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    }
    ~CNumericLocale()
    {
        if (previous_) uselocale(previous_);
    }

private:
    locale_t previous_;
};

template <typename T>
void AppendFormatted(std::string& out, const std::string& conversion, T value)
{
    const int n = std::snprintf(nullptr, 0, conversion.c_str(), value);
    if (n <= 0) return;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(&out[at], static_cast<size_t>(n) + 1, conversion.c_str(), value);
    out.resize(at + static_cast<size_t>(n));
}

std::string WideToAnsi(const WCHAR* wide, int length)
{
    if (!wide || length == 0) return std::string();
    const int size = ::WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string text(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide, length, &text[0], size, nullptr, nullptr);
    if (length < 0 && !text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

size_t WideLength(const WCHAR* wide)
{
    size_t n = 0;
    if (wide)
        while (wide[n]) ++n;
    return n;
}

// The variable arguments, held so that the phases below can take them in
// turn.
struct VaArgs {
    va_list list;
};

// One conversion specification: flags, width, precision (-1: none), the
// size modifiers and the conversion character (0 where the format ends).
struct Conversion {
    std::string flags;
    int extra = 0; // '#' adds two characters to the estimate
    int width = 0;
    int precision = -1;
    bool narrow = false, wide = false, isShort = false, is64 = false;
    char conv = 0;
};

// A width or precision, however many digits it has, counts at most
// kMaxFormatField (kstring.h): format texts come from string tables that
// translators edit.
const char* ParseField(const char* p, int& value)
{
    value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < kMaxFormatField) value = value * 10 + (*p - '0');
    if (value > kMaxFormatField) value = kMaxFormatField;
    return p;
}

int ClampField(int value)
{
    return value > kMaxFormatField ? kMaxFormatField : value;
}

// Reads the specification that follows a '%'; returns where its conversion
// character stands. Widths and precisions given as '*' are taken from the
// arguments.
const char* ParseConversion(const char* p, VaArgs& args, Conversion& conv)
{
    for (; *p && std::strchr("-+0 #", *p); ++p) {
        if (*p == '#') conv.extra += 2;
        conv.flags += *p;
    }
    if (*p == '*') {
        const int width = va_arg(args.list, int);
        ++p;
        if (width < 0) conv.flags += '-';
        // The magnitude of INT_MIN does not fit an int: clamp first.
        conv.width = width < 0 ? ClampField(width < -kMaxFormatField ? kMaxFormatField : -width) : ClampField(width);
    } else {
        p = ParseField(p, conv.width);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            const int precision = va_arg(args.list, int);
            conv.precision = precision < 0 ? -1 : ClampField(precision); // negative: none
            ++p;
        } else {
            p = ParseField(p, conv.precision);
        }
    }
    for (;; ++p) {
        if (*p == 'F' || *p == 'N' || *p == 'L') {
            continue;
        } else if (*p == 'h') {
            conv.narrow = conv.isShort = true;
        } else if (*p == 'l') {
            if (p[1] == 'l') {
                conv.is64 = true;
                ++p;
            } else {
                conv.wide = true;
            }
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            conv.is64 = true;
            p += 2;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 2;
        } else if (*p == 'I' || *p == 'z' || *p == 't' || *p == 'j') {
            conv.is64 = true;
        } else {
            break;
        }
    }
    conv.conv = *p;
    return p;
}

// The snprintf conversion without its conversion character.
std::string Prefix(const Conversion& conv, bool withPrecision)
{
    std::string conversion = "%" + conv.flags;
    if (conv.width > 0) conversion += std::to_string(conv.width);
    if (withPrecision && conv.precision >= 0) conversion += "." + std::to_string(conv.precision);
    return conversion;
}

// The estimate of a number: its width and precision, at least floor.
int NumberEstimate(const Conversion& conv, int floor)
{
    const int item = conv.width + (conv.precision > 0 ? conv.precision : 0);
    return item < floor ? floor : item;
}

int AppendCharacter(std::string& out, const Conversion& conv, VaArgs& args)
{
    const int ch = va_arg(args.list, int);
    const bool wideChar = conv.conv == 'C' ? !conv.narrow : conv.wide;
    std::string text;
    if (wideChar) {
        const WCHAR w = static_cast<WCHAR>(ch);
        text = WideToAnsi(&w, 1);
    } else {
        text.assign(1, static_cast<char>(ch));
    }
    if (!text.empty() && text[0] == '\0')
        out += '\0'; // a zero character ends the text, as it always did
    else
        AppendFormatted(out, Prefix(conv, false) + "s", text.c_str());
    return 2;
}

int AppendString(std::string& out, const Conversion& conv, VaArgs& args)
{
    const bool wideString = conv.conv == 'S' ? !conv.narrow : conv.wide;
    std::string text;
    int length;
    if (wideString) {
        const WCHAR* w = va_arg(args.list, const WCHAR*);
        text = w ? WideToAnsi(w, -1) : std::string("(null)");
        length = static_cast<int>(WideLength(w));
    } else {
        const char* s = va_arg(args.list, const char*);
        text = s ? s : "(null)";
        length = s ? static_cast<int>(std::strlen(s)) : 0;
    }
    int item = length < 1 ? 1 : length;
    if (item < conv.width) item = conv.width;
    if (conv.precision > 0 && item > conv.precision) item = conv.precision;
    AppendFormatted(out, Prefix(conv, true) + "s", text.c_str());
    return item;
}

int AppendInteger(std::string& out, const Conversion& conv, VaArgs& args)
{
    const std::string conversion = Prefix(conv, true);
    if (conv.is64)
        AppendFormatted(out, conversion + "ll" + conv.conv, va_arg(args.list, long long));
    else if (conv.isShort)
        AppendFormatted(out, conversion + "h" + conv.conv, va_arg(args.list, int));
    else
        AppendFormatted(out, conversion + conv.conv, va_arg(args.list, int));
    return NumberEstimate(conv, 32);
}

// Appends one conversion; returns its share of the estimate.
int AppendConversion(std::string& out, const Conversion& conv, VaArgs& args)
{
    switch (conv.conv) {
    case 'c':
    case 'C': return AppendCharacter(out, conv, args);
    case 's':
    case 'S': return AppendString(out, conv, args);
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X': return AppendInteger(out, conv, args);
    case 'p': AppendFormatted(out, Prefix(conv, true) + "p", va_arg(args.list, void*)); return NumberEstimate(conv, 32);
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        AppendFormatted(out, Prefix(conv, true) + conv.conv, va_arg(args.list, double));
        return NumberEstimate(conv, 128);
    case 'n': (void)va_arg(args.list, int*); return 0;
    default:
        // Unknown conversions take no argument and give nothing.
        return 0;
    }
}

// Formats into out and returns the estimate of the longest output.
long long FormatInto(std::string& out, const char* format, va_list list)
{
    VaArgs args;
    va_copy(args.list, list);
    long long estimate = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            ++estimate;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++estimate;
            ++p;
            continue;
        }
        Conversion conv;
        p = ParseConversion(p + 1, args, conv);
        if (!conv.conv) break;
        estimate += AppendConversion(out, conv, args) + conv.extra;
    }
    va_end(args.list);
    return estimate;
}

} // namespace

void CKString::FormatV(const char* format, va_list args)
{
    if (!format) {
        Empty();
        return;
    }
    std::string out;
    long long estimate;
    {
        CNumericLocale c;
        va_list copy;
        va_copy(copy, args);
        estimate = FormatInto(out, format, copy);
        va_end(copy);
    }
    const int length = static_cast<int>(out.size());
    // Long argument strings may make the estimate larger than a buffer can be.
    const long long limit = 0x7FFFFFFE;
    char* buffer = GetBuffer(static_cast<int>(estimate > length ? (estimate < limit ? estimate : limit) : length));
    if (length > 0) std::memcpy(buffer, out.data(), out.size());
    if (GetAllocLength() > 0) // not the shared empty buffer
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
    CKString format;
    format.LoadStringA(formatId);
    va_list args;
    va_start(args, formatId);
    FormatV(format, args);
    va_end(args);
}

namespace {

void FormatMessageInto(CKString& target, const char* format, va_list* args)
{
    char* buffer = nullptr;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                                     reinterpret_cast<LPSTR>(&buffer), 0, args);
    if (n == 0 || !buffer)
        target.Empty();
    else
        target = buffer;
    if (buffer) ::LocalFree(buffer);
}

} // namespace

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
