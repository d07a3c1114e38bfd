/*
 * Checks how FormatMessageA expands message texts: numbered inserts with printf-style conversions,
 * escapes, line breaks, caller-supplied and allocated buffers, and the built-in system texts.
 * Arguments reach it in two forms through the same parameter, either as an array of pointer-sized
 * values or as a va_list, and fromArray and fromVaList wrap one form each so the tests can compare
 * plain strings. The two are tested separately because an array can be indexed freely, while a
 * va_list has to be read in order and with the right types.
 */
#include "test_util.h"

#include <set>

namespace {

// Formats with an argument array. With FORMAT_MESSAGE_ARGUMENT_ARRAY the last parameter is really
// a pointer to the values, so it is cast to va_list*. A return of 0 becomes "<fail>", which also
// covers a result that is empty. extra adds further flags.
std::string fromArray(const char* fmt, std::initializer_list<DWORD_PTR> args, DWORD extra = 0)
{
    // Copied into a vector because an initializer_list gives just const access to its elements.
    std::vector<DWORD_PTR> a(args);
    char buf[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | extra, fmt, 0, 0, buf,
                             sizeof buf, reinterpret_cast<va_list*>(a.data()));
    return n ? std::string(buf, n) : "<fail>";
}

// Formats with a true va_list. Values arrive as C varargs pass them, so the conversion in the text
// must fit the type given; an insert without one is read as a string pointer.
std::string fromVaList(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    char buf[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING, fmt, 0, 0, buf, sizeof buf, &args);
    va_end(args);
    return n ? std::string(buf, n) : "<fail>";
}

DWORD_PTR ptr(const void* p)
{
    return reinterpret_cast<DWORD_PTR>(p);
}

TEST(FormatMessage, InsertsFromAnArray)
{
    EXPECT_EQ(fromArray("%1 and %2", {ptr("x"), ptr("y")}), "x and y");
    // -5 is widened to pointer size, but !d! prints it as an int. The inserts are picked by
    // number, so 2 may come before 1.
    EXPECT_EQ(fromArray("%2!d! %1!s! %3!08X!", {ptr("b"), static_cast<DWORD_PTR>(-5), 0xBEEF}), "-5 b 0000BEEF");
    EXPECT_EQ(fromArray("%1!5s!|%1!-5s!|", {ptr("ab")}), "   ab|ab   |");
    EXPECT_EQ(fromArray("%1!lu! %2!I64u! %3!c!", {4000000000u, 10000000000ull, 'z'}), "4000000000 10000000000 z");
    // !S! takes a UTF-16 string here, and the result comes out as UTF-8.
    EXPECT_EQ(fromArray("%1!S!", {ptr(u"żółw")}), "żółw");
    EXPECT_EQ(fromArray("%100", {1, 2, 3, 4, 5, 6, 7, 8, 9, ptr("ten")}), "ten0"); // two digits at most
    EXPECT_EQ(fromArray("%11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ptr("eleven")}), "eleven");
}

// The second text uses argument 2 before argument 1. A va_list moves forward only, so the values
// must be fetched by number, not in the order of the text.
TEST(FormatMessage, InsertsFromAVaList)
{
    EXPECT_EQ(fromVaList("%1!d! %2 %3!I64u! %4!x!", -3, "str", 10000000000ull, 255u), "-3 str 10000000000 ff");
    EXPECT_EQ(fromVaList("%2 before %1", "one", "two"), "two before one");
}

// One insert used with a string and a number conversion: its argument is
// fetched once and whole, so the string use reads the pointer as passed.
TEST(FormatMessage, AnInsertUsedTwiceIsFetchedWhole)
{
    static const char text[] = "str";
    const std::string both = fromVaList("%1!d!=%1", text);
    // What stands before '=' is the pointer printed as a number and changes between runs, so the
    // comparison starts at '='.
    EXPECT_EQ(both.substr(both.find('=')), "=str");
    EXPECT_EQ(fromVaList("%1!d! %1!u! %2", -7, "x").substr(0, 3), "-7 ");
    // A double used twice, with "y" after it in the argument list but before it in the text.
    // Fetching the double twice or with the wrong type would break "y" as well.
    EXPECT_EQ(fromVaList("%2 %1!.1f! %1!.2f!", 1.5, "y"), "y 1.5 1.50");
}

// %0 ends the message, %n is a hard line break, and a percent sign before other punctuation or a
// space yields that character: "%.%!% x" gives ".! x".
TEST(FormatMessage, EscapesAndLineBreaks)
{
    EXPECT_EQ(fromArray("100%% done%0ignored", {}), "100% done");
    EXPECT_EQ(fromArray("a%nb", {}), "a\r\nb");
    EXPECT_EQ(fromArray("%.%!% x", {}), ".! x");
    // The mask turns line breaks in the source text into spaces, while %n still breaks the line.
    EXPECT_EQ(fromArray("one\r\ntwo%nthree", {}, FORMAT_MESSAGE_MAX_WIDTH_MASK), "one two\r\nthree");
    EXPECT_EQ(fromArray("one\ntwo", {}), "one\ntwo");
    EXPECT_EQ(fromArray("keep %1 and %2!d!", {}, FORMAT_MESSAGE_IGNORE_INSERTS), "keep %1 and %2!d!");
}

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter holds the address of a pointer, hence
// the cast of &text. The caller owns the block and releases it with LocalFree. The 11 characters
// need 12 bytes with the terminator.
TEST(FormatMessage, AllocatedBuffer)
{
    DWORD_PTR args[] = {ptr("world")};
    LPSTR text = nullptr;
    DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       "hello %1", 0, 0, reinterpret_cast<LPSTR>(&text), 0, reinterpret_cast<va_list*>(args));
    ASSERT_EQ(n, 11u);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hello world");
    EXPECT_GE(LocalSize(text), 12u);
    EXPECT_EQ(LocalFree(text), nullptr);
}

// A message text of a few bytes cannot ask for a gigabyte: widths and
// precisions count at most KV_FORMAT_MAX_FIELD, and a specification that
// printf would not read gives nothing.
TEST(FormatMessage, FieldWidthsAreClamped)
{
    // Lets the call allocate the result, so no fixed buffer limits the wide fields, and copies the
    // text before freeing the block.
    auto allocated = [](const char* fmt, DWORD_PTR arg) {
        DWORD_PTR args[] = {arg};
        LPSTR text = nullptr;
        DWORD n =
            FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           fmt, 0, 0, reinterpret_cast<LPSTR>(&text), 0, reinterpret_cast<va_list*>(args));
        std::string out = text ? std::string(text, n) : "<fail>";
        LocalFree(text);
        return out;
    };
    const std::string wide = allocated("%1!999999999d!", 7);
    EXPECT_EQ(wide, std::string(KV_FORMAT_MAX_FIELD - 1, ' ') + "7");
    // This width does not fit in 64 bits, so parsing it must not wrap around to a small number.
    // The 1 added is the closing '|'.
    EXPECT_EQ(allocated("%1!99999999999999999999s!|", ptr("ab")).size(), KV_FORMAT_MAX_FIELD + 1u);
    // A precision pads with zeros and has the same limit as a width.
    EXPECT_EQ(allocated("%1!.99999999999d!", 5).size(), static_cast<size_t>(KV_FORMAT_MAX_FIELD));
    EXPECT_EQ(allocated("%1!-4096d!|", 5).size(), KV_FORMAT_MAX_FIELD + 1u);
    // Two precisions, or a '*' that would need an argument of its own, make the insert vanish
    // while the text around it stays.
    EXPECT_EQ(allocated("[%1!5.3.2d!]", 5), "[]");
    EXPECT_EQ(allocated("[%1!*d!]", 5), "[]");
    // Valid specifications behave as in printf: a precision switches off the 0 flag, so 42 becomes
    // "042" padded with spaces to 5.
    EXPECT_EQ(fromArray("%1!05.3d!|%1!-+6d!", {42}), "  042|+42   ");
}

// Failures return 0 and differ by the last error: a buffer too small for the text, an insert with
// no arguments to take from, and a missing source text.
TEST(FormatMessage, Errors)
{
    char small[4];
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "too long", 0, 0, small, sizeof small, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char buf[64];
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "needs %1", 0, 0, buf, sizeof buf, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, nullptr, 0, 0, buf, sizeof buf, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessage, SystemTexts)
{
    char a[256], b[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                             0, a, sizeof a, nullptr);
    ASSERT_GT(n, 2u);
    EXPECT_EQ(std::string(a + n - 2), "\r\n");
    // The same error wrapped as an HRESULT (0x80070002) must find the same text.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), 0, b, sizeof b, nullptr),
              n);
    EXPECT_STREQ(a, b);
    // Every code of the layer has a text of its own.
    std::set<std::string> texts;
    // The set drops duplicates, so 8 entries show that these eight texts differ. IGNORE_INSERTS is
    // left out and no arguments are passed, so the texts must not contain inserts.
    for (DWORD id : {ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE, ERROR_PATH_NOT_FOUND, ERROR_MOD_NOT_FOUND,
                     ERROR_PROC_NOT_FOUND, ERROR_ALREADY_EXISTS, ERROR_NO_UNICODE_TRANSLATION, ERROR_TIMEOUT}) {
        ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id, 0, b, sizeof b, nullptr), 0u) << id;
        texts.insert(b);
    }
    EXPECT_EQ(texts.size(), 8u);
    // The longer list is checked for having a text, not for its being unique. ERROR_SUCCESS has
    // one too.
    for (DWORD id : {ERROR_SUCCESS,
                     ERROR_INVALID_FUNCTION,
                     ERROR_FILE_NOT_FOUND,
                     ERROR_PATH_NOT_FOUND,
                     ERROR_TOO_MANY_OPEN_FILES,
                     ERROR_ACCESS_DENIED,
                     ERROR_INVALID_HANDLE,
                     ERROR_NOT_ENOUGH_MEMORY,
                     ERROR_BAD_FORMAT,
                     ERROR_INVALID_DATA,
                     ERROR_OUTOFMEMORY,
                     ERROR_NO_MORE_FILES,
                     ERROR_WRITE_FAULT,
                     ERROR_READ_FAULT,
                     ERROR_SHARING_VIOLATION,
                     ERROR_HANDLE_EOF,
                     ERROR_NOT_SUPPORTED,
                     ERROR_FILE_EXISTS,
                     ERROR_INVALID_PARAMETER,
                     ERROR_DISK_FULL,
                     ERROR_CALL_NOT_IMPLEMENTED,
                     ERROR_INSUFFICIENT_BUFFER,
                     ERROR_INVALID_NAME,
                     ERROR_MOD_NOT_FOUND,
                     ERROR_PROC_NOT_FOUND,
                     ERROR_DIR_NOT_EMPTY,
                     ERROR_BAD_PATHNAME,
                     ERROR_ALREADY_EXISTS,
                     ERROR_ENVVAR_NOT_FOUND,
                     ERROR_FILENAME_EXCED_RANGE,
                     ERROR_MORE_DATA,
                     ERROR_NO_MORE_ITEMS,
                     ERROR_DIRECTORY,
                     ERROR_INVALID_FLAGS,
                     ERROR_BADDB,
                     ERROR_BADKEY,
                     ERROR_CANTOPEN,
                     ERROR_CANTREAD,
                     ERROR_CANTWRITE,
                     ERROR_REGISTRY_CORRUPT,
                     ERROR_KEY_DELETED,
                     ERROR_DLL_INIT_FAILED,
                     ERROR_NO_UNICODE_TRANSLATION,
                     ERROR_INVALID_WINDOW_HANDLE,
                     ERROR_CLASS_ALREADY_EXISTS,
                     ERROR_CLASS_DOES_NOT_EXIST,
                     ERROR_TIMEOUT,
                     ERROR_NOT_OWNER,
                     ERROR_NEGATIVE_SEEK,
                     ERROR_NOT_LOCKED,
                     ERROR_BAD_EXE_FORMAT})
        EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id, 0, b,
                                 sizeof b, nullptr),
                  0u)
            << id;
    // A code without a text fails rather than giving a generic message.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345, 0, b, sizeof b, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

} // namespace
