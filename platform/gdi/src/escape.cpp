// Escape and the PostScript a printer DC takes through PASSTHROUGH: comment
// lines become document comments, the clip operators clip what follows;
// nothing else is interpreted, let alone run.
#include "dc_state.h"
#include "gdi_handles.h"
#include "printer_internal.h"
#include "win/gdi_testing.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace kvgdi::printing {

namespace ps_detail {
constexpr size_t kMaxOperands = 16;
constexpr size_t kMaxSaved = 64;
// op counts points against this: one for a moveto or lineto, three for a curveto. The count
// returns to zero only with newpath or reset, since eoclip leaves the path as it stands.
constexpr size_t kMaxPathPoints = 1 << 20;

// Checks the grammar by hand and leaves only the conversion to strtod. One digit on either side of
// the point is enough, so "-.5" and "12." pass, while "1e" and "16#FF" fail and reach op as names.
// v means something only when true is returned.
bool number(const std::string& t, double& v)
{
    // Integers and decimals with an optional sign and exponent, nothing else
    // (no radix numbers, no names that strtod would take).
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool digits = false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, digits = true;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, digits = true;
    }
    if (!digits) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        bool exp = false;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, exp = true;
        if (!exp) return false;
    }
    if (i != t.size()) return false;
    v = std::strtod(t.c_str(), nullptr);
    // A well-formed number of 1e9 or more is refused too; feed then hands it to op as an unknown
    // operator, which drops the operands gathered so far.
    return std::isfinite(v) && std::abs(v) < 1e9;
}

// Guards both recorder globals together, so that a function is read with the user pointer that was
// set with it.
std::mutex& recorderMutex()
{
    static std::mutex m;
    return m;
}
KvGdiEscapeRecorder gEscapeRecorder = nullptr;
void* gEscapeRecorderUser = nullptr;
} // namespace ps_detail
using namespace ps_detail;

void PostScriptClip::reset()
{
    operands_.clear();
    path_ = QPainterPath();
    pathPoints_ = 0;
    // generation_ counts changes of the clip, so it moves only if there was one to lose; the test
    // has to come before clip_ is reset.
    if (clip_) ++generation_;
    clip_.reset();
    saved_.clear();
}

// Runs one operator on the operands gathered by feed. Operands are dropped at the end whatever the
// name was, so "1 2 3 moveto" does nothing and leaves nothing behind for the next operator.
void PostScriptClip::op(const std::string& name)
{
    // The operand count must match exactly; both too few and too many give null, and the operator
    // is skipped.
    auto take = [&](size_t n) -> const double* {
        if (operands_.size() != n) return nullptr;
        return operands_.data();
    };
    // Adds before it compares, so a refused segment still counts: once the limit is passed the
    // path takes no more segments until newpath or reset. It stands last in each condition so that
    // only segments otherwise valid are counted.
    auto grow = [&](size_t n) { return (pathPoints_ += n) <= kMaxPathPoints; };
    if (name == "gsave") {
        // The saved entry may be an empty clip, which means no clipping; grestore puts that back
        // like any other.
        if (saved_.size() < kMaxSaved) saved_.push_back(clip_);
    } else if (name == "grestore") {
        if (!saved_.empty()) {
            clip_ = saved_.back();
            saved_.pop_back();
            ++generation_;
        }
    } else if (name == "newpath") {
        path_ = QPainterPath();
        pathPoints_ = 0;
    } else if (name == "moveto") {
        if (const double* a = take(2); a && grow(1)) path_.moveTo(a[0], a[1]);
    } else if (name == "lineto") {
        // A line needs a current point.
        if (const double* a = take(2); a && path_.elementCount() > 0 && grow(1)) path_.lineTo(a[0], a[1]);
    } else if (name == "curveto") {
        if (const double* a = take(6); a && path_.elementCount() > 0 && grow(3))
            path_.cubicTo(a[0], a[1], a[2], a[3], a[4], a[5]);
    } else if (name == "closepath") {
        if (path_.elementCount() > 0) path_.closeSubpath();
    } else if (name == "eoclip") {
        // The fill rule is set on a copy and path_ stays as built. Intersecting means that eoclip
        // can only narrow the clip; grestore and reset are the ways to widen it again.
        QPainterPath p = path_;
        p.setFillRule(Qt::OddEvenFill);
        clip_ = clip_ ? clip_->intersected(p) : p;
        ++generation_;
    }
    // Any other operator: ignored.
    operands_.clear();
}

// Splits the text into comments, numbers and names. Operands stay in the object between calls, so
// a number at the end of one call can serve an operator at the start of the next; a token that the
// end of the text cuts counts as complete.
void PostScriptClip::feed(const char* text, size_t n, std::vector<std::string>& comments)
{
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '%') {
            size_t e = i;
            while (e < n && text[e] != '\n' && text[e] != '\r') ++e;
            // "%%" lines are the document's comments.
            if (e - i >= 2 && text[i + 1] == '%') comments.emplace_back(text + i + 2, e - i - 2);
            // Stops on the line break itself, which the blank-skipping branch takes next. "%%Page:
            // 1 1" has by then been stored as "Page: 1 1".
            i = e;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) || c == 0) {
            ++i;
            continue;
        }
        size_t e = i;
        while (e < n && !std::isspace(static_cast<unsigned char>(text[e])) && text[e] != '%' && text[e] != 0) ++e;
        const std::string token(text + i, e - i);
        i = e;
        double v;
        if (number(token, v)) {
            // The seventeenth number in a row drops itself and the sixteen before it.
            if (operands_.size() < kMaxOperands)
                operands_.push_back(v);
            else
                operands_.clear();
        } else {
            op(token);
        }
    }
}

} // namespace kvgdi::printing

using namespace kvgdi;
using namespace kvgdi::printing;

KV_EXTERN_C
{
    KV_EXPORT void kvGdiSetEscapeRecorder(KvGdiEscapeRecorder fn, void* user)
    {
        std::lock_guard<std::mutex> g(recorderMutex());
        gEscapeRecorder = fn;
        gEscapeRecorderUser = user;
    }

    KV_EXPORT INT WINAPI Escape(HDC hdc, INT escape, INT count, LPCSTR in, LPVOID)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return 0;
        // Without a print job every escape yields 0, but the recorder below still hears of the
        // call.
        const bool printer = jobOf(*dc) != nullptr;
        INT result = 0;
        const char* text = nullptr;
        switch (escape) {
        case QUERYESCSUPPORT:
            if (printer && in && count >= static_cast<INT>(sizeof(INT))) {
                INT asked;
                // Copied bytewise because in is a char pointer that promises no alignment for an
                // INT.
                std::memcpy(&asked, in, sizeof asked);
                result = asked == QUERYESCSUPPORT || asked == PASSTHROUGH || asked == POSTSCRIPT_PASSTHROUGH ? 1 : 0;
            }
            break;
        case PASSTHROUGH:
        case POSTSCRIPT_PASSTHROUGH:
            if (printer && in && count >= 0) {
                // A 16-bit length, then the text; count is at least that length.
                WORD len;
                std::memcpy(&len, in, sizeof len);
                if (len <= count) {
                    text = in + sizeof len;
                    result = passThrough(*dc, text, len);
                }
            }
            break;
        default: break;
        }
        KvGdiEscapeRecorder rec;
        void* user;
        {
            // The pair is copied under the lock and called after it is released, so a recorder may
            // call Escape or set another recorder without deadlocking on this mutex.
            std::lock_guard<std::mutex> g(recorderMutex());
            rec = gEscapeRecorder;
            user = gEscapeRecorderUser;
        }
        // For accepted passthrough data the recorder sees the text behind the length word,
        // otherwise the raw input. count is the caller's figure in both cases, not the length of
        // the text.
        if (rec) rec(hdc, escape, count, text ? text : in, result, user);
        if (!result) setLastError(ERROR_NOT_SUPPORTED);
        return result;
    }
}
