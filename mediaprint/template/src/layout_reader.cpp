// The reader of the template text. The form, one statement a line:
//
//   KPL 1
//   page <number> <width> <height>
//   layer <name>
//   rect <name> <left> <top> <right> <bottom>
//   text <name> <left> <top> <right> <bottom> <height> <weight> <align> <face>
//
// pages numbered 1, 2, ... in order; objects belong to the last layer named,
// layers to the last page; '#' starts a comment line. Everything is checked
// against the limits of layout_model.h before it is kept.
#include "layout_model.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kmeprint {

// Turns the template text into a model of pages, layers and objects, or refuses it as a whole.
// ReadLayout goes line by line, with splitWords cutting the words and number, validName and box
// checking them, while the current page and layer decide where the next statement belongs. Pages
// own their layers and the model owns the objects, so layers hold plain pointers that last as long
// as the model. ParseLayoutTemplate runs the same reader on a model it throws away, just to check
// a text.
LayoutLayer* LayoutPage::layer(const std::string& name) const
{
    for (const auto& l : layers)
        if (l->name == name) return l.get();
    return nullptr;
}

LayoutModel::~LayoutModel()
{
    // Pictures taken off their layer have a null bitmap by now, so no bitmap is deleted twice.
    for (const auto& o : objects)
        if (o->bitmap) ::DeleteObject(o->bitmap);
}

LayoutPage* LayoutModel::page(int number) const
{
    // Page numbers run from 1 without gaps, which the reader enforces, so page n sits at index n -
    // 1.
    if (number < 1 || number > static_cast<int>(pages.size())) return nullptr;
    return pages[size_t(number - 1)].get();
}

namespace {

struct Tokens {
    std::vector<std::string_view> words;
    std::string_view rest; // of the line after the fixed words (the face)
};

// Cuts the line at blanks and tabs into at most most words; what follows them goes to rest uncut,
// inner and trailing blanks included. With a limit of 9, the face "Times New Roman" after the nine
// fixed words of a text statement arrives whole. The views point into the line and copy nothing.
std::vector<std::string_view> splitWords(std::string_view line, size_t most, std::string_view* rest)
{
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at >= line.size()) break;
        if (words.size() == most) {
            *rest = line.substr(at);
            return words;
        }
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    *rest = std::string_view();
    return words;
}

bool validName(std::string_view name)
{
    if (name.empty() || name.size() > 31) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '_')) return false;
    return true;
}

bool number(std::string_view word, double low, double high, double* out)
{
    if (word.empty() || word.size() > 16) return false;
    // strtod needs a terminated string and the word is a slice of the text, so it is copied into a
    // zeroed buffer longer than the 16 characters allowed.
    char buffer[20] = {};
    std::memcpy(buffer, word.data(), word.size());
    char* end = nullptr;
    const double v = std::strtod(buffer, &end);
    // The whole word must be consumed, so "12x" fails, as do infinities and NaN; both limits are
    // inclusive.
    if (end != buffer + word.size() || !std::isfinite(v) || v < low || v > high) return false;
    *out = v;
    return true;
}

// Reads words 2 to 5, so the caller must have checked the word count first. Empty or reversed
// boxes are refused.
bool box(const std::vector<std::string_view>& w, LayoutObject* o)
{
    return number(w[2], 0, kMaxLayoutLength, &o->left) && number(w[3], 0, kMaxLayoutLength, &o->top) &&
           number(w[4], 0, kMaxLayoutLength, &o->right) && number(w[5], 0, kMaxLayoutLength, &o->bottom) &&
           o->left < o->right && o->top < o->bottom;
}

} // namespace

bool ReadLayout(const char* text, size_t size, LayoutModel* model, int* errorLine)
{
    int lineNumber = 0;
    // Leaves an empty model behind, so a caller never sees half a template. The line reported is 0
    // when the text fails before its first line is read.
    const auto fail = [&] {
        if (errorLine) *errorLine = lineNumber;
        model->pages.clear();
        model->objects.clear();
        return false;
    };
    if (!text || size > kMaxLayoutBytes) return fail();
    const std::string_view all(text, size);
    if (all.find('\0') != std::string_view::npos) return fail();
    bool header = false;
    LayoutPage* page = nullptr;
    LayoutLayer* layer = nullptr;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Measured before the carriage return is removed, so that character counts towards the
        // limit.
        if (line.size() > kMaxLayoutLine) return fail();
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view rest;
        const std::vector<std::string_view> w = splitWords(line, 9, &rest);
        // Blank and comment lines are skipped before the header test, so they may precede it.
        if (w.empty() || w[0][0] == '#') continue;
        if (!header) {
            double version = 0;
            if (w.size() != 2 || w[0] != kLayoutMagic || !number(w[1], 1, 1000, &version)) return fail();
            if (int(version) != kLayoutVersion) return fail();
            header = true;
            continue;
        }
        if (w[0] == "page") {
            double n = 0, width = 0, height = 0;
            // The number must be whole and one more than the pages so far: after two pages only 3
            // is accepted. LayoutModel::page relies on this.
            if (w.size() != 4 || !number(w[1], 1, kMaxLayoutPages, &n) || n != std::floor(n) ||
                int(n) != int(model->pages.size()) + 1 || !number(w[2], 100, kMaxLayoutLength, &width) ||
                !number(w[3], 100, kMaxLayoutLength, &height))
                return fail();
            auto p = std::make_unique<LayoutPage>();
            p->number = int(n);
            p->width = width;
            p->height = height;
            // The raw pointer survives the move below, since only ownership passes to the vector
            // and the page itself stays put.
            page = p.get();
            model->pages.push_back(std::move(p));
            // A new page starts without a layer, so an object before its first layer statement
            // fails instead of landing on the previous page.
            layer = nullptr;
        } else if (w[0] == "layer") {
            if (!page || w.size() != 2 || !validName(w[1]) || page->layer(std::string(w[1])) ||
                page->layers.size() >= 16)
                return fail();
            auto l = std::make_unique<LayoutLayer>();
            l->name = std::string(w[1]);
            l->page = page->number;
            layer = l.get();
            page->layers.push_back(std::move(l));
        } else if (w[0] == "rect" || w[0] == "text") {
            const bool isText = w[0] == "text";
            if (!layer || model->objects.size() >= kMaxLayoutObjects) return fail();
            if (w.size() != (isText ? 9u : 6u) || (isText && rest.empty()) || (!isText && !rest.empty()) ||
                !validName(w[1]))
                return fail();
            auto o = std::make_unique<LayoutObject>();
            o->kind = isText ? ObjectKind::text : ObjectKind::rect;
            o->name = std::string(w[1]);
            if (!box(w, o.get())) return fail();
            // Coordinates start at 0, so with this test the object lies wholly on its page.
            if (o->right > page->width || o->bottom > page->height) return fail();
            if (isText) {
                double height = 0, weight = 0, align = 0;
                // The face must be shorter than its field, so the zeroed settings still end it
                // with a terminator: 63 bytes fit in 64.
                if (!number(w[6], 1, 10000, &height) || !number(w[7], 100, 900, &weight) ||
                    !number(w[8], 0, 2, &align) || align != std::floor(align) || rest.size() >= sizeof o->settings.face)
                    return fail();
                for (char c : rest)
                    if (static_cast<unsigned char>(c) < 0x20) return fail();
                std::memcpy(o->settings.face, rest.data(), rest.size());
                o->settings.height = INT(height);
                o->settings.weight = INT(weight);
                o->settings.align = INT(align);
                o->text = " ";
            }
            o->layer = layer;
            layer->objects.push_back(o.get());
            model->objects.push_back(std::move(o));
        } else {
            return fail();
        }
    }
    // A text of blank lines and comments, or a header with no page, is refused too.
    if (!header || model->pages.empty()) return fail();
    return true;
}

} // namespace kmeprint

BOOL ParseLayoutTemplate(const char* text, size_t size, int* errorLine)
{
    kmeprint::LayoutModel model;
    return kmeprint::ReadLayout(text, size, &model, errorLine) ? TRUE : FALSE;
}
