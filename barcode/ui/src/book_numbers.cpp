// ISBN and ISSN check characters and their EAN-13 data.
#include "barcode/ui/book_numbers.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char CheckCharacter(int sum)
{
    const int value = (11 - sum % 11) % 11;
    return value == 10 ? 'X' : static_cast<char>('0' + value);
}

std::string Digits(std::string_view text, size_t limit)
{
    std::string digits;
    for (char c : text)
        if (IsDigit(c) && digits.size() < limit) digits.push_back(c);
    return digits;
}

} // namespace

std::string CheckIsbn(std::string_view text)
{
    if (text.size() <= 8) return kInvalidIsbn;
    int sum = 0;
    int taken = 0;
    size_t pos = 0;
    for (; pos < text.size() && taken < 9; ++pos) {
        if (!IsDigit(text[pos])) continue;
        sum += (text[pos] - '0') * (10 - taken);
        ++taken;
    }
    if (taken < 9) return kInvalidIsbn;
    const char expected = CheckCharacter(sum);
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (!IsDigit(c) && c != 'X') continue;
        if (c != expected) return kInvalidIsbn;
        return std::string(text.substr(0, pos + 1));
    }
    return std::string(text) + expected;
}

std::string CheckIssn(std::string_view text)
{
    std::string digits = Digits(text, 8);
    if (digits.size() < 7) return kInvalidIssn;
    int sum = 0;
    for (int i = 0; i < 7; ++i) sum += (digits[static_cast<size_t>(i)] - '0') * (8 - i);
    const char expected = CheckCharacter(sum);
    if (digits.size() == 8) {
        if (digits[7] != expected) return kInvalidIssn;
    } else {
        digits.push_back(expected);
    }
    digits.insert(4, 1, '-');
    return digits;
}

std::string CheckBookNumber(std::string_view text, bool issn)
{
    return issn ? CheckIssn(text) : CheckIsbn(text);
}

std::string IsbnEanData(std::string_view text)
{
    return "978" + Digits(text, 9);
}

std::string IssnEanData(std::string_view text, std::optional<std::string_view> priceCode)
{
    std::string price = priceCode ? Digits(*priceCode, std::string::npos) : std::string("00");
    if (price.size() < 2) price.append(2 - price.size(), '0');
    return "977" + Digits(text, 7) + price;
}
