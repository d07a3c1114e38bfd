// The preprocessor: includes found and tracked as dependencies, defines and conditionals
// carried out, macro uses expanded within a depth limit.
#include "preprocessor.h"

#include "expressions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace kvrc {

namespace fs = std::filesystem;

namespace {

// Counts all sources open at once, the script itself included.
constexpr size_t kMaxIncludeDepth = 32;
// Files opened by #include in one compilation: a header that includes itself
// twice would otherwise open 2^32 files within the depth limit.
constexpr size_t kMaxIncludes = 1000;
constexpr int kMaxMacroDepth = 64;
// Macros that use each other several times grow exponentially: one use may
// give at most this many tokens, and a whole script at most kMaxExpandedTotal.
constexpr size_t kMaxExpansionTokens = 1u << 16;
constexpr size_t kMaxExpandedTotal = 1u << 21;

// Tells which included files are read for their directives only, so that the C declarations in a
// header do not reach the parser. Case does not matter.
bool headerExtension(const std::string& path)
{
    std::string ext = upper(fs::path(path).extension().string());
    return ext == ".H" || ext == ".HH" || ext == ".HPP" || ext == ".HXX" || ext == ".C" || ext == ".CPP";
}

// Offers the peek() and next() that Expr reads from, over a list of tokens. Past the last token
// both return end, so the expression parser can look ahead without a bounds check.
struct VectorStream {
    std::vector<Token> tokens;
    size_t at = 0;
    Token end;
    const Token& peek() const { return at < tokens.size() ? tokens[at] : end; }
    Token next() { return at < tokens.size() ? tokens[at++] : end; }
};

} // namespace

Lexer::Lexer(Diagnostics& diag, const Options& options, std::vector<std::string>& deps)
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
    // These come after the built-in names and so replace them. A name given without a value counts
    // as 1, so that it also works in #if.
    for (auto& [name, value] : options.defines) define(name, value.empty() ? "1" : value, Loc{"<command line>", 0});
}

// Opens a file and makes it the source that raw() reads next. from is the place of the #include,
// or null for a file that is not included. Errors are reported here, so a caller need not report
// them again.
bool Lexer::pushFile(const std::string& path, const Loc* from)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    std::string key = fs::weakly_canonical(absolute, ec).string();
    if (once_.count(key)) return true;
    if (stack_.size() >= kMaxIncludeDepth) {
        diag_.error(from ? *from : Loc{path, 0}, "includes nested too deeply");
        return false;
    }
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
    deps_.push_back(absolute.string());
    // Only an included header is reduced to its directives; a file opened directly is read in full
    // whatever its extension.
    push(buf.str(), path, from != nullptr && headerExtension(path));
    stack_.back().dir = absolute.parent_path().string();
    return true;
}

void Lexer::pushText(const std::string& text, const std::string& name)
{
    push(text, name, false);
    std::error_code ec;
    stack_.back().dir = fs::absolute(fs::path(name).parent_path(), ec).string();
}

// A quoted name is sought beside the including file first and then in the include directories; an
// angled one the other way round. An absolute name is tried as it stands. An empty result means
// that nothing was found.
std::string Lexer::resolve(const std::string& name, const std::string& fromDir, bool angled) const
{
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

void Lexer::noteDependency(const std::string& path)
{
    std::error_code ec;
    deps_.push_back(fs::absolute(path, ec).string());
}

// A token can outlive its source, since raw() pops sources as they end. So the open sources are
// searched first, then the directories that pop() kept, and last the directory is derived from the
// path itself.
std::string Lexer::dirOf(const Loc& loc) const
{
    for (const Source& s : stack_)
        if (s.path == loc.file) return s.dir;
    for (const auto& [path, dir] : dirs_)
        if (path == loc.file.str()) return dir;
    std::error_code ec;
    return fs::absolute(fs::path(loc.file.str()).parent_path(), ec).string();
}

void Lexer::push(const std::string& text, const std::string& path, bool header)
{
    Source s;
    s.path = path;
    std::string body = text;
    // Drops a UTF-8 byte order mark, which would otherwise stand before the first token.
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    s.text = std::make_shared<const std::string>(std::move(body));
    s.directivesOnly = header;
    // Remembers how many conditionals were open before this source, so that it can neither close
    // nor continue an #if of the file that includes it.
    s.condBase = conds_.size();
    stack_.push_back(std::move(s));
}

void Lexer::pop()
{
    Source& s = stack_.back();
    // Conditionals must end in the source that began them. The outermost open one is reported and
    // all of them are dropped, or they would go on governing the including file.
    if (conds_.size() > s.condBase) {
        diag_.error(conds_[s.condBase].loc, "#if without #endif");
        conds_.resize(s.condBase);
    }
    // Path and directory must be saved before the pop, which ends the life of s. raw() gives the
    // last place to the end token, so errors at the end of the script still have a location.
    lastLoc_ = {s.path, s.line};
    dirs_.emplace_back(s.path.str(), s.dir);
    stack_.pop_back();
}

// Expands one use of a macro and appends pointers into the macro bodies, not copies. They hold
// only until the macros concerned are redefined or removed. On failure the error is reported and
// out is cut back to what it held before.
void Lexer::expandUse(const Token& use, const Macro& macro, std::vector<const Token*>& out)
{
    const size_t start = out.size();
    // The subtraction cannot wrap: a use adds at most its budget to expandedTotal_, so the total
    // does not pass its maximum.
    const size_t budget = std::min(kMaxExpansionTokens, kMaxExpandedTotal - expandedTotal_);
    // expand() compares against the size of out as a whole, so the limit has to include what was
    // there before.
    switch (expand(macro, out, start + budget, 0)) {
    case Expansion::Done: expandedTotal_ += out.size() - start; return;
    case Expansion::TooDeep: diag_.error(use.loc, "macro expansion nested too deeply"); break;
    case Expansion::TooLarge:
        // A budget below the limit for one use shows that the limit for the whole script was the
        // tighter one, and the message names that.
        diag_.error(use.loc, budget < kMaxExpansionTokens ? "macro expansions of the script exceed " +
                                                                std::to_string(kMaxExpandedTotal) + " tokens"
                                                          : "macro '" + use.text + "' expands to more than " +
                                                                std::to_string(kMaxExpansionTokens) + " tokens");
        break;
    }
    out.resize(start);
}

// Replaces names depth first and appends only tokens that need no further expansion. The names in
// a body are looked up once and the result kept in refs, parallel to body, with null for a token
// that is no macro.
Lexer::Expansion Lexer::expand(const Macro& macro, std::vector<const Token*>& out, size_t limit, int depth)
{
    if (depth > kMaxMacroDepth) return Expansion::TooDeep;
    // Each #define and each effective #undef changes definitions_, which makes the kept pointers
    // stale. A new macro starts with resolvedAt 0 and raises the counter itself, so it is resolved
    // on its first use.
    if (macro.resolvedAt != definitions_) {
        macro.refs.assign(macro.body.size(), nullptr);
        for (size_t i = 0; i < macro.body.size(); ++i) {
            if (macro.body[i].kind != Tok::Ident) continue;
            auto it = macros_.find(macro.body[i].text);
            if (it != macros_.end()) macro.refs[i] = &it->second;
        }
        macro.resolvedAt = definitions_;
    }
    // While a macro is being expanded, its own name stays a plain token, which ends recursion:
    // with A defined as "A B", a use of A gives A B. The destructor clears the mark on the early
    // returns too.
    struct Busy {
        const Macro& m;
        explicit Busy(const Macro& macro) : m(macro) { m.expanding = true; }
        ~Busy() { m.expanding = false; }
    } busy(macro);
    for (size_t i = 0; i < macro.body.size(); ++i) {
        const Macro* inner = macro.refs[i];
        if (inner && !inner->expanding) {
            Expansion e = expand(*inner, out, limit, depth + 1);
            if (e != Expansion::Done) return e;
            continue;
        }
        // Tested before the append, so out does not grow past the limit even by one token.
        if (out.size() >= limit) return Expansion::TooLarge;
        out.push_back(&macro.body[i]);
    }
    return Expansion::Done;
}

// Returns the next token of the innermost source before macro expansion, carrying out directives
// and leaving finished sources on the way.
Token Lexer::raw()
{
    for (;;) {
        if (stack_.empty()) {
            Token end;
            end.loc = lastLoc_;
            return end;
        }
        // Fetched anew on each turn, because directive() may have pushed an included file and
        // pop() may have removed the source.
        Source& s = stack_.back();
        // Skipped parts still have their directives read, or the matching #else and #endif would
        // be missed. Headers take the same path, which is how their #defines work while their
        // other text is ignored.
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

// Scans a piece of text as a source of its own that is not put on the stack, so the current source
// keeps its position. It stops at the first result that is not a token.
std::vector<Token> Lexer::tokenize(const std::string& text, const Loc& loc, size_t* restPos, size_t first)
{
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

// Replaces an older definition without the comparison that #define makes, which lets the command
// line override built-in names.
void Lexer::define(const std::string& name, const std::string& value, const Loc& loc)
{
    macros_[name] = Macro{tokenize(value, loc), loc, {}, 0};
    ++definitions_;
}

void Lexer::directive(Source& s)
{
    Loc loc{s.path, s.line};
    std::string line = scanner_.directiveLine(s);
    size_t p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r')) ++p;
    size_t start = p;
    while (p < line.size() && isIdentChar(line[p])) ++p;
    std::string name = line.substr(start, p - start);
    std::string rest = line.substr(p);

    // Conditionals are handled before the test of active() further down, since those inside a
    // skipped part must be counted too.
    if (name == "if" || name == "ifdef" || name == "ifndef") {
        bool parent = active();
        bool value = false;
        // In a skipped part the condition is not evaluated, so errors in it are not reported.
        // Neither value nor active is set, and parentActive keeps the later branches off.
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
        conds_.push_back({parent, parent && value, value, false, loc});
        return;
    }
    if (name == "elif" || name == "else" || name == "endif") {
        // Only conditionals opened in this source may be touched; those below condBase belong to
        // the files that include it.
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
            // Runs only if no earlier branch was taken: after "#if 0" and "#elif 1", taken is true
            // and the #else part is skipped.
            c.active = c.parentActive && !c.taken;
            c.taken = true;
            c.sawElse = true;
        } else {
            // The order of the tests matters: once a branch was taken, later conditions are not
            // evaluated and cannot report errors.
            bool value = c.parentActive && !c.taken && evaluate(rest, loc);
            c.active = value;
            c.taken = c.taken || value;
        }
        return;
    }
    // From here on directives have effects or report errors, so they count only in active parts.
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
        size_t afterName = namePos + head[0].text.size();
        // A parenthesis right after the name begins a parameter list, while after a space it
        // belongs to the body: "A(x)" is refused, "A (1)" defines A as (1).
        if (afterName < rest.size() && rest[afterName] == '(') {
            diag_.error(loc, "macros with parameters are not supported ('" + head[0].text + "')");
            return;
        }
        std::vector<Token> body(head.begin() + 1, head.end());
        auto it = macros_.find(head[0].text);
        if (it != macros_.end() && !sameBody(it->second.body, body) && it->second.loc.line > 0) {
            diag_.error(loc, "'" + head[0].text + "' redefined differently (first at " + where(it->second.loc) + ")");
            return;
        }
        macros_[head[0].text] = Macro{std::move(body), loc, {}, 0};
        ++definitions_;
        return;
    }
    if (name == "undef") {
        auto toks = tokenize(rest, loc);
        // Removing an unknown name is no error, and it leaves definitions_ alone, so the resolved
        // references stay valid.
        if (toks.size() != 1 || toks[0].kind != Tok::Ident)
            diag_.error(loc, "#undef needs one name");
        else if (macros_.erase(toks[0].text))
            ++definitions_;
        return;
    }
    if (name == "include") {
        include(s, rest, loc);
        return;
    }
    if (name == "error") {
        size_t a = rest.find_first_not_of(" \t");
        diag_.error(loc, "#error" + (a == std::string::npos ? std::string() : " " + rest.substr(a)));
        return;
    }
    if (name == "pragma") {
        auto toks = tokenize(rest, loc);
        if (toks.size() == 1 && toks[0].kind == Tok::Ident && toks[0].text == "once") {
            std::error_code ec;
            // The key must be formed just as in pushFile(), or the file would not be recognised
            // when it is included again.
            once_.insert(fs::weakly_canonical(fs::absolute(s.path.str(), ec), ec).string());
        } else if (!toks.empty() && toks[0].kind == Tok::Ident && toks[0].text == "code_page") {
            bool utf8 = toks.size() == 4 && isPunct(toks[1], "(") && toks[2].kind == Tok::Number &&
                        toks[2].value == 65001 && isPunct(toks[3], ")");
            if (!utf8) diag_.error(loc, "scripts are UTF-8: only code_page(65001) is accepted");
        }
        return; // other pragmas do not concern resources
    }
    diag_.error(loc, "unknown directive '#" + name + "'");
}

// Compares what the tokens say and not where they stand, so the same definition in two headers
// counts as equal.
bool Lexer::sameBody(const std::vector<Token>& a, const std::vector<Token>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].value != b[i].value) return false;
    return true;
}

void Lexer::include(Source& s, const std::string& rest, const Loc& loc)
{
    // The name is cut from the raw line and not from tokens, so backslashes in it are kept as
    // written and macros are not expanded. Text after the closing mark is ignored.
    size_t a = rest.find_first_not_of(" \t");
    if (a == std::string::npos || (rest[a] != '"' && rest[a] != '<')) {
        diag_.error(loc, "#include expects \"file\" or <file>");
        return;
    }
    char close = rest[a] == '"' ? '"' : '>';
    size_t b = rest.find(close, a + 1);
    if (b == std::string::npos) {
        diag_.error(loc, "unterminated file name in #include");
        return;
    }
    std::string name = rest.substr(a + 1, b - a - 1);
    std::string path = resolve(name, s.dir, close == '>');
    if (path.empty()) {
        diag_.error(loc, "cannot find include file '" + name + "'");
        return;
    }
    // Only pushes the file; its text is read when raw() takes its next turn. The result can be
    // ignored, because pushFile() reports its own failures.
    pushFile(path, &loc);
}

// Builds a list of tokens with no names left in it and has Expr compute the value. After an error
// the result is false, so the branch is skipped.
bool Lexer::evaluate(const std::string& text, const Loc& loc)
{
    auto toks = tokenize(text, loc);
    VectorStream vs;
    vs.end.loc = loc;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        // Handled before expansion, because the name it asks about must not be replaced by its
        // macro's body.
        if (t.kind == Tok::Ident && t.text == "defined") {
            bool paren = i + 1 < toks.size() && isPunct(toks[i + 1], "(");
            // n is the index of the name. For "defined ( X )" at i = 0 it is 2, and i is then set
            // to 3, the closing parenthesis, which the loop steps over.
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
            // The tokens are copied with the place of the use, so errors in the expression point
            // at the #if and not at the macro's definition.
            expandUse(t, it->second, expanded);
            for (const Token* x : expanded)
                vs.tokens.push_back(Token{x->kind, x->text, x->value, x->isLong, x->wide, t.loc});
        } else {
            vs.tokens.push_back(t);
        }
        // Starts at the tokens just added, which may be names left over from an expansion, such as
        // a macro that mentions itself.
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
        // The parser stops where the expression ends, so leftovers as in "#if 1 2" have to be
        // detected here.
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

} // namespace kvrc
