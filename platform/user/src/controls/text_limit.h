// The text limit of an edit field: it binds what the user types or pastes,
// never a text the program sets (QLineEdit's own maximum would cut that). A
// text already longer than the limit may still shrink; a limit of 0 or less
// is none. The validator keeps its own copy of the limit, since the widget,
// and with it the validator, may outlive its control while it is taken down.
#pragma once

#include <QLineEdit>
#include <QValidator>

namespace kvuser {

class TextLimitValidator : public QValidator {
public:
    TextLimitValidator(QLineEdit* e, int limit) : QValidator(e), edit_(e), limit_(limit) {}
    void setLimit(int limit) { limit_ = limit; }
    State validate(QString& input, int&) const override
    {
        const qsizetype n = input.size();
        return limit_ <= 0 || n <= limit_ || n <= edit_->text().size() ? Acceptable : Invalid;
    }

private:
    QLineEdit* edit_;
    int limit_;
};

} // namespace kvuser
