// The expression calculator: an operand stack of heap doubles and an
// operator stack, scanned left to right.
#include "kmf/runtime/calc.h"

#include "kmf/internal/runtime/ds_stack.h"
#include "kmf/runtime/library.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

// Codes have to stay between 1 and 15: the operator stack keeps them in four bits, and 0 is what
// OperatorCode returns for any other character.
enum : int {
    kAdd = 1,
    kSub = 2,
    kMul = 3,
    kDiv = 4,
    kRem = 5,
    kPow = 6,
    kOpen = 7,
    kClose = 8,
};

constexpr size_t kMaxExpression = 4096; // bytes
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

int OperatorCode(char c)
{
    switch (c) {
    case '+': return kAdd;
    case '-': return kSub;
    case '*': return kMul;
    case '/': return kDiv;
    case '#': return kRem;
    case '^': return kPow;
    case '(': return kOpen;
    case ')': return kClose;
    default: return 0;
    }
}

int Precedence(int code)
{
    switch (code) {
    case kAdd:
    case kSub: return 1;
    case kMul:
    case kDiv:
    case kRem: return 2;
    case kPow: return 3;
    default: return 0;
    }
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A finite value whose integer part fits a 32-bit integer.
bool ToInt32(double value, int* out)
{
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. NaN and infinities are refused first.
    if (!std::isfinite(value)) return false;
    const double t = std::trunc(value);
    if (t < static_cast<double>(INT_MIN) || t > static_cast<double>(INT_MAX)) return false;
    *out = static_cast<int>(t);
    return true;
}

// Meant for one Run per object, as Run creates the stacks and the destructor frees them. A word's
// argument is evaluated by a separate object with its own stacks.
class Evaluator {
public:
    Evaluator(calKWItem* table, void* user) : table_(table), user_(user) {}
    ~Evaluator()
    {
        // Each operand entry is a pointer to a heap double owned by the stack, so the entries must
        // be deleted before the stack itself.
        if (operands_) {
            while (!dsStackIsEmpty(operands_)) delete reinterpret_cast<double*>(dsStackPop(operands_));
            dsStackDelete(operands_);
        }
        dsStackDelete(operators_);
    }

    // 1 with the value (0 and the beep when malformed), 0 when broken off.
    int Run(const char* text, double* result);

private:
    // Operator stack values: the code in the low 4 bits; an open parenthesis
    // keeps the operand base that was current before it above them.
    bool PushOperand(double value)
    {
        // A stack slot holds an integer of pointer size, so the double gets its own heap block. If
        // the push fails, the block is freed here and the run is broken off with count_ unchanged.
        double* block = new (std::nothrow) double(value);
        if (!block || !dsStackPush(operands_, reinterpret_cast<ULONG_PTR>(block))) {
            delete block;
            broken_ = true;
            return false;
        }
        ++count_;
        return true;
    }
    // There is no check for an empty stack: callers have to compare count_ first.
    double PopOperand()
    {
        double* block = reinterpret_cast<double*>(dsStackPop(operands_));
        const double value = *block;
        delete block;
        --count_;
        return value;
    }
    bool PushOperator(ULONG_PTR value)
    {
        if (!dsStackPush(operators_, value)) {
            broken_ = true;
            return false;
        }
        return true;
    }
    int TopOperator() { return static_cast<int>(dsStackTop(operators_) & 0xF); }
    // Valid just when an open parenthesis is on top. The bits above its code are the operand base
    // of the surrounding level, which becomes current again.
    void DropOpen() { base_ = static_cast<size_t>(dsStackPop(operators_) >> 4); }

    bool Apply(int code);
    bool OperatorStep(int code);
    void Number(const char*& p);
    void Word(const char*& p);
    void Keyword(char* word);
    bool Builtin(char* word);
    bool EvaluateArgument(const char* rest, double* value);

    calKWItem* table_;
    void* user_;
    dsStack* operands_ = nullptr;
    dsStack* operators_ = nullptr;
    size_t count_ = 0; // operands on the stack
    // Operands below the innermost open parenthesis: an operator inside it
    // never takes them, so a leading sign right after "(" is unary.
    size_t base_ = 0;
    bool failed_ = false; // malformed
    bool broken_ = false; // broken off by an error
};

// Applying an operator; false when the step fails (malformed or broken).
bool Evaluator::Apply(int code)
{
    // Nothing to work on inside the current parenthesis, so the expression is malformed. Operands
    // of outer levels stay untouched.
    if (count_ <= base_) {
        PushOperand(0.0);
        failed_ = true;
        return false;
    }
    const double r = PopOperand();
    // One operand makes + and - a sign. In 2*(-3) the base is 1 inside the parenthesis, so after
    // popping 3 the 2 is out of reach and -3 is pushed. Any other operator here is malformed.
    if (count_ <= base_) {
        if (code == kAdd) return PushOperand(r);
        if (code == kSub) return PushOperand(-r);
        PushOperand(r);
        failed_ = true;
        return false;
    }
    // The right operand was pushed last and popped first, so this is the left one. The order
    // matters for -, /, # and ^.
    const double l = PopOperand();
    switch (code) {
    case kAdd: return PushOperand(l + r);
    case kSub: return PushOperand(l - r);
    case kMul: return PushOperand(l * r);
    case kDiv:
        if (r == 0.0) {
            PushOperand(l);
            failed_ = true;
            return false;
        }
        return PushOperand(l / r);
    case kRem: {
        if (r == 0.0) {
            PushOperand(0.0);
            failed_ = true;
            return false;
        }
        // The remainder works on the integer parts: 7.9#3 becomes 7 % 3 and gives 1.
        int li = 0;
        int ri = 0;
        if (!ToInt32(l, &li) || !ToInt32(r, &ri)) {
            // Integer parts that do not fit the integer remainder.
            PushOperand(0.0);
            failed_ = true;
            return false;
        }
        // A divisor such as 0.5 passes the zero test above but truncates to 0, and INT_MIN % -1
        // overflows. Both are undefined for int, so the run is broken off.
        if (ri == 0 || (li == INT_MIN && ri == -1)) {
            broken_ = true;
            return false;
        }
        return PushOperand(static_cast<double>(li % ri));
    }
    case kPow: return PushOperand(std::pow(l, r));
    default:
        PushOperand(0.0);
        failed_ = true;
        return false;
    }
}

bool Evaluator::OperatorStep(int code)
{
    if (code == kOpen) {
        // Saves the current base above the code, then starts a new level. With a base of 2 the
        // stored value is 2 * 16 + 7 = 39.
        if (!PushOperator(static_cast<ULONG_PTR>(kOpen) | (static_cast<ULONG_PTR>(base_) << 4))) return false;
        base_ = count_;
        return true;
    }
    if (code == kClose) {
        while (!dsStackIsEmpty(operators_)) {
            const int top = TopOperator();
            if (top == kOpen) {
                DropOpen();
                return true;
            }
            dsStackPop(operators_);
            if (!Apply(top)) return false;
        }
        // A closing parenthesis without a partner is accepted after applying all waiting
        // operators: 2+3)*4 gives 20.
        return true;
    }
    const int own = Precedence(code);
    while (!dsStackIsEmpty(operators_)) {
        const int top = TopOperator();
        // Operators of equal rank are applied before the new one is pushed, so all of them group
        // from the left, the power too: 2^3^2 is 8^2 = 64. A weaker one waits: in 2+3*4 the +
        // stays until the * is done.
        if (top == kOpen || Precedence(top) < own) break;
        dsStackPop(operators_);
        if (!Apply(top)) return false;
    }
    return PushOperator(static_cast<ULONG_PTR>(code));
}

void Evaluator::Number(const char*& p)
{
    double value = 0.0;
    while (IsDigit(*p)) value = value * 10.0 + (*p++ - '0');
    // Point and comma both start the decimals, and one is taken per number. In 1.2.3 the rest, .3,
    // becomes a second operand, which Run reports as malformed.
    if (*p == '.' || *p == ',') {
        ++p;
        double scale = 0.1;
        while (IsDigit(*p)) {
            value += (*p++ - '0') * scale;
            scale *= 0.1;
        }
    }
    PushOperand(value);
}

// A word: everything up to a space or an operator at parenthesis depth 0;
// inside parentheses it takes everything up to the closing one, so that
// sin(30+1) is one word.
void Evaluator::Word(const char*& p)
{
    std::string word;
    int depth = 0;
    while (*p) {
        const char c = *p;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A ")" that closes nothing of the word belongs to the expression
            // around it: (2+3mm)*4 must still close its parenthesis.
            if (depth <= 0) break;
            --depth;
            word += c;
            ++p;
            // The parenthesis that closes the word's own opening one ends it, so in sin(30)+1 the
            // +1 is left for Run.
            if (depth == 0) break;
            continue;
        } else if (c == ' ' && depth == 0) {
            word += c;
            ++p;
            break;
        } else if (depth == 0 && OperatorCode(c)) {
            break;
        }
        word += c;
        ++p;
    }
    // Keywords therefore match in any case, but the names in the caller's table must be lower case
    // to be found.
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    Keyword(word.data());
}

bool Evaluator::EvaluateArgument(const char* rest, double* value)
{
    std::string text(rest);
    *value = 0.0;
    // A malformed argument has already beeped, still returns 1 and counts as 0 in the outer
    // expression. A return of 0 breaks off the outer run as well.
    if (!calCalculate(text.data(), value, table_, user_)) {
        broken_ = true;
        return false;
    }
    return true;
}

// The built-in keywords; true when one matched.
bool Evaluator::Builtin(char* word)
{
    // Just the beginning of the word is compared, and what follows the name is the argument: sin30
    // and sin(30) both evaluate to 0.5. A table entry starting with one of these names is never
    // reached.
    auto starts = [word](const char* name) { return std::strncmp(word, name, std::strlen(name)) == 0; };
    double value = 0.0;
    if (starts("sin")) {
        if (EvaluateArgument(word + 3, &value)) PushOperand(std::sin(value * kDegToRad));
        return true;
    }
    if (starts("cos")) {
        if (EvaluateArgument(word + 3, &value)) PushOperand(std::cos(value * kDegToRad));
        return true;
    }
    if (starts("tg")) {
        if (EvaluateArgument(word + 2, &value)) PushOperand(std::tan(value * kDegToRad));
        return true;
    }
    if (starts("atg")) {
        if (EvaluateArgument(word + 3, &value)) PushOperand(std::atan(value) * kRadToDeg);
        return true;
    }
    // Written after its operand: it takes the number already on the stack as radians and replaces
    // it with degrees, so 2rad gives about 114.59.
    if (starts("rad")) {
        if (count_ == 0) {
            broken_ = true; // replaces a missing operand
            return true;
        }
        const double top = PopOperand();
        PushOperand(top * kRadToDeg);
        return true;
    }
    const bool trunc = starts("trunc");
    if (trunc || starts("round")) {
        if (!EvaluateArgument(word + 5, &value)) return true;
        int integer = 0;
        if (!ToInt32(trunc ? value : value + 0.5, &integer)) {
            failed_ = true; // no 32-bit integer: malformed
            return true;
        }
        PushOperand(static_cast<double>(integer));
        return true;
    }
    return false;
}

void Evaluator::Keyword(char* word)
{
    if (Builtin(word)) return;
    calKWItem* entry = table_;
    while (entry) {
        // An entry without a name links to the next table, or ends the search when its
        // continuation is null. Every table needs such an entry at its end.
        if (!entry->name) {
            entry = entry->continuation;
            continue;
        }
        // The first entry whose name begins the word wins, so a longer name has to stand before a
        // shorter one that it starts with. A word that matches nothing is dropped without an
        // error.
        if (std::strncmp(word, entry->name, std::strlen(entry->name)) == 0) {
            if (!entry->handler) return;
            double top = count_ ? *reinterpret_cast<double*>(dsStackTop(operands_)) : 0.0;
            int replace = 0;
            double result = 0.0;
            // The handler works on a copy of the top operand, or on 0 if there is none. The copy
            // is written back when it sets replace, and a nonzero return also pushes its result.
            const int push = entry->handler(&top, &replace, word, &result, table_, user_, entry->name);
            if (replace) {
                if (count_ == 0) {
                    broken_ = true;
                    return;
                }
                *reinterpret_cast<double*>(dsStackTop(operands_)) = top;
            }
            if (push) PushOperand(result);
            return;
        }
        ++entry;
    }
}

int Evaluator::Run(const char* text, double* result)
{
    operands_ = dsStackCreate();
    operators_ = dsStackCreate();
    if (!operands_ || !operators_) {
        *result = 0.0;
        return 0;
    }
    const char* p = text;
    while (*p && !failed_ && !broken_) {
        const char c = *p;
        if (IsDigit(c) || c == '.' || c == ',') {
            Number(p);
        } else if (const int code = OperatorCode(c)) {
            ++p;
            if (!OperatorStep(code)) break;
        } else if (IsLetter(c)) {
            Word(p);
        } else {
            ++p;
        }
    }
    while (!failed_ && !broken_ && !dsStackIsEmpty(operators_)) {
        const int top = TopOperator();
        if (top == kOpen) {
            // A parenthesis still open at the end counts as closed here: 2*(3+4 gives 14.
            // Restoring the base lets the * reach the 2 again.
            DropOpen();
            continue;
        }
        dsStackPop(operators_);
        Apply(top);
    }
    if (broken_) {
        *result = 0.0;
        return 0;
    }
    // Exactly one operand must remain. Empty text leaves none and 2 3 leaves two; both beep and
    // return 1 with the value 0.
    if (failed_ || count_ != 1) {
        *result = 0.0;
        KmfMessageBeep();
        return 1;
    }
    *result = *reinterpret_cast<double*>(dsStackTop(operands_));
    return 1;
}

} // namespace

int calCalculate(char* text, double* result, calKWItem* table, void* user)
{
    if (!text || !result) return 0;
    // Nested words evaluate their argument recursively: the length bounds
    // the depth, far above anything typed into a field.
    if (std::strlen(text) > kMaxExpression) {
        *result = 0.0;
        return 0;
    }
    // Works on local state, so the nested calls for word arguments do not disturb the outer
    // evaluation. The table may be null, which leaves the built-in words.
    Evaluator evaluator(table, user);
    return evaluator.Run(text, result);
}
