// Bar-code data is typed by users and read from documents: every generator
// must take any data and options and return a well-formed record (it never
// fails on its data), and a Code 128 symbol must read back as its data.
//
// Input: a generator byte, eight option bytes, then the data (escape syntax
// for Code 128). The Code 128 values are read back the way a scanner reads
// them and compared with what the escape syntax says, for data without
// function, shift or code-set escapes (those carry no characters).
#include <barcode/engine.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Aborting is what makes the fuzzer record the input as a crash, so a broken rule must end here
// and not in a return value.
[[noreturn]] void Fail(const char* what, std::string_view data, const std::string& detail = {})
{
    std::fprintf(stderr, "bar code: %s: [", what);
    // The loop variable is unsigned so that a byte from 0x80 up prints as two hex digits instead
    // of a sign-extended number.
    for (unsigned char c : data) std::fprintf(stderr, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
    std::fprintf(stderr, "] %s\n", detail.c_str());
    std::abort();
}

// What a scanner reports for the escape syntax: characters, FNC1 as GS.
// False when the data writes a function, shift or code-set escape.
bool Meaning(std::string_view s, std::string& out)
{
    // The position of a name is its character code (NUL is 0, HT is 9, US is 31), because the loop
    // below passes the index on as the character. Reordering the table would change what the
    // escapes mean.
    static const char* const kControls[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                            "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                            "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    static const char* const kSilent[] = {"FNC2", "FNC3", "FNC4", "SHIFT", "A", "B", "C"};
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c != '\\') {
            // A raw byte outside the printable range counts as a space; control characters are
            // expected only through their escapes.
            out += c >= ' ' && c <= '~' ? c : ' ';
            ++i;
            continue;
        }
        // The doubled backslash is taken before any name is looked up, so "\\\\SO" in a C literal
        // means a backslash followed by the letters SO.
        if (i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            i += 2;
            continue;
        }
        // The longest name that begins here.
        std::string_view rest = s.substr(i + 1);
        // The longest match matters because names are prefixes of one another: after a backslash,
        // "SOH" also matches "SO", "CAN" matches the silent "C" and "ACK" the silent "A". Taking
        // the first match would misread the data or drop it from the comparison.
        size_t best = 0;
        int kind = 0; // 1 control, 2 SP, 3 DEL, 4 FNC1, 5 silent
        char control = 0;
        auto take = [&](std::string_view name, int k, char ch) {
            if (name.size() > best && rest.substr(0, name.size()) == name) {
                best = name.size();
                kind = k;
                control = ch;
            }
        };
        for (int k = 0; k < 32; ++k) take(kControls[k], 1, static_cast<char>(k));
        take("SP", 2, ' ');
        take("DEL", 3, '\x7f');
        take("FNC1", 4, '\x1d');
        for (const char* name : kSilent) take(name, 5, 0);
        if (kind == 5) return false;
        // A backslash that begins no known name stands for itself. Only the backslash is consumed,
        // so the characters after it are read as ordinary data.
        if (kind == 0) {
            out += '\\';
            ++i;
            continue;
        }
        // Skips the backslash and the name; kind is 1 to 4 here, so control holds the character to
        // report.
        out += control;
        i += 1 + best;
    }
    return true;
}

// The characters the values stand for, as a scanner decodes them.
std::string Read(const std::basic_string<INT>& values, bool check, std::string_view data)
{
    // The first value must be one of the three start codes, 103 for set A, 104 for B and 105 for
    // C.
    if (values.empty() || values[0] < 103 || values[0] > 105) Fail("no start code", data);
    size_t end = values.size();
    // The check character is the start value plus each later value times its position, modulo 103.
    // For 105, 12, 34 that is 105 + 12 + 68 = 185, so the check is 82. It is then cut off, or the
    // loop below would read it as data.
    if (check) {
        if (end < 2) Fail("no check character", data);
        long long sum = values[0];
        for (size_t i = 1; i + 1 < end; ++i) sum += static_cast<long long>(values[i]) * static_cast<long long>(i);
        if (values[end - 1] != sum % 103) Fail("wrong check character", data);
        --end;
    }
    int set = values[0] - 103; // 0 A, 1 B, 2 C
    std::string out;
    bool shifted = false;
    for (size_t i = 1; i < end; ++i) {
        const INT v = values[i];
        // Start codes are valid only in first place, so anything above 102 here is an error.
        if (v < 0 || v > 102) Fail("value out of range", data, std::to_string(v));
        // A shift swaps A and B for a single value. It is set only while reading in A or B, so set
        // is 0 or 1 whenever shifted is true and 1 - set stays in range.
        const int in = shifted ? 1 - set : set;
        shifted = false;
        if (in == 2) {
            // In set C a value is two digits, written one by one to keep a leading zero: 7 gives
            // "07". Value 100 changes to set B and 101 to set A.
            if (v < 100)
                out += std::to_string(v / 10) + std::to_string(v % 10);
            else if (v == 102)
                out += '\x1d';
            else
                set = v == 100 ? 1 : 0;
            continue;
        }
        // Set A holds space to underscore at 0 to 63 and the control characters at 64 to 95; set B
        // is the value plus 32 throughout. So 73 is a tab in A and "i" in B.
        if (v < 96) {
            out +=
                in == 0 ? (v < 64 ? static_cast<char>(v + 32) : static_cast<char>(v - 64)) : static_cast<char>(v + 32);
        } else if (v == 98) {
            shifted = true;
        } else if (v == 99) {
            set = 2;
        } else if (v == 102) {
            // Must be the same character that Meaning writes for FNC1, or the two strings would
            // differ.
            out += '\x1d';
        } else if ((in == 0 && v == 100) || (in == 1 && v == 101)) {
            // Value 100 changes to B only from A, and 101 to A only from B; in the other set each
            // is FNC4 and falls through.
            set = in == 0 ? 1 : 0;
        } // FNC2, FNC3, FNC4 carry no character
    }
    return out;
}

void CheckResult(const BarCodeResult* r, std::string_view data, double w, double h)
{
    if (!r) Fail("no result", data);
    if (!r->bars || r->bars->nLines < 0) Fail("no bar list", data);
    for (INT i = 0; i < r->bars->nLines; ++i) {
        const BarLine& l = r->bars->lpLines[i];
        // The point count is settled first, which makes the index of the last point below valid.
        // An outline is closed when its last point repeats the first, so five points describe four
        // corners.
        if ((l.nPoints != 5 && l.nPoints != 7) || !l.lpPoints || !l.lpTypes) Fail("malformed bar", data);
        if (l.lpPoints[0].x != l.lpPoints[l.nPoints - 1].x || l.lpPoints[0].y != l.lpPoints[l.nPoints - 1].y)
            Fail("open bar", data);
    }
    if (r->textCount < 0 || (r->textCount > 0 && (!r->text || !r->textPositions))) Fail("malformed text", data);
    // The text must also end in a zero byte; the count may exceed its length but not fall short of
    // it.
    if (r->text && std::strlen(r->text) > static_cast<size_t>(r->textCount)) Fail("text longer than its count", data);
    // The finite test is needed beside the sign test, since a NaN is not less than zero.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0) Fail("size", data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    // Nine bytes are the generator and its options; exactly nine leave empty data, which is a
    // valid case.
    if (size < 9) return 0;
    const std::uint8_t* o = bytes + 1;
    const std::string_view data(reinterpret_cast<const char*>(bytes + 9), std::min<std::size_t>(size - 9, 1024));
    const INT upiChoices[] = {25400, 600, 72, 2540};
    const INT upi = upiChoices[o[0] % 4];
    // Requested sizes run from 5 to 132.5 and from 3 to 79.5. The generators get them by pointer,
    // so CheckResult looks at whatever values they leave.
    double w = 5.0 + o[1] * 0.5, h = 3.0 + o[2] * 0.3;
    const INT quiet = o[3] % 40;
    const double bwr = (o[4] % 8) * 25.0;
    const BOOL flagA = o[5] & 1, flagB = (o[5] >> 1) & 1, corners = (o[5] >> 2) & 1, round = (o[5] >> 3) & 1;
    const float ratio = 2.0f + (o[6] % 11) * 0.1f;
    const INT sizeStep = o[7] % 9;
    // The high four bits give 0.25 to 2.125 in steps of 0.125.
    const double heightFactor = 0.25 + (o[7] >> 4) * 0.125;
    LOGFONTA font{};
    font.lfHeight = -(4 + o[6] % 20);
    std::strcpy(font.lfFaceName, "Arial");
    std::string density;
    // Set for each input, zero included, so that a result does not depend on the input before it.
    // The top three bits give 0 or 200 to 1400.
    SetModuleRoundingDpi(o[5] >> 5 == 0 ? 0 : 200 * (o[5] >> 5));

    BarCodeResult* r = nullptr;
    switch (bytes[0] % 12) {
    case 0:
        r = GenerateCode128(nullptr, &w, &h, upi, &density, data, quiet, bwr, flagA, flagB, &font, corners, round,
                            data);
        break;
    case 1:
        r = GenerateCode39(nullptr, &w, &h, upi, &density, flagA, data, ratio, 1.0f, quiet, bwr, flagB, 1, &font,
                           corners, round);
        break;
    case 2:
        r = GenerateCode93(nullptr, &w, &h, upi, &density, flagA, data, quiet, bwr, flagB, 1, &font, corners, round);
        break;
    case 3:
        r = GenerateCodabar(nullptr, &w, &h, upi, &density, 0, data, ratio, 1.0f, quiet, bwr, flagA, flagB, &font,
                            corners, round);
        break;
    case 4:
        // The second text is a prefix of up to five characters of the same data; substr from 0 is
        // valid even when the data is empty.
        r = GenerateEAN13(nullptr, &w, &h, upi, &density, data, data.substr(0, o[3] % 6), sizeStep, bwr, &font, corners,
                          heightFactor, flagA, flagB ? "ISBN 978-0" : "");
        break;
    case 5:
        r = GenerateEAN8(nullptr, &w, &h, upi, &density, data, data.substr(0, o[3] % 6), sizeStep, bwr, &font, corners,
                         heightFactor, flagA);
        break;
    case 6:
        r = GenerateUPCA(nullptr, &w, &h, upi, &density, data, data.substr(0, o[3] % 6), sizeStep, bwr, &font, corners,
                         heightFactor, flagA);
        break;
    case 7:
        r = GenerateUPCE(nullptr, &w, &h, upi, &density, data, data.substr(0, o[3] % 6), sizeStep, bwr, &font, corners,
                         heightFactor, flagA);
        break;
    case 8: {
        const INT lengths[] = {6, 14, 16};
        r = GenerateITF(nullptr, &w, &h, upi, lengths[o[6] % 3], &density, data, quiet, 2.5f, bwr, flagA, flagB, &font,
                        corners, sizeStep, heightFactor);
        break;
    }
    case 9:
        r = GenerateInterleaved2of5(nullptr, &w, &h, upi, &density, ratio, data, quiet, 1 + o[6] % 3, bwr, flagA, &font,
                                    corners, round);
        break;
    case 10:
        // Remainders by 3 and by 4 of one byte still reach all twelve combinations.
        r = Generate2of5Family(nullptr, &w, &h, upi, &density, o[6] % 3, ratio, data, 1.0f, quiet, o[6] % 4, bwr, flagA,
                               &font, corners, round);
        break;
    default:
        r = Generate2of5FiveElement(nullptr, &w, &h, upi, &density, o[6] % 2, ratio, data, quiet, o[6] % 4, bwr, flagA,
                                    &font, corners, round);
        break;
    }
    CheckResult(r, data, w, h);
    FreeBarCodeResult(r);

    // Code 128 for every input: the values read back as the data.
    std::string meaning;
    if (Meaning(data, meaning)) {
        // The same flag goes to both calls: it tells Read whether the last value is a check
        // character.
        const std::string read = Read(BuildCode128Values(data, flagA), flagA, data);
        if (read != meaning) {
            std::string shown;
            for (unsigned char c : read)
                shown += c >= 32 && c < 127 ? std::string(1, c) : "<" + std::to_string(c) + ">";
            Fail("Code 128 reads back differently", data, shown);
        }
    }
    return 0;
}
