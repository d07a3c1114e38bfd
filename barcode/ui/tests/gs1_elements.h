// Valid element strings of many application identifiers, and readable
// EAN-128 texts made of them, for the tests that hand them to outside
// readers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "barcode/ui/ean128.h"

namespace bcuitest {

struct Gs1Element {
    std::string ai;
    std::string value;
};

inline std::string WithGs1Check(const std::string& digits)
{
    return digits + static_cast<char>('0' + Gs1CheckDigit(digits));
}

// Fixed lengths of the predefined list, fixed lengths outside it and
// variable lengths; dates, measures and check digits valid.
inline std::vector<Gs1Element> Gs1Elements()
{
    return {
        {"00", WithGs1Check("00012345600012345")},
        {"01", WithGs1Check("1234567890123")},
        {"02", WithGs1Check("0400638133393")},
        {"10", "AB-123"},
        {"11", "250101"},
        {"13", "240229"},
        {"17", "250100"},
        {"20", "07"},
        {"21", "SER1"},
        {"22", "X1"},
        {"240", "ADD"},
        {"30", "12"},
        {"3102", "001250"},
        {"3203", "000123"},
        {"3300", "000500"},
        {"3601", "001000"},
        {"37", "5"},
        {"3922", "1299"},
        {"400", "PO123"},
        {"402", WithGs1Check("1234567890123456")},
        {"410", WithGs1Check("123456789012")},
        {"414", WithGs1Check("400638133393")},
        {"420", "12345"},
        {"422", "276"},
        {"424", "040"},
        {"7001", "1234567890123"},
        {"8001", "12345678901234"},
        {"8005", "000150"},
        {"8006", WithGs1Check("1234567890123") + "0102"},
        {"8008", "250101120000"},
        {"8018", WithGs1Check("12345678901234567")},
        {"8020", "REF1"},
        {"90", "INT"},
        {"91", "X1"},
        {"99", "Z"},
    };
}

inline std::string Readable(const std::vector<Gs1Element>& elements)
{
    std::string text;
    for (const Gs1Element& e : elements) text += "(" + e.ai + ")" + e.value;
    return text;
}

// Sequences to try: every ordered pair of different elements, and some
// longer runs.
inline std::vector<std::vector<Gs1Element>> Gs1Sequences()
{
    const std::vector<Gs1Element> all = Gs1Elements();
    std::vector<std::vector<Gs1Element>> out;
    for (size_t a = 0; a < all.size(); ++a) {
        out.push_back({all[a]});
        for (size_t b = 0; b < all.size(); ++b)
            if (a != b) out.push_back({all[a], all[b]});
    }
    for (size_t start = 0; start < all.size(); ++start) {
        std::vector<Gs1Element> run;
        for (size_t k = 0; k < 4; ++k) run.push_back(all[(start + k * 7) % all.size()]);
        out.push_back(run);
    }
    return out;
}

// The generator's data as an element string: no leading FNC1, "<GS>" for
// the others.
inline std::string ElementString(const std::string& generatorData)
{
    std::string s = generatorData;
    const std::string fnc1 = "\\FNC1";
    if (s.rfind(fnc1, 0) == 0) s.erase(0, fnc1.size());
    for (size_t at; (at = s.find(fnc1)) != std::string::npos;) s.replace(at, fnc1.size(), "<GS>");
    return s;
}

} // namespace bcuitest
