// Expressions are typed by users into unit fields: any text must evaluate or
// be refused without a trap (division by zero, integer overflow, huge
// numbers, deep nesting), with keywords that replace the top operand and
// keywords that evaluate their argument again, as the unit keywords do.
#include "kmf/runtime/calc.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// "mm": scales the operand on top.
int Scale(double* top, int* replace, char*, double*, calKWItem*, void*, const char*)
{
    *top *= 0.001;
    *replace = 1;
    return 0;
}

// "pt": evaluates what follows the name, like a unit with an argument.
int Nested(double*, int*, char* word, double* result, calKWItem* table, void* user, const char* name)
{
    std::string rest(word + std::char_traits<char>::length(name));
    double value = 0.0;
    if (!calCalculate(rest.data(), &value, table, user)) return 0;
    *result = value * 2.0;
    return 1;
}

int Constant(double*, int*, char*, double* result, calKWItem*, void*, const char*)
{
    *result = 1e308;
    return 1;
}

calKWItem g_more[] = {{"big", &Constant, nullptr}, {"none", nullptr, nullptr}, {nullptr, nullptr, nullptr}};
calKWItem g_table[] = {{"mm", &Scale, nullptr}, {"pt", &Nested, nullptr}, {nullptr, nullptr, g_more}};

// The calculator refuses texts beyond 4096 bytes, which bounds the depth of
// nested words; somewhat longer inputs check the refusal.
constexpr std::size_t kLimit = 4096;
constexpr std::size_t kMaxText = 2 * kLimit;

std::string Nest(const char* open, const char* close, int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

} // namespace

// The deepest nesting the limit lets through, and just beyond it: run once,
// since each costs time quadratic in its length.
bool DeepNesting()
{
    const std::string cases[] = {Nest("sin(", ")", 819), Nest("pt(", "", 1365),  Nest("sin", "", 1365),
                                 Nest("(", ")", 2047),   Nest("sin(", ")", 820), Nest("pt(", "", 1366)};
    for (std::string text : cases) {
        double result = 1.0;
        const int ok = calCalculate(text.data(), &result, g_table, nullptr);
        if ((text.size() > kLimit) != (ok == 0)) std::abort();
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool deep = DeepNesting();
    (void)deep;
    if (size > kMaxText) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    double result = 0.0;
    const int ok = calCalculate(text.data(), &result, g_table, nullptr);
    if (ok != 0 && ok != 1) std::abort();
    if (ok == 0 && result != 0.0) std::abort();
    if (std::strlen(text.c_str()) > kLimit && ok != 0) std::abort();
    return 0;
}
