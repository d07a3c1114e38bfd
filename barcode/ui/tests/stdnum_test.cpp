// Check characters and EAN-128 element strings against python-stdnum, an
// independent implementation of the ISBN, ISSN, EAN and GS1 rules and of
// GS1's identifier table.
#include <gtest/gtest.h>
#include "kv_test_scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "barcode/ui/book_numbers.h"
#include "barcode/ui/ean128.h"
#include "gs1_elements.h"

using namespace bcuitest;

namespace {

// Sends the requests to the oracle script and returns its answers, one per
// request.
std::vector<std::string> Ask(const std::vector<std::string>& requests)
{
    // mkstemp replaces the XXXXXX in place, so path must be a writable string, and afterwards it
    // holds the name of the file that was made.
    std::string path = (KvTestScratch() / "kv-bcui-stdnum-XXXXXX").string();
    const int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    if (fd < 0) return {};
    close(fd);
    {
        // The enclosing block ends the stream's life, so the requests are flushed and closed
        // before the shell opens the file as the script's input.
        std::ofstream out(path);
        for (const std::string& r : requests) out << r << "\n";
    }
    std::string command = KV_STDNUM_PYTHON;
    command += ' ';
    command += KV_STDNUM_ORACLE;
    command += " < ";
    command += path;
    std::vector<std::string> answers;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[4096];
        // One line is one answer, so an answer has to fit the buffer together with its newline; a
        // longer one would arrive as two entries and shift those after it.
        while (std::fgets(line, sizeof line, p)) {
            std::string s(line);
            if (!s.empty() && s.back() == '\n') s.pop_back();
            answers.push_back(s);
        }
        EXPECT_EQ(pclose(p), 0) << "the oracle failed: is python3-stdnum installed?";
    }
    std::remove(path.c_str());
    EXPECT_EQ(answers.size(), requests.size()) << command;
    // Callers index the answers by request number. Padding with empty strings turns a script that
    // stopped early into failed comparisons instead of reads past the end.
    answers.resize(requests.size());
    return answers;
}

// Deterministic digit strings.
std::vector<std::string> DigitStrings(size_t count, size_t length, std::uint64_t seed)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        std::string s;
        for (size_t k = 0; k < length; ++k) {
            // A linear congruential step that wraps modulo 2^64. The low bits of such a generator
            // repeat after short periods, so the digit is taken from the bits above the 33rd.
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            s.push_back(static_cast<char>('0' + (seed >> 33) % 10));
        }
        out.push_back(s);
    }
    return out;
}

TEST(Stdnum, IsbnCheckCharacters)
{
    std::vector<std::string> nines = DigitStrings(300, 9, 1);
    nines.push_back("080442957"); // check value 10
    nines.push_back("000000000");
    std::vector<std::string> requests;
    for (const std::string& d : nines) requests.push_back("isbn " + d);
    // A first round fetches only the check characters, because the hyphenated and the wrong
    // numbers below are built from them.
    const std::vector<std::string> check = Ask(requests);

    requests.clear();
    std::vector<std::string> completed, hyphenated, wrong;
    for (size_t i = 0; i < nines.size(); ++i) {
        const std::string& d = nines[i];
        completed.push_back(CheckIsbn(d));
        ASSERT_EQ(completed.back().size(), 10u) << d;
        EXPECT_EQ(completed.back().substr(9), check[i]) << d;
        // Groups of 1, 3, 5 and 1 characters: 080442957 with check character X becomes
        // 0-804-42957-X. CheckIsbn has to give a complete, correct number back unchanged, hyphens
        // included.
        hyphenated.push_back(d.substr(0, 1) + "-" + d.substr(1, 3) + "-" + d.substr(4, 5) + "-" + check[i]);
        EXPECT_EQ(CheckIsbn(hyphenated.back()), hyphenated.back());
        // Picks a check character that is valid in form but differs from the right one: 4 becomes
        // 5, 9 becomes X, and X becomes 0.
        const char bad = check[i] == "9" ? 'X' : check[i] == "X" ? '0' : static_cast<char>(check[i][0] + 1);
        wrong.push_back(d + bad);
        EXPECT_EQ(CheckIsbn(wrong.back()), kInvalidIsbn) << wrong.back();
        requests.push_back("isbnvalid " + completed.back());
        requests.push_back("isbnvalid " + hyphenated.back());
        requests.push_back("isbnvalid " + wrong.back());
        requests.push_back("isbnean " + completed.back());
    }
    const std::vector<std::string> answers = Ask(requests);
    for (size_t i = 0; i < nines.size(); ++i) {
        // Each number pushed four requests, so its answers start at 4 * i, in the order completed,
        // hyphenated, wrong, EAN.
        EXPECT_EQ(answers[4 * i], "1") << completed[i];
        EXPECT_EQ(answers[4 * i + 1], "1") << hyphenated[i];
        EXPECT_EQ(answers[4 * i + 2], "0") << wrong[i];
        const std::string ean = IsbnEanData(completed[i]);
        // IsbnEanData gives the number without its check digit; the digit is appended here because
        // the oracle answers with the complete EAN.
        EXPECT_EQ(ean + static_cast<char>('0' + Gs1CheckDigit(ean)), answers[4 * i + 3]) << completed[i];
    }
}

TEST(Stdnum, IssnCheckCharacters)
{
    std::vector<std::string> sevens = DigitStrings(300, 7, 2);
    // Only the last digit counts: 6 times its weight 2 is 12, which leaves 1 modulo 11, so the
    // check value is 11 - 1 = 10, written X.
    sevens.push_back("0000006"); // check value 10
    std::vector<std::string> requests;
    for (const std::string& d : sevens) {
        requests.push_back("issn " + d);
        requests.push_back("issnean " + d + " 05");
    }
    const std::vector<std::string> answers = Ask(requests);
    for (size_t i = 0; i < sevens.size(); ++i) {
        const std::string& d = sevens[i];
        const std::string issn = CheckIssn(d);
        // The oracle answers with the check character alone, so the expected text is assembled
        // here: 0000006 gives 0000-006X.
        EXPECT_EQ(issn, d.substr(0, 4) + "-" + d.substr(4) + answers[2 * i]) << d;
        EXPECT_EQ(CheckIssn(issn), issn);
        const std::string ean = IssnEanData(issn, std::string_view("05"));
        EXPECT_EQ(ean + static_cast<char>('0' + Gs1CheckDigit(ean)), answers[2 * i + 1]) << d;
    }
}

TEST(Stdnum, EanCheckDigits)
{
    std::vector<std::string> numbers;
    std::uint64_t seed = 3;
    // The digits that precede the check digit in EAN-8, UPC-A, EAN-13, GTIN-14 and SSCC. GS1
    // weights alternate 3 and 1 from the right, so the even length 12 starts with weight 1 and the
    // odd ones with 3. Advancing the seed gives each length its own strings.
    for (size_t length : {7u, 11u, 12u, 13u, 17u})
        for (const std::string& s : DigitStrings(100, length, seed++)) numbers.push_back(s);
    std::vector<std::string> requests;
    for (const std::string& n : numbers) requests.push_back("ean " + n);
    const std::vector<std::string> answers = Ask(requests);
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(std::to_string(Gs1CheckDigit(numbers[i])), answers[i]) << numbers[i];
}

TEST(Stdnum, Ean128ElementStringsSeparateWhereGs1Does)
{
    const auto sequences = Gs1Sequences();
    std::vector<std::string> requests;
    for (const auto& sequence : sequences) {
        // The request lists the elements as identifier=value, joined by semicolons with none
        // before the first.
        std::string request = "gs1 ";
        for (size_t k = 0; k < sequence.size(); ++k)
            request += (k ? ";" : "") + sequence[k].ai + "=" + sequence[k].value;
        requests.push_back(request);
    }
    const std::vector<std::string> answers = Ask(requests);
    for (size_t i = 0; i < sequences.size(); ++i) {
        const Ean128Conversion c = ConvertEan128Data(Readable(sequences[i]));
        // The expected answer includes the trailing " ok", so a reply that ends otherwise fails
        // even if its element string agrees.
        EXPECT_EQ(ElementString(c.data) + " ok", answers[i]) << Readable(sequences[i]);
    }
}

} // namespace
