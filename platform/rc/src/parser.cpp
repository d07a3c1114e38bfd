// The parser's statements, names, options, expressions, string tables and raw data; each
// resource kind's layout is in a parser_*.cpp of its own.
#include "parser.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kvrc {

namespace fs = std::filesystem;

namespace {

// Counted on a token's text as read, before any conversion to UTF-16, and after adjacent literals
// have been joined.
constexpr size_t kMaxStringBytes = 0xFFFF;
// Data files beyond this size are refused (the resource reader's limit).
constexpr std::uintmax_t kMaxDataFileBytes = 1u << 30;

} // namespace

// One pass over the script, statement by statement. A ParseError costs the statement it arose in:
// it is reported, recover() finds a place to go on, and the loop continues. TooManyErrors, thrown
// by diag_.error(), is not caught here and ends the run.
void Parser::run()
{
    while (lex_.peek().kind != Tok::End) {
        try {
            statement();
        } catch (const ParseError& e) {
            diag_.error(e.loc, e.message);
            recover(e.loc);
        }
    }
}

// Looks up a resource type keyword; null means the word may still be a type name of the script's
// own. Keywords sharing a handler, such as MENU and MENUEX, are told apart by the kind token
// passed to it. The table is static, so the returned pointer stays valid.
const Parser::Kind* Parser::kindOf(const Token& t)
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
    for (const Kind& k : kKinds)
        if (isKeyword(t, k.keyword)) return &k;
    return nullptr;
}

// Handles one statement. LANGUAGE, STRINGTABLE, VERSION and CHARACTERISTICS are tested first
// because they have no name in front; the rest read as a name or id, a type and a body, and the
// handler fills the resource before it goes to the builder.
void Parser::statement()
{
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
    // Copied before resourceName() consumes the token, so the builder receives the place where the
    // statement begins.
    Loc loc = t.loc;
    resourceName(r);
    Token kind = lex_.next();
    if (const Kind* k = kindOf(kind)) {
        if (!k->handler) {
            // The body is passed over before the throw; otherwise its tokens would be taken for
            // statements and bring errors of their own.
            skipUnsupported(*k);
            throw ParseError{kind.loc, upper(kind.text) + " resources are not supported yet"};
        }
        r.type = k->type;
        // Cleared for each handler, since a TEXTINCLUDE or DESIGNINFO earlier in the script leaves
        // it set.
        discard_ = false;
        (this->*k->handler)(r, kind);
        if (discard_) return;
    } else if (kind.kind == Tok::Ident || kind.kind == Tok::String) {
        // A type of the script's own, named in upper case; its body is read as raw data.
        r.typeName = upper(kind.text);
        if (r.typeName.empty() || r.typeName.size() > 256) throw ParseError{kind.loc, "bad resource type name"};
        rawData(r, kind);
    } else if (kind.kind == Tok::Number) {
        if (kind.value == 0 || kind.value > 0xFFFF) throw ParseError{kind.loc, "resource type must be 1 to 65535"};
        // A numeric type gets raw data even if the table has a handler for that number: type 5
        // written as a number is not laid out as a dialog.
        r.type = static_cast<std::uint16_t>(kind.value);
        rawData(r, kind);
    } else {
        throw ParseError{kind.loc,
                         "expected a resource type after the resource name, found " + Expr<Lexer>::describe(kind)};
    }
    out_.addResource(std::move(r), loc);
}

// Sets either r.name or r.id. An identifier or string is a name in upper case; anything else must
// be an expression, so "100 + 1 RCDATA" defines id 101. Id 0 is refused.
void Parser::resourceName(Resource& r)
{
    const Token& t = lex_.peek();
    if (t.kind == Tok::Ident || t.kind == Tok::String) {
        // Names that are not #defined are resource names, as usual.
        Token n = lex_.next();
        r.name = upper(n.text);
        if (r.name.empty() || r.name.size() > 256) throw ParseError{n.loc, "bad resource name"};
        return;
    }
    Loc loc = t.loc;
    std::int64_t v = expr().v;
    if (v < 1 || v > 0xFFFF) throw ParseError{loc, "resource id " + std::to_string(v) + " out of range 1 to 65535"};
    r.id = static_cast<std::uint16_t>(v);
}

// Reads "primary, sub" and packs them into one word, the sublanguage in the upper 6 bits and the
// language in the lower 10: 9, 1 gives 1 << 10 | 9 = 0x0409. The range checks keep the two from
// overlapping and the result within 16 bits.
std::uint16_t Parser::languageId()
{
    Loc loc = lex_.peek().loc;
    std::int64_t primary = expr().v;
    Token comma = lex_.next();
    if (!isPunct(comma, ",")) throw ParseError{comma.loc, "LANGUAGE expects language, sublanguage"};
    std::int64_t sub = expr().v;
    if (primary < 0 || primary > 0x3FF || sub < 0 || sub > 0x3F)
        throw ParseError{loc, "language or sublanguage out of range"};
    return static_cast<std::uint16_t>(sub << 10 | primary);
}

// Reads the options between a type and its body, in any order, up to the first token that is none.
// The caller passes the language in force; a LANGUAGE here replaces it for this one statement and
// leaves language_ alone. With several, the last counts.
void Parser::options(std::uint16_t& language)
{
    static const char* const kIgnored[] = {"DISCARDABLE", "PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED",
                                           "PURE",        "IMPURE",  "SHARED",     "NONSHARED"};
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

void Parser::open(const Token& owner)
{
    Token t = lex_.next();
    if (!isOpen(t))
        throw ParseError{t.loc,
                         "expected BEGIN or '{' after " + upper(owner.text) + ", found " + Expr<Lexer>::describe(t)};
    // Raised only once the opening token is confirmed, so recover() looks for the end of blocks
    // that were really entered.
    ++depth_;
}

// Meant as a loop condition: it consumes the closing token and lowers depth_, or leaves the next
// item unread. When the script runs out, the error points at the statement that was left open, not
// at the last line.
bool Parser::atClose(const Token& owner)
{
    const Token& t = lex_.peek();
    if (t.kind == Tok::End) throw ParseError{owner.loc, upper(owner.text) + " without END"};
    if (!isClose(t)) return false;
    lex_.next();
    --depth_;
    return true;
}

Value Parser::expr()
{
    Expr<Lexer> e(lex_);
    return e.parse();
}

// Each entry is an id, an optional comma and one or more literals, which are joined: 5, "ab" "cd"
// stores "abcd". Entries go to the builder one at a time, so the table makes no Resource here.
// Unlike a resource id, a string id may be 0.
void Parser::stringTable(const Token& kw)
{
    std::uint16_t language = language_;
    options(language);
    open(kw);
    // The test stands outside the try, so a missing END leaves the table through run(), while an
    // entry's error is reported inside the loop.
    while (!atClose(kw)) {
        try {
            Loc loc = lex_.peek().loc;
            std::int64_t id = expr().v;
            if (isPunct(lex_.peek(), ",")) lex_.next();
            Token s = lex_.next();
            if (s.kind != Tok::String)
                throw ParseError{s.loc, "expected the text of string " + std::to_string(id) + ", found " +
                                            Expr<Lexer>::describe(s)};
            std::string text = s.text;
            while (lex_.peek().kind == Tok::String) text += lex_.next().text;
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

// Fills r.data from a file or from a block. A string right after the options names a file; a
// string inside the block is content.
void Parser::rawData(Resource& r, const Token& kind)
{
    r.language = language_;
    options(r.language);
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
            // Bytes go in without a terminator: "ab" adds two bytes, its wide form four. A script
            // that needs a closing zero has to write it.
            std::string bytes = s.wide ? utf16le(s.text) : s.text;
            r.data.insert(r.data.end(), bytes.begin(), bytes.end());
        } else {
            Loc loc = item.loc;
            Value v = expr();
            // Both signed and unsigned 16-bit notations pass, so -1 and 0xFFFF each write FF FF.
            if (!v.isLong && (v.v < -32768 || v.v > 0xFFFF))
                throw ParseError{loc, "value does not fit in 16 bits (add L for 32 bits)"};
            auto u = static_cast<std::uint32_t>(v.v);
            // Low byte first: 513 writes 01 02, and 1L writes 01 00 00 00.
            for (int b = 0; b < (v.isLong ? 4 : 2); ++b) r.data.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
        }
        // Commas are optional, but a sign after a number continues the expression: "1 -2" is the
        // single value -1, "1, -2" two values.
        if (isPunct(lex_.peek(), ",")) lex_.next();
    }
}

// Reads a whole file; the name is resolved with the directory of the script file that holds the
// token.
std::vector<std::uint8_t> Parser::fileBytes(const Token& f)
{
    std::string path = lex_.resolve(f.text, lex_.dirOf(f.loc), false);
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) throw ParseError{f.loc, "cannot open file '" + f.text + "'"};
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(path, ec);
    // Checked before the read, so an oversized file is not loaded into memory. Exactly 1 GB still
    // passes.
    if (!ec && bytes > kMaxDataFileBytes) throw ParseError{f.loc, "file '" + f.text + "' is larger than 1 GB"};
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Noted after the read, so a file that could not be opened or was too large is not listed.
    lex_.noteDependency(path);
    return data;
}

bool Parser::comma()
{
    if (!isPunct(lex_.peek(), ",")) return false;
    lex_.next();
    return true;
}

void Parser::expectComma(const char* what)
{
    Token t = lex_.next();
    if (!isPunct(t, ","))
        throw ParseError{t.loc, std::string("expected ',' before ") + what + ", found " + Expr<Lexer>::describe(t)};
}

// Reads one or more adjacent literals as a single text; the limit applies to the joined length.
// "what" names the field in the error messages.
std::string Parser::text(const char* what)
{
    Token s = lex_.next();
    if (s.kind != Tok::String)
        throw ParseError{s.loc, std::string("expected ") + what + ", found " + Expr<Lexer>::describe(s)};
    std::string t = s.text;
    while (lex_.peek().kind == Tok::String) t += lex_.next().text;
    if (t.size() > kMaxStringBytes) throw ParseError{s.loc, std::string(what) + " is longer than 65535 bytes"};
    return t;
}

// Both bounds are included. word(), coordinate() and dword() depend on this check to make their
// narrowing casts keep the value.
std::int64_t Parser::ranged(std::int64_t lo, std::int64_t hi, const char* what)
{
    Loc loc = lex_.peek().loc;
    std::int64_t v = expr().v;
    if (v < lo || v > hi)
        throw ParseError{loc, std::string(what) + " " + std::to_string(v) + " out of range " + std::to_string(lo) +
                                  " to " + std::to_string(hi)};
    return v;
}

// The range covers signed and unsigned notation because operators return signed 32-bit results:
// 0x80000000 | 1 arrives as -2147483647 and the cast makes it 0x80000001 again.
std::uint32_t Parser::dword(const char* what)
{
    return static_cast<std::uint32_t>(ranged(-0x80000000LL, 0xFFFFFFFFLL, what));
}

// Applies the terms to the defaults from left to right, so a later term wins. With base
// 0x50000000, "NOT 0x10000000 | 0x00800000" first gives 0x40000000, then 0x40800000.
std::uint32_t Parser::style(std::uint32_t base)
{
    std::uint32_t v = base;
    for (;;) {
        bool clear = false;
        if (isKeyword(lex_.peek(), "NOT")) {
            lex_.next();
            clear = true;
        }
        Expr<Lexer> e(lex_);
        // Level 4 is just above '|', which keeps NOT to its own term; a parenthesised "NOT (a |
        // b)" clears both.
        auto term = static_cast<std::uint32_t>(e.parseAbove(4).v);
        v = clear ? (v & ~term) : (v | term);
        if (!isPunct(lex_.peek(), "|")) return v;
        lex_.next();
    }
}

// A quoted text keeps its case whatever upperName says; the flag affects bare identifiers. A
// number must fit in 16 bits.
Name Parser::nameOrNumber(bool upperName)
{
    const Token& t = lex_.peek();
    Name n;
    if (t.kind == Tok::String) {
        n.text = text("a name");
    } else if (t.kind == Tok::Ident) {
        n.text = upperName ? upper(lex_.next().text) : lex_.next().text;
    } else {
        n.isId = true;
        n.id = word("id");
    }
    return n;
}

void Parser::editorOnly(Resource& r, const Token& kind)
{
    options(r.language);
    if (lex_.peek().kind == Tok::String) {
        lex_.next();
    } else {
        open(kind);
        // Counts nested blocks itself, starting from the one open() has just entered, because the
        // content is not parsed. atClose() is not used, so depth_ has to be reset by hand
        // afterwards.
        int depth = 1;
        while (depth > 0) {
            Token t = lex_.next();
            if (t.kind == Tok::End) throw ParseError{kind.loc, upper(kind.text) + " without END"};
            depth += isOpen(t) ? 1 : isClose(t) ? -1 : 0;
        }
        depth_ = 0;
    }
    discard_ = true;
}

// Without a block, the statement ends at its first string, the file name; with one, at the END
// matching its first BEGIN. Reaching the end of the script is no error here, as the caller throws
// anyway.
void Parser::skipUnsupported(const Kind& k)
{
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

// depth_ still holds the blocks open at the throw: an error two levels deep reads on past two
// closing tokens. What remains on the error's line is then dropped, but a STRINGTABLE or LANGUAGE
// there starts a new statement. File and line are both compared, since an included file may have
// the same line number.
void Parser::recover(const Loc& loc)
{
    while (depth_ > 0) {
        Token t = lex_.next();
        if (t.kind == Tok::End) break;
        depth_ += isOpen(t) ? 1 : isClose(t) ? -1 : 0;
    }
    depth_ = 0;
    while (lex_.peek().kind != Tok::End && lex_.peek().loc.file == loc.file && lex_.peek().loc.line == loc.line &&
           !isKeyword(lex_.peek(), "STRINGTABLE") && !isKeyword(lex_.peek(), "LANGUAGE"))
        lex_.next();
}

} // namespace kvrc
