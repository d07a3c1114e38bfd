/*
 * Checks how a barcode item is written to and read from its flat byte record, together with its
 * defaults, its copies, the label condition and the creation text. Filled() supplies an item with
 * distinct values, and RoundTrip() writes an item, reads it back and expects the reader to stop
 * exactly at the end. The record doesn't carry the creation text, which the reader rebuilds from
 * the date and time fields, so whole-item comparisons first adjust that one text in the expected
 * item.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include "barcode/ui/barcode_item.h"

using bcui::ByteReader;
using bcui::ByteWriter;

namespace {

// Failed checks are recorded without stopping the test, so the item comes back even when the read
// failed. The optional consumed receives the reader's final offset, which is the record's length
// in bytes.
CBarCodeItem RoundTrip(const CBarCodeItem& item, INT version = 6, size_t* consumed = nullptr)
{
    ByteWriter w;
    item.WriteFlat(&w);
    std::vector<BYTE> bytes = w.Take();
    // Dropping the last byte gives a valid version 5 record only because the charset is the final
    // field.
    if (version <= 5) bytes.pop_back(); // an old writer had no charset byte
    ByteReader r(bytes);
    CBarCodeItem back;
    EXPECT_TRUE(back.ReadFlat(&r, version)) << r.Error();
    // Leftover bytes would mean that writer and reader disagree on the width or the number of
    // fields, even if the read itself succeeded.
    EXPECT_EQ(r.Remaining(), 0u);
    if (consumed) *consumed = r.Offset();
    return back;
}

// The text lengths and the code type 16 feed the sums and offsets in FlatFormLayout, so a changed
// value here has to be followed there.
CBarCodeItem Filled()
{
    CBarCodeItem item("Name", "Content", "Code 128", "ignored", 16);
    item.iKey = 7;
    item.Xdim = 45.125;
    item.Ydim = -3.5;
    item.iSizePercent = 140;
    item.iHeightPercent = 75;
    item.iSizeIndex = 12;
    // One backslash in memory: seven characters, eight bytes with the terminator.
    item.szCodeData = "A\\FNC1B";
    item.szAddon = "12345";
    item.szPriceCode = "07";
    item.bCheckSum = 0;
    item.bHumanReadable = 0;
    item.bCropMarks = 1;
    item.iFGColor = 0x123456;
    item.iBGColor = 0x00FF00;
    item.szFontName = "DejaVu Sans";
    item.iFontSize = 14;
    item.iWeightingFactor = 7;
    item.fLWR = 2.75f;
    item.fICS = 1.5f;
    item.iQuietZone = 20;
    item.fBWR = -0.1;
    item.bQuietZoneIndicator = 1;
    item.bFullBorder = 1;
    item.iReserved1 = 0x7FFFFFFF;
    item.iReserved2 = -5;
    item.bShowName = 1;
    item.iNamepos = 2;
    item.szFontNameLabel = "Liberation Serif";
    item.iFontSizeLabel = 9;
    item.nCharSet = 204;
    // EveryFieldSurvivesItsFlatForm repeats this date, hour and minute to predict the rebuilt
    // creation text. The seconds are stored but play no part in that text.
    item.iYear = 2021;
    item.iMonth = 2;
    item.iDay = 28;
    item.iHour = 13;
    item.iMinute = 5;
    item.iSecond = 59;
    return item;
}

TEST(BarCodeItem, Defaults)
{
    const CBarCodeItem item;
    EXPECT_EQ(item.iSizeIndex, -1);
    EXPECT_EQ(item.iHeightPercent, 100);
    EXPECT_EQ(item.fLWR, 2.5f);
    EXPECT_EQ(item.fICS, 1.0f);
    EXPECT_EQ(item.iQuietZone, 10);
    EXPECT_EQ(item.iBGColor, 0xFFFFFF);
    EXPECT_EQ(item.iNamepos, 3);
    EXPECT_EQ(item.nCharSet, 1);
    EXPECT_EQ(item.bCheckSum, 1);

    // The constructor's fourth argument becomes the creation text and its fifth the code; the key
    // and the size index keep their defaults.
    const CBarCodeItem made("n", "c", "k", "t", 9);
    EXPECT_EQ(made.szName, "n");
    EXPECT_EQ(made.szCreated, "t");
    EXPECT_EQ(made.iCode, 9);
    EXPECT_EQ(made.iKey, 0);
    EXPECT_EQ(made.iSizeIndex, -1);
}

TEST(BarCodeItem, DefaultItemSurvivesItsFlatForm)
{
    const CBarCodeItem back = RoundTrip(CBarCodeItem());
    CBarCodeItem expected;
    expected.szCreated = back.szCreated; // rebuilt from the time stamp
    EXPECT_EQ(back, expected);
    EXPECT_EQ(back.szName, "");
    EXPECT_EQ(back.szFontNameLabel, "");
}

TEST(BarCodeItem, EveryFieldSurvivesItsFlatForm)
{
    const CBarCodeItem item = Filled();
    const CBarCodeItem back = RoundTrip(item);
    CBarCodeItem expected = item;
    expected.szCreated = FormatCreationText(2021, 2, 28, 13, 5);
    EXPECT_EQ(back, expected);
}

TEST(BarCodeItem, FlatFormLayout)
{
    const CBarCodeItem item = Filled();
    ByteWriter w;
    item.WriteFlat(&w);
    const std::vector<BYTE>& b = w.Bytes();
    // Stops the test on a wrong size, because the checks below index into the bytes.
    ASSERT_EQ(b.size(), item.FlatSize());
    // Key, then the name right after it; the creation text is written empty.
    EXPECT_EQ(b[0], 7);
    // The key takes four bytes, low byte first, so the name starts at offset 4 and runs to its
    // zero terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "Name");
    // Key 4, "Name" 5, "Content" 8 and "Code 128" 9, each text with its terminator, put the
    // creation text at offset 26. A zero there is an empty text, although the item holds
    // "ignored".
    const size_t created = 4 + 5 + 8 + 9;
    EXPECT_EQ(b[created], 0);
    // The charset byte ends the record, the code type before it.
    EXPECT_EQ(b.back(), 204);
    // Four bytes of code type precede the charset byte, so size - 5 is the low byte of the type.
    EXPECT_EQ(b[b.size() - 5], 16);
    // 4 + texts (5 + 8 + 9 + 1) + 16 + 6 + texts (8 + 6 + 3) + 20 + text 12 + 4 + 8 + 2 + 8 + 24 + text 17
    // + 2 + 2 + 5 + 4 + 1
    EXPECT_EQ(b.size(), 4u + 23 + 16 + 6 + 17 + 20 + 12 + 4 + 8 + 2 + 8 + 24 + 17 + 2 + 2 + 5 + 4 + 1);
}

TEST(BarCodeItem, VersionFiveHasNoCharset)
{
    size_t five = 0, six = 0;
    const CBarCodeItem old = RoundTrip(Filled(), 5, &five);
    RoundTrip(Filled(), 6, &six);
    // The item had 204, but without the byte in the record the field stays at its default of 1.
    EXPECT_EQ(old.nCharSet, 1);
    EXPECT_EQ(five + 1, six);
    EXPECT_EQ(old.szCodeData, "A\\FNC1B");
}

// Values too large for their stored width lose the high bits without an error. The font size comes
// back as a signed 16-bit number, 40000 - 65536 = -25536, while the month is one unsigned byte, so
// 0x1FF becomes 255.
TEST(BarCodeItem, NarrowFieldsKeepTheirLowBits)
{
    CBarCodeItem item;
    item.iFontSize = 40000;
    item.iSizeIndex = -1;
    item.iQuietZone = 0x12345;
    item.iMonth = 0x1FF;
    const CBarCodeItem back = RoundTrip(item);
    EXPECT_EQ(back.iFontSize, 40000 - 65536);
    EXPECT_EQ(back.iSizeIndex, -1);
    EXPECT_EQ(back.iQuietZone, 0x2345);
    EXPECT_EQ(back.iMonth, 0xFF); // zero-extended
}

TEST(BarCodeItem, TruncatedRecordIsRefusedAndLeavesTheItem)
{
    ByteWriter w;
    Filled().WriteFlat(&w);
    const std::vector<BYTE> bytes = w.Take();
    // Tries each length from empty to one byte short. From nine bytes on the name is complete in
    // the input, so a reader that filled the item as it went would replace "kept" there.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ByteReader r(std::span<const BYTE>(bytes.data(), cut));
        CBarCodeItem item;
        item.szName = "kept";
        EXPECT_FALSE(item.ReadFlat(&r, 6)) << cut;
        EXPECT_FALSE(r.Ok());
        EXPECT_FALSE(r.Error().empty());
        EXPECT_EQ(item.szName, "kept") << cut;
    }
}

TEST(BarCodeItem, SerializeFlatStaysInItsBuffer)
{
    const CBarCodeItem item = Filled();
    std::vector<BYTE> buffer(item.FlatSize());
    CBarCodeItem copy = item;
    // The third argument picks the direction, 1 to write and 0 to read. The result is the number
    // of bytes handled, or 0 when the buffer is even one byte short.
    EXPECT_EQ(copy.SerializeFlat(buffer.data(), buffer.size() - 1, 1, 6), 0u);
    EXPECT_EQ(copy.SerializeFlat(buffer.data(), buffer.size(), 1, 6), buffer.size());
    CBarCodeItem back;
    // Reads what the successful write above left in the buffer, so the order of these calls
    // matters.
    EXPECT_EQ(back.SerializeFlat(buffer.data(), buffer.size() - 1, 0, 6), 0u);
    EXPECT_EQ(back.SerializeFlat(buffer.data(), buffer.size(), 0, 6), buffer.size());
    EXPECT_EQ(back.szCodeData, item.szCodeData);
}

TEST(BarCodeItem, CopiesOwnTheirTexts)
{
    CBarCodeItem a = Filled();
    CBarCodeItem b;
    b = a;
    b.szCodeData = "changed";
    EXPECT_EQ(a.szCodeData, "A\\FNC1B");
    EXPECT_EQ(b.iYear, 2021);
    EXPECT_EQ(b.nCharSet, 204);
}

TEST(BarCodeItem, LabelOnlyAtItsFourPlaces)
{
    CBarCodeItem item;
    item.bShowName = 1;
    for (INT pos : {0, 5, -1, 10}) {
        item.iNamepos = pos;
        EXPECT_FALSE(item.DrawsLabel()) << pos;
    }
    for (INT pos = 1; pos <= 4; ++pos) {
        item.iNamepos = pos;
        EXPECT_TRUE(item.DrawsLabel()) << pos;
    }
    // The position is still a valid 4 here, so it is the flag alone that turns the label off.
    item.bShowName = 0;
    EXPECT_FALSE(item.DrawsLabel());
}

TEST(BarCodeItem, CreationText)
{
    // The time has hours and minutes but no seconds field, whatever the locale writes.
    for (const char* name : {"C", "en_US", "de_DE", "fr_FR", "ja_JP", "fi_FI"}) {
        // The default locale belongs to the whole process, which is why it is set again after the
        // loop.
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const std::string stamped = FormatCreationText(2024, 5, 17, 21, 30);
        EXPECT_NE(stamped.find("2024"), std::string::npos) << name;
        EXPECT_NE(stamped.find("30"), std::string::npos) << name << ": " << stamped;
        // With 21:30 as the time, a seconds field would show up as "30:00", or as "30.00" where
        // the locale separates with full stops.
        for (const char* seconds : {"30:00", "30.00"})
            EXPECT_EQ(stamped.find(seconds), std::string::npos) << name << ": " << stamped;
    }
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(FormatCreationText(2024, 5, 17, 9, 30), "Friday, 17 May 2024 09:30");
    QLocale::setDefault(QLocale::system());
    const std::string text = FormatCreationText(2024, 5, 17, 9, 30);
    // Two stamps of the same minute give the same text.
    EXPECT_EQ(FormatCreationText(2024, 5, 17, 9, 30), text);
    // An impossible date or time gives an empty text; 30 February is refused as well as hour 25.
    EXPECT_EQ(FormatCreationText(0, 0, 0, 25, 61), "");
    EXPECT_EQ(FormatCreationText(2024, 2, 30, 99, 0), "");

    CBarCodeItem item;
    StampCreationTime(&item);
    EXPECT_GE(item.iYear, 2024);
    EXPECT_GE(item.iMonth, 1);
    EXPECT_LE(item.iMonth, 12);
    // Compares with the item's own fields and not with a second look at the clock, so a minute
    // that ends in between can't fail the test.
    EXPECT_EQ(item.szCreated, FormatCreationText(item.iYear, item.iMonth, item.iDay, item.iHour, item.iMinute));
}

} // namespace
