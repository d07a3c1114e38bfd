// The preprocessor: the sources' tokens with #include, #define and the
// conditionals carried out and macro uses expanded.
#pragma once

#include "diagnostics.h"
#include "rc_compiler.h"
#include "scanner.h"
#include "token.h"

#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvrc {

struct Macro {
    std::vector<Token> body;
    Loc loc;
    // The macro each body token names (null for none), as the table stood
    // at the definitions' count `resolvedAt`: a use expands its inner uses
    // without looking their names up again.
    mutable std::vector<const Macro*> refs;
    mutable size_t resolvedAt = 0;
    mutable bool expanding = false; // within its own expansion: its name stands for itself
};

struct Conditional {
    bool parentActive;
    bool active;
    bool taken;
    bool sawElse;
    Loc loc;
};

class Lexer {
public:
    Lexer(Diagnostics& diag, const Options& options, std::vector<std::string>& deps);

    bool pushFile(const std::string& path, const Loc* from);

    void pushText(const std::string& text, const std::string& name);

    // The next token, inline: every token of a script passes here.
    const Token& peek()
    {
        fill();
        return current_;
    }

    Token next()
    {
        fill();
        haveCurrent_ = false;
        return std::move(current_);
    }

    // A file a statement refers to: beside the script that names it, then
    // in the include folders.
    std::string resolve(const std::string& name, const std::string& fromDir, bool angled) const;

    void noteDependency(const std::string& path);

    std::string dirOf(const Loc& loc) const;

private:
    void push(const std::string& text, const std::string& path, bool header);

    void pop();

    bool active() const { return conds_.empty() || conds_.back().active; }

    // The next token into current_: the rest of a macro use's expansion,
    // else the sources' next token, expanded when it names a macro.
    void fill()
    {
        if (haveCurrent_) return;
        while (head_ == expansion_.size()) {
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
        current_ = Token{b.kind, b.text, b.value, b.isLong, b.wide, expansionLoc_};
        haveCurrent_ = true;
    }

    // The tokens of one use of a macro (the macros' own, which stay put until
    // every one was taken: directives run only then), appended to out; nothing
    // (and an error) when the use grows beyond the limits.
    void expandUse(const Token& use, const Macro& macro, std::vector<const Token*>& out);

    enum class Expansion { Done, TooDeep, TooLarge };

    Expansion expand(const Macro& macro, std::vector<const Token*>& out, size_t limit, int depth);

    // A token of the sources, directives carried out, macros not expanded.
    Token raw();

    std::vector<Token> tokenize(const std::string& text, const Loc& loc, size_t* restPos = nullptr, size_t first = 0);

    void define(const std::string& name, const std::string& value, const Loc& loc);

    void directive(Source& s);

    static bool sameBody(const std::vector<Token>& a, const std::vector<Token>& b);

    void include(Source& s, const std::string& rest, const Loc& loc);

    // #if: defined(NAME), macros expanded, other names 0.
    bool evaluate(const std::string& text, const Loc& loc);

    Diagnostics& diag_;
    Scanner scanner_;
    const Options& options_;
    std::vector<std::string>& deps_;
    std::vector<Source> stack_;
    std::vector<std::pair<std::string, std::string>> dirs_; // finished sources
    std::vector<Conditional> conds_;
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

} // namespace kvrc
