#include <gtest/gtest.h>

#include "barcode/ui/book_numbers.h"

namespace {

TEST(BookNumbers, Isbn)
{
    struct Case {
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {"0-201-37962-7", "0-201-37962-7"}, // nine digits and the right check character
        {"0-201-37962", "0-201-379627"},    // completed, no hyphen added
        {"020137962", "0201379627"},
        {"0-201-37962-5", "XXXXXXXXXX"},    // wrong check character
        {"0-201-379", "XXXXXXXXXX"},        // fewer than nine digits
        {"02013796", "XXXXXXXXXX"},         // eight characters
        {"0-8044-2957-X", "0-8044-2957-X"}, // check value 10
        {"0-8044-2957", "0-8044-2957X"},
        {"0-8044-2957-x", "0-8044-2957-xX"}, // a lower-case x is no check character
        {"0-201-37962-7 trailing", "0-201-37962-7"},
        {"0-201-37962--7", "0-201-37962--7"},
        // The 13 digits under a book's bars, with the EAN check digit.
        {"9783161484100", "9783161484100"},
        {"978-3-16-148410-0", "978-3-16-148410-0"},
        {"978316148410", "9783161484100"}, // twelve digits completed
        {"9783161484101", "XXXXXXXXXX"},   // wrong EAN check digit
        {"97831614841000", "XXXXXXXXXX"},  // fourteen digits
        {"9791032300824", "9791032300824"},
        {"979103230082", "9791032300824"},
        {"97731614841", "XXXXXXXXXX"}, // eleven digits are neither form
    };
    for (const Case& c : cases) EXPECT_EQ(CheckIsbn(c.typed), c.result) << c.typed;
    EXPECT_EQ(CheckBookNumber("0-201-37962", false), "0-201-379627");
}

TEST(BookNumbers, Issn)
{
    struct Case {
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {"0317-8471", "0317-8471"}, // as typed
        {"0317847", "0317-8471"},   // completed with hyphen and check character
        {"0317 847", "0317-8471"},
        {"0317-8472", "XXXXXXXX"},   // wrong check character
        {"031784", "XXXXXXXX"},      // six digits
        {"0317-84719", "0317-8471"}, // cut after the eighth digit
        // Check value 10: only accepted as seven digits, the X recomputed.
        {"0000-006X", "0000-006X"},
        {"0000006", "0000-006X"},
        {"00000060", "XXXXXXXX"},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckIssn(c.typed), c.result) << c.typed;
    EXPECT_EQ(CheckBookNumber("0317847", true), "0317-8471");
}

TEST(BookNumbers, EanData)
{
    EXPECT_EQ(IsbnEanData("0-201-37962-7"), "978020137962");
    EXPECT_EQ(IsbnEanData("0-201"), "9780201");
    // The 13-digit form keeps its own prefix: no second 978 in front.
    EXPECT_EQ(IsbnEanData("978-3-16-148410-0"), "978316148410");
    EXPECT_EQ(IsbnEanData("979103230082"), "979103230082");
    EXPECT_EQ(IsbnEanData("3-16-148410-X"), "978316148410");
    EXPECT_TRUE(IsIsbnEanForm("978-3-16-148410"));
    EXPECT_FALSE(IsIsbnEanForm("0-201-37962-7"));
    EXPECT_FALSE(IsIsbnEanForm("977316148410")); // an ISSN's prefix
    EXPECT_EQ(IssnEanData("0317-8471", std::string_view("5")), "977031784750");
    EXPECT_EQ(IssnEanData("0317-8471", std::string_view("")), "977031784700");
    EXPECT_EQ(IssnEanData("0317-8471", std::string_view("a12")), "977031784712");
    EXPECT_EQ(IssnEanData("0317-8471", std::nullopt), "977031784700");
}

} // namespace
