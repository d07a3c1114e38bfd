// ISBN and ISSN check characters and their EAN-13 data.
#include "barcode/ui/book_numbers.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Turns a weighted sum into the modulo-11 character. The outer remainder maps 11 to 0, and 10 is
// written as X. Sum 130 leaves 9, so the result is '2'.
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

// The 13-digit form a book carries under its bars: 978 or 979 and at least
// twelve digits in all.
bool IsEanForm(const std::string& digits)
{
    return digits.size() >= 12 && (digits.compare(0, 3, "978") == 0 || digits.compare(0, 3, "979") == 0);
}

// Weights run 1, 3, 1, 3 from the left, and at least twelve digits must be present. 978030640615
// sums to 93, giving 7.
char EanCheckDigit(std::string_view twelve)
{
    int sum = 0;
    for (size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The 13-digit form completed with its EAN check digit or verified: the
// text up to its thirteenth digit, or with the digit appended.
std::string CheckIsbn13(std::string_view text, const std::string& digits)
{
    const char expected = EanCheckDigit(digits);
    if (digits.size() == 12) return std::string(text) + expected;
    // IsEanForm guarantees twelve digits and the line above took that case, so index 12 exists
    // here.
    if (digits.size() > 13 || digits[12] != expected) return kInvalidIsbn;
    // Walks the original text so its hyphens survive; whatever follows the thirteenth digit is
    // dropped.
    size_t pos = 0;
    for (int taken = 0; pos < text.size(); ++pos)
        if (IsDigit(text[pos]) && ++taken == 13) break;
    return std::string(text.substr(0, pos + 1));
}

} // namespace

bool IsIsbnEanForm(std::string_view text)
{
    return IsEanForm(Digits(text, std::string::npos));
}

// Chooses the 13-digit route by the digits alone, otherwise checks the ten-character form. Returns
// the text with its check character, or kInvalidIsbn.
std::string CheckIsbn(std::string_view text)
{
    if (const std::string digits = Digits(text, std::string::npos); IsEanForm(digits)) return CheckIsbn13(text, digits);
    if (text.size() <= 8) return kInvalidIsbn;
    int sum = 0;
    int taken = 0;
    size_t pos = 0;
    for (; pos < text.size() && taken < 9; ++pos) {
        if (!IsDigit(text[pos])) continue;
        // Weights fall from 10 to 2; for 0-306-40615 the sum is 130.
        sum += (text[pos] - '0') * (10 - taken);
        ++taken;
    }
    if (taken < 9) return kInvalidIsbn;
    const char expected = CheckCharacter(sum);
    // The first digit or X after the ninth digit is taken as the check character and other
    // characters are skipped. If none follows, the expected one is appended: "0-306-40615" becomes
    // "0-306-406152".
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (!IsDigit(c) && c != 'X') continue;
        if (c != expected) return kInvalidIsbn;
        return std::string(text.substr(0, pos + 1));
    }
    return std::string(text) + expected;
}

// Seven digits get a check character; an eighth must match it, and later digits are ignored.
// 0378-5955 sums to 160, which leaves 6 and gives 5. X is not a digit, so a text ending in X takes
// the seven-digit route.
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
    // Digits removed the text's own separators, so the hyphen is put back after the fourth digit.
    digits.insert(4, 1, '-');
    return digits;
}

std::string CheckBookNumber(std::string_view text, bool issn)
{
    return issn ? CheckIssn(text) : CheckIsbn(text);
}

// Returns twelve digits, without the EAN check digit, for a complete number. The ten-character
// form loses its own check character: 0-306-40615-2 becomes 978030640615.
std::string IsbnEanData(std::string_view text)
{
    if (std::string digits = Digits(text, 12); IsEanForm(digits)) return digits;
    return "978" + Digits(text, 9);
}

std::string IssnEanData(std::string_view text, std::optional<std::string_view> priceCode)
{
    std::string price = priceCode ? Digits(*priceCode, std::string::npos) : std::string("00");
    // Padding goes on the right, so "5" becomes "50". Longer price codes are not shortened.
    if (price.size() < 2) price.append(2 - price.size(), '0');
    return "977" + Digits(text, 7) + price;
}
