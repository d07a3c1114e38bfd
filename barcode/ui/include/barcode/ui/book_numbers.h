// ISBN and ISSN numbers: their modulo-11 check character and the twelve
// EAN-13 data digits that stand for them (prefixes 978 and 977).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a failed check returns; callers recognise failure by these texts.
inline constexpr char kInvalidIsbn[] = "XXXXXXXXXX";
inline constexpr char kInvalidIssn[] = "XXXXXXXX";

// The ISBN as typed, completed with its check character or verified. Both
// forms a person reads on a book are taken: nine or ten characters with the
// modulo-11 check, or twelve or thirteen digits starting 978 or 979 with the
// EAN check digit.
std::string CheckIsbn(std::string_view text);
// True for the 13-digit form (978 or 979 and twelve digits or more).
bool IsIsbnEanForm(std::string_view text);
// The ISSN as "dddd-ddd" and its check character.
std::string CheckIssn(std::string_view text);
std::string CheckBookNumber(std::string_view text, bool issn);

// The first twelve digits of the 13-digit form; else "978" and the first
// nine digits of the text.
std::string IsbnEanData(std::string_view text);
// "977", the first seven digits of the text and the price code's digits
// padded with "0" to two; "00" without a price-code field.
std::string IssnEanData(std::string_view text, std::optional<std::string_view> priceCode);
