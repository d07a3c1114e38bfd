// kvrc: preprocessor, tokenizer, parser and code generator of resource scripts.
#include "rc_compiler.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace kvrc {
namespace {

namespace fs = std::filesystem;

// The fiftieth error is still recorded, followed by one closing line, so a compilation's error
// list holds at most 51 lines before TooManyErrors ends the work.
constexpr size_t kMaxErrors = 50;
// Counts the sources open at the same time, the main script among them, so 31 levels of #include
// fit beneath it.
constexpr size_t kMaxIncludeDepth = 32;
// Files opened by #include in one compilation: a header that includes itself
// twice would otherwise open 2^32 files within the depth limit.
constexpr size_t kMaxIncludes = 1000;
// The macro a script names is depth 0, so a chain of 65 macros still expands and one more fails. A
// macro that names itself does not run into this limit: its `expanding` flag stops it first.
constexpr int kMaxMacroDepth = 64;
// Compared with the UTF-8 byte count. String blocks keep each length in 16 bits, so a longer text
// would lose the high bits of its length.
constexpr size_t kMaxStringBytes = 0xFFFF;
// Macros that use each other several times grow exponentially: one use may
// give at most this many tokens, and a whole script at most kMaxExpandedTotal.
constexpr size_t kMaxExpansionTokens = 1u << 16;
// 2^21 tokens, which is 32 uses of the full 2^16 tokens each.
constexpr size_t kMaxExpandedTotal = 1u << 21;
// Parentheses and unary operators recurse; deeper nesting is refused before
// it can exhaust the stack.
constexpr int kMaxExprDepth = 256;
// Data files beyond this size are refused (the resource reader's limit).
constexpr std::uintmax_t kMaxDataFileBytes = 1u << 30;

// ---- text helpers --------------------------------------------------------

bool validUtf8(const std::string& s)
{
    // Goes one character at a time: the lead byte gives the number n of trailing bytes and the top
    // bits of cp, and each trailing byte adds six more bits. An empty string is valid.
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + n is the index of the character's last byte, so it must lie inside the string. E2 82
        // at the end of a text has i + 2 equal to the size and fails here, before any byte past
        // the end is read.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // kMin is indexed by the number of trailing bytes. C0 80 decodes to 0 with n = 1 and falls
        // below 0x80; F5 80 80 80 decodes to 0x140000 and lies above the last Unicode value.
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// Expects a code point already known to be valid; scanString refuses surrogates and values above
// 0x10FFFF before calling. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C,
// that is E2 82 AC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16LE bytes of valid UTF-8 text.
std::string utf16le(const std::string& s)
{
    std::string out;
    // Appends one 16-bit unit, low byte first.
    auto put = [&](unsigned u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The number of trailing bytes, read from the lead byte alone; the text is not validated
        // again here.
        size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
        char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        // The bound on i + k matters even for checked input: scanString reports a malformed string
        // but still hands on its token, so such text can arrive here and end in the middle of a
        // character.
        for (size_t k = 1; k <= n && i + k < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n + 1;
        // Characters above 0xFFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
        // ten bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 | (cp >> 10));
            put(0xDC00 | (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unharmed
// and the locale plays no part. Resource and type names are stored in this form, which makes names
// that differ in ASCII case the same resource.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Only the letters of a are folded, so b must be written in capitals; a lower-case letter in b
// could not match. Both must end together, which keeps MENU apart from MENUEX.
bool iequals(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

// ASCII only and independent of the locale; bytes of other scripts' letters are not part of a
// name.
bool isIdentStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9');
}

// The -1 for anything else lets the scanning loops use `>= 0` as their test for a digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- diagnostics ---------------------------------------------------------

// A file's name as its tokens carry it: every token of a file shares the one
// string, so a token is copied without copying (or allocating) its path.
class FileName {
public:
    // A default name holds no string at all; str() then answers with an empty one.
    FileName() = default;
    FileName(std::string name) : name_(std::make_shared<const std::string>(std::move(name))) {}
    FileName(const char* name) : FileName(std::string(name)) {}
    const std::string& str() const
    {
        // Static, so that the returned reference stays valid for a name without a string.
        static const std::string kNone;
        return name_ ? *name_ : kNone;
    }
    // Tokens of one source share the pointer, which settles most comparisons at once. The text is
    // compared as well because a file opened twice gets two separate strings with the same path.
    bool operator==(const FileName& o) const { return name_ == o.name_ || str() == o.str(); }

private:
    std::shared_ptr<const std::string> name_;
};

struct Loc {
    FileName file;
    int line = 0;
};

// The form file:line, as in "app.rc:12", which messages begin with and which they also use to
// point at an earlier definition.
std::string where(const Loc& loc)
{
    return loc.file.str() + ":" + std::to_string(loc.line);
}

// A type of its own, unrelated to ParseError, so that the handlers which resume after a bad
// statement let it pass up to compile().
struct TooManyErrors {};

// Adds messages to a list owned by the caller. error() normally returns, and the caller carries on
// with some substitute result, but it throws once the limit is reached; code after a call must not
// be relied on to run.
class Diagnostics {
public:
    explicit Diagnostics(std::vector<std::string>& out) : out_(out) {}
    void error(const Loc& loc, const std::string& message)
    {
        out_.push_back(where(loc) + ": error: " + message);
        if (out_.size() >= kMaxErrors) {
            out_.push_back(where(loc) + ": error: too many errors, stopping");
            throw TooManyErrors{};
        }
    }

private:
    std::vector<std::string>& out_;
};

// An error that abandons the statement being parsed.
struct ParseError {
    // Used for the message and also for resuming: Parser::recover skips the remaining tokens that
    // stand on this line.
    Loc loc;
    std::string message;
};

// ---- tokens and sources --------------------------------------------------

enum class Tok { End, Ident, Number, String, Punct };

// A default token is an End token. For a string, text holds the decoded UTF-8 bytes without
// quotes, with or without the L prefix; `wide` merely records the prefix, and the place that
// writes the data decides about the encoding.
struct Token {
    Tok kind = Tok::End;
    std::string text; // identifier, punctuator, or the string's bytes
    std::uint32_t value = 0;
    bool isLong = false; // number with an L suffix
    bool wide = false;   // L"..."
    Loc loc;
};

// The kind is tested too, so a string whose content is "," is not taken for a comma.
bool isPunct(const Token& t, const char* p)
{
    return t.kind == Tok::Punct && t.text == p;
}

// Keywords are ordinary identifiers to the scanner and are recognised by this comparison, in any
// case of letters. kw must be in capitals, as iequals folds only the token's text. A quoted word
// is never a keyword.
bool isKeyword(const Token& t, const char* kw)
{
    return t.kind == Tok::Ident && iequals(t.text, kw);
}

// One text being read, with its position. Scanner keeps all its progress in here, so an #include
// can put another source on top and the interrupted one later goes on where it stood.
struct Source {
    FileName path;   // as shown in messages
    std::string dir; // folder of relative references
    std::shared_ptr<const std::string> text;
    size_t pos = 0;
    int line = 1;
    bool atLineStart = true;
    bool directivesOnly = false; // headers: only the preprocessor counts
    size_t condBase = 0;         // open conditionals when the source began
};

// Past the line break at pos: the next line begins.
void newLine(Source& s)
{
    ++s.line;
    s.atLineStart = true;
    ++s.pos;
}

bool headerExtension(const std::string& path)
{
    // Case does not matter. For an included file the answer decides whether it is read as resource
    // statements or for its directives only, so that C declarations in a header are not parsed as
    // resources.
    std::string ext = upper(fs::path(path).extension().string());
    return ext == ".H" || ext == ".HH" || ext == ".HPP" || ext == ".HXX" || ext == ".C" || ext == ".CPP";
}

// ---- tokenizer -----------------------------------------------------------

class Scanner {
public:
    // The scanner has no position of its own. Place, line and line-start flag are in the Source
    // passed in, so one scanner serves the stacked files and the short temporary texts of
    // Lexer::tokenize.
    explicit Scanner(Diagnostics& diag) : diag_(diag) {}

    // 0: end of the text, 1: a token, 2: '#' opening a directive line.
    int scan(Source& s, Token& t)
    {
        // Blanks, line breaks and comments loop back to the start, as does a stray character after
        // its error; everything else returns. An error here therefore costs one character, not the
        // statement around it.
        const std::string& x = *s.text;
        for (;;) {
            if (s.pos >= x.size()) return 0;
            char c = x[s.pos];
            char d = s.pos + 1 < x.size() ? x[s.pos + 1] : 0;
            if (c == '\n') {
                newLine(s);
                continue;
            }
            // atLineStart is left alone, so an indented '#' still opens a directive.
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++s.pos;
                continue;
            }
            // The line number goes up to keep later messages on the physical line, but atLineStart
            // stays as it was, since the text goes on logically. With CR LF there are three
            // characters to pass instead of two.
            if (c == '\\' && (d == '\n' || (d == '\r' && s.pos + 2 < x.size() && x[s.pos + 2] == '\n'))) {
                s.pos += d == '\n' ? 2 : 3; // a continued line
                ++s.line;
                continue;
            }
            if (c == '/' && d == '/') {
                while (s.pos < x.size() && x[s.pos] != '\n') ++s.pos;
                continue;
            }
            if (c == '/' && d == '*') {
                skipBlockComment(s);
                continue;
            }
            // The caller must read the rest with directiveLine. A '#' further along a line does
            // not match here and ends as an unexpected character below.
            if (c == '#' && s.atLineStart) {
                ++s.pos;
                s.atLineStart = false;
                return 2;
            }
            s.atLineStart = false;
            t = Token{};
            t.loc = {s.path, s.line};
            // Must come before the identifier test, which would otherwise take the L as a name of
            // its own and leave an ordinary string behind it. Both characters are passed, as
            // scanString starts after the opening quote.
            if (c == 'L' && d == '"') {
                s.pos += 2;
                t.wide = true;
                scanString(s, t);
                return 1;
            }
            if (isIdentStart(c)) {
                size_t start = s.pos;
                while (s.pos < x.size() && isIdentChar(x[s.pos])) ++s.pos;
                t.kind = Tok::Ident;
                t.text = x.substr(start, s.pos - start);
                return 1;
            }
            if (c >= '0' && c <= '9') {
                scanNumber(s, t);
                return 1;
            }
            if (c == '"') {
                ++s.pos;
                scanString(s, t);
                return 1;
            }
            // Tried before the single characters; otherwise "<<" would become two '<' tokens. At
            // the end of the text d is 0 and matches no pair.
            static const char* const kPair[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
            for (const char* p : kPair)
                if (c == p[0] && d == p[1]) {
                    s.pos += 2;
                    t.kind = Tok::Punct;
                    t.text = p;
                    return 1;
                }
            if (std::string_view(",{}()+-*/%|&^~!<>=?:;").find(c) != std::string_view::npos) {
                ++s.pos;
                t.kind = Tok::Punct;
                t.text = std::string(1, c);
                return 1;
            }
            // A byte that may not be printable is shown as a number, so that the message itself
            // stays plain ASCII.
            char buf[64];
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                std::snprintf(buf, sizeof buf, "unexpected byte 0x%02X", static_cast<unsigned char>(c));
            else
                std::snprintf(buf, sizeof buf, "unexpected character '%c'", c);
            diag_.error(t.loc, buf);
            ++s.pos;
        }
    }

    void skipBlockComment(Source& s)
    {
        const std::string& x = *s.text;
        Loc start{s.path, s.line};
        size_t end = x.find("*/", s.pos + 2);
        size_t stop = end == std::string::npos ? x.size() : end + 2;
        for (size_t i = s.pos; i < stop; ++i)
            if (x[i] == '\n') {
                ++s.line;
                s.atLineStart = false;
            }
        s.pos = stop;
        if (end == std::string::npos) diag_.error(start, "unterminated comment");
    }

    // Advances to the next directive line of a header or a skipped region;
    // false at the end of the text.
    bool skipToDirective(Source& s)
    {
        // Makes no tokens and reports hardly anything: the text passed over may be C code or a
        // disabled part of a script. On true the position is just after the '#', the same state in
        // which scan() returns 2.
        const std::string& x = *s.text;
        while (s.pos < x.size()) {
            if (s.atLineStart) {
                size_t p = s.pos;
                while (p < x.size() && (x[p] == ' ' || x[p] == '\t' || x[p] == '\r' || x[p] == '\f' || x[p] == '\v'))
                    ++p;
                s.pos = p;
                // Cleared once the leading blanks are behind, so the next round looks at the
                // line's content instead of entering this branch again.
                s.atLineStart = false;
                if (p < x.size() && x[p] == '#') {
                    ++s.pos;
                    return true;
                }
                continue;
            }
            char c = x[s.pos];
            char d = s.pos + 1 < x.size() ? x[s.pos + 1] : 0;
            if (c == '\n') {
                newLine(s);
            } else if (c == '/' && d == '*') {
                skipBlockComment(s);
            } else if (c == '/' && d == '/') {
                while (s.pos < x.size() && x[s.pos] != '\n') ++s.pos;
            } else if (c == '"' || c == '\'') {
                // Quoted text is passed as a whole, so that a comment opener inside it does not
                // swallow what follows. A lone apostrophe, as in "don't", does no more harm than
                // to the end of its line.
                ++s.pos;
                // A backslash takes the next character with it, which keeps an escaped quote from
                // ending the literal.
                while (s.pos < x.size() && x[s.pos] != c && x[s.pos] != '\n')
                    s.pos += (x[s.pos] == '\\' && s.pos + 1 < x.size() && x[s.pos + 1] != '\n') ? 2 : 1;
                if (s.pos < x.size() && x[s.pos] == c) ++s.pos;
            } else {
                ++s.pos;
            }
        }
        return false;
    }

    // The rest of a directive line, continuation lines joined and comments
    // removed; the source is left at the line's end.
    std::string directiveLine(Source& s)
    {
        // Called just after the '#'. The line break itself is left unread: the next scan passes it
        // through newLine, which counts the line and sets atLineStart again.
        const std::string& x = *s.text;
        std::string line;
        while (s.pos < x.size()) {
            char c = x[s.pos];
            char d = s.pos + 1 < x.size() ? x[s.pos + 1] : 0;
            if (c == '\\' && (d == '\n' || (d == '\r' && s.pos + 2 < x.size() && x[s.pos + 2] == '\n'))) {
                s.pos += d == '\n' ? 2 : 3;
                ++s.line;
                continue;
            }
            if (c == '\n') break;
            if (c == '/' && d == '*') {
                skipBlockComment(s);
                line += ' ';
                continue;
            }
            if (c == '/' && d == '/') {
                while (s.pos < x.size() && x[s.pos] != '\n') ++s.pos;
                break;
            }
            if (c == '"') {
                // Quoted text is copied unchanged, escapes included, so "//" inside it does not
                // cut the line off. Escapes are decoded later, when tokenize scans the line.
                line += c;
                ++s.pos;
                while (s.pos < x.size() && x[s.pos] != '"' && x[s.pos] != '\n') {
                    // Copies the backslash here and the escaped character on the next line, so an
                    // escaped quote does not end the loop.
                    if (x[s.pos] == '\\' && s.pos + 1 < x.size() && x[s.pos + 1] != '\n') line += x[s.pos++];
                    line += x[s.pos++];
                }
                if (s.pos < x.size() && x[s.pos] == '"') line += x[s.pos++];
                continue;
            }
            line += c;
            ++s.pos;
        }
        return line;
    }

private:
    void scanNumber(Source& s, Token& t)
    {
        // Reads the digits by their prefix: 0x for base 16, a leading 0 for base 8, otherwise base
        // 10. Then come the suffixes, then a check for leftovers. At most one error is reported
        // for a number.
        const std::string& x = *s.text;
        std::uint64_t value = 0;
        bool overflow = false, bad = false;
        auto add = [&](unsigned base, int digit) {
            value = value * base + static_cast<unsigned>(digit);
            // The flag stays set once the value has passed 32 bits, so a very long number is still
            // reported after the 64-bit value itself has wrapped round.
            overflow = overflow || value > 0xFFFFFFFFu;
        };
        if (x[s.pos] == '0' && s.pos + 1 < x.size() && (x[s.pos + 1] == 'x' || x[s.pos + 1] == 'X')) {
            s.pos += 2;
            size_t start = s.pos;
            while (s.pos < x.size() && hexValue(x[s.pos]) >= 0) add(16, hexValue(x[s.pos++]));
            // "0x" with no digit after it is malformed.
            bad = s.pos == start;
        } else if (x[s.pos] == '0') {
            // A single 0 also comes this way and gives 0. The digits 8 and 9 are consumed and
            // marked as bad, so 089 makes one error instead of a number followed by another.
            while (s.pos < x.size() && x[s.pos] >= '0' && x[s.pos] <= '9') {
                bad = bad || x[s.pos] > '7';
                add(8, x[s.pos++] - '0');
            }
        } else {
            while (s.pos < x.size() && x[s.pos] >= '0' && x[s.pos] <= '9') add(10, x[s.pos++] - '0');
        }
        // Suffix letters may come in any number and order. L makes the number long, which later
        // means four bytes instead of two; U is accepted without effect.
        while (s.pos < x.size() && (x[s.pos] == 'l' || x[s.pos] == 'L' || x[s.pos] == 'u' || x[s.pos] == 'U')) {
            t.isLong = t.isLong || x[s.pos] == 'l' || x[s.pos] == 'L';
            ++s.pos;
        }
        // Takes "12ab" as one malformed number; otherwise the parser would meet the number 12 and
        // then a name, and complain a second time.
        if (s.pos < x.size() && isIdentChar(x[s.pos])) {
            bad = true;
            while (s.pos < x.size() && isIdentChar(x[s.pos])) ++s.pos;
        }
        if (bad)
            diag_.error(t.loc, "malformed number");
        else if (overflow)
            diag_.error(t.loc, "number does not fit in 32 bits");
        // A faulty number still gives a token, with the low 32 bits of what was read, so that the
        // statement can be parsed further and its other errors be found.
        t.kind = Tok::Number;
        t.value = static_cast<std::uint32_t>(value);
    }

    // The body of a string literal after its opening quote.
    void scanString(Source& s, Token& t)
    {
        // Starts behind the opening quote and ends behind the closing one. On a line break or the
        // end of the text it stops without consuming it, so that line counting stays right.
        const std::string& x = *s.text;
        std::string out;
        bool ok = true;
        for (;;) {
            if (s.pos >= x.size() || x[s.pos] == '\n') {
                diag_.error(t.loc, "unterminated string");
                ok = false;
                break;
            }
            char c = x[s.pos];
            if (c == '"') {
                // Two quotes in a row stand for one: "a""b" is the single text a"b. Two literals
                // that are to be joined as neighbours need something between them, such as a
                // blank.
                if (s.pos + 1 < x.size() && x[s.pos + 1] == '"') {
                    out += '"';
                    s.pos += 2;
                    continue;
                }
                ++s.pos;
                break;
            }
            if (c != '\\') {
                out += c;
                ++s.pos;
                continue;
            }
            ++s.pos;
            if (s.pos >= x.size() || x[s.pos] == '\n') continue; // reported as unterminated above
            char e = x[s.pos++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case '?': out += '?'; break;
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7': {
                unsigned v = static_cast<unsigned>(e - '0');
                // With the digit already taken in e, at most three octal digits belong to the
                // escape: \101 goes 1, 8, 65 and gives 'A'. A digit after that is ordinary text.
                for (int k = 0; k < 2 && s.pos < x.size() && x[s.pos] >= '0' && x[s.pos] <= '7'; ++k)
                    v = v * 8 + static_cast<unsigned>(x[s.pos++] - '0');
                if (v > 0xFF) {
                    diag_.error(t.loc, "octal escape beyond \\377");
                    ok = false;
                }
                out += static_cast<char>(v & 0xFF);
                break;
            }
            case 'x': {
                unsigned v = 0;
                int digits = 0;
                // At most two digits are taken, so "\x41B" is the two characters A and B.
                for (; digits < 2 && s.pos < x.size() && hexValue(x[s.pos]) >= 0; ++digits)
                    v = v * 16 + static_cast<unsigned>(hexValue(x[s.pos++]));
                if (digits == 0) {
                    diag_.error(t.loc, "\\x without hex digits");
                    ok = false;
                }
                out += static_cast<char>(v);
                break;
            }
            case 'u':
            case 'U': {
                int want = e == 'u' ? 4 : 8, digits = 0;
                std::uint64_t v = 0;
                for (; digits < want && s.pos < x.size() && hexValue(x[s.pos]) >= 0; ++digits)
                    v = v * 16 + static_cast<unsigned>(hexValue(x[s.pos++]));
                if (digits != want || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) || v == 0) {
                    diag_.error(t.loc, std::string("bad \\") + e + " escape: " + std::to_string(want) +
                                           " hex digits of a Unicode character expected");
                    ok = false;
                } else {
                    appendUtf8(out, static_cast<char32_t>(v));
                }
                break;
            }
            default: {
                std::string shown = static_cast<unsigned char>(e) < 0x80 ? std::string(1, e) : "(non-ASCII)";
                diag_.error(t.loc, "unknown escape sequence '\\" + shown + "'");
                // The character is kept without its backslash, and ok = false stops the UTF-8
                // check from adding a second message.
                ok = false;
                out += e;
            }
            }
        }
        // Checked after decoding and over the whole literal, because neighbouring escapes can form
        // one character: "\xC3\xA9" is valid although neither byte is so alone. Skipped when the
        // literal already has an error.
        if (ok && !validUtf8(out))
            diag_.error(t.loc, "string is not valid UTF-8 (check the source encoding and the \\x and octal escapes)");
        t.kind = Tok::String;
        t.text = std::move(out);
    }

    Diagnostics& diag_;
};

// ---- preprocessor --------------------------------------------------------

struct Macro {
    // Other structures point into this: expansion_ at the body's tokens, other macros' refs at the
    // Macro itself. A macro may be replaced or erased only while none of those pointers is about
    // to be used, and definitions_ must then go up.
    std::vector<Token> body;
    Loc loc;
    // The macro each body token names (null for none), as the table stood
    // at the definitions' count `resolvedAt`: a use expands its inner uses
    // without looking their names up again.
    mutable std::vector<const Macro*> refs;
    // 0 differs from any value of definitions_, which starts at 1, so a new macro looks its names
    // up on first use.
    mutable size_t resolvedAt = 0;
    mutable bool expanding = false; // within its own expansion: its name stands for itself
};

// One open #if. With parentActive false, none of its branches can become active; `taken` records
// that a branch was already chosen, so the later #elif and #else branches stay off.
struct Conditional {
    bool parentActive;
    bool active;
    bool taken;
    bool sawElse;
    Loc loc;
};

class Lexer {
public:
    // Keeps references to options and deps, so both must outlive the lexer. Its macros are defined
    // here, before the first source is pushed, and are thus known from the first line on.
    Lexer(Diagnostics& diag, const Options& options, std::vector<std::string>& deps)
        : diag_(diag), scanner_(diag), options_(options), deps_(deps)
    {
        static const std::pair<const char*, const char*> kPredefined[] = {
            {"RC_INVOKED", "1"},
            {"KVRC", "1"},
            {"LANG_NEUTRAL", "0x00"},
            {"LANG_ARABIC", "0x01"},
            {"LANG_BULGARIAN", "0x02"},
            {"LANG_CHINESE", "0x04"},
            {"LANG_CZECH", "0x05"},
            {"LANG_DANISH", "0x06"},
            {"LANG_GERMAN", "0x07"},
            {"LANG_GREEK", "0x08"},
            {"LANG_ENGLISH", "0x09"},
            {"LANG_SPANISH", "0x0a"},
            {"LANG_FINNISH", "0x0b"},
            {"LANG_FRENCH", "0x0c"},
            {"LANG_HEBREW", "0x0d"},
            {"LANG_HUNGARIAN", "0x0e"},
            {"LANG_ITALIAN", "0x10"},
            {"LANG_JAPANESE", "0x11"},
            {"LANG_KOREAN", "0x12"},
            {"LANG_DUTCH", "0x13"},
            {"LANG_NORWEGIAN", "0x14"},
            {"LANG_POLISH", "0x15"},
            {"LANG_PORTUGUESE", "0x16"},
            {"LANG_ROMANIAN", "0x18"},
            {"LANG_RUSSIAN", "0x19"},
            {"LANG_CROATIAN", "0x1a"},
            {"LANG_SLOVAK", "0x1b"},
            {"LANG_SWEDISH", "0x1d"},
            {"LANG_TURKISH", "0x1f"},
            {"LANG_UKRAINIAN", "0x22"},
            {"LANG_SLOVENIAN", "0x24"},
            {"LANG_VIETNAMESE", "0x2a"},
            {"SUBLANG_NEUTRAL", "0x00"},
            {"SUBLANG_DEFAULT", "0x01"},
            {"SUBLANG_SYS_DEFAULT", "0x02"},
            {"SUBLANG_ENGLISH_US", "0x01"},
            {"SUBLANG_ENGLISH_UK", "0x02"},
            {"SUBLANG_GERMAN", "0x01"},
            {"SUBLANG_FRENCH", "0x01"},
            {"SUBLANG_SPANISH", "0x01"},
            {"SUBLANG_CZECH_CZECH_REPUBLIC", "0x01"},
        };
        for (auto& [name, value] : kPredefined) define(name, value, Loc{"<built-in>", 0});
        // Comes after the built-in names, so a definition on the command line replaces a built-in
        // one. A name without a value becomes 1, which makes a plain #if on it true.
        for (auto& [name, value] : options.defines) define(name, value.empty() ? "1" : value, Loc{"<command line>", 0});
    }

    bool pushFile(const std::string& path, const Loc* from)
    {
        std::error_code ec;
        fs::path absolute = fs::absolute(path, ec);
        std::string key = fs::weakly_canonical(absolute, ec).string();
        if (once_.count(key)) return true;
        if (stack_.size() >= kMaxIncludeDepth) {
            diag_.error(from ? *from : Loc{path, 0}, "includes nested too deeply");
            return false;
        }
        // `from` is null for the main script, which is not counted. The counter rises before the
        // file is opened, so files that cannot be opened count too.
        if (from && ++includes_ > kMaxIncludes) {
            diag_.error(*from, "more than " + std::to_string(kMaxIncludes) + " files included");
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            diag_.error(from ? *from : Loc{path, 0}, "cannot open '" + path + "'");
            return false;
        }
        std::ostringstream buf;
        buf << in.rdbuf();
        // Recorded for each successful opening, so a file included twice is listed twice.
        deps_.push_back(absolute.string());
        // Only an included file can be cut down to its directives. The main script is read as
        // statements whatever its extension is.
        push(buf.str(), path, from != nullptr && headerExtension(path));
        // push() leaves the folder empty, so it is set here, from the absolute path. Relative
        // #include and data file names of this source start from it.
        stack_.back().dir = absolute.parent_path().string();
        return true;
    }

    void pushText(const std::string& text, const std::string& name)
    {
        push(text, name, false);
        // The name need not be an existing file. It appears in messages, and its folder is where
        // the text's relative references begin.
        std::error_code ec;
        stack_.back().dir = fs::absolute(fs::path(name).parent_path(), ec).string();
    }

    const Token& peek()
    {
        // The reference is to current_, whose content next() moves out. A caller that needs the
        // token's text or location after the next call must copy it first.
        fill();
        return current_;
    }

    Token next()
    {
        fill();
        // Only the flag is cleared; fill() then sets current_ anew. At the end of the script each
        // further call gives another End token, so a loop that reads past the end does not fail.
        haveCurrent_ = false;
        return std::move(current_);
    }

    // A file a statement refers to: beside the script that names it, then
    // in the include folders.
    std::string resolve(const std::string& name, const std::string& fromDir, bool angled) const
    {
        // The first candidate that is a regular file wins. For "name" the script's own folder
        // comes before the include folders, for <name> after them; an absolute name is tried
        // alone. An empty string means that nothing was found.
        std::vector<fs::path> candidates;
        if (fs::path(name).is_absolute()) {
            candidates.emplace_back(name);
        } else {
            if (!angled) candidates.push_back(fs::path(fromDir) / name);
            for (const std::string& dir : options_.includeDirs) candidates.push_back(fs::path(dir) / name);
            if (angled) candidates.push_back(fs::path(fromDir) / name);
        }
        for (const fs::path& p : candidates) {
            std::error_code ec;
            if (fs::is_regular_file(p, ec)) return p.string();
        }
        return {};
    }

    void noteDependency(const std::string& path)
    {
        // Stored as an absolute path, like the files that pushFile records, so the list does not
        // depend on the current folder.
        std::error_code ec;
        deps_.push_back(fs::absolute(path, ec).string());
    }

    std::string dirOf(const Loc& loc) const
    {
        // The source may already be finished when the parser asks: looking one token ahead can
        // reach the end of the file that holds the statement. Finished sources are therefore kept
        // in dirs_, and failing both, the folder is worked out from the path.
        for (const Source& s : stack_)
            if (s.path == loc.file) return s.dir;
        for (const auto& [path, dir] : dirs_)
            if (path == loc.file.str()) return dir;
        std::error_code ec;
        return fs::absolute(fs::path(loc.file.str()).parent_path(), ec).string();
    }

private:
    void push(const std::string& text, const std::string& path, bool header)
    {
        Source s;
        s.path = path;
        std::string body = text;
        // Drops a UTF-8 byte order mark, whose three bytes the scanner would otherwise report as
        // unexpected.
        if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
        s.text = std::make_shared<const std::string>(std::move(body));
        s.directivesOnly = header;
        // Conditionals from this index on belong to the new source. directive() and pop() use it
        // to keep a file from closing its includer's #if.
        s.condBase = conds_.size();
        stack_.push_back(std::move(s));
    }

    void pop()
    {
        Source& s = stack_.back();
        // An #if must end in the source that opened it. Only the outermost open one is reported;
        // all of this source's are dropped, so that the includer goes on with its own conditional
        // on top.
        if (conds_.size() > s.condBase) {
            diag_.error(conds_[s.condBase].loc, "#if without #endif");
            conds_.resize(s.condBase);
        }
        // The End token gets this location, so a message about a missing END or operand at the end
        // of the script has a line to point at.
        lastLoc_ = {s.path, s.line};
        dirs_.emplace_back(s.path.str(), s.dir);
        stack_.pop_back();
    }

    bool active() const { return conds_.empty() || conds_.back().active; }

    // The next token into current_: the rest of a macro use's expansion,
    // else the sources' next token, expanded when it names a macro.
    void fill()
    {
        if (haveCurrent_) return;
        // A loop, since a macro with an empty body, or one that broke the limits, gives no tokens;
        // the search then goes on with the next token of the sources.
        while (head_ == expansion_.size()) {
            // The pointers are dropped before raw() runs, because raw() may carry out an #undef or
            // #define that destroys the tokens they refer to.
            expansion_.clear();
            head_ = 0;
            Token t = raw();
            auto it = t.kind == Tok::Ident ? macros_.find(t.text) : macros_.end();
            if (it == macros_.end()) {
                current_ = std::move(t);
                haveCurrent_ = true;
                return;
            }
            expandUse(t, it->second, expansion_);
            expansionLoc_ = t.loc;
        }
        const Token& b = *expansion_[head_++];
        // The body's token is copied but placed at the use. Messages then point to the script's
        // line, and a file named through a macro is looked up beside the script that uses it, not
        // the header that defines it.
        current_ = Token{b.kind, b.text, b.value, b.isLong, b.wide, expansionLoc_};
        haveCurrent_ = true;
    }

    // The tokens of one use of a macro (the macros' own, which stay put until
    // every one was taken: directives run only then), appended to out; nothing
    // (and an error) when the use grows beyond the limits.
    void expandUse(const Token& use, const Macro& macro, std::vector<const Token*>& out)
    {
        const size_t start = out.size();
        // The smaller of the two allowances. The subtraction cannot go below zero, since a use is
        // added to the total only when it stayed within this budget.
        const size_t budget = std::min(kMaxExpansionTokens, kMaxExpandedTotal - expandedTotal_);
        switch (expand(macro, out, start + budget, 0)) {
        case Expansion::Done: expandedTotal_ += out.size() - start; return;
        case Expansion::TooDeep: diag_.error(use.loc, "macro expansion nested too deeply"); break;
        case Expansion::TooLarge:
            // A budget below the limit for one use means that the script's total was what ran
            // short, and the message names that limit instead.
            diag_.error(use.loc, budget < kMaxExpansionTokens ? "macro expansions of the script exceed " +
                                                                    std::to_string(kMaxExpandedTotal) + " tokens"
                                                              : "macro '" + use.text + "' expands to more than " +
                                                                    std::to_string(kMaxExpansionTokens) + " tokens");
            break;
        }
        // Removes the part already appended, so a failed use yields nothing at all. It is not
        // added to the total either.
        out.resize(start);
    }

    enum class Expansion { Done, TooDeep, TooLarge };

    // Flattens a macro depth first. With A defined as "B C" and B as "1", A's refs are {B, null}:
    // B is entered and gives 1, then C is appended as it stands.
    Expansion expand(const Macro& macro, std::vector<const Token*>& out, size_t limit, int depth)
    {
        if (depth > kMaxMacroDepth) return Expansion::TooDeep;
        // Looks the body's names up again only after the table has changed. An unordered_map
        // leaves its elements in place when others are inserted, so the pointers hold until a
        // definition is replaced or erased, and both raise definitions_.
        if (macro.resolvedAt != definitions_) {
            macro.refs.assign(macro.body.size(), nullptr);
            for (size_t i = 0; i < macro.body.size(); ++i) {
                if (macro.body[i].kind != Tok::Ident) continue;
                auto it = macros_.find(macro.body[i].text);
                if (it != macros_.end()) macro.refs[i] = &it->second;
            }
            macro.resolvedAt = definitions_;
        }
        // The destructor clears the flag on the early returns as well. If it stayed set after a
        // failed use, later uses of the macro inside others would be left unexpanded.
        struct Busy {
            const Macro& m;
            explicit Busy(const Macro& macro) : m(macro) { m.expanding = true; }
            ~Busy() { m.expanding = false; }
        } busy(macro);
        for (size_t i = 0; i < macro.body.size(); ++i) {
            const Macro* inner = macro.refs[i];
            // A macro met again inside its own expansion is not entered: with "#define X X", the
            // use X gives the plain name X. This also ends circles of two or more macros.
            if (inner && !inner->expanding) {
                Expansion e = expand(*inner, out, limit, depth + 1);
                if (e != Expansion::Done) return e;
                continue;
            }
            // Tested before the append, so out does not grow past limit; expandUse needs this for
            // its sum.
            if (out.size() >= limit) return Expansion::TooLarge;
            out.push_back(&macro.body[i]);
        }
        return Expansion::Done;
    }

    // A token of the sources, directives carried out, macros not expanded.
    Token raw()
    {
        for (;;) {
            // With no source left, an End token comes back on this and each later call.
            if (stack_.empty()) {
                Token end;
                end.loc = lastLoc_;
                return end;
            }
            // Valid for this round only: directive() may push an included file and so move the
            // elements of stack_. The loop therefore fetches the top source afresh each time.
            Source& s = stack_.back();
            // In a skipped region or a header, only directives are sought and no token is made. At
            // the end of the text the source is popped and its includer continues.
            if (!active() || s.directivesOnly) {
                if (scanner_.skipToDirective(s))
                    directive(s);
                else
                    pop();
                continue;
            }
            Token t;
            int r = scanner_.scan(s, t);
            if (r == 0)
                pop();
            else if (r == 2)
                directive(s);
            else
                return t;
        }
    }

    std::vector<Token> tokenize(const std::string& text, const Loc& loc, size_t* restPos = nullptr, size_t first = 0)
    {
        // A temporary source at the directive's file and line, which its tokens and errors thus
        // report. atLineStart is false, so a '#' in the text does not open a directive in the
        // middle of one.
        Source ds;
        ds.path = loc.file;
        ds.line = loc.line;
        ds.text = std::make_shared<const std::string>(text);
        ds.pos = first;
        ds.atLineStart = false;
        std::vector<Token> out;
        Token t;
        while (scanner_.scan(ds, t) == 1) out.push_back(t);
        if (restPos) *restPos = ds.pos;
        return out;
    }

    void define(const std::string& name, const std::string& value, const Loc& loc)
    {
        // Replaces an earlier definition without comparing bodies, unlike #define in a script.
        // That is what lets the command line override the built-in names.
        macros_[name] = Macro{tokenize(value, loc), loc, {}, 0};
        ++definitions_;
    }

    void directive(Source& s)
    {
        // Taken before directiveLine, which moves s.line on when the directive has continued
        // lines.
        Loc loc{s.path, s.line};
        std::string line = scanner_.directiveLine(s);
        size_t p = 0;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r')) ++p;
        size_t start = p;
        while (p < line.size() && isIdentChar(line[p])) ++p;
        std::string name = line.substr(start, p - start);
        // Starts directly after the word, with no blank needed, so "#if(X)" gives the name "if"
        // and the rest "(X)".
        std::string rest = line.substr(p);

        if (name == "if" || name == "ifdef" || name == "ifndef") {
            bool parent = active();
            bool value = false;
            // Inside a skipped region the condition is not looked at, so faulty ones there cause
            // no error. The conditional is still pushed below, to pair with its #endif.
            if (parent) {
                if (name == "if") {
                    value = evaluate(rest, loc);
                } else {
                    auto toks = tokenize(rest, loc);
                    if (toks.size() != 1 || toks[0].kind != Tok::Ident)
                        diag_.error(loc, "#" + name + " needs one name");
                    else
                        value = macros_.count(toks[0].text) == (name == "ifdef" ? 1u : 0u);
                }
            }
            // After a faulty #ifdef or #if the value is false: the branch is skipped and a
            // following #else becomes active.
            conds_.push_back({parent, parent && value, value, false, loc});
            return;
        }
        if (name == "elif" || name == "else" || name == "endif") {
            // The conditionals below condBase belong to the including files, and an included one
            // may not continue or close them.
            if (conds_.size() <= stack_.back().condBase) {
                diag_.error(loc, "#" + name + " without #if");
                return;
            }
            Conditional& c = conds_.back();
            if (name == "endif") {
                conds_.pop_back();
                return;
            }
            if (c.sawElse) {
                diag_.error(loc, "#" + name + " after #else");
                return;
            }
            if (name == "else") {
                // Worked out before `taken` is set, as it depends on the old value. Setting it
                // afterwards keeps the state consistent for what follows.
                c.active = c.parentActive && !c.taken;
                c.taken = true;
                c.sawElse = true;
            } else {
                // Evaluated only when no earlier branch was chosen: after "#if 1", an #elif is off
                // and its condition is not even parsed. The name's place in && is therefore
                // essential.
                bool value = c.parentActive && !c.taken && evaluate(rest, loc);
                c.active = value;
                c.taken = c.taken || value;
            }
            return;
        }
        // The conditionals above are handled in skipped regions too, since they decide where such
        // a region ends. What follows here has effects and must not run in one.
        if (!active()) return;
        if (name.empty()) {
            auto toks = tokenize(rest, loc);
            if (!toks.empty() && toks[0].kind != Tok::Number) diag_.error(loc, "expected a preprocessor directive");
            return; // "#" alone, or a line marker
        }
        if (name == "define") {
            size_t after = 0;
            auto head = tokenize(rest, loc, &after);
            if (head.empty() || head[0].kind != Tok::Ident) {
                diag_.error(loc, "#define needs a name");
                return;
            }
            // Position just after the name in rest.
            size_t namePos = rest.find(head[0].text);
            // A '(' directly after the name would begin a parameter list. With a blank between, as
            // in "#define A (1)", it belongs to the body and is allowed.
            size_t afterName = namePos + head[0].text.size();
            if (afterName < rest.size() && rest[afterName] == '(') {
                diag_.error(loc, "macros with parameters are not supported ('" + head[0].text + "')");
                return;
            }
            std::vector<Token> body(head.begin() + 1, head.end());
            auto it = macros_.find(head[0].text);
            if (it != macros_.end() && !sameBody(it->second.body, body) && it->second.loc.line > 0) {
                diag_.error(loc,
                            "'" + head[0].text + "' redefined differently (first at " + where(it->second.loc) + ")");
                return;
            }
            // Assigned into the same map element, with resolvedAt back at 0. Raising definitions_
            // next makes the other macros look their names up again too.
            macros_[head[0].text] = Macro{std::move(body), loc, {}, 0};
            ++definitions_;
            return;
        }
        if (name == "undef") {
            // Removing a name that is not defined is no error, and it leaves definitions_
            // unchanged because no stored pointer is affected.
            auto toks = tokenize(rest, loc);
            if (toks.size() != 1 || toks[0].kind != Tok::Ident)
                diag_.error(loc, "#undef needs one name");
            else if (macros_.erase(toks[0].text))
                ++definitions_;
            return;
        }
        if (name == "include") {
            // s may refer to a moved element once the file has been pushed, so nothing after this
            // call may use it.
            include(s, rest, loc);
            return;
        }
        if (name == "error") {
            // The message is the rest of the line without its leading blanks; with nothing there,
            // the error reads "#error" alone.
            size_t a = rest.find_first_not_of(" \t");
            diag_.error(loc, "#error" + (a == std::string::npos ? std::string() : " " + rest.substr(a)));
            return;
        }
        if (name == "pragma") {
            auto toks = tokenize(rest, loc);
            if (toks.size() == 1 && toks[0].kind == Tok::Ident && toks[0].text == "once") {
                std::error_code ec;
                // The same key as in pushFile. It takes effect from the next #include of the file
                // on; the reading in progress goes on to its end.
                once_.insert(fs::weakly_canonical(fs::absolute(s.path.str(), ec), ec).string());
            } else if (!toks.empty() && toks[0].kind == Tok::Ident && toks[0].text == "code_page") {
                // Exactly four tokens are expected: the word, '(', the number and ')'.
                bool utf8 = toks.size() == 4 && isPunct(toks[1], "(") && toks[2].kind == Tok::Number &&
                            toks[2].value == 65001 && isPunct(toks[3], ")");
                if (!utf8) diag_.error(loc, "scripts are UTF-8: only code_page(65001) is accepted");
            }
            return; // other pragmas do not concern resources
        }
        diag_.error(loc, "unknown directive '#" + name + "'");
    }

    static bool sameBody(const std::vector<Token>& a, const std::vector<Token>& b)
    {
        // Locations are left out of the comparison, so the same definition on another line or in
        // another file counts as equal.
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].value != b[i].value) return false;
        return true;
    }

    void include(Source& s, const std::string& rest, const Loc& loc)
    {
        size_t a = rest.find_first_not_of(" \t");
        if (a == std::string::npos || (rest[a] != '"' && rest[a] != '<')) {
            diag_.error(loc, "#include expects \"file\" or <file>");
            return;
        }
        // The closing character also tells the two forms apart further down, where '>' selects the
        // search order for angled names.
        char close = rest[a] == '"' ? '"' : '>';
        size_t b = rest.find(close, a + 1);
        if (b == std::string::npos) {
            diag_.error(loc, "unterminated file name in #include");
            return;
        }
        // Taken from the line as written, without decoding escapes, so a backslash in the name
        // stays a path separator.
        std::string name = rest.substr(a + 1, b - a - 1);
        std::string path = resolve(name, s.dir, close == '>');
        if (path.empty()) {
            diag_.error(loc, "cannot find include file '" + name + "'");
            return;
        }
        // Passing the location marks the file as an included one: it is counted, and it is read
        // for directives only when it has a header's extension.
        pushFile(path, &loc);
    }

    // #if: defined(NAME), macros expanded, other names 0.
    bool evaluate(const std::string& text, const Loc& loc);

    Diagnostics& diag_;
    Scanner scanner_;
    const Options& options_;
    std::vector<std::string>& deps_;
    // The last element is the source being read, the ones below it its includers.
    std::vector<Source> stack_;
    std::vector<std::pair<std::string, std::string>> dirs_; // finished sources
    // One stack for all the sources, divided among them by each source's condBase.
    std::vector<Conditional> conds_;
    // The container must keep its elements in place when it grows, because refs and expansion_
    // hold pointers into it.
    std::unordered_map<std::string, Macro> macros_;
    std::set<std::string> once_;
    Token current_; // the next token, when haveCurrent_
    bool haveCurrent_ = false;
    std::vector<const Token*> expansion_; // a use's tokens, from expansion_[head_] on still to come
    size_t head_ = 0;
    Loc expansionLoc_;         // the use's: every token of its expansion stands there
    size_t expandedTotal_ = 0; // tokens that macro uses gave so far
    size_t definitions_ = 1;   // #define and #undef so far: the macros' refs are of one count
    size_t includes_ = 0;      // files opened by #include so far
    Loc lastLoc_;
};

// ---- expressions ---------------------------------------------------------

struct Value {
    // 64 bits, so that a literal such as 0xFFFFFFFF is held as 4294967295. A result of a binary
    // operator lies in the signed 32-bit range instead, so the same bits can appear here as either
    // sign, and range checks have to allow for it.
    std::int64_t v = 0;
    bool isLong = false;
};

// C integer expressions; Stream has peek() and next().
template <class Stream>
class Expr {
public:
    explicit Expr(Stream& s) : s_(s) {}

    // Takes operators of any precedence and leaves the first token that is none of them unread. In
    // "101 ICON" it returns 101, and ICON is still to come.
    Value parse() { return binary(0); }
    // Operators of precedence minPrec and above only: a style's terms stop at '|'.
    Value parseAbove(int minPrec) { return binary(minPrec); }

private:
    // The binary operators, told apart by their characters: the scripts'
    // expressions run to tens of thousands of tokens.
    enum class Op { None, OrOr, AndAnd, Or, Xor, And, Eq, Ne, Lt, Gt, Le, Ge, Shl, Shr, Add, Sub, Mul, Div, Mod };

    static Op binaryOp(const Token& t)
    {
        // Anything that is not a binary operator gives None, and that is what ends an expression;
        // a ',' or ')' is left to the caller.
        if (t.kind != Tok::Punct) return Op::None;
        const std::string& x = t.text;
        if (x.size() == 1) {
            switch (x[0]) {
            case '|': return Op::Or;
            case '^': return Op::Xor;
            case '&': return Op::And;
            case '<': return Op::Lt;
            case '>': return Op::Gt;
            case '+': return Op::Add;
            case '-': return Op::Sub;
            case '*': return Op::Mul;
            case '/': return Op::Div;
            case '%': return Op::Mod;
            default: return Op::None;
            }
        }
        if (x.size() != 2) return Op::None;
        if (x == "||") return Op::OrOr;
        if (x == "&&") return Op::AndAnd;
        if (x == "==") return Op::Eq;
        if (x == "!=") return Op::Ne;
        if (x == "<=") return Op::Le;
        if (x == ">=") return Op::Ge;
        if (x == "<<") return Op::Shl;
        if (x == ">>") return Op::Shr;
        return Op::None;
    }

    static int precedence(Op op)
    {
        // C's order, where a larger number binds more tightly. Op::None is -1, below any minPrec
        // used. Parser::style relies on '|' being 3 when it asks for 4 and above.
        switch (op) {
        case Op::None: return -1;
        case Op::OrOr: return 1;
        case Op::AndAnd: return 2;
        case Op::Or: return 3;
        case Op::Xor: return 4;
        case Op::And: return 5;
        case Op::Eq:
        case Op::Ne: return 6;
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: return 7;
        case Op::Shl:
        case Op::Shr: return 8;
        case Op::Add:
        case Op::Sub: return 9;
        case Op::Mul:
        case Op::Div:
        case Op::Mod: return 10;
        }
        return -1;
    }

    Value binary(int minPrec)
    {
        // Precedence climbing: reads one operand, then takes operators as long as they bind
        // tightly enough. In 1 + 2 * 3 the '+' asks for its right side with precedence 10, that
        // call takes 2 * 3, and the sum is 7.
        Value left = unary();
        for (;;) {
            const Op op = binaryOp(s_.peek());
            int p = precedence(op);
            if (p < 0 || p < minPrec) return left;
            Token o = s_.next();
            // p + 1 makes operators of equal rank group to the left: in 10 - 4 - 3 the right side
            // of the first '-' is only 4, which leaves 6 - 3 = 3.
            Value right = binary(p + 1);
            left = apply(op, o.loc, left, right);
        }
    }

    Value apply(Op op, const Loc& loc, Value a, Value b)
    {
        Value r;
        r.isLong = a.isLong || b.isLong;
        // Sums and products wrap as unsigned numbers do; the result is cut
        // to 32 bits below.
        const auto ua = static_cast<std::uint64_t>(a.v), ub = static_cast<std::uint64_t>(b.v);
        // Has to be tested before the switch, since dividing by zero is undefined in C++. The
        // error stands at the operator.
        if ((op == Op::Div || op == Op::Mod) && b.v == 0) throw ParseError{loc, "division by zero"};
        switch (op) {
        case Op::OrOr: r.v = a.v || b.v; break;
        case Op::AndAnd: r.v = a.v && b.v; break;
        case Op::Or: r.v = a.v | b.v; break;
        case Op::Xor: r.v = a.v ^ b.v; break;
        case Op::And: r.v = a.v & b.v; break;
        case Op::Eq: r.v = a.v == b.v; break;
        case Op::Ne: r.v = a.v != b.v; break;
        case Op::Lt: r.v = a.v < b.v; break;
        case Op::Gt: r.v = a.v > b.v; break;
        case Op::Le: r.v = a.v <= b.v; break;
        case Op::Ge: r.v = a.v >= b.v; break;
        // The count is taken modulo 32, so 1 << 33 gives 2; C++ leaves a shift by the full width
        // undefined. Both shifts work on unsigned values, so a right shift fills with zeros: -1 >>
        // 28 is 15.
        case Op::Shl: r.v = static_cast<std::int64_t>(static_cast<std::uint32_t>(a.v) << (b.v & 31)); break;
        case Op::Shr: r.v = static_cast<std::int64_t>(static_cast<std::uint32_t>(a.v) >> (b.v & 31)); break;
        case Op::Add: r.v = wrap(ua + ub); break;
        case Op::Sub: r.v = wrap(ua - ub); break;
        case Op::Mul: r.v = wrap(ua * ub); break;
        // Done in 64 bits, where -2147483648 / -1 gives 2147483648 without overflow. The cut to 32
        // bits below then turns it back into -2147483648.
        case Op::Div: r.v = a.v / b.v; break;
        case Op::Mod: r.v = a.v % b.v; break;
        case Op::None: break;
        }
        // Arithmetic is 32-bit, as in the classic compiler.
        r.v = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.v & 0xFFFFFFFF));
        return r;
    }

    static std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }

    // Every nested parenthesis and unary operator passes here once.
    Value unary()
    {
        // Counts the calls open at the moment and releases the count on return as well as on a
        // throw. "(((1)))" reaches a depth of 4.
        struct Nesting {
            int& depth;
            explicit Nesting(int& d) : depth(++d) {}
            ~Nesting() { --depth; }
        } nesting(depth_);
        const Token& t = s_.peek();
        if (depth_ > kMaxExprDepth)
            throw ParseError{t.loc, "expression nested more than " + std::to_string(kMaxExprDepth) + " levels deep"};
        if (t.kind == Tok::Punct && t.text.size() == 1 &&
            (t.text[0] == '-' || t.text[0] == '+' || t.text[0] == '~' || t.text[0] == '!')) {
            // A copy, because t refers to the stream's current token, which the nested call
            // replaces before the operator is looked at.
            Token o = s_.next();
            Value v = unary();
            if (o.text == "-")
                v.v = wrap(0 - static_cast<std::uint64_t>(v.v));
            else if (o.text == "~")
                v.v = ~v.v;
            else if (o.text == "!")
                v.v = !v.v;
            return v;
        }
        return primary();
    }

    Value primary()
    {
        // A number or an expression in parentheses; anything else throws. The token is consumed
        // either way, and the error carries its location.
        Token t = s_.next();
        if (t.kind == Tok::Number) return Value{static_cast<std::int64_t>(t.value), t.isLong};
        if (isPunct(t, "(")) {
            Value v = binary(0);
            Token c = s_.next();
            if (!isPunct(c, ")")) throw ParseError{c.loc, "expected ')'"};
            return v;
        }
        // The lexer has already replaced defined names and Lexer::evaluate has turned unknown ones
        // into 0, so a name that arrives here comes from a statement and has no definition.
        if (t.kind == Tok::Ident) throw ParseError{t.loc, "unknown name '" + t.text + "' (not #defined)"};
        if (t.kind == Tok::End) throw ParseError{t.loc, "unexpected end of script in an expression"};
        throw ParseError{t.loc, "expected a number, found " + describe(t)};
    }

public:
    static std::string describe(const Token& t)
    {
        // Public because the parser uses it for the "found ..." part of its own messages.
        switch (t.kind) {
        case Tok::End: return "the end of the script";
        case Tok::Ident: return "'" + t.text + "'";
        case Tok::Number: return "the number " + std::to_string(t.value);
        case Tok::String: return "a string";
        case Tok::Punct: return "'" + t.text + "'";
        }
        return "?";
    }

private:
    Stream& s_;
    int depth_ = 0;
};

// Offers the same two calls as Lexer, so Expr can read a prepared list. Past the last token it
// returns `end` and does not move on, so `at` never exceeds the number of tokens.
struct VectorStream {
    std::vector<Token> tokens;
    size_t at = 0;
    Token end;
    const Token& peek() const { return at < tokens.size() ? tokens[at] : end; }
    Token next() { return at < tokens.size() ? tokens[at++] : end; }
};

bool Lexer::evaluate(const std::string& text, const Loc& loc)
{
    auto toks = tokenize(text, loc);
    // First builds a list in which defined() is answered, macros are expanded and remaining names
    // are 0, then lets Expr work on it. An error counts as false.
    VectorStream vs;
    vs.end.loc = loc;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        // Handled before the macro lookup; otherwise the name asked about would already have been
        // replaced by its value.
        if (t.kind == Tok::Ident && t.text == "defined") {
            bool paren = i + 1 < toks.size() && isPunct(toks[i + 1], "(");
            // The index of the name. For "defined(X)" at index i it is i + 2, and the loop then
            // goes on after the ')' at i + 3; without parentheses the name is at i + 1.
            size_t n = i + (paren ? 2 : 1);
            if (n >= toks.size() || toks[n].kind != Tok::Ident ||
                (paren && (n + 1 >= toks.size() || !isPunct(toks[n + 1], ")")))) {
                diag_.error(loc, "malformed defined()");
                return false;
            }
            Token v;
            v.kind = Tok::Number;
            v.value = macros_.count(toks[n].text) ? 1 : 0;
            v.loc = loc;
            vs.tokens.push_back(v);
            i = n + (paren ? 1 : 0);
            continue;
        }
        const size_t start = vs.tokens.size();
        auto it = t.kind == Tok::Ident ? macros_.find(t.text) : macros_.end();
        if (it != macros_.end()) {
            std::vector<const Token*> expanded;
            // Into a list of its own, since expansion_ belongs to fill(). The tokens are then
            // copied to stand at the use.
            expandUse(t, it->second, expanded);
            for (const Token* x : expanded)
                vs.tokens.push_back(Token{x->kind, x->text, x->value, x->isLong, x->wide, t.loc});
        } else {
            vs.tokens.push_back(t);
        }
        // Runs over the tokens just added, after expansion, so a name that a macro's body leaves
        // behind also becomes 0. "#if NAME == 0" is thus true for an undefined NAME.
        for (size_t k = start; k < vs.tokens.size(); ++k) {
            Token& x = vs.tokens[k];
            if (x.kind == Tok::Ident) { // an unknown name counts 0
                x.kind = Tok::Number;
                x.value = 0;
            }
        }
    }
    if (vs.tokens.empty()) {
        diag_.error(loc, "#if without a condition");
        return false;
    }
    try {
        Expr<VectorStream> e(vs);
        Value v = e.parse();
        // parse() stops at the first token it cannot use, so "1 2" would otherwise pass as 1.
        if (vs.at != vs.tokens.size()) {
            diag_.error(loc, "unexpected " + Expr<VectorStream>::describe(vs.peek()) + " in #if");
            return false;
        }
        return v.v != 0;
    } catch (const ParseError& e) {
        diag_.error(e.loc, e.message);
        return false;
    }
}

// ---- building ------------------------------------------------------------

constexpr std::uint16_t kStringType = 6;
constexpr std::uint16_t kRcDataType = 10;

// A resource with the place of its statement, which finish() needs for its messages about
// duplicates after sorting.
struct Placed {
    Resource resource;
    Loc loc;
};

class Builder {
public:
    explicit Builder(Diagnostics& diag) : diag_(diag) {}

    void addString(std::uint16_t language, std::uint16_t id, std::string text, const Loc& loc)
    {
        // Strings are keyed by language and id, so the same id may appear once in each language.
        auto key = std::make_pair(language, id);
        auto it = strings_.find(key);
        // The first text stays and the second is dropped with an error that names both places.
        if (it != strings_.end()) {
            diag_.error(loc, "string id " + std::to_string(id) + " defined twice in language " +
                                 std::to_string(language) + " (first at " + where(it->second.second) + ")");
            return;
        }
        strings_.emplace(key, std::make_pair(std::move(text), loc));
    }

    // Duplicates are not looked for here; finish() finds them once everything is sorted.
    void addResource(Resource r, const Loc& loc) { placed_.push_back({std::move(r), loc}); }

    void setLibraryLanguage(std::uint16_t language) { language_ = language; }
    // A VERSIONINFO translation names the library's language when no
    // LANGUAGE statement does.
    void setVersionLanguage(std::uint16_t language) { versionLanguage_ = language; }

    void finish(Result& result)
    {
        // String blocks: 16 slots of u16 length, bytes, 0 (win/resource_directory.h).
        std::map<std::pair<std::uint16_t, std::uint16_t>, std::pair<std::array<const std::string*, 16>, Loc>> blocks;
        for (auto& [key, value] : strings_) {
            // Sixteen consecutive ids share a block: id 100 goes to block 100 / 16 + 1 = 7, slot
            // 100 & 15 = 4. Block numbers start at 1, so id 0 lies in block 1, and findString has
            // to use the same formula.
            auto& block = blocks[{key.first, static_cast<std::uint16_t>((key.second >> 4) + 1)}];
            // The strings come in order of language and id, so the block takes the location of its
            // lowest id.
            if (block.second.line == 0) block.second = value.second;
            // Points into strings_, which is not changed any more while the blocks are in use.
            block.first[key.second & 15] = &value.first;
        }
        for (auto& [key, block] : blocks) {
            Resource r;
            r.type = kStringType;
            r.id = key.second;
            r.language = key.first;
            for (const std::string* text : block.first) {
                // An empty slot is written as length 0 and the final 0, three bytes, and an empty
                // text looks just the same. The length fits 16 bits because stringTable refuses
                // longer texts.
                size_t n = text ? text->size() : 0;
                r.data.push_back(static_cast<std::uint8_t>(n & 0xFF));
                r.data.push_back(static_cast<std::uint8_t>(n >> 8));
                if (text) r.data.insert(r.data.end(), text->begin(), text->end());
                r.data.push_back(0);
            }
            placed_.push_back({std::move(r), block.second});
        }
        // The sort key: numbered types before named ones, then the type, numbered resources before
        // named ones, then id or name, then language. Two resources with equal keys are
        // duplicates.
        auto order = [](const Placed& p) {
            const Resource& r = p.resource;
            return std::make_tuple(!r.typeName.empty(), r.type, std::cref(r.typeName), !r.name.empty(), r.id,
                                   std::cref(r.name), r.language);
        };
        // Stable, so duplicates stay in the order in which they were added and the later one is
        // reported, with the earlier as the first.
        std::stable_sort(placed_.begin(), placed_.end(),
                         [&](const Placed& a, const Placed& b) { return order(a) < order(b); });
        // After sorting, equal keys are neighbours, so comparing each resource with the one before
        // it is enough.
        for (size_t i = 1; i < placed_.size(); ++i)
            if (order(placed_[i - 1]) == order(placed_[i]))
                diag_.error(placed_[i].loc, "resource defined twice (first at " + where(placed_[i - 1].loc) + ")");
        for (Placed& p : placed_) result.resources.push_back(std::move(p.resource));
        // 0 counts as not set: a LANGUAGE statement that gives 0 leaves the choice to the version
        // information as well.
        result.language = language_ ? language_ : versionLanguage_;
    }

private:
    Diagnostics& diag_;
    std::uint16_t language_ = 0;
    std::uint16_t versionLanguage_ = 0;
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::pair<std::string, Loc>> strings_;
    std::vector<Placed> placed_;
};

// ---- parser --------------------------------------------------------------

// A name or number field of a layout.
struct Name {
    // With isId the number counts, otherwise the text. A default Name is an empty text, which
    // Writer::nameOrId writes as a single 0 word, the layouts' sign for "none".
    bool isId = false;
    std::uint16_t id = 0;
    std::string text;
};

class Parser {
public:
    Parser(Lexer& lex, Diagnostics& diag, Builder& out) : lex_(lex), diag_(diag), out_(out) {}

    void run()
    {
        // A ParseError costs one statement: it is reported, recover() looks for a place to
        // continue, and the loop goes on. TooManyErrors is not caught here and ends the parse.
        while (lex_.peek().kind != Tok::End) {
            try {
                statement();
            } catch (const ParseError& e) {
                diag_.error(e.loc, e.message);
                recover(e.loc);
            }
        }
    }

private:
    using Handler = void (Parser::*)(Resource&, const Token& kind);

    // One keyword of the resource types. Its handler receives a Resource with the name or id
    // already set and the keyword token taken; it fills in language and data, and statement()
    // stores the result.
    struct Kind {
        const char* keyword;
        std::uint16_t type;
        Handler handler; // null: not built yet
        bool blockForm;  // how an unsupported statement is skipped
    };

    static const Kind* kindOf(const Token& t)
    {
        static const Kind kKinds[] = {
            {"RCDATA", kRcDataType, &Parser::rawData, false},
            {"MENU", 4, &Parser::menu, true},
            {"MENUEX", 4, &Parser::menu, true},
            {"DIALOG", 5, &Parser::dialog, true},
            {"DIALOGEX", 5, &Parser::dialog, true},
            {"ACCELERATORS", 9, &Parser::accelerators, true},
            {"TOOLBAR", 241, &Parser::toolbar, true},
            {"VERSIONINFO", 16, &Parser::versionInfo, true},
            {"DLGINIT", 240, &Parser::rawData, true},
            // What resource editors keep for themselves: read and dropped.
            {"TEXTINCLUDE", 0, &Parser::editorOnly, true},
            {"DESIGNINFO", 0, &Parser::editorOnly, true},
            {"BITMAP", 2, &Parser::bitmap, false},
            {"CURSOR", 12, &Parser::iconOrCursor, false},
            {"ICON", 14, &Parser::iconOrCursor, false},
            {"FONT", 8, &Parser::rawData, false},
            {"MESSAGETABLE", 11, nullptr, false},
            {"HTML", 23, &Parser::rawData, false},
        };
        // Null means that the word is no known keyword, and statement() then takes it as the name
        // of a custom type.
        for (const Kind& k : kKinds)
            if (isKeyword(t, k.keyword)) return &k;
        return nullptr;
    }

    void statement()
    {
        // t refers to the lexer's current token and is good only up to the next call of next().
        // The branches below read it before they consume anything.
        const Token& t = lex_.peek();
        if (isKeyword(t, "LANGUAGE")) {
            lex_.next();
            language_ = languageId();
            // The first statement names the library's own language (what a
            // language pack is in); later ones only switch what follows.
            if (!sawLanguage_) out_.setLibraryLanguage(language_);
            sawLanguage_ = true;
            return;
        }
        if (isKeyword(t, "STRINGTABLE")) {
            Token kw = lex_.next();
            stringTable(kw);
            return;
        }
        if (isKeyword(t, "VERSION") || isKeyword(t, "CHARACTERISTICS")) {
            lex_.next();
            expr();
            return;
        }
        Resource r;
        // Copied before the name is parsed, as t changes with it. Duplicate messages later point
        // to this place.
        Loc loc = t.loc;
        resourceName(r);
        Token kind = lex_.next();
        if (const Kind* k = kindOf(kind)) {
            if (!k->handler) {
                skipUnsupported(*k);
                throw ParseError{kind.loc, upper(kind.text) + " resources are not supported yet"};
            }
            r.type = k->type;
            // Reset before each handler, since editorOnly sets it to say that no resource came of
            // the statement.
            discard_ = false;
            (this->*k->handler)(r, kind);
            if (discard_) return;
        } else if (kind.kind == Tok::Ident || kind.kind == Tok::String) {
            // A type outside the table, given as a name or a string, is stored in capitals, and
            // its content is read like RCDATA.
            r.typeName = upper(kind.text);
            if (r.typeName.empty() || r.typeName.size() > 256) throw ParseError{kind.loc, "bad resource type name"};
            rawData(r, kind);
        } else if (kind.kind == Tok::Number) {
            if (kind.value == 0 || kind.value > 0xFFFF) throw ParseError{kind.loc, "resource type must be 1 to 65535"};
            // A type given by number is read as raw data too, even when the number belongs to one
            // of the keywords above.
            r.type = static_cast<std::uint16_t>(kind.value);
            rawData(r, kind);
        } else {
            throw ParseError{kind.loc,
                             "expected a resource type after the resource name, found " + Expr<Lexer>::describe(kind)};
        }
        out_.addResource(std::move(r), loc);
    }

    void resourceName(Resource& r)
    {
        const Token& t = lex_.peek();
        if (t.kind == Tok::Ident || t.kind == Tok::String) {
            // Names that are not #defined are resource names, as usual.
            Token n = lex_.next();
            r.name = upper(n.text);
            // The limit counts bytes of UTF-8, not characters.
            if (r.name.empty() || r.name.size() > 256) throw ParseError{n.loc, "bad resource name"};
            return;
        }
        // Saved first, since expr() consumes the tokens; a range error should point to where the
        // number begins.
        Loc loc = t.loc;
        std::int64_t v = expr().v;
        if (v < 1 || v > 0xFFFF) throw ParseError{loc, "resource id " + std::to_string(v) + " out of range 1 to 65535"};
        r.id = static_cast<std::uint16_t>(v);
    }

    std::uint16_t languageId()
    {
        Loc loc = lex_.peek().loc;
        std::int64_t primary = expr().v;
        Token comma = lex_.next();
        if (!isPunct(comma, ",")) throw ParseError{comma.loc, "LANGUAGE expects language, sublanguage"};
        std::int64_t sub = expr().v;
        if (primary < 0 || primary > 0x3FF || sub < 0 || sub > 0x3F)
            throw ParseError{loc, "language or sublanguage out of range"};
        // The sublanguage takes the upper 6 bits and the language the lower 10: "LANGUAGE 9, 1"
        // gives 1 << 10 | 9 = 0x0409. The ranges checked above keep the two parts from
        // overlapping.
        return static_cast<std::uint16_t>(sub << 10 | primary);
    }

    void options(std::uint16_t& language)
    {
        // Old memory attributes, accepted so that existing scripts compile, and without effect on
        // the output.
        static const char* const kIgnored[] = {"DISCARDABLE", "PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED",
                                               "PURE",        "IMPURE",  "SHARED",     "NONSHARED"};
        // Options may come in any order and number. The first token that is none of them stays
        // unread for the caller. `language` changes only when a LANGUAGE option is present, and
        // only for this statement.
        for (;;) {
            const Token& t = lex_.peek();
            if (isKeyword(t, "LANGUAGE")) {
                lex_.next();
                language = languageId();
                continue;
            }
            if (isKeyword(t, "CHARACTERISTICS") || isKeyword(t, "VERSION")) {
                lex_.next();
                expr();
                continue;
            }
            bool ignored = false;
            for (const char* k : kIgnored) ignored = ignored || isKeyword(t, k);
            if (!ignored) return;
            lex_.next();
        }
    }

    static bool isOpen(const Token& t) { return isPunct(t, "{") || isKeyword(t, "BEGIN"); }
    static bool isClose(const Token& t) { return isPunct(t, "}") || isKeyword(t, "END"); }

    void open(const Token& owner)
    {
        // owner is the keyword the block belongs to, used for the message. BEGIN and '{' are
        // equal, and a block may open with one and close with the other's counterpart.
        Token t = lex_.next();
        if (!isOpen(t))
            throw ParseError{t.loc, "expected BEGIN or '{' after " + upper(owner.text) + ", found " +
                                        Expr<Lexer>::describe(t)};
        // Raised only after a block was really opened, and lowered by atClose. recover() reads
        // from it how many blocks an abandoned statement left open.
        ++depth_;
    }

    // Inside a block: true at its END; an end of script is an error.
    bool atClose(const Token& owner)
    {
        const Token& t = lex_.peek();
        // Reported at the block's owner, because the end of the script says little about which
        // block was not closed.
        if (t.kind == Tok::End) throw ParseError{owner.loc, upper(owner.text) + " without END"};
        if (!isClose(t)) return false;
        lex_.next();
        --depth_;
        return true;
    }

    Value expr()
    {
        Expr<Lexer> e(lex_);
        return e.parse();
    }

    void stringTable(const Token& kw)
    {
        // A copy, so that a LANGUAGE option of this table does not change the language of the
        // statements after it.
        std::uint16_t language = language_;
        options(language);
        open(kw);
        while (!atClose(kw)) {
            // Caught for each entry inside the loop: one bad string does not end the table, whose
            // block stays open, and errors in further entries can still be found. A missing END is
            // thrown by atClose outside this try and goes to run().
            try {
                Loc loc = lex_.peek().loc;
                std::int64_t id = expr().v;
                // The comma between id and text is optional.
                if (isPunct(lex_.peek(), ",")) lex_.next();
                Token s = lex_.next();
                if (s.kind != Tok::String)
                    throw ParseError{s.loc, "expected the text of string " + std::to_string(id) + ", found " +
                                                Expr<Lexer>::describe(s)};
                // Neighbouring literals are joined into one text, so a long string can be spread
                // over several lines.
                std::string text = s.text;
                while (lex_.peek().kind == Tok::String) text += lex_.next().text;
                // Tested on the 64-bit value before the cast to 16 bits, which would otherwise
                // turn 65536 into id 0.
                if (id < 0 || id > 0xFFFF)
                    throw ParseError{loc, "string id " + std::to_string(id) + " out of range 0 to 65535"};
                if (text.size() > kMaxStringBytes)
                    throw ParseError{loc, "string " + std::to_string(id) + " is longer than 65535 bytes"};
                out_.addString(language, static_cast<std::uint16_t>(id), std::move(text), loc);
            } catch (const ParseError& e) {
                diag_.error(e.loc, e.message);
                // Resume after the entry's text.
                for (;;) {
                    const Token& t = lex_.peek();
                    if (t.kind == Tok::End || isClose(t)) break;
                    if (lex_.next().kind == Tok::String) break;
                }
            }
        }
    }

    // RCDATA and types given by name or number: a block of items or a file.
    void rawData(Resource& r, const Token& kind)
    {
        r.language = language_;
        options(r.language);
        // A string directly after the options names a file. Data that is to begin with a text must
        // therefore stand in a block.
        const Token& t = lex_.peek();
        if (t.kind == Tok::String) {
            r.data = fileBytes(lex_.next());
            return;
        }
        open(kind);
        while (!atClose(kind)) {
            const Token& item = lex_.peek();
            if (item.kind == Tok::String) {
                Token s = lex_.next();
                // A string's bytes go in as UTF-8, or as UTF-16 with the L prefix, and no
                // terminating 0 is added: a script that needs one writes it.
                std::string bytes = s.wide ? utf16le(s.text) : s.text;
                r.data.insert(r.data.end(), bytes.begin(), bytes.end());
            } else {
                Loc loc = item.loc;
                Value v = expr();
                // Accepts a 16-bit value in signed or unsigned reading, so -1 and 65535 both pass
                // and give the same bytes FF FF.
                if (!v.isLong && (v.v < -32768 || v.v > 0xFFFF))
                    throw ParseError{loc, "value does not fit in 16 bits (add L for 32 bits)"};
                auto u = static_cast<std::uint32_t>(v.v);
                // Low byte first: 0x1234 gives 34 12, and 0x1234L gives 34 12 00 00. A single long
                // operand makes the whole expression long.
                for (int b = 0; b < (v.isLong ? 4 : 2); ++b) r.data.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
            }
            // Commas between the items are optional.
            if (isPunct(lex_.peek(), ",")) lex_.next();
        }
    }

    // The bytes of the file a string token names.
    std::vector<std::uint8_t> fileBytes(const Token& f)
    {
        // Searched like a quoted #include: first in the folder of the script where the token
        // stands, then in the include folders.
        std::string path = lex_.resolve(f.text, lex_.dirOf(f.loc), false);
        std::ifstream in(path, std::ios::binary);
        if (path.empty() || !in) throw ParseError{f.loc, "cannot open file '" + f.text + "'"};
        std::error_code ec;
        // The size is asked for before reading, so that a file beyond the limit is not loaded. If
        // the size cannot be found out, the check is passed over.
        const std::uintmax_t bytes = fs::file_size(path, ec);
        if (!ec && bytes > kMaxDataFileBytes) throw ParseError{f.loc, "file '" + f.text + "' is larger than 1 GB"};
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Recorded only once the file was read, so names that could not be opened do not appear
        // among the dependencies.
        lex_.noteDependency(path);
        return data;
    }

    // ---- binary layouts (little endian, as the window layer's readers take them) ----

    struct Writer {
        // Appends to a vector that belongs to the caller. As it may move when it grows, later
        // changes go by offset, as in patch16, and not by pointer.
        std::vector<std::uint8_t>& d;
        void u8(unsigned v) { d.push_back(static_cast<std::uint8_t>(v)); }
        // Writes the low 16 bits, low byte first; higher bits are dropped, so callers check the
        // range beforehand.
        void u16(unsigned v)
        {
            u8(v & 0xFF);
            u8((v >> 8) & 0xFF);
        }
        void u32(std::uint32_t v)
        {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
        void text(const std::string& utf8)
        {
            // Converts to UTF-16 and adds a 16-bit 0. An empty text is thus exactly two zero
            // bytes.
            std::string w = utf16le(utf8);
            d.insert(d.end(), w.begin(), w.end());
            u16(0);
        }
        void align4()
        {
            while (d.size() % 4) u8(0);
        }
        void nameOrId(const Name& n)
        {
            // The word 0xFFFF announces a number; otherwise the text follows directly.
            if (n.isId) {
                u16(0xFFFF);
                u16(n.id);
            } else {
                text(n.text);
            }
        }
        void patch16(size_t at, unsigned orBits)
        {
            // Adds bits to a 16-bit value that is already written, without disturbing those set
            // before.
            d[at] = static_cast<std::uint8_t>(d[at] | (orBits & 0xFF));
            d[at + 1] = static_cast<std::uint8_t>(d[at + 1] | (orBits >> 8));
        }
    };

    // ---- small pieces of statements ----

    bool comma()
    {
        // Takes a comma if one is there. Optional trailing fields hang on this: "if (comma()) ..."
        // reads a field only when the script goes on.
        if (!isPunct(lex_.peek(), ",")) return false;
        lex_.next();
        return true;
    }

    void expectComma(const char* what)
    {
        // `what` names the field that should follow, for the message.
        Token t = lex_.next();
        if (!isPunct(t, ","))
            throw ParseError{t.loc, std::string("expected ',' before ") + what + ", found " + Expr<Lexer>::describe(t)};
    }

    std::string text(const char* what)
    {
        Token s = lex_.next();
        if (s.kind != Tok::String)
            throw ParseError{s.loc, std::string("expected ") + what + ", found " + Expr<Lexer>::describe(s)};
        // Joins neighbouring literals as stringTable does. The length limit applies to the joined
        // text in UTF-8 bytes.
        std::string t = s.text;
        while (lex_.peek().kind == Tok::String) t += lex_.next().text;
        if (t.size() > kMaxStringBytes) throw ParseError{s.loc, std::string(what) + " is longer than 65535 bytes"};
        return t;
    }

    std::int64_t ranged(std::int64_t lo, std::int64_t hi, const char* what)
    {
        // The place of the first token, saved before expr() reads on, so that a range error points
        // to the value.
        Loc loc = lex_.peek().loc;
        std::int64_t v = expr().v;
        if (v < lo || v > hi)
            throw ParseError{loc, std::string(what) + " " + std::to_string(v) + " out of range " + std::to_string(lo) +
                                      " to " + std::to_string(hi)};
        return v;
    }

    std::uint16_t word(const char* what) { return static_cast<std::uint16_t>(ranged(0, 0xFFFF, what)); }
    std::int16_t coordinate(const char* what) { return static_cast<std::int16_t>(ranged(-32768, 32767, what)); }
    std::uint32_t dword(const char* what)
    {
        // The range covers signed and unsigned 32-bit values. 0x80000000 alone arrives as
        // 2147483648, while 0x80000000 | 0 arrives as -2147483648 after the operator's cut; both
        // are accepted and become the same bits.
        return static_cast<std::uint32_t>(ranged(-0x80000000LL, 0xFFFFFFFFLL, what));
    }

    // Style terms joined by '|'; NOT clears bits (of the defaults too).
    std::uint32_t style(std::uint32_t base)
    {
        // Terms apply from left to right. From a base of 0x50010000, "NOT 0x10000 | 2" first
        // clears a bit to give 0x50000000 and then sets one to give 0x50000002.
        std::uint32_t v = base;
        for (;;) {
            bool clear = false;
            if (isKeyword(lex_.peek(), "NOT")) {
                lex_.next();
                clear = true;
            }
            Expr<Lexer> e(lex_);
            // Precedence 4 leaves '|', which has 3, unread. The loop needs to see each '|' itself,
            // since a NOT may follow it and applies to one term only.
            auto term = static_cast<std::uint32_t>(e.parseAbove(4).v);
            v = clear ? (v & ~term) : (v | term);
            if (!isPunct(lex_.peek(), "|")) return v;
            lex_.next();
        }
    }

    // A text, or a number (a resource id); names not #defined are resource names.
    Name nameOrNumber(bool upperName)
    {
        const Token& t = lex_.peek();
        Name n;
        if (t.kind == Tok::String) {
            n.text = text("a name");
        } else if (t.kind == Tok::Ident) {
            // The lexer has replaced defined names by their values, so an identifier here has no
            // definition. upperName is set where the text refers to another resource, as those
            // names are stored in capitals; a quoted string keeps its case.
            n.text = upperName ? upper(lex_.next().text) : lex_.next().text;
        } else {
            n.isId = true;
            n.id = word("id");
        }
        return n;
    }

    // ---- menus ----
    // MENU:   WORD 0, WORD 0, then items: WORD flags (MF_*, MF_END on the last
    //         of a level), WORD id unless MF_POPUP, UTF-16 text; a popup's
    //         items follow it.
    // MENUEX: WORD 1, WORD 4, DWORD help id, then items each aligned to 4:
    //         DWORD type, DWORD state, DWORD id, WORD 0x01 popup | 0x80 last,
    //         UTF-16 text, and for a popup (aligned) DWORD help id and its items.

    static constexpr int kMaxMenuDepth = 16;
    // Counted over all levels of one menu together, separators and popups included.
    static constexpr size_t kMaxMenuItems = 65536;

    void menu(Resource& r, const Token& kind)
    {
        const bool ex = isKeyword(kind, "MENUEX");
        r.language = language_;
        options(r.language);
        Writer w{r.data};
        // The header is 8 bytes long, so the first MENUEX item starts aligned. For MENU the single
        // 32-bit 0 stands for its two zero words.
        if (ex) {
            w.u16(1);
            w.u16(4);
            w.u32(0);
        } else {
            w.u32(0);
        }
        // One counter for the whole menu, handed down by reference through the levels.
        size_t count = 0;
        menuLevel(w, kind, ex, 1, count);
    }

    // MF_ options of a classic menu item, separated by commas or spaces.
    unsigned menuFlags()
    {
        static const std::pair<const char*, unsigned> kFlags[] = {
            {"GRAYED", 0x0001},    {"INACTIVE", 0x0002},  {"CHECKED", 0x0008}, {"MENUBARBREAK", 0x0020},
            {"MENUBREAK", 0x0040}, {"OWNERDRAW", 0x0100}, {"HELP", 0x4000},
        };
        unsigned flags = 0;
        for (;;) {
            // Commas between options may be left out, but after a comma an option has to follow; a
            // trailing comma is an error. Without one, the first unknown token ends the list.
            bool sep = comma();
            const Token& t = lex_.peek();
            bool found = false;
            for (auto& [name, bit] : kFlags)
                if (isKeyword(t, name)) {
                    flags |= bit;
                    found = true;
                }
            if (!found) {
                if (sep) throw ParseError{t.loc, "expected a menu item option, found " + Expr<Lexer>::describe(t)};
                return flags;
            }
            lex_.next();
        }
    }

    void menuLevel(Writer& w, const Token& owner, bool ex, int depth, size_t& count)
    {
        // The outermost level is 1, so 16 levels pass. This also limits the recursion below.
        if (depth > kMaxMenuDepth)
            throw ParseError{owner.loc, "menus nested more than " + std::to_string(kMaxMenuDepth) + " levels deep"};
        open(owner);
        size_t last = SIZE_MAX; // where the end mark of the level goes
        while (!atClose(owner)) {
            Token kw = lex_.next();
            // Checked as items are read, across nested popups as well.
            if (++count > kMaxMenuItems) throw ParseError{kw.loc, "more than 65536 menu items"};
            const bool popup = isKeyword(kw, "POPUP");
            if (!popup && !isKeyword(kw, "MENUITEM"))
                throw ParseError{kw.loc, "expected MENUITEM or POPUP, found " + Expr<Lexer>::describe(kw)};
            std::string label;
            bool separator = false;
            if (!popup && isKeyword(lex_.peek(), "SEPARATOR")) {
                lex_.next();
                separator = true;
            } else {
                label = text("the item's text");
            }
            if (ex) {
                // Fields left out stay 0; only a separator has a type from the start.
                std::uint32_t id = 0, type = separator ? 0x0800 : 0, state = 0, help = 0;
                if (!separator && comma()) {
                    id = dword("menu id");
                    // The fields are positional: a state can be given only after a type, and a
                    // popup's help id only after both.
                    if (comma()) type = dword("menu item type");
                    if (comma()) state = dword("menu item state");
                    if (popup && comma()) help = dword("help id");
                }
                w.align4();
                w.u32(type);
                w.u32(state);
                w.u32(id);
                // Remembers where this item's flag word lies. An offset stays right when the
                // nested items below make the vector grow.
                last = w.d.size();
                w.u16(popup ? 0x01 : 0);
                w.text(label);
                if (popup) {
                    // The help id must be aligned again, since the text before it can end on an
                    // odd word. The popup's items follow directly, written by the nested call.
                    w.align4();
                    w.u32(help);
                    menuLevel(w, kw, ex, depth + 1, count);
                }
            } else {
                unsigned flags = 0, id = 0;
                // A popup has no id in this layout and none is expected; a separator is written
                // with id 0, no flags and an empty text.
                if (!separator && !popup) {
                    expectComma("the menu id");
                    id = word("menu id");
                }
                if (!separator) flags = menuFlags();
                last = w.d.size();
                // 0x0010 marks a popup, and no id word follows then, so a reader must look at the
                // flags first. 'MENUITEM "Open", 100, GRAYED' begins 01 00 64 00, or 81 00 64 00
                // as the last of its level.
                w.u16(flags | (popup ? 0x0010 : 0));
                if (!popup) w.u16(id);
                w.text(label);
                if (popup) menuLevel(w, kw, ex, depth + 1, count);
            }
        }
        // Each level needs an item, because the end mark sits on one and an empty level could not
        // be told from what follows.
        if (last == SIZE_MAX) throw ParseError{owner.loc, upper(owner.text) + " has no items"};
        // Done after the END, when it is clear which item was the last. A nested popup marks its
        // own last item during its own call, so each level ends up with one mark.
        w.patch16(last, 0x0080);
    }

    // ---- accelerators ----
    // Entries of 8 bytes: WORD flags (FVIRTKEY 1, FNOINVERT 2, FSHIFT 4,
    // FCONTROL 8, FALT 0x10; 0x80 on the last), WORD key, WORD command, WORD 0.

    void accelerators(Resource& r, const Token& kind)
    {
        r.language = language_;
        options(r.language);
        open(kind);
        Writer w{r.data};
        size_t last = SIZE_MAX;
        while (!atClose(kind)) {
            const Token& ev = lex_.peek();
            // Copied because the tokens move on before the errors below are thrown.
            Loc loc = ev.loc;
            unsigned key = 0;
            std::string keyText;
            bool isText = ev.kind == Tok::String;
            if (isText) {
                keyText = text("the key");
                // '^' and a letter give the control character: "^c" becomes 'C' - '@' = 67 - 64 =
                // 3. The characters from '@' to '_' give 0 to 31.
                if (keyText.size() == 2 && keyText[0] == '^') {
                    char c = keyText[1];
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                    if (c < '@' || c > '_') throw ParseError{loc, "'^" + keyText.substr(1) + "' is no control key"};
                    key = static_cast<unsigned>(c - '@');
                } else if (keyText.size() == 1) {
                    key = static_cast<unsigned char>(keyText[0]);
                } else {
                    throw ParseError{loc, "an accelerator key is one character or ^ and a letter"};
                }
            } else {
                key = word("key");
            }
            expectComma("the command id");
            unsigned cmd = word("command id");
            unsigned flags = 0;
            // The options come after the command id, each behind a comma. ASCII sets no bit: it is
            // the state without VIRTKEY.
            while (comma()) {
                static const std::pair<const char*, unsigned> kFlags[] = {
                    {"VIRTKEY", 0x01}, {"ASCII", 0x00},   {"NOINVERT", 0x02},
                    {"SHIFT", 0x04},   {"CONTROL", 0x08}, {"ALT", 0x10},
                };
                Token t = lex_.next();
                bool found = false;
                for (auto& [name, bit] : kFlags)
                    if (isKeyword(t, name)) {
                        flags |= bit;
                        found = true;
                    }
                if (!found)
                    throw ParseError{t.loc, "expected an accelerator option, found " + Expr<Lexer>::describe(t)};
            }
            // A virtual key given as a character is the key of its capital.
            if (isText && (flags & 0x01) && key >= 'a' && key <= 'z') key -= 'a' - 'A';
            // Each entry has 8 bytes, so the size of the data gives the count.
            if (r.data.size() >= 8 * 65536) throw ParseError{loc, "more than 65536 accelerators"};
            last = w.d.size();
            w.u16(flags);
            w.u16(key);
            w.u16(cmd);
            w.u16(0);
        }
        if (last == SIZE_MAX) throw ParseError{kind.loc, "ACCELERATORS has no entries"};
        // Marks the last entry, which is how its end can be found, as no count is written. Hence
        // at least one entry is required.
        w.patch16(last, 0x0080);
    }

    // ---- dialogs ----
    // DIALOG:   DWORD style, DWORD extended style, WORD item count, short x,
    //           y, cx, cy, menu, class (0: none, 0xFFFF and a number, or a
    //           UTF-16 text), UTF-16 caption, and with DS_SETFONT WORD point
    //           size and UTF-16 face. Items, each aligned to 4: DWORD style,
    //           DWORD extended style, short x, y, cx, cy, WORD id, class,
    //           title, WORD size of creation data (0).
    // DIALOGEX: WORD 1, WORD 0xFFFF, DWORD help id, DWORD extended style,
    //           DWORD style, then as DIALOG; the font adds WORD weight, BYTE
    //           italic, BYTE charset before the face; items begin with DWORD
    //           help id, DWORD extended style, DWORD style and have a DWORD id.

    static constexpr std::uint32_t kWsPopup = 0x80000000u, kWsChild = 0x40000000u, kWsVisible = 0x10000000u,
                                   kWsCaption = 0x00C00000u, kWsBorder = 0x00800000u, kWsSysMenu = 0x00080000u,
                                   kWsGroup = 0x00020000u, kWsTabStop = 0x00010000u, kDsSetFont = 0x40u;
    // Far below 65535, so the number of controls fits the 16-bit count in the dialog's header.
    static constexpr size_t kMaxDialogItems = 4096;

    // The values of one control before they are written. dialog() also uses one for the dialog's
    // own rectangle and help id, leaving the other fields at rest.
    struct Control {
        std::uint32_t style = 0, exStyle = 0, help = 0, id = 0;
        std::int16_t x = 0, y = 0, cx = 0, cy = 0;
        Name cls, title;
    };

    // The order of a statement's fields. Text and Icon begin with a title, NoText directly with
    // the id, and Generic puts class and style before the rectangle. An icon's size may be left
    // out.
    enum class Form { Text, NoText, Icon, Generic };
    struct ControlKind {
        const char* keyword;
        std::uint16_t atom; // BUTTON 0x80, EDIT 0x81, STATIC 0x82, LISTBOX 0x83, SCROLLBAR 0x84, COMBOBOX 0x85
        std::uint32_t style;
        Form form;
    };

    static const ControlKind* controlKind(const Token& t)
    {
        static const ControlKind kControls[] = {
            {"LTEXT", 0x82, 0x0000 | kWsGroup, Form::Text},
            {"RTEXT", 0x82, 0x0002 | kWsGroup, Form::Text},
            {"CTEXT", 0x82, 0x0001 | kWsGroup, Form::Text},
            {"ICON", 0x82, 0x0003, Form::Icon},
            {"PUSHBUTTON", 0x80, 0x0000 | kWsTabStop, Form::Text},
            {"DEFPUSHBUTTON", 0x80, 0x0001 | kWsTabStop, Form::Text},
            {"CHECKBOX", 0x80, 0x0002 | kWsTabStop, Form::Text},
            {"AUTOCHECKBOX", 0x80, 0x0003 | kWsTabStop, Form::Text},
            {"RADIOBUTTON", 0x80, 0x0004, Form::Text},
            {"STATE3", 0x80, 0x0005 | kWsTabStop, Form::Text},
            {"AUTO3STATE", 0x80, 0x0006 | kWsTabStop, Form::Text},
            {"GROUPBOX", 0x80, 0x0007, Form::Text},
            {"AUTORADIOBUTTON", 0x80, 0x0009, Form::Text},
            {"PUSHBOX", 0x80, 0x000A | kWsTabStop, Form::Text},
            {"EDITTEXT", 0x81, kWsBorder | kWsTabStop, Form::NoText},
            {"LISTBOX", 0x83, kWsBorder | 0x0001, Form::NoText},
            {"COMBOBOX", 0x85, 0x0001 | kWsTabStop, Form::NoText},
            {"SCROLLBAR", 0x84, 0x0000, Form::NoText},
            {"CONTROL", 0, 0, Form::Generic},
        };
        // Null for any other word, which dialog() reports as not being a control statement.
        for (const ControlKind& k : kControls)
            if (isKeyword(t, k.keyword)) return &k;
        return nullptr;
    }

    // The predefined classes are stored as their atoms.
    static Name controlClass(Name n)
    {
        static const std::pair<const char*, std::uint16_t> kAtoms[] = {
            {"BUTTON", 0x80},  {"EDIT", 0x81},      {"STATIC", 0x82},
            {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85},
        };
        // A class given by number is returned unchanged. Names are compared without regard to
        // case, so "Button" and BUTTON both become 0x80; other names stay texts.
        if (!n.isId)
            for (auto& [name, atom] : kAtoms)
                if (iequals(n.text, name)) return Name{true, atom, {}};
        return n;
    }

    void rect(Control& c, bool size)
    {
        // size is false for ICON, whose width and height are optional and read by control()
        // itself; they stay 0 if not given.
        c.x = coordinate("x");
        expectComma("y");
        c.y = coordinate("y");
        if (!size) return;
        expectComma("the width");
        c.cx = coordinate("width");
        expectComma("the height");
        c.cy = coordinate("height");
    }

    Control control(const Token& kw, const ControlKind& k, bool ex)
    {
        // Reads one control statement after its keyword: the title if the form has one, the id,
        // then style and rectangle in the form's order, and last the optional extended style and
        // help id.
        Control c;
        c.cls = Name{true, k.atom, {}};
        if (k.form != Form::NoText) {
            // An icon's title names an icon resource and is therefore put into capitals; other
            // titles are texts and keep their case.
            c.title = nameOrNumber(k.form == Form::Icon);
            expectComma("the control id");
        }
        // Follows the layout: DIALOGEX stores the id in 32 bits, DIALOG in 16.
        c.id = ex ? dword("control id") : word("control id");
        // Controls are visible children unless the script says otherwise. Styles given later are
        // added to this base, so only NOT takes a bit away, as in "NOT 0x10000000".
        const std::uint32_t base = kWsChild | kWsVisible | k.style;
        if (k.form == Form::Generic) {
            expectComma("the class");
            c.cls = controlClass(nameOrNumber(false));
            expectComma("the style");
            c.style = style(base);
            expectComma("x");
            rect(c, true);
        } else {
            expectComma("x");
            rect(c, k.form != Form::Icon);
            // Width and height come as a pair, so an icon's style can be given only after them.
            if (k.form == Form::Icon && comma()) {
                c.cx = coordinate("width");
                expectComma("the height");
                c.cy = coordinate("height");
            }
            // A combo box's type (simple, drop-down, drop-down list) is what its
            // style says; the default type only stands when none is given.
            const std::uint32_t given = k.atom == 0x85 ? base & ~0x3u : base;
            c.style = comma() ? style(given) : base;
        }
        if (comma()) c.exStyle = dword("extended style");
        if (comma()) {
            // Only the DIALOGEX layout has a place for the id; refusing it is better than dropping
            // it without a word.
            if (!ex) throw ParseError{kw.loc, "help ids of controls need DIALOGEX"};
            c.help = dword("help id");
        }
        return c;
    }

    void dialog(Resource& r, const Token& kind)
    {
        const bool ex = isKeyword(kind, "DIALOGEX");
        r.language = language_;
        options(r.language);
        Control d;
        rect(d, true);
        if (ex && comma()) d.help = dword("help id");
        // Stands until a STYLE statement, which replaces it as a whole because it starts from 0
        // and not from this value.
        std::uint32_t dlgStyle = kWsPopup | kWsBorder | kWsSysMenu, exStyle = 0;
        std::string caption, face;
        bool hasCaption = false, hasFont = false;
        unsigned point = 0, weight = 0, italic = 0, charset = 1;
        Name menuName, cls;
        // The header statements may come in any order, and a repeated one overrides the earlier.
        // The first other token ends the loop and must open the block.
        for (;;) {
            const Token& t = lex_.peek();
            if (isKeyword(t, "STYLE")) {
                lex_.next();
                dlgStyle = style(0);
            } else if (isKeyword(t, "EXSTYLE")) {
                lex_.next();
                exStyle = style(0);
            } else if (isKeyword(t, "CAPTION")) {
                lex_.next();
                caption = text("the caption");
                hasCaption = true;
            } else if (isKeyword(t, "FONT")) {
                lex_.next();
                point = word("point size");
                expectComma("the face name");
                face = text("the face name");
                hasFont = true;
                // The extra font fields belong to DIALOGEX. In a DIALOG a further comma is left
                // unread and then reported when the block should open.
                if (ex && comma()) {
                    weight = word("weight");
                    if (comma()) italic = static_cast<unsigned>(ranged(0, 1, "italic flag"));
                    if (comma()) charset = static_cast<unsigned>(ranged(0, 255, "character set"));
                }
            } else if (isKeyword(t, "MENU")) {
                lex_.next();
                // The menu is another resource, so its name is put into capitals; a window class
                // keeps its spelling.
                menuName = nameOrNumber(true);
            } else if (isKeyword(t, "CLASS")) {
                lex_.next();
                cls = nameOrNumber(false);
            } else if (isKeyword(t, "LANGUAGE")) {
                lex_.next();
                r.language = languageId();
            } else if (isKeyword(t, "CHARACTERISTICS") || isKeyword(t, "VERSION")) {
                lex_.next();
                expr();
            } else {
                break;
            }
        }
        // Added after the loop, so that a STYLE statement coming later than CAPTION or FONT does
        // not take the bits away again. 0x40 tells a reader that the font fields are there.
        if (hasCaption) dlgStyle |= kWsCaption;
        if (hasFont) dlgStyle |= kDsSetFont;
        open(kind);
        // Collected first and written afterwards, because the number of controls stands in front
        // of them.
        std::vector<Control> items;
        while (!atClose(kind)) {
            Token kw = lex_.next();
            const ControlKind* k = controlKind(kw);
            if (!k) throw ParseError{kw.loc, "expected a control statement, found " + Expr<Lexer>::describe(kw)};
            if (items.size() >= kMaxDialogItems) throw ParseError{kw.loc, "more than 4096 controls in a dialog"};
            items.push_back(control(kw, *k, ex));
        }
        Writer w{r.data};
        if (ex) {
            w.u16(1);
            w.u16(0xFFFF);
            w.u32(d.help);
            w.u32(exStyle);
            w.u32(dlgStyle);
        } else {
            w.u32(dlgStyle);
            w.u32(exStyle);
        }
        w.u16(static_cast<unsigned>(items.size()));
        // x, y, width and height as signed 16-bit values; the cast keeps the bits of negative
        // ones.
        for (std::int16_t v : {d.x, d.y, d.cx, d.cy}) w.u16(static_cast<std::uint16_t>(v));
        // Menu and class that were not given are default Names and become a single 0 word each.
        w.nameOrId(menuName);
        w.nameOrId(cls);
        w.text(caption);
        // The font fields follow only if a FONT statement was read, and the last three of the
        // numbers only in DIALOGEX.
        if (hasFont) {
            w.u16(point);
            if (ex) {
                w.u16(weight);
                w.u8(italic);
                w.u8(charset);
            }
            w.text(face);
        }
        for (const Control& c : items) {
            // The padding comes before each item and not after it, so nothing is added behind the
            // last one.
            w.align4();
            // The two layouts hold the style and the extended style in opposite order, here and in
            // the header.
            if (ex) {
                w.u32(c.help);
                w.u32(c.exStyle);
                w.u32(c.style);
            } else {
                w.u32(c.style);
                w.u32(c.exStyle);
            }
            for (std::int16_t v : {c.x, c.y, c.cx, c.cy}) w.u16(static_cast<std::uint16_t>(v));
            if (ex)
                w.u32(c.id);
            else
                w.u16(c.id);
            w.nameOrId(c.cls);
            w.nameOrId(c.title);
            // The size of the creation data; none is written, so it is 0.
            w.u16(0);
        }
    }

    // ---- toolbars ----
    // WORD 1, WORD button width, WORD height, WORD count, WORD command ids
    // (0: a separator).

    void toolbar(Resource& r, const Token& kind)
    {
        r.language = language_;
        options(r.language);
        auto width = static_cast<unsigned>(ranged(1, 256, "button width"));
        expectComma("the button height");
        auto height = static_cast<unsigned>(ranged(1, 256, "button height"));
        open(kind);
        std::vector<unsigned> ids;
        while (!atClose(kind)) {
            Token kw = lex_.next();
            // Keeps the number of items within the 16-bit count written below.
            if (ids.size() >= 0xFFFF) throw ParseError{kw.loc, "more than 65535 toolbar items"};
            if (isKeyword(kw, "SEPARATOR"))
                ids.push_back(0);
            else if (isKeyword(kw, "BUTTON"))
                ids.push_back(static_cast<unsigned>(ranged(1, 0xFFFF, "button id")));
            else
                throw ParseError{kw.loc, "expected BUTTON or SEPARATOR, found " + Expr<Lexer>::describe(kw)};
        }
        Writer w{r.data};
        w.u16(1);
        w.u16(width);
        w.u16(height);
        w.u16(static_cast<unsigned>(ids.size()));
        for (unsigned id : ids) w.u16(id);
    }

    // ---- images ----

    static bool isPng(const std::vector<std::uint8_t>& d)
    {
        static const std::uint8_t kSig[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        // 24 bytes cover the signature, the first chunk's length and name, and the width and
        // height after them. A true result therefore also allows reading the two sizes at 16 and
        // 20.
        return d.size() >= 24 && std::equal(std::begin(kSig), std::end(kSig), d.begin()) && d[12] == 'I' &&
               d[13] == 'H' && d[14] == 'D' && d[15] == 'R';
    }
    static std::uint32_t be32(const std::vector<std::uint8_t>& d, size_t at)
    {
        // Most significant byte first, as PNG stores its numbers. The caller makes sure that four
        // bytes are there.
        return static_cast<std::uint32_t>(d[at]) << 24 | static_cast<std::uint32_t>(d[at + 1]) << 16 |
               static_cast<std::uint32_t>(d[at + 2]) << 8 | d[at + 3];
    }
    static std::uint32_t le(const std::vector<std::uint8_t>& d, size_t at, int bytes)
    {
        // Starts with the last byte, the most significant: for 34 12 it goes 0x12, then 0x1234.
        // The caller must have checked that the bytes exist.
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | d[at + static_cast<size_t>(i)];
        return v;
    }

    Token fileToken(const char* what)
    {
        // Used where a file is the only possibility, unlike RCDATA, which may also have a block.
        Token f = lex_.next();
        if (f.kind != Tok::String)
            throw ParseError{f.loc,
                             std::string("expected the file of the ") + what + ", found " + Expr<Lexer>::describe(f)};
        return f;
    }

    // BITMAP: a packed DIB (a .bmp file without its 14-byte file header) or
    // the PNG file's bytes.
    void bitmap(Resource& r, const Token&)
    {
        r.language = language_;
        options(r.language);
        Token f = fileToken("bitmap");
        std::vector<std::uint8_t> d = fileBytes(f);
        // A PNG is stored as it is; its content beyond the first header is not examined.
        if (isPng(d)) {
            r.data = std::move(d);
        } else if (d.size() > 14 + 12 && d[0] == 'B' && d[1] == 'M') {
            // The DIB's own header starts after the 14 bytes of the file header and begins with
            // its size. A size below 12 or beyond the remaining data means a damaged file; the
            // length test before this makes the reading possible.
            const std::uint32_t header = le(d, 14, 4);
            if (header < 12 || header > d.size() - 14) throw ParseError{f.loc, "'" + f.text + "' is a damaged bitmap"};
            r.data.assign(d.begin() + 14, d.end());
        } else {
            throw ParseError{f.loc, "'" + f.text + "' is neither a PNG nor a BMP file"};
        }
    }

    // ICON and CURSOR: each image becomes an RT_ICON or RT_CURSOR resource
    // (a PNG or DIB; a cursor's begins with WORD hot x, WORD hot y) and the
    // statement's name a group: WORD 0, WORD 1 (icons) or 2 (cursors), WORD
    // count, entries of 14 bytes. Icon entries: BYTE width, BYTE height (0:
    // 256), BYTE colours, BYTE 0, WORD planes, WORD bits, DWORD size, WORD id.
    // Cursor entries: WORD width, WORD twice the height, WORD planes, WORD
    // bits, DWORD size, WORD id. From a PNG (a cursor's hot spot after the
    // file: "arrow.png", 3, 1) or an .ico/.cur file.
    void iconOrCursor(Resource& r, const Token& kind)
    {
        // Reads the file into a list of images, one for a PNG or several from an icon file, then
        // adds each as a resource of its own and writes the group that refers to them into r.
        // statement() adds the group afterwards.
        const bool cursor = isKeyword(kind, "CURSOR");
        r.language = language_;
        options(r.language);
        Token f = fileToken(cursor ? "cursor" : "icon");
        std::vector<std::uint8_t> d = fileBytes(f);
        struct Image {
            unsigned w, h, planes, bits, hotX, hotY;
            std::vector<std::uint8_t> data;
        };
        std::vector<Image> images;
        // Only builds the error; the places below throw it.
        auto damaged = [&] {
            return ParseError{f.loc, "'" + f.text + "' is a damaged " + (cursor ? "cursor" : "icon")};
        };
        if (isPng(d)) {
            const std::uint32_t w = be32(d, 16), h = be32(d, 20);
            // Zero sizes are refused here as well, and the limit of 256 is the largest size that
            // an icon entry's byte can express.
            if (w == 0 || h == 0 || w > 256 || h > 256)
                throw ParseError{f.loc, "'" + f.text + "' is larger than 256 pixels"};
            images.push_back({w, h, 1, 32, 0, 0, d});
        } else if (d.size() >= 6 && le(d, 0, 2) == 0 && le(d, 2, 2) == (cursor ? 2u : 1u)) {
            const unsigned count = le(d, 4, 2);
            // The directory has 6 bytes and then 16 for each image. With count at most 65535 the
            // product cannot overflow.
            if (count == 0 || d.size() - 6 < count * 16u) throw damaged();
            for (unsigned i = 0; i < count; ++i) {
                const size_t e = 6 + i * 16u;
                const std::uint32_t size = le(d, e + 8, 4), offset = le(d, e + 12, 4);
                // Comparing size with what remains after offset avoids adding the two, which could
                // exceed 32 bits and slip through.
                if (offset > d.size() || size > d.size() - offset || size == 0) throw damaged();
                // A width or height byte of 0 means 256. The numbers are taken from the file's
                // directory, not from the image data.
                Image im{d[e] ? d[e] : 256u,
                         d[e + 1] ? d[e + 1] : 256u,
                         le(d, e + 4, 2),
                         le(d, e + 6, 2),
                         0,
                         0,
                         std::vector<std::uint8_t>(d.begin() + offset, d.begin() + offset + size)};
                if (cursor) { // the file keeps the hot spot where icons have planes and bits
                    im.hotX = im.planes;
                    im.hotY = im.bits;
                    im.planes = 1;
                    im.bits = 32;
                }
                images.push_back(std::move(im));
            }
        } else {
            throw ParseError{f.loc, "'" + f.text + "' is neither a PNG nor an " + (cursor ? ".cur" : ".ico") + " file"};
        }
        // Given behind the file, the hot spot replaces those stored in a .cur file, for all of its
        // images. It must lie inside each of them, so the smallest one sets the limit.
        if (cursor && comma()) {
            unsigned x = word("hot spot x");
            expectComma("the hot spot's y");
            unsigned y = word("hot spot y");
            for (Image& im : images) {
                if (x >= im.w || y >= im.h) throw ParseError{f.loc, "the hot spot lies outside the cursor"};
                im.hotX = x;
                im.hotY = y;
            }
        }
        Writer g{r.data};
        g.u16(0);
        g.u16(cursor ? 2 : 1);
        g.u16(static_cast<unsigned>(images.size()));
        for (Image& im : images) {
            // The counter has 16 bits and goes from 65535 to 0, so 0 means that the numbers are
            // used up.
            if (nextImageId_ == 0) throw ParseError{f.loc, "more than 65535 icon and cursor images"};
            Resource image;
            image.type = cursor ? 1 : 3;
            // Icons and cursors draw on one sequence for the whole script, so an id names one
            // image only.
            image.id = nextImageId_++;
            // The images take the language of their group, including one set by an option of this
            // statement.
            image.language = r.language;
            Writer w{image.data};
            if (cursor) {
                w.u16(im.hotX);
                w.u16(im.hotY);
            }
            image.data.insert(image.data.end(), im.data.begin(), im.data.end());
            if (cursor) {
                g.u16(im.w);
                // For a cursor the doubled height is stored: a 32 by 32 image gives 32 and 64.
                g.u16(im.h * 2);
            } else {
                // The entry has one byte for each size, so 256 is written as 0.
                g.u8(im.w >= 256 ? 0 : im.w);
                g.u8(im.h >= 256 ? 0 : im.h);
                g.u8(0);
                g.u8(0);
            }
            g.u16(im.planes);
            g.u16(im.bits);
            // Taken from the finished resource: for a cursor this includes the 4 bytes of the hot
            // spot in front of the image.
            g.u32(static_cast<std::uint32_t>(image.data.size()));
            g.u16(image.id);
            // Duplicates or other errors with these images are reported at the file name, since
            // they have no statement of their own.
            out_.addResource(std::move(image), f.loc);
        }
    }

    // ---- version information ----
    // The fixed part as 13 DWORDs (0xFEEF04BD, 0x00010000, file version high
    // and low, product version high and low, flags mask, flags, OS, type,
    // subtype, 0, 0), WORD count of values, then per value its path of block
    // names and key joined by '\' (UTF-8, 0-terminated), WORD 0 for a text or
    // 1 for numbers, WORD byte count and the bytes (a 0-terminated UTF-8 text,
    // or 16-bit numbers, 32-bit with L). VarFileInfo's Translation names the
    // library's language when no LANGUAGE statement does.

    void versionNumbers(std::uint32_t& high, std::uint32_t& low)
    {
        // Parts left out are 0. "1, 2, 3, 4" gives high 0x00010002 and low 0x00030004; "1, 2"
        // gives the same high and low 0.
        std::uint32_t part[4] = {};
        part[0] = word("version part");
        for (int i = 1; i < 4 && comma(); ++i) part[i] = word("version part");
        high = part[0] << 16 | part[1];
        low = part[2] << 16 | part[3];
    }

    void versionInfo(Resource& r, const Token& kind)
    {
        r.language = language_;
        options(r.language);
        // The slots match the order in the layout above: 2 and 3 hold the file version, 4 and 5
        // the product version, 6 to 10 the fields of kFixed. The rest stays 0.
        std::uint32_t fixed[13] = {0xFEEF04BDu, 0x00010000u};
        static const std::pair<const char*, int> kFixed[] = {
            {"FILEFLAGSMASK", 6}, {"FILEFLAGS", 7}, {"FILEOS", 8}, {"FILETYPE", 9}, {"FILESUBTYPE", 10}};
        for (;;) {
            const Token& t = lex_.peek();
            if (isKeyword(t, "FILEVERSION")) {
                lex_.next();
                versionNumbers(fixed[2], fixed[3]);
                continue;
            }
            if (isKeyword(t, "PRODUCTVERSION")) {
                lex_.next();
                versionNumbers(fixed[4], fixed[5]);
                continue;
            }
            // The first token that is no fixed field ends the loop and must open the block. Fields
            // may come in any order; a repeated one overrides the earlier.
            int slot = -1;
            for (auto& [name, at] : kFixed)
                if (isKeyword(t, name)) slot = at;
            if (slot < 0) break;
            lex_.next();
            fixed[slot] = dword("version field");
        }
        // Kept apart from r.data, as the number of values stands before them and is known only at
        // the end.
        std::vector<std::uint8_t> values;
        unsigned count = 0;
        versionBlock(kind, "", values, count, 1);
        Writer w{r.data};
        for (std::uint32_t v : fixed) w.u32(v);
        w.u16(count);
        r.data.insert(r.data.end(), values.begin(), values.end());
    }

    void versionBlock(const Token& owner, const std::string& path, std::vector<std::uint8_t>& out, unsigned& count,
                      int depth)
    {
        if (depth > 8) throw ParseError{owner.loc, "version blocks nested more than 8 levels deep"};
        open(owner);
        while (!atClose(owner)) {
            Token kw = lex_.next();
            if (isKeyword(kw, "BLOCK")) {
                std::string name = text("the block's name");
                // The nested block gets the longer path, while output and count are shared, so the
                // tree ends up as one flat list. A value is named like
                // "StringFileInfo\040904b0\ProductName".
                versionBlock(kw, path + name + "\\", out, count, depth + 1);
                continue;
            }
            if (!isKeyword(kw, "VALUE"))
                throw ParseError{kw.loc, "expected BLOCK or VALUE, found " + Expr<Lexer>::describe(kw)};
            std::string key = text("the value's name");
            std::vector<std::uint8_t> bytes;
            bool isText = false;
            Writer v{bytes};
            // Numbers and texts after the commas are gathered into one run of bytes. As soon as a
            // text is among them, the whole value counts as text.
            while (comma()) {
                if (lex_.peek().kind == Tok::String) {
                    std::string s = text("a text");
                    bytes.insert(bytes.end(), s.begin(), s.end());
                    isText = true;
                } else {
                    Value n = expr();
                    if (n.isLong)
                        v.u32(static_cast<std::uint32_t>(n.v));
                    else
                        v.u16(static_cast<std::uint16_t>(n.v));
                }
            }
            // One 0 ends the value, not each of its texts, and it counts towards the size written
            // below.
            if (isText) bytes.push_back(0);
            if (bytes.size() > 0xFFFF) throw ParseError{kw.loc, "value '" + key + "' is longer than 65535 bytes"};
            // The count is a 16-bit field, so value number 65536 is refused before it is added.
            if (count == 0xFFFF) throw ParseError{kw.loc, "more than 65535 version values"};
            // The first 16-bit number of the value is the language, low byte first. The name is
            // compared with its full path, in any case of letters.
            if (!isText && bytes.size() >= 2 && iequals(path + key, "VarFileInfo\\Translation"))
                out_.setVersionLanguage(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
            Writer w{out};
            // One entry is the path with a closing 0, the type word, the byte count and the bytes,
            // without padding; a reader finds the next entry by this count.
            std::string full = path + key;
            out.insert(out.end(), full.begin(), full.end());
            w.u8(0);
            w.u16(isText ? 0 : 1);
            w.u16(static_cast<unsigned>(bytes.size()));
            out.insert(out.end(), bytes.begin(), bytes.end());
            ++count;
        }
    }

    // TEXTINCLUDE and DESIGNINFO: a block or a file, no resource.
    void editorOnly(Resource& r, const Token& kind)
    {
        // The options are passed over; r is thrown away afterwards.
        options(r.language);
        if (lex_.peek().kind == Tok::String) {
            lex_.next();
        } else {
            open(kind);
            // Counts nested blocks here, since the content is skipped token by token and does not
            // go through open() and atClose().
            int depth = 1;
            while (depth > 0) {
                Token t = lex_.next();
                if (t.kind == Tok::End) throw ParseError{kind.loc, upper(kind.text) + " without END"};
                depth += isOpen(t) ? 1 : isClose(t) ? -1 : 0;
            }
            // open() raised the member once and the loop above passed the matching END without
            // atClose(). Left at 1, it would make recover() look for an END that is not there
            // after a later error.
            depth_ = 0;
        }
        discard_ = true;
    }

    // Passes over a statement of a kind not built yet, so that the errors
    // after it are real ones.
    void skipUnsupported(const Kind& k)
    {
        // Such a statement ends with its file name, so the first string finishes the skip; so does
        // the end of the script.
        if (!k.blockForm) {
            for (;;) {
                const Token& t = lex_.peek();
                if (t.kind == Tok::End) return;
                if (lex_.next().kind == Tok::String) return;
            }
        }
        for (;;) {
            const Token& t = lex_.peek();
            if (t.kind == Tok::End) return;
            if (isOpen(lex_.next())) break;
        }
        int depth = 1;
        while (depth > 0) {
            Token t = lex_.next();
            if (t.kind == Tok::End) return;
            depth += isOpen(t) ? 1 : isClose(t) ? -1 : 0;
        }
    }

    // After an error in a statement: leave its blocks, then its line.
    void recover(const Loc& loc)
    {
        // Reads on until the blocks that the failed statement had opened are closed, counting
        // those that open on the way.
        while (depth_ > 0) {
            Token t = lex_.next();
            if (t.kind == Tok::End) break;
            depth_ += isOpen(t) ? 1 : isClose(t) ? -1 : 0;
        }
        depth_ = 0;
        // The remains of the error's line would only cause further messages. STRINGTABLE and
        // LANGUAGE begin a statement of their own, so the skip stops in front of them.
        while (lex_.peek().kind != Tok::End && lex_.peek().loc.file == loc.file && lex_.peek().loc.line == loc.line &&
               !isKeyword(lex_.peek(), "STRINGTABLE") && !isKeyword(lex_.peek(), "LANGUAGE"))
            lex_.next();
    }

    Lexer& lex_;
    Diagnostics& diag_;
    Builder& out_;
    std::uint16_t language_ = 0; // LANG_NEUTRAL until a LANGUAGE statement
    bool sawLanguage_ = false;
    bool discard_ = false;          // the statement makes no resource
    std::uint16_t nextImageId_ = 1; // of the RT_ICON and RT_CURSOR images groups refer to
    // Blocks of the current statement that are open: raised by open(), lowered by atClose(), and
    // brought back to 0 by recover().
    int depth_ = 0;
};

Result compile(const std::function<bool(Lexer&)>& start, const Options& options)
{
    // Lexer and Diagnostics write straight into this result's lists, so files read and errors
    // found before an early stop are kept.
    Result result;
    Diagnostics diag(result.errors);
    try {
        Lexer lex(diag, options, result.dependencies);
        // start pushes the first source. When it fails, it has reported why, and there is nothing
        // to parse.
        if (!start(lex)) return result;
        Builder builder(diag);
        Parser parser(lex, diag, builder);
        parser.run();
        builder.finish(result);
    } catch (const TooManyErrors&) {}
    // After an error no resources are handed out, not even the sound ones, and the language is
    // reset with them. Errors and dependencies stay for the caller.
    if (!result.ok()) {
        result.resources.clear();
        result.language = 0;
    }
    return result;
}

// A C string literal for a name; octal escapes keep it unambiguous.
std::string cLiteral(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ' ' ||
            c == '.' || c == '-') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            // Always three octal digits, at which point C ends such an escape; a hex escape would
            // go on into a following digit or letter. A quote becomes \042 and a backslash \134.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

} // namespace

Result compileFile(const std::string& path, const Options& options)
{
    // Without a location, pushFile treats the path as the main script: read as statements even
    // with a header's extension, and not counted as an include.
    return compile([&](Lexer& lex) { return lex.pushFile(path, nullptr); }, options);
}

Result compileText(const std::string& text, const std::string& name, const Options& options)
{
    return compile(
        [&](Lexer& lex) {
            // Pushing a text cannot fail, hence the constant true.
            lex.pushText(text, name);
            return true;
        },
        options);
}

std::string generateSource(const Result& result, const std::string& scriptName)
{
    std::ostringstream o;
    // Only the file's name is written, without its folder, so the output is the same wherever the
    // script lies.
    o << "// Generated by kvrc from " << fs::path(scriptName).filename().string()
      << ". Edit the script, not this file.\n"
      << "#include \"win/resource_directory.h\"\n\nnamespace {\n\n";
    const auto& rs = result.resources;
    for (size_t i = 0; i < rs.size(); ++i) {
        // C++ has no arrays of size 0, so a resource without data gets none; its entry below has a
        // null pointer and size 0.
        if (rs[i].data.empty()) continue;
        // Named by the resource's index, which the table of entries uses again to refer to it. The
        // numbers may thus have gaps.
        o << "const unsigned char kData" << i << "[" << rs[i].data.size() << "] = {";
        for (size_t b = 0; b < rs[i].data.size(); ++b) {
            if (b % 16 == 0) o << "\n   ";
            char buf[8];
            std::snprintf(buf, sizeof buf, " 0x%02x,", rs[i].data[b]);
            o << buf;
        }
        o << "\n};\n\n";
    }
    // The entries keep the order of the result, which Builder::finish has sorted. Without
    // resources no table is written and the directory gets a null pointer.
    if (!rs.empty()) {
        o << "const KvResourceEntry kEntries[" << rs.size() << "] = {\n";
        for (size_t i = 0; i < rs.size(); ++i) {
            const Resource& r = rs[i];
            o << "    {" << (r.typeName.empty() ? "nullptr" : cLiteral(r.typeName)) << ", "
              << (r.name.empty() ? "nullptr" : cLiteral(r.name)) << ", " << r.type << ", " << r.id << ", " << r.language
              << ", 0, " << r.data.size() << "u, "
              << (r.data.empty() ? std::string("nullptr") : "kData" + std::to_string(i)) << "},\n";
        }
        o << "};\n\n";
    }
    o << "const KvResourceDirectory kDirectory = {KV_RESOURCE_MAGIC, KV_RESOURCE_VERSION, " << rs.size() << "u, "
      << result.language << "u, " << (rs.empty() ? "nullptr" : "kEntries") << "};\n\n"
      << "} // namespace\n\n"
      << "extern \"C\" KV_EXPORT const KvResourceDirectory* KvGetResourceDirectory()\n{\n"
      << "    return &kDirectory;\n}\n";
    return o.str();
}

const std::string* findString(const Result& result, std::uint16_t id, std::uint16_t language, std::string& storage)
{
    // Reads back the blocks that Builder::finish writes, so block number, slot and layout must
    // match it. The language has to be equal; there is no fallback to another.
    for (const Resource& r : result.resources) {
        if (!r.typeName.empty() || r.type != kStringType || !r.name.empty() || r.id != (id >> 4) + 1 ||
            r.language != language)
            continue;
        size_t pos = 0;
        for (unsigned slot = 0; slot < 16 && pos + 2 <= r.data.size(); ++slot) {
            size_t n = r.data[pos] | static_cast<size_t>(r.data[pos + 1]) << 8;
            if (slot == (id & 15u)) {
                // Length 0 is an empty slot, and an empty text cannot be told from it: both give
                // null.
                if (n == 0) return nullptr;
                storage.assign(reinterpret_cast<const char*>(r.data.data()) + pos + 2, n);
                // The result points to the caller's storage, so it holds only as long as that
                // string lives and is not changed.
                return &storage;
            }
            // Goes to the next slot over 2 bytes of length, n bytes of text and the closing 0.
            // Texts of 5 and 0 bytes put the third slot at 8 + 3 = 11.
            pos += n + 3;
        }
    }
    return nullptr;
}

} // namespace kvrc
