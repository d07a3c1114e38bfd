/*
 * Checks that GUIDs are generated with the right marker bits and that they convert to and from
 * text, both through the COM calls on UTF-16 and through the layer's own UTF-8 helpers. Both
 * parsers are held to the same strict form, and on failure they must clear their output.
 */
#include "test_util.h"

#include <set>

namespace {

KV_GUID(kKnown, 0x99CB2611, 0x0709, 0x11D0, 0x94, 0x6A, 0x00, 0x00, 0x44, 0x05, 0x0E, 0x60);

TEST(Guids, CreatedGuidsAreRandomVersion4)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        GUID g;
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        // The top four bits of Data3 hold the version, 4 for random, and the top two bits of
        // Data4[0] hold the variant, binary 10.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        seen.insert(kvGuidToString(g));
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

TEST(Guids, TextRoundTrip)
{
    EXPECT_EQ(kvGuidToString(kKnown), "{99CB2611-0709-11D0-946A-000044050E60}");
    OLECHAR w[39];
    // The text has 38 characters and the count includes the terminator, so 39 just fits and 38
    // gives 0.
    EXPECT_EQ(StringFromGUID2(kKnown, w, 39), 39);
    EXPECT_EQ(kvWideToUtf8(w), "{99CB2611-0709-11D0-946A-000044050E60}");
    EXPECT_EQ(StringFromGUID2(kKnown, w, 38), 0);
    CLSID back;
    EXPECT_EQ(CLSIDFromString(w, &back), S_OK);
    EXPECT_EQ(back, kKnown);
    IID iid;
    EXPECT_EQ(IIDFromString(u"{99cb2611-0709-11d0-946a-000044050e60}", &iid), S_OK); // either case
    EXPECT_EQ(iid, kKnown);
    char a[39];
    EXPECT_EQ(kvGuidToStringA(kKnown, a, sizeof a), 39);
    GUID g;
    EXPECT_TRUE(kvGuidFromStringA(a, &g));
    EXPECT_EQ(g, kKnown);
    // Random values bring up leading zeros and high bytes that one fixed GUID may not cover.
    for (int i = 0; i < 20; ++i) {
        GUID r, r2;
        CoCreateGuid(&r);
        ASSERT_TRUE(kvGuidFromStringA(kvGuidToString(r).c_str(), &r2));
        EXPECT_EQ(r, r2);
    }
    // A null text is not an error for CLSIDFromString: it yields GUID_NULL.
    EXPECT_EQ(CLSIDFromString(nullptr, &back), S_OK);
    EXPECT_EQ(back, GUID_NULL);
}

TEST(Guids, MalformedTextIsRefused)
{
    // Mostly near misses of the valid form: one digit too few or too many, spaces outside the
    // braces, and a misplaced, missing or wrong separator.
    const char* bad[] = {
        "",
        "{}",
        "99CB2611-0709-11D0-946A-000044050E60",
        "{99CB2611-0709-11D0-946A-000044050E6}",
        "{99CB2611-0709-11D0-946A-000044050E600}",
        "{99CB2611-0709-11D0-946A-000044050E60} ",
        " {99CB2611-0709-11D0-946A-000044050E60}",
        "{99CB2611-0709-11D0-946A-000044050E6G}",
        "{99CB2611+0709-11D0-946A-000044050E60}",
        "{99CB261-10709-11D0-946A-000044050E60}",
        "{99CB2611-0709-11D0946A-000044050E60}",
        "{99CB2611-0709-11D0-946A-000044050E60",
        "(99CB2611-0709-11D0-946A-000044050E60)",
        "{0x9CB2611-0709-11D0-946A-000044050E60}",
    };
    for (const char* text : bad) {
        // Starts from a non-null GUID, so that GUID_NULL afterwards proves the failed parse
        // cleared it.
        GUID g = kKnown;
        EXPECT_FALSE(kvGuidFromStringA(text, &g)) << text;
        EXPECT_EQ(g, GUID_NULL) << text;
        std::u16string w = kvUtf8ToWide(text);
        CLSID c = kKnown;
        EXPECT_EQ(CLSIDFromString(w.c_str(), &c), CO_E_CLASSSTRING) << text;
        EXPECT_EQ(c, GUID_NULL);
        IID i;
        // The same malformed text has a different error code here than with CLSIDFromString.
        EXPECT_EQ(IIDFromString(w.c_str(), &i), E_INVALIDARG) << text;
    }
    // A non-ASCII character never passes for a hex digit.
    EXPECT_EQ(CLSIDFromString(u"{99CB2611-0709-11D0-946A-000044050E6\uFF10}", nullptr), E_INVALIDARG);
    CLSID c;
    EXPECT_EQ(CLSIDFromString(u"{99CB2611-0709-11D0-946A-000044050E6\uFF10}", &c), CO_E_CLASSSTRING);
    EXPECT_FALSE(kvGuidFromStringA(nullptr, &c));
}

} // namespace
