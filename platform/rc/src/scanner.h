// The tokenizer: the tokens and directive lines of one source's text.
#pragma once

#include "diagnostics.h"
#include "token.h"

#include <cstddef>
#include <memory>
#include <string>

namespace kvrc {

struct Source {
    FileName path;   // as shown in messages
    std::string dir; // folder of relative references
    std::shared_ptr<const std::string> text;
    size_t pos = 0;
    int line = 1;
    bool atLineStart = true;
    bool directivesOnly = false; // headers: only the preprocessor counts
    size_t condBase = 0;         // open conditionals when the source began
};

class Scanner {
public:
    explicit Scanner(Diagnostics& diag) : diag_(diag) {}

    // 0: end of the text, 1: a token, 2: '#' opening a directive line.
    int scan(Source& s, Token& t);

    void skipBlockComment(Source& s);

    // Advances to the next directive line of a header or a skipped region;
    // false at the end of the text.
    bool skipToDirective(Source& s);

    // The rest of a directive line, continuation lines joined and comments
    // removed; the source is left at the line's end.
    std::string directiveLine(Source& s);

private:
    void scanNumber(Source& s, Token& t);

    // The body of a string literal after its opening quote.
    void scanString(Source& s, Token& t);

    Diagnostics& diag_;
};

} // namespace kvrc
