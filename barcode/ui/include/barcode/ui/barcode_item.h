// The designer's bar-code item: every setting from which a symbol is made
// again, its name and list texts, and when it was created; and its flat form
// in "KBD Document" files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win/types.h"

#include "barcode/ui/flat_bytes.h"

// A flat item, like the document header, stays below this size so that
// every reader's buffer holds it.
inline constexpr size_t kFlatRecordLimit = 8192;

// The symbol's width and height in millimetres that an item keeps (and the
// designer's settings store): 0 to this.
inline constexpr float kItemSizeMaxMm = 10000.0f;

// The bar-width reduction in micrometres, either way: below the narrowest
// module the generators make (about 0.25 mm for an EAN-13 at 76 per cent),
// so every bar and space stays wide enough to read.
inline constexpr float kBarReductionMaxUm = 100.0f;

// A width or height brought into that range; what is no number becomes 0.
inline double ItemSizeMm(double mm)
{
    return mm >= 0 ? (mm <= kItemSizeMaxMm ? mm : double(kItemSizeMaxMm)) : 0.0;
}

class CBarCodeItem {
public:
    CBarCodeItem() = default;
    // The four texts, the code type; key 0 and every other field its default.
    CBarCodeItem(std::string name, std::string content, std::string codeName, std::string createdText, INT code);

    bool operator==(const CBarCodeItem&) const = default;

    // Texts: a text the item never had is empty.
    std::string szName;     // edited by the user; the tree label and the drawn label
    std::string szContent;  // code list: the ISSN or ISBN number, else the data
    std::string szCodeName; // display name of the symbology
    std::string szCreated;  // the time stamp as display text; never stored in files
    INT iKey = 0;           // unique within a document; 0 until added
    INT iCode = 0;          // code type 0-19
    double Xdim = 0.0;      // millimetres, for the freely sized symbologies
    double Ydim = 0.0;
    INT iSizePercent = 0;
    INT iHeightPercent = 100;
    INT iSizeIndex = -1; // -1: none chosen
    std::string szCodeData;
    std::string szAddon;
    std::string szPriceCode;
    BOOL bCheckSum = 1;
    BOOL bHumanReadable = 1;
    BOOL bCropMarks = 0;
    INT iFGColor = 0;        // 0x00BBGGRR
    INT iBGColor = 0xFFFFFF; // 0x00BBGGRR
    std::string szFontName;
    INT iFontSize = 12;
    INT iWeightingFactor = 3;
    float fLWR = 2.5f;
    float fICS = 1.0f;
    INT iQuietZone = 10;
    double fBWR = 0.0; // micrometres
    BOOL bQuietZoneIndicator = 0;
    BOOL bFullBorder = 0;
    INT iReserved1 = 0;
    INT iReserved2 = 0;
    BOOL bShowName = 0;
    INT iNamepos = 3; // 1 left, 2 right, 3 above, 4 below; other values: no label
    std::string szFontNameLabel;
    INT iFontSizeLabel = 12;
    BYTE nCharSet = 1;
    INT iYear = 0; // creation, local time
    INT iMonth = 0;
    INT iDay = 0;
    INT iHour = 0;
    INT iMinute = 0;
    INT iSecond = 0;

    // Whether the name is drawn as a label, and where.
    bool DrawsLabel() const { return bShowName && iNamepos >= 1 && iNamepos <= 4; }

    size_t FlatSize() const;
    // Appends the flat form; the creation text is written empty. 16- and
    // 8-bit fields keep their low bits.
    void WriteFlat(bcui::ByteWriter* out) const;
    // Reads the flat form of a document of that version (the charset byte
    // exists from version 6 on) and rebuilds the creation text from the time
    // stamp. False, with the reader's error, when the bytes end first.
    bool ReadFlat(bcui::ByteReader* in, INT version);

    // Writes (storing) or reads the flat form in buffer; the number of bytes
    // written or consumed, 0 when it does not fit or the bytes end first.
    size_t SerializeFlat(BYTE* buffer, size_t bufferSize, BOOL storing, INT version);
};

// The designer's stored items, in collection order.
using CBarCodeItemList = std::vector<CBarCodeItem>;

// The creation text of a time stamp: the user's long date, one blank, the
// user's time without seconds. Parts that are no valid date or time are left
// out; "" when neither is valid.
std::string FormatCreationText(INT year, INT month, INT day, INT hour, INT minute);
// Stamps the item with the local time (once, when it is added to a list).
void StampCreationTime(CBarCodeItem* item);
