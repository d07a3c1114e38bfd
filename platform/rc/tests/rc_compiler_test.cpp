// The resource compiler: scripts that compile, what they compile to, and the
// errors of scripts that do not.
#include "rc_compiler.h"
#include "kv_test_scratch.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Compiles small scripts, mostly from memory under the name test.rc, and checks the strings, raw
// data, dependencies, generated source and error messages that result. Tests that need headers or
// the command line tool write their files to a TempDir, which removes them at the end of the test.
// The error tables pair a script with the line and part of the message expected of its first
// error, so adding or removing a line in such a script moves the number it has to match.
constexpr std::uint16_t kEnUs = 0x0409;
// A language id is the sublanguage shifted left by 10 with the primary language in the low bits: 5
// and 1 give 0x0400 | 5 = 0x0405.
constexpr std::uint16_t kCzech = 0x0405;

// The text is copied before storage goes out of scope, so it does not matter whether the pointer
// leads into storage or into r. The marker tells an absent string from an empty one.
std::string stringOf(const kvrc::Result& r, std::uint16_t id, std::uint16_t language = 0)
{
    std::string storage;
    const std::string* s = kvrc::findString(r, id, language, storage);
    return s ? *s : std::string("<missing>");
}

// Finds resources whose type and name are both text, by exact comparison, so callers pass names in
// the capitals the compiler stores. The pointer leads into r.resources and lives no longer than r.
const kvrc::Resource* findResource(const kvrc::Result& r, const std::string& type, const std::string& name,
                                   std::uint16_t language)
{
    for (const auto& res : r.resources)
        if (res.typeName == type && res.name == name && res.language == language) return &res;
    return nullptr;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The path given here is the one that messages start with, which is why the expected errors begin
// with "test.rc:".
kvrc::Result compile(const std::string& text, kvrc::Options options = {})
{
    return kvrc::compileText(text, "test.rc", options);
}

// A fresh folder for one test, removed with its contents by the destructor. Pass it by reference:
// the destructor of a copy would remove the same folder early.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and tmpl holds the
        // real name only after the call.
        std::string tmpl = (KvTestScratch() / "kvrc-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        path_ = tmpl;
    }
    ~TempDir()
    {
        // With an error_code, remove_all reports a file system error through ec instead of
        // throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Returns a string rather than a path so that results join with +. As / binds tighter than +,
    // dir / "ids.h" + ":5" is the file's path followed by ":5".
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The temporary stream is closed at the end of the statement, so the whole text is on disk before
// a compile reads it.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text, so a missing output shows up as a failed
// search in the caller.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RcCompiler, CompilesTheFixtureWithItsHeader)
{
    kvrc::Result r = kvrc::compileFile(KV_RC_FIXTURES "/fixture.rc", {});
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    // Ids 0 and 65535 are the two ends of the 16-bit range; both have to be usable.
    EXPECT_EQ(stringOf(r, 0, kEnUs), "zero");
    EXPECT_EQ(stringOf(r, 1, kEnUs), "Hello");
    EXPECT_EQ(stringOf(r, 2, kEnUs), "Tab\there\nline \"quoted\" \"too\" back\\slash AB\xC3\xA9");
    EXPECT_EQ(stringOf(r, 3, kEnUs), "Žluťoučký kůň");
    EXPECT_EQ(stringOf(r, 4, kEnUs), " ");
    EXPECT_EQ(stringOf(r, 65535, kEnUs), "last");
    // size() counts bytes, so a character beyond ASCII adds more than one to these lengths.
    EXPECT_EQ(stringOf(r, 100, kEnUs).size(), 255u);
    EXPECT_EQ(stringOf(r, 101, kEnUs).size(), 256u);
    EXPECT_EQ(stringOf(r, 102, kEnUs).size(), 256u);
    EXPECT_EQ(stringOf(r, 103, kEnUs).size(), 256u);
    EXPECT_EQ(stringOf(r, 40, kEnUs), "English");
    EXPECT_EQ(stringOf(r, 40, kCzech), "Česky");
    // String 50 exists in Czech only, and asking for the English one must not fall back to it.
    EXPECT_EQ(stringOf(r, 50, kEnUs), "<missing>");
    EXPECT_EQ(stringOf(r, 50, kCzech), "jen česky");
    EXPECT_EQ(stringOf(r, 5, kEnUs), "<missing>");

    const kvrc::Resource* neutral = nullptr;
    for (const auto& res : r.resources)
        if (res.type == 10 && res.name == "DATA1" && res.language == 0) neutral = &res;
    ASSERT_NE(neutral, nullptr);
    // Numbers are stored low byte first: 34 12 is the word 0x1234, and BC 9A 78 56 read as one
    // 32-bit number is 0x56789ABC.
    EXPECT_EQ(neutral->data, (std::vector<std::uint8_t>{'a', 'b', 0x34, 0x12, 0xBC, 0x9A, 0x78, 0x56}));
    const kvrc::Resource* logo = findResource(r, "PNG", "LOGO", kEnUs);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(std::string(logo->data.begin(), logo->data.end()), "payload bytes\n");

    // Sorted by type, then name (numbers first), then language.
    for (size_t i = 1; i < r.resources.size(); ++i) {
        const auto& a = r.resources[i - 1];
        const auto& b = r.resources[i];
        auto key = [](const kvrc::Resource& x) {
            // false sorts before true, so the two empty() flags put numeric types and ids ahead of
            // named ones, whatever the values of the other fields.
            return std::make_tuple(!x.typeName.empty(), x.type, x.typeName, !x.name.empty(), x.id, x.name, x.language);
        };
        // Strictly less, so the check also fails when two resources share type, name and language.
        EXPECT_LT(key(a), key(b));
    }
    // Every file read is a dependency.
    std::string deps = joined(r.dependencies);
    EXPECT_NE(deps.find("fixture_ids.h"), std::string::npos);
    EXPECT_NE(deps.find("payload.txt"), std::string::npos);
}

TEST(RcCompiler, StringBlockLayout)
{
    // Strings are stored in blocks of 16: id 17 falls in the block numbered (17 >> 4) + 1 = 2, at
    // slot 17 & 15 = 1.
    kvrc::Result r = compile("STRINGTABLE { 17 \"ab\" }");
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    ASSERT_EQ(r.resources.size(), 1u);
    const auto& block = r.resources[0];
    EXPECT_EQ(block.type, 6);
    EXPECT_EQ(block.id, 2); // (17 >> 4) + 1
    EXPECT_EQ(block.language, 0);
    std::vector<std::uint8_t> expected;
    // Each slot is a 16-bit length, low byte first, then the bytes and a NUL. An unused slot still
    // takes its three zero bytes, so this block has 15 * 3 + 5 = 50 bytes.
    for (int slot = 0; slot < 16; ++slot) {
        if (slot == 1)
            expected.insert(expected.end(), {2, 0, 'a', 'b', 0});
        else
            expected.insert(expected.end(), {0, 0, 0});
    }
    EXPECT_EQ(block.data, expected);
}

TEST(RcCompiler, StringsEscapesAndJoins)
{
    struct Case {
        const char* literal;
        std::string text;
    } cases[] = {
        {R"("a\nb\tc\rd")", "a\nb\tc\rd"},
        {R"("\a\b\f\v\?\'")", "\a\b\f\v?'"},
        {R"("say ""hi"" \"there\"")", "say \"hi\" \"there\""},
        {R"("back\\slash")", "back\\slash"},
        {R"("\101\102\7")", "AB\a"},
        {R"("\x41\x4a\x4Bz")", "AJKz"},
        {R"("\u00e9\u20AC\U0001F600")", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {R"("\xc3\xa9")", "\xC3\xA9"},
        {R"("one " "two"  "three")", "one twothree"},
        {R"(L"wide")", "wide"},
        {R"("with\0nul")", std::string("with\0nul", 8)},
        {"\"Žluťoučký\"", "Žluťoučký"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        // The comma after the id is optional in a string table; other tests leave it out.
        kvrc::Result r = compile(std::string("STRINGTABLE BEGIN 7, ") + c.literal + " END");
        ASSERT_TRUE(r.ok()) << joined(r.errors);
        EXPECT_EQ(stringOf(r, 7), c.text);
    }
}

TEST(RcCompiler, PreprocessorAndIds)
{
    // Branches that must not be taken hold #error lines, so a wrong choice fails the compile. The
    // condition for PICKED holds because 2000 / 10 is 200 and 200 % 7 is 4. The skipped region has
    // an open quote, a bogus directive and a nested #if, none of which may raise an error or end
    // the region early.
    const char* script = R"(
// comment
/* block
   comment */
#define BASE 2000
#define NEXT (BASE + 1)
#define TEXT "from a macro"
#define EMPTY
#ifdef BASE
#  define HAVE_BASE 1
#else
#  error not here
#endif
#if defined(HAVE_BASE) && BASE > 1000 && !defined(NOPE) && (BASE / 10 % 7 == 4)
#define PICKED 1
#elif 1
#define PICKED 2
#endif
#ifndef PICKED
#error PICKED should be set
#endif
#if 0
  this text is skipped, as are "unterminated strings and #bogus lines
#  if 1
#    error nested in a skipped region
#  endif
#endif
#undef HAVE_BASE
#ifdef HAVE_BASE
#error undefined
#endif
language LANG_ENGLISH, \
    SUBLANG_ENGLISH_US
stringtable discardable preload
{
    BASE EMPTY "base"
    NEXT, "next" // trailing comment
    BASE + 2 TEXT
    BASE*2-1, "expr"
    PICKED "picked"
    FROM_CMDLINE "command line"
}
)";
    kvrc::Options options;
    // A define from the options acts like a #define before the script: the string at FROM_CMDLINE
    // gets id 300.
    options.defines.emplace_back("FROM_CMDLINE", "300");
    kvrc::Result r = compile(script, options);
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    EXPECT_EQ(stringOf(r, 2000, kEnUs), "base");
    EXPECT_EQ(stringOf(r, 2001, kEnUs), "next");
    EXPECT_EQ(stringOf(r, 2002, kEnUs), "from a macro");
    // BASE*2-1 is 2000 * 2 - 1; ids are whole expressions, not single numbers.
    EXPECT_EQ(stringOf(r, 3999, kEnUs), "expr");
    EXPECT_EQ(stringOf(r, 1, kEnUs), "picked");
    EXPECT_EQ(stringOf(r, 300, kEnUs), "command line");
}

// The names in a macro stand for the macros of the moment of each use: one
// defined after it, one undefined and defined anew; within its own expansion
// a macro's name is only a name (0 in #if, unknown elsewhere).
TEST(RcCompiler, MacrosExpandAsDefinedAtEachUse)
{
    // OUTER is 10 + 1 at its first use and 20 + 1 at its second, though its own definition never
    // changes. LOOP_A becomes LOOP_B, then LOOP_A + 3, where the inner name stays unexpanded and
    // counts as 0, so the sum is 3; LOOP_B works out the same way.
    kvrc::Result r = compile(R"(#define OUTER INNER + 1
#define INNER 10
STRINGTABLE { OUTER "eleven" }
#undef INNER
#define INNER 20
STRINGTABLE { OUTER "twenty-one" }
#define LOOP_A LOOP_B
#define LOOP_B LOOP_A + 3
#if LOOP_A == 3 && LOOP_B == 3
STRINGTABLE { 30 "each name expands once" }
#endif
)");
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    EXPECT_EQ(stringOf(r, 11), "eleven");
    EXPECT_EQ(stringOf(r, 21), "twenty-one");
    EXPECT_EQ(stringOf(r, 30), "each name expands once");

    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"#define INNER 1\n#define OUTER INNER\nSTRINGTABLE { OUTER \"one\" }\n#undef INNER\n"
         "STRINGTABLE { OUTER \"x\" }\n",
         "test.rc:5: error: unknown name 'INNER' (not #defined)"},
        {"#define LOOP_A LOOP_B\n#define LOOP_B LOOP_A\nSTRINGTABLE { LOOP_A \"x\" }\n",
         "test.rc:3: error: unknown name 'LOOP_A' (not #defined)"},
    };
    for (const Case& c : cases) {
        kvrc::Result bad = compile(c.script);
        ASSERT_EQ(bad.errors.size(), 1u) << joined(bad.errors);
        EXPECT_EQ(bad.errors[0], c.error);
    }
}

TEST(RcCompiler, LanguagesKeepSeparateTables)
{
    // String 5 occurs twice without a clash because duplicates are counted per language. Ids 5 and
    // 6 fall in the same block of 16, so the two English tables end up in one resource.
    kvrc::Result r = compile(R"(
LANGUAGE 9, 1
STRINGTABLE { 5 "five" }
STRINGTABLE LANGUAGE LANG_CZECH, SUBLANG_DEFAULT { 5 "pět" }
STRINGTABLE { 6 "six" }
)");
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    EXPECT_EQ(stringOf(r, 5, kEnUs), "five");
    EXPECT_EQ(stringOf(r, 5, kCzech), "pět");
    EXPECT_EQ(stringOf(r, 6, kEnUs), "six"); // the option applied to its table only
    EXPECT_EQ(r.resources.size(), 2u);       // one block per language
}

TEST(RcCompiler, RawData)
{
    // A type or name can be a number, a bare word or a quoted string, and a macro such as NUM is
    // expanded before the resource gets its id.
    kvrc::Result r = compile(R"(
#define NUM 7
NUM RCDATA { 1, -1, 0xFFFF, 2L, "x", L"é" }
named RCDATA BEGIN END
"Quoted Name" 300 { 0x0102 }
)");
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    ASSERT_EQ(r.resources.size(), 3u);
    // Numeric types first, then names: type 10 id 7, type 10 "NAMED", type 300.
    EXPECT_EQ(r.resources[0].type, 10);
    EXPECT_EQ(r.resources[0].id, 7);
    // Plain numbers take two bytes and those with L take four, low byte first; -1 is FF FF. "x" is
    // its one byte and L"é" is the UTF-16 unit E9 00, both without a terminator.
    EXPECT_EQ(r.resources[0].data,
              (std::vector<std::uint8_t>{1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'x', 0xE9, 0x00}));
    EXPECT_EQ(r.resources[1].name, "NAMED");
    // An empty body is a resource without data, not an error.
    EXPECT_TRUE(r.resources[1].data.empty());
    EXPECT_EQ(r.resources[2].type, 300);
    // Quoted names are put in capitals just like bare ones.
    EXPECT_EQ(r.resources[2].name, "QUOTED NAME");
    EXPECT_EQ(r.resources[2].data, (std::vector<std::uint8_t>{0x02, 0x01}));
}

TEST(RcCompiler, ErrorsGiveFileAndLine)
{
    // One byte past the longest string allowed, 65535 bytes, which is also the largest value of
    // the 16-bit length in a block.
    std::string longText(65536, 'x');
    struct Case {
        std::string script;
        int line;
        const char* message;
    } cases[] = {
        {"STRINGTABLE {\n 1 \"a\"\n 1 \"b\"\n}", 3, "string id 1 defined twice in language 0 (first at test.rc:2)"},
        {"STRINGTABLE { 1 \"a\" }\nSTRINGTABLE {\n 1 \"b\" }", 3, "defined twice"},
        {"STRINGTABLE {\n 1 \"a\\qb\"\n}", 2, "unknown escape sequence '\\q'"},
        {"STRINGTABLE {\n 1 \"a\\x\"\n}", 2, "\\x without hex digits"},
        {"STRINGTABLE {\n 1 \"a\\u12\"\n}", 2, "bad \\u escape"},
        {"STRINGTABLE {\n 1 \"a\\uD800\"\n}", 2, "bad \\u escape"},
        {"STRINGTABLE {\n 1 \"\\xff\"\n}", 2, "not valid UTF-8"},
        {"STRINGTABLE {\n 1 \"\xC3(\"\n}", 2, "not valid UTF-8"},
        {"STRINGTABLE {\n 1 \"\\400\"\n}", 2, "octal escape beyond"},
        {"STRINGTABLE {\n 1 \"open\n 2 \"b\"\n}", 2, "unterminated string"},
        {"STRINGTABLE {\n IDS_NOPE \"x\"\n}", 2, "unknown name 'IDS_NOPE' (not #defined)"},
        {"STRINGTABLE {\n 70000 \"x\"\n}", 2, "string id 70000 out of range"},
        {"STRINGTABLE {\n 1 2\n}", 2, "expected the text of string 1, found the number 2"},
        {"STRINGTABLE {\n 1 \"" + longText + "\"\n}", 2, "longer than 65535 bytes"},
        {"\nSTRINGTABLE {\n 1 \"a\"\n", 2, "STRINGTABLE without END"},
        {"STRINGTABLE\n 1 \"a\"", 2, "expected BEGIN or '{' after STRINGTABLE"},
        {"/* open\n\n", 1, "unterminated comment"},
        {"\n#if 1\nSTRINGTABLE { 1 \"a\" }\n", 2, "#if without #endif"},
        {"#endif\n", 1, "#endif without #if"},
        {"#if 0\n#else\n#else\n#endif\n", 3, "#else after #else"},
        {"\n#foo bar\n", 2, "unknown directive '#foo'"},
        {"#define F(x) x\n", 1, "macros with parameters are not supported"},
        {"#define A 1\n#define A 2\n", 2, "'A' redefined differently (first at test.rc:1)"},
        {"\n\n#include \"missing.h\"\n", 3, "cannot find include file 'missing.h'"},
        {"#pragma code_page(1252)\n", 1, "only code_page(65001)"},
        {"#error stop here\n", 1, "#error stop here"},
        {"\n1 MESSAGETABLE \"m.bin\"\n", 2, "MESSAGETABLE resources are not supported yet"},
        {"\nX RCDATA \"no-such-file.bin\"\n", 2, "cannot open file 'no-such-file.bin'"},
        {"X RCDATA {\n 70000\n}", 2, "does not fit in 16 bits"},
        {"X RCDATA { 1 }\n\nx RCDATA { 2 }\n", 3, "resource defined twice (first at test.rc:1)"},
        {"0 RCDATA { 1 }\n", 1, "resource id 0 out of range"},
        {"STRINGTABLE {\n 1 / 0 \"a\"\n}", 2, "division by zero"},
        {"LANGUAGE 9\n", 2, "LANGUAGE expects language, sublanguage"},
        {"STRINGTABLE {\n 1 @ \"a\"\n}", 2, "unexpected character '@'"},
        {"STRINGTABLE {\n 12abc \"a\"\n}", 2, "malformed number"},
    };
    for (const Case& c : cases) {
        // The trace is cut to 80 characters because one of the scripts holds more than 65536.
        SCOPED_TRACE(c.script.substr(0, 80));
        kvrc::Result r = compile(c.script);
        ASSERT_FALSE(r.ok());
        // One error discards the whole output, including the statements that compiled.
        EXPECT_TRUE(r.resources.empty());
        std::string want = "test.rc:" + std::to_string(c.line) + ": error: ";
        // rfind with position 0 matches at the start only, so this is a prefix test. Only the
        // first error is checked, as one mistake may lead to others.
        EXPECT_EQ(r.errors[0].rfind(want, 0), 0u) << r.errors[0];
        EXPECT_NE(r.errors[0].find(c.message), std::string::npos) << r.errors[0];
    }
}

// Macros that each use the one before twice double with every level: a use
// that would grow past 65536 tokens is refused with its line, as are
// expressions nested beyond what the evaluator recurses into.
std::string doublingMacros(int levels)
{
    // Every level doubles the one before: A2 is 1+1+1+1, so An has the value 2^n and takes 2^n
    // ones and 2^n - 1 plus signs. The script has levels + 1 lines, and the line numbers expected
    // by the callers count on that.
    std::string script = "#define A0 1\n";
    for (int i = 1; i <= levels; ++i)
        script += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + "+A" + std::to_string(i - 1) + "\n";
    return script;
}

TEST(RcCompiler, BoundsExpansionAndNesting)
{
    // 2^15 ones and their plus signs: 65535 tokens, within the bound.
    kvrc::Result within = compile(doublingMacros(15) + "STRINGTABLE { A15 \"x\" }\n");
    ASSERT_TRUE(within.ok()) << joined(within.errors);
    // The sum of 2^15 ones is 32768, so the id shows that the expansion was complete.
    EXPECT_EQ(stringOf(within, 32768), "x");
    // 255 parentheses stay just within the limit of 256 nested levels.
    kvrc::Result deep = compile("STRINGTABLE { " + std::string(255, '(') + "7" + std::string(255, ')') + " \"x\" }");
    ASSERT_TRUE(deep.ok()) << joined(deep.errors);
    EXPECT_EQ(stringOf(deep, 7), "x");

    // 32 uses of 65535 tokens fit the script's bound of 2^21, the 33rd does not.
    std::string manyUses = doublingMacros(15) + "STRINGTABLE {\n";
    // Use i has the value 32768 - (32768 - i) = i, so every string gets an id of its own and no
    // duplicate error comes before the bound.
    for (int i = 0; i < 40; ++i) manyUses += " A15-" + std::to_string(32768 - i) + " \"x\"\n";
    manyUses += "}\n";
    struct Case {
        std::string script;
        int line;
        const char* message;
    } cases[] = {
        {doublingMacros(16) + "STRINGTABLE {\n A16 \"x\" }\n", 19, "macro 'A16' expands to more than 65536 tokens"},
        {doublingMacros(23) + "#if A23\n#endif\n", 25, "macro 'A23' expands to more than 65536 tokens"},
        {manyUses, 18 + 32, "macro expansions of the script exceed 2097152 tokens"},
        {"STRINGTABLE {\n " + std::string(30000, '(') + "1" + std::string(30000, ')') + " \"x\" }", 2,
         "expression nested more than 256 levels deep"},
        {"X RCDATA {\n " + std::string(100000, '-') + "1 }", 2, "expression nested more than 256 levels deep"},
        {"\n#if " + std::string(1000, '!') + "1\n#endif\n", 2, "expression nested more than 256 levels deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        kvrc::Result r = compile(c.script);
        ASSERT_FALSE(r.ok());
        std::string want = "test.rc:" + std::to_string(c.line) + ": error: ";
        EXPECT_EQ(r.errors[0].rfind(want, 0), 0u) << r.errors[0];
        EXPECT_NE(r.errors[0].find(c.message), std::string::npos) << r.errors[0];
    }
}

// Arithmetic is 32-bit and wraps: no step overflows the evaluator's own
// numbers, whatever the operands.
TEST(RcCompiler, ArithmeticWrapsAt32Bits)
{
    // 0xFFFFFFFF acts as -1, so its square is 1 and its cube plus 9 is 8. 0x7FFFFFFF twice plus 2
    // wraps to 0. 0x80000000 / -1 is the one signed quotient that overflows: it wraps to
    // 0x80000000, and adding 0x80000001 leaves 1.
    struct Case {
        const char* expr;
        int id;
    } cases[] = {
        {"0xFFFFFFFF * 0xFFFFFFFF", 1},      {"0xFFFFFFFF * 0xFFFFFFFF * 0xFFFFFFFF + 9", 8},
        {"-0xFFFFFFFF * 0xFFFFFFFF + 5", 4}, {"(0x7FFFFFFF + 0x7FFFFFFF + 2) + 9", 9},
        {"0x80000000 / -1 + 0x80000001", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        kvrc::Result r = compile(std::string("STRINGTABLE { ") + c.expr + " \"x\" }");
        ASSERT_TRUE(r.ok()) << joined(r.errors);
        EXPECT_EQ(stringOf(r, static_cast<std::uint16_t>(c.id)), "x");
    }
}

TEST(RcCompiler, ReportsEveryErrorNotOnlyTheFirst)
{
    kvrc::Result r = compile(R"(STRINGTABLE
BEGIN
    1 "ok"
    NOPE "x"
    2 "bad \q"
    3 "fine"
END
1 MENU BEGIN MENUITEM "a" 1 END
STRINGTABLE { 1 "dup" }
)");
    ASSERT_EQ(r.errors.size(), 4u) << joined(r.errors);
    EXPECT_EQ(r.errors[0].rfind("test.rc:4:", 0), 0u);
    EXPECT_EQ(r.errors[1].rfind("test.rc:5:", 0), 0u);
    EXPECT_EQ(r.errors[2].rfind("test.rc:8:", 0), 0u);
    EXPECT_EQ(r.errors[3].rfind("test.rc:9:", 0), 0u);
}

TEST(RcCompiler, ErrorsInIncludedHeadersNameTheHeader)
{
    TempDir dir;
    writeFile(dir / "ids.h", "#pragma once\n// ids\nint ignored_c_code = 1;\n#define IDS_A 1\n#define F(x) x\n");
    writeFile(dir / "main.rc", "#include \"ids.h\"\n#include \"ids.h\"\nSTRINGTABLE { IDS_A \"a\" }\n");
    kvrc::Result r = kvrc::compileFile(dir / "main.rc", {});
    ASSERT_EQ(r.errors.size(), 1u) << joined(r.errors); // once, thanks to #pragma once
    EXPECT_EQ(r.errors[0].rfind(dir / "ids.h" + ":5: error: macros with parameters", 0), 0u) << r.errors[0];
}

// Headers that each include the next one twice open 2^n files within the
// depth limit: the number of files one script includes is bounded too.
TEST(RcCompiler, BoundsTheFilesIncluded)
{
    TempDir dir;
    // h0 to h10 each open the next header twice, so h11 would be opened 2^11 = 2048 times and the
    // headers 4095 times in all without a bound.
    for (int i = 0; i < 11; ++i) {
        const std::string next = "h" + std::to_string(i + 1) + ".h";
        writeFile(dir / ("h" + std::to_string(i) + ".h"), "#include \"" + next + "\"\n#include \"" + next + "\"\n");
    }
    writeFile(dir / "h11.h", "#define LAST 1\n");
    writeFile(dir / "main.rc", "\n#include \"h0.h\"\nSTRINGTABLE { 1 \"a\" }\n");
    kvrc::Result r = kvrc::compileFile(dir / "main.rc", {});
    ASSERT_FALSE(r.ok());
    // All messages are searched, since the bound need not be the first error.
    bool bounded = false;
    for (const std::string& e : r.errors)
        bounded = bounded || e.find("more than 1000 files included") != std::string::npos;
    EXPECT_TRUE(bounded) << joined(r.errors);
    // The script itself and at most 1000 included files.
    EXPECT_LE(r.dependencies.size(), 1001u);
}

TEST(RcCompiler, IncludeFoldersAndDependencies)
{
    TempDir dir;
    fs::create_directory(dir / "inc");
    writeFile(dir / "inc/ids.h", "#define IDS_A 10\n");
    writeFile(dir / "main.rc", "#include <ids.h>\nSTRINGTABLE { IDS_A \"a\" }\n");
    // The header lies in inc, not beside the script, so <ids.h> is found only once that folder is
    // in includeDirs.
    kvrc::Result missing = kvrc::compileFile(dir / "main.rc", {});
    EXPECT_FALSE(missing.ok());
    kvrc::Options options;
    options.includeDirs.push_back(dir / "inc");
    kvrc::Result r = kvrc::compileFile(dir / "main.rc", options);
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    EXPECT_EQ(stringOf(r, 10), "a");
    ASSERT_EQ(r.dependencies.size(), 2u);
    // Dependencies are kept in the order of reading, so the header follows the script.
    EXPECT_NE(r.dependencies[1].find("inc/ids.h"), std::string::npos);
}

TEST(RcCompiler, GeneratedSourceDescribesEveryResource)
{
    kvrc::Result r = compile("STRINGTABLE { 1 \"a\" }\n\"we\\\"ird\" RCDATA { 1 }\nE RCDATA { }\n");
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    std::string src = kvrc::generateSource(r, "/some/where/test.rc");
    // Only the file name goes into the generated text, not its folder.
    EXPECT_NE(src.find("from test.rc."), std::string::npos);
    // String 1 is in block (1 >> 4) + 1 = 1 of type 6. Its 49 bytes are 16 empty slots of three
    // bytes and the one letter.
    EXPECT_NE(src.find("{nullptr, nullptr, 6, 1, 0, 0, 49u, kData0}"), std::string::npos) << src;
    // A resource without data gets a null pointer, as C++ has no arrays of length zero.
    EXPECT_NE(src.find("{nullptr, \"E\", 10, 0, 0, 0, 0u, nullptr}"), std::string::npos) << src;
    // The quote is written as octal 042. An octal escape ends after three digits, whereas a hex
    // one would also swallow letters such as the E of a following name.
    EXPECT_NE(src.find("\"WE\\042IRD\""), std::string::npos) << src;
    EXPECT_NE(src.find("KV_RESOURCE_VERSION, 3u, 0u, kEntries"), std::string::npos) << src;
    EXPECT_NE(src.find("extern \"C\" KV_EXPORT const KvResourceDirectory* KvGetResourceDirectory()"),
              std::string::npos);

    // A script without resources still compiles, and its directory has a count of 0 and no entry
    // table.
    std::string empty = kvrc::generateSource(compile("// nothing\n"), "x.rc");
    EXPECT_NE(empty.find("KV_RESOURCE_VERSION, 0u, 0u, nullptr"), std::string::npos) << empty;
}

// A language pack names its language in its first LANGUAGE statement; the
// directory carries it (0: none, as libraries made before it did).
TEST(RcCompiler, TheFirstLanguageStatementIsTheLibrarysLanguage)
{
    struct Case {
        const char* script;
        std::uint16_t language;
    } cases[] = {
        {"LANGUAGE LANG_FRENCH, SUBLANG_FRENCH\nSTRINGTABLE { 1 \"un\" }\n"
         "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\nSTRINGTABLE { 1 \"one\" }\n",
         0x040C},
        {"STRINGTABLE LANGUAGE 7, 1 { 1 \"eins\" }\nLANGUAGE 5, 1\n", 0x0405}, // options do not count
        {"STRINGTABLE { 1 \"x\" }\n", 0},
        {"LANGUAGE 9, 1\nSTRINGTABLE { 1 \"bad \\q\" }\n", 0}, // a failed script has none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        kvrc::Result r = compile(c.script);
        EXPECT_EQ(r.language, c.language);
        // The language of a failed script is checked above, but there is no output to generate
        // from it.
        if (!r.ok()) continue;
        const std::string src = kvrc::generateSource(r, "lang.rc");
        // The generated source has the language in decimal: 0x040C appears as 1036.
        EXPECT_NE(src.find("u, " + std::to_string(c.language) + "u, kEntries}"), std::string::npos) << src;
    }
}

// Runs the real tool through the shell and hands back what it wrote to stderr. The result is the
// exit code, or -1 if the tool ended in another way, such as by a signal.
int runTool(const std::string& args, std::string& errors, const TempDir& dir)
{
    std::string errFile = dir / "stderr.txt";
    // Single quotes keep a path with spaces in one argument; callers quote the paths in args
    // themselves.
    std::string cmd = std::string("'") + KV_RC_TOOL + "' " + args + " 2>'" + errFile + "'";
    int status = std::system(cmd.c_str());
    errors = readFile(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RcTool, FailsOnABadScriptAndWritesNothing)
{
    TempDir dir;
    writeFile(dir / "bad.rc", "STRINGTABLE {\n  1 \"ok\"\n  2 \"bad \\q\"\n}\n");
    // An output left from an earlier run must be gone after a failure, or a build could go on with
    // the stale file.
    writeFile(dir / "out.cpp", "stale");
    std::string errors;
    EXPECT_EQ(runTool("-o '" + (dir / "out.cpp") + "' '" + (dir / "bad.rc") + "'", errors, dir), 1);
    EXPECT_NE(errors.find(dir / "bad.rc" + ":3: error: unknown escape sequence"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(dir / "out.cpp"));
}

TEST(RcTool, WritesSourceAndDepfile)
{
    TempDir dir;
    writeFile(dir / "ids.h", "#define IDS_A 1\n");
    writeFile(dir / "good.rc", "#include \"ids.h\"\nSTRINGTABLE { IDS_A \"a\" }\n");
    std::string errors;
    EXPECT_EQ(
        runTool("-D X=1 -o '" + (dir / "out.cpp") + "' --depfile '" + (dir / "out.d") + "' '" + (dir / "good.rc") + "'",
                errors, dir),
        0)
        << errors;
    EXPECT_NE(readFile(dir / "out.cpp").find("KvGetResourceDirectory"), std::string::npos);
    std::string dep = readFile(dir / "out.d");
    // The depfile is a make rule, so it starts with the output's path and a colon, and the header
    // is among the names that follow.
    EXPECT_EQ(dep.rfind(dir / "out.cpp:", 0), 0u) << dep;
    EXPECT_NE(dep.find("ids.h"), std::string::npos) << dep;
    // The output path is required: a valid script alone still ends in an error.
    EXPECT_NE(runTool("'" + (dir / "good.rc") + "'", errors, dir), 0); // no -o
}

} // namespace
