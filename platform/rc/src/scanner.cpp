// The tokenizer of the resource scripts: tokens, comments, numbers, strings and directive
// lines.
#include "scanner.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace kvrc {
namespace {

// Past the line break at pos: the next line begins.
void newLine(Source& s)
{
    // Every step over a line break in normal scanning goes through here, because the line count,
    // the line-start flag and the position must change together: the flag is what lets a following
    // '#' count as a directive.
    ++s.line;
    s.atLineStart = true;
    ++s.pos;
}

} // namespace

// Returns 0 at the end of the text, 1 with a token in t, and 2 when a '#' opens a directive; on 0
// and 2 the token holds nothing to use. After 2 the position is just past the '#', where
// directiveLine() can collect the rest of the line.
int Scanner::scan(Source& s, Token& t)
{
    const std::string& x = *s.text;
    for (;;) {
        if (s.pos >= x.size()) return 0;
        char c = x[s.pos];
        char d = s.pos + 1 < x.size() ? x[s.pos + 1] : 0;
        if (c == '\n') {
            newLine(s);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++s.pos;
            continue;
        }
        // The splice is treated as white space between tokens. The line count still advances so
        // that later messages name the right line, but atLineStart stays as it was, so a '#' after
        // "x \" on the previous line does not open a directive.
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
        if (c == '#' && s.atLineStart) {
            ++s.pos;
            s.atLineStart = false;
            return 2;
        }
        // Only reached once something other than white space or a comment is found, so an indented
        // '#' still opens a directive while one behind a token does not.
        s.atLineStart = false;
        t = Token{};
        t.loc = {s.path, s.line};
        // Tested before identifiers, or L"abc" would come out as the name L and a plain string.
        // The L must touch the quote.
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
        // Pairs go before single characters, otherwise "<=" would be split into '<' and '='. At
        // the end of the text d is 0, which matches no pair.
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
        char buf[64];
        // Control and non-ASCII bytes are shown in hex, since a lone byte of a UTF-8 sequence
        // would make the message itself invalid text. The byte is then skipped and the loop goes
        // on, so a stray byte costs an error but no token.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            std::snprintf(buf, sizeof buf, "unexpected byte 0x%02X", static_cast<unsigned char>(c));
        else
            std::snprintf(buf, sizeof buf, "unexpected character '%c'", c);
        diag_.error(t.loc, buf);
        ++s.pos;
    }
}

// Expects the position on the opening slash. Line breaks inside are counted here, because the jump
// to the end bypasses newLine().
void Scanner::skipBlockComment(Source& s)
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
    // Reported at the line where the comment opened; the rest of the text has been consumed by
    // then.
    if (end == std::string::npos) diag_.error(start, "unterminated comment");
}

// Moves over text without making tokens, so malformed numbers or unknown characters in it raise no
// errors. Returns true with the position just past a '#' that is first on its line, the same state
// as when scan() returns 2, and false at the end of the text.
bool Scanner::skipToDirective(Source& s)
{
    const std::string& x = *s.text;
    while (s.pos < x.size()) {
        if (s.atLineStart) {
            size_t p = s.pos;
            while (p < x.size() && (x[p] == ' ' || x[p] == '\t' || x[p] == '\r' || x[p] == '\f' || x[p] == '\v')) ++p;
            s.pos = p;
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
            ++s.pos;
            while (s.pos < x.size() && x[s.pos] != c && x[s.pos] != '\n')
                s.pos += (x[s.pos] == '\\' && s.pos + 1 < x.size() && x[s.pos + 1] != '\n') ? 2 : 1;
            if (s.pos < x.size() && x[s.pos] == c) ++s.pos;
        } else {
            ++s.pos;
        }
    }
    return false;
}

// Returns the directive's text with continued lines joined and comments removed. The closing line
// break is left unread, so that the next scan() or skipToDirective() counts it and sets
// atLineStart.
std::string Scanner::directiveLine(Source& s)
{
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
        // Quoted text is copied as written, with quotes and escapes intact, so "a//b.h" is not cut
        // at the slashes.
        if (c == '"') {
            line += c;
            ++s.pos;
            while (s.pos < x.size() && x[s.pos] != '"' && x[s.pos] != '\n') {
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

void Scanner::scanNumber(Source& s, Token& t)
{
    const std::string& x = *s.text;
    std::uint64_t value = 0;
    bool overflow = false, bad = false;
    auto add = [&](unsigned base, int digit) {
        value = value * base + static_cast<unsigned>(digit);
        // The flag is sticky because a long literal can wrap even the 64-bit value: 0x1 followed
        // by sixteen zeros ends as 0, but was already flagged at its ninth digit.
        overflow = overflow || value > 0xFFFFFFFFu;
    };
    if (x[s.pos] == '0' && s.pos + 1 < x.size() && (x[s.pos + 1] == 'x' || x[s.pos + 1] == 'X')) {
        s.pos += 2;
        size_t start = s.pos;
        while (s.pos < x.size() && hexValue(x[s.pos]) >= 0) add(16, hexValue(x[s.pos++]));
        bad = s.pos == start;
    } else if (x[s.pos] == '0') {
        // A leading 0 means octal, so 010 is 8. The digits 8 and 9 are consumed as well, making 09
        // one malformed number instead of two tokens.
        while (s.pos < x.size() && x[s.pos] >= '0' && x[s.pos] <= '9') {
            bad = bad || x[s.pos] > '7';
            add(8, x[s.pos++] - '0');
        }
    } else {
        while (s.pos < x.size() && x[s.pos] >= '0' && x[s.pos] <= '9') add(10, x[s.pos++] - '0');
    }
    while (s.pos < x.size() && (x[s.pos] == 'l' || x[s.pos] == 'L' || x[s.pos] == 'u' || x[s.pos] == 'U')) {
        // Only L marks the number as long; U is accepted without effect.
        t.isLong = t.isLong || x[s.pos] == 'l' || x[s.pos] == 'L';
        ++s.pos;
    }
    // Swallows the tail of something like 12ab, so that "ab" does not follow as a separate
    // identifier. Even a faulty number is delivered as a token, with its low 32 bits, after the
    // error.
    if (s.pos < x.size() && isIdentChar(x[s.pos])) {
        bad = true;
        while (s.pos < x.size() && isIdentChar(x[s.pos])) ++s.pos;
    }
    if (bad)
        diag_.error(t.loc, "malformed number");
    else if (overflow)
        diag_.error(t.loc, "number does not fit in 32 bits");
    t.kind = Tok::Number;
    t.value = static_cast<std::uint32_t>(value);
}

// Expects the position behind the opening quote, and t.loc and t.wide already set. Escapes are
// decoded into out; after an error the token is still delivered with what was gathered.
void Scanner::scanString(Source& s, Token& t)
{
    const std::string& x = *s.text;
    std::string out;
    bool ok = true;
    for (;;) {
        // The line break is not consumed, so scan() still counts it.
        if (s.pos >= x.size() || x[s.pos] == '\n') {
            diag_.error(t.loc, "unterminated string");
            ok = false;
            break;
        }
        char c = x[s.pos];
        if (c == '"') {
            // A doubled quote stands for one: "a""b" gives a"b. Literals to be joined therefore
            // need something between them, such as a space.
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
            // Takes at most two more digits, so \1234 is \123 followed by '4'. Three digits can
            // reach 511, hence the range check: \400 is 256 and is refused.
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
            // Stops after two digits, unlike C: \x414 is 'A' followed by '4'.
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
            // Exactly four or eight digits are required. Surrogates are refused because they have
            // no valid UTF-8 form, and so is zero, although \0 is accepted.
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
            ok = false;
            out += e;
        }
        }
    }
    // Checked on the finished string because byte escapes may build a character together: \xC3\xA9
    // passes, \xE9 alone does not. Skipped after an earlier error to avoid a second message for
    // the same literal.
    if (ok && !validUtf8(out))
        diag_.error(t.loc, "string is not valid UTF-8 (check the source encoding and the \\x and octal escapes)");
    t.kind = Tok::String;
    t.text = std::move(out);
}

} // namespace kvrc
