// The scripts' integer expressions, as in C: evaluated over any stream of
// tokens (the preprocessor's #if lines and the parser's statements).
#pragma once

#include "diagnostics.h"
#include "token.h"

#include <cstdint>
#include <string>

namespace kvrc {

// Parentheses and unary operators recurse; deeper nesting is refused before
// it can exhaust the stack.
constexpr int kMaxExprDepth = 256;

// An expression's result. isLong tells whether an operand was marked long; raw data reads it to
// write four bytes instead of two. v is wider than 32 bits, so a literal such as 0xFFFFFFFF can
// stay 4294967295 until a binary operator cuts it to a signed 32-bit number.
struct Value {
    std::int64_t v = 0;
    bool isLong = false;
};

// C integer expressions; Stream has peek() and next().
template <class Stream>
class Expr {
public:
    explicit Expr(Stream& s) : s_(s) {}

    // Reading stops before the first token that is no binary operator and leaves it in the stream:
    // from "1 + 2, 5" the result is 3 and the comma comes next.
    Value parse() { return binary(0); }
    // Operators of precedence minPrec and above only: a style's terms stop at '|'.
    Value parseAbove(int minPrec) { return binary(minPrec); }

private:
    // The binary operators, told apart by their characters: the scripts'
    // expressions run to tens of thousands of tokens.
    enum class Op { None, OrOr, AndAnd, Or, Xor, And, Eq, Ne, Lt, Gt, Le, Ge, Shl, Shr, Add, Sub, Mul, Div, Mod };

    // None is the answer for whatever cannot continue an expression, a closing parenthesis or a
    // comma for instance, and it ends the loop in binary().
    static Op binaryOp(const Token& t)
    {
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

    // Higher numbers bind tighter, and -1 keeps None below any minPrec. Parser::style() passes 4
    // to parseAbove() to stop short of '|' at 3, so renumbering these levels means changing that
    // call too.
    static int precedence(Op op)
    {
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

    // Precedence climbing: the right operand is read with p + 1, so an operator of the same level
    // ends it and the loop groups to the left. In "10 - 4 - 3" the inner call returns 4 at the
    // second minus, left becomes 6, then 3. Recursion here goes no deeper than the levels of
    // precedence, so unary() alone counts nesting.
    Value binary(int minPrec)
    {
        Value left = unary();
        for (;;) {
            const Op op = binaryOp(s_.peek());
            int p = precedence(op);
            if (p < 0 || p < minPrec) return left;
            Token o = s_.next();
            Value right = binary(p + 1);
            left = apply(op, o.loc, left, right);
        }
    }

    Value apply(Op op, const Loc& loc, Value a, Value b)
    {
        Value r;
        // One long operand makes the whole result long, comparisons included: 1 + 2L fills four
        // bytes in raw data.
        r.isLong = a.isLong || b.isLong;
        // Sums and products wrap as unsigned numbers do; the result is cut
        // to 32 bits below.
        const auto ua = static_cast<std::uint64_t>(a.v), ub = static_cast<std::uint64_t>(b.v);
        // Tested before the switch because dividing an integer by zero is undefined in C++. The
        // error stands at the operator, not at the divisor.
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
        // Shifts work on the low 32 bits without a sign, and the count is taken modulo 32: -1 >>
        // 28 gives 15, and 1 << 33 gives 2. Masking matters because a shift by 32 or more is
        // undefined for a 32-bit operand.
        case Op::Shl: r.v = static_cast<std::int64_t>(static_cast<std::uint32_t>(a.v) << (b.v & 31)); break;
        case Op::Shr: r.v = static_cast<std::int64_t>(static_cast<std::uint32_t>(a.v) >> (b.v & 31)); break;
        case Op::Add: r.v = wrap(ua + ub); break;
        case Op::Sub: r.v = wrap(ua - ub); break;
        case Op::Mul: r.v = wrap(ua * ub); break;
        case Op::Div: r.v = a.v / b.v; break;
        case Op::Mod: r.v = a.v % b.v; break;
        case Op::None: break;
        }
        // Arithmetic is 32-bit, as in the classic compiler.
        r.v = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.v & 0xFFFFFFFF));
        return r;
    }

    // The way back from unsigned arithmetic, which may overflow without the undefined behaviour of
    // signed overflow.
    static std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }

    // Every nested parenthesis and unary operator passes here once.
    Value unary()
    {
        // The destructor lowers the depth on a thrown ParseError as well as on a normal return. A
        // bare operand already counts as one level.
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
            // Recursion lets signs stack and apply from the inside out: in "-~1" the inner result
            // is -2 and the outer 2. The operand's isLong passes through, and a plus sign changes
            // nothing.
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

    // The token is consumed before it is judged, so after an error the stream stands past the
    // offending token.
    Value primary()
    {
        Token t = s_.next();
        if (t.kind == Tok::Number) return Value{static_cast<std::int64_t>(t.value), t.isLong};
        if (isPunct(t, "(")) {
            // Parentheses start again at the lowest level, so a '|' inside them belongs to the
            // operand even when the caller stops at '|'.
            Value v = binary(0);
            Token c = s_.next();
            if (!isPunct(c, ")")) throw ParseError{c.loc, "expected ')'"};
            return v;
        }
        if (t.kind == Tok::Ident) throw ParseError{t.loc, "unknown name '" + t.text + "' (not #defined)"};
        if (t.kind == Tok::End) throw ParseError{t.loc, "unexpected end of script in an expression"};
        throw ParseError{t.loc, "expected a number, found " + describe(t)};
    }

public:
    // Words a token for an error message. Public and static because the parser uses it for its own
    // messages without an expression at hand.
    static std::string describe(const Token& t)
    {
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

} // namespace kvrc
