// The designer's bar-code item and its flat form.
#include "barcode/ui/barcode_item.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cstring>
#include <ctime>

using bcui::ByteReader;
using bcui::ByteWriter;

CBarCodeItem::CBarCodeItem(std::string name, std::string content, std::string codeName, std::string createdText,
                           INT code)
    : szName(std::move(name)), szContent(std::move(content)), szCodeName(std::move(codeName)),
      szCreated(std::move(createdText)), iCode(code)
{}

// Runs the whole serialisation into a temporary writer and measures it, so the size cannot drift
// from what WriteFlat produces. The price is a full encoding of each text per call.
size_t CBarCodeItem::FlatSize() const
{
    ByteWriter w;
    WriteFlat(&w);
    return w.Size();
}

// The sequence and width of these writes are the record layout: fields carry no tags, so ReadFlat
// must read the same types in the same order. The layout written here ends with the character-set
// byte, which ReadFlat expects only for versions above 5.
void CBarCodeItem::WriteFlat(ByteWriter* w) const
{
    w->I32(iKey);
    w->Text(szName);
    w->Text(szContent);
    w->Text(szCodeName);
    // ReadFlat consumes a text at this position, so dropping the slot would shift each field after
    // it.
    w->Text(""); // the creation text is derived from the time stamp
    w->F64(Xdim);
    w->F64(Ydim);
    w->I16(iSizePercent);
    w->I16(iHeightPercent);
    w->I16(iSizeIndex);
    w->Text(szCodeData);
    w->Text(szAddon);
    w->Text(szPriceCode);
    w->I32(bCheckSum);
    w->I32(bHumanReadable);
    w->I32(bCropMarks);
    w->I32(iFGColor);
    w->I32(iBGColor);
    w->Text(szFontName);
    w->I16(iFontSize);
    w->I16(iWeightingFactor);
    w->F32(fLWR);
    w->F32(fICS);
    w->I16(iQuietZone);
    w->F64(fBWR);
    w->I32(bQuietZoneIndicator);
    w->I32(bFullBorder);
    w->I32(iReserved1);
    w->I32(iReserved2);
    w->I32(bShowName);
    w->I32(iNamepos);
    w->Text(szFontNameLabel);
    w->I16(iFontSizeLabel);
    w->I16(iYear);
    // The month and the four parts after it keep only their low eight bits, so 300 would be stored
    // as 44. The year goes out as 16 bits.
    w->U8(static_cast<UINT>(iMonth) & 0xFF);
    w->U8(static_cast<UINT>(iDay) & 0xFF);
    w->U8(static_cast<UINT>(iHour) & 0xFF);
    w->U8(static_cast<UINT>(iMinute) & 0xFF);
    w->U8(static_cast<UINT>(iSecond) & 0xFF);
    w->I32(iCode);
    w->U8(nCharSet);
}

bool CBarCodeItem::ReadFlat(ByteReader* r, INT version)
{
    // Read into a copy: a damaged record leaves the item as it was.
    CBarCodeItem item;
    std::string created;
    // The record holds these parts as single bytes, so they land in byte-sized locals and are
    // copied to the item once the read is known to have succeeded.
    BYTE month = 0, day = 0, hour = 0, minute = 0, second = 0;
    r->I32(&item.iKey, "key");
    r->Text(&item.szName, "name");
    r->Text(&item.szContent, "content text");
    r->Text(&item.szCodeName, "code name");
    r->Text(&created, "creation text");
    r->F64(&item.Xdim, "width");
    r->F64(&item.Ydim, "height");
    r->I16(&item.iSizePercent, "size per cent");
    r->I16(&item.iHeightPercent, "height per cent");
    r->I16(&item.iSizeIndex, "size index");
    r->Text(&item.szCodeData, "data");
    r->Text(&item.szAddon, "add-on");
    r->Text(&item.szPriceCode, "price code");
    r->I32(&item.bCheckSum, "check-digit flag");
    r->I32(&item.bHumanReadable, "readable-text flag");
    r->I32(&item.bCropMarks, "crop-mark flag");
    r->I32(&item.iFGColor, "bar colour");
    r->I32(&item.iBGColor, "background colour");
    r->Text(&item.szFontName, "font name");
    r->I16(&item.iFontSize, "font size");
    r->I16(&item.iWeightingFactor, "weighting factor");
    r->F32(&item.fLWR, "wide-to-narrow ratio");
    r->F32(&item.fICS, "character gap");
    r->I16(&item.iQuietZone, "quiet zone");
    r->F64(&item.fBWR, "bar-width reduction");
    r->I32(&item.bQuietZoneIndicator, "quiet-zone indicator flag");
    r->I32(&item.bFullBorder, "bearer frame flag");
    r->I32(&item.iReserved1, "reserved value");
    r->I32(&item.iReserved2, "reserved value");
    r->I32(&item.bShowName, "label flag");
    r->I32(&item.iNamepos, "label position");
    r->Text(&item.szFontNameLabel, "label font name");
    r->I16(&item.iFontSizeLabel, "label font size");
    r->I16(&item.iYear, "year");
    r->U8(&month, "month");
    r->U8(&day, "day");
    r->U8(&hour, "hour");
    r->U8(&minute, "minute");
    r->U8(&second, "second");
    r->I32(&item.iCode, "code type");
    // Records of version 5 and below end before this byte and get character set 1. From version 6
    // on the stored byte replaces it.
    item.nCharSet = 1;
    if (version > 5) r->U8(&item.nCharSet, "character set");
    // One check covers the reads above; no value from the record is used before it.
    if (!r->Ok()) return false;
    item.iMonth = month;
    item.iDay = day;
    item.iHour = hour;
    item.iMinute = minute;
    item.iSecond = second;
    const std::string formatted = FormatCreationText(item.iYear, item.iMonth, item.iDay, item.iHour, item.iMinute);
    // The text is rebuilt in the current locale, so one record can read differently on two
    // machines. The stored text is used only when neither date nor time is valid, such as month 13
    // with hour 25.
    item.szCreated = formatted.empty() ? created : formatted;
    *this = std::move(item);
    return true;
}

// Serves both directions and returns the bytes written or consumed, with 0 for failure. Storing
// ignores the version. When loading, the buffer may be longer than the record: the returned offset
// tells the caller where the next data begins.
size_t CBarCodeItem::SerializeFlat(BYTE* buffer, size_t bufferSize, BOOL storing, INT version)
{
    if (storing) {
        ByteWriter w;
        WriteFlat(&w);
        // The record is built aside first, so a buffer that is too small is left unwritten.
        if (w.Size() > bufferSize) return 0;
        std::memcpy(buffer, w.Bytes().data(), w.Size());
        return w.Size();
    }
    ByteReader r(std::span<const BYTE>(buffer, bufferSize));
    return ReadFlat(&r, version) ? r.Offset() : 0;
}

// The locale's short time format without its seconds field and the separator before it
// (the C locale's short form is "HH:mm:ss").
static QString TimeFormatWithoutSeconds(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The class before the "s" takes the separator but stops at hour, minute and AM/PM letters,
    // quotes and blanks: "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP" becomes "h:mm AP". A blank
    // before a trailing seconds field survives this and is trimmed below.
    format.remove(QRegularExpression(QStringLiteral("[^HhmAaPpt'\\s]*s+")));
    return format.trimmed();
}

// An invalid date or time contributes no text, so 30 February at 10:30 still yields the time. The
// result is empty only when both are invalid, which ReadFlat uses as its signal to fall back.
std::string FormatCreationText(INT year, INT month, INT day, INT hour, INT minute)
{
    const QLocale locale;
    const QDate date(year, month, day);
    const QTime time(hour, minute);
    const QString dateText = date.isValid() ? locale.toString(date, QLocale::LongFormat) : QString();
    const QString timeText = time.isValid() ? locale.toString(time, TimeFormatWithoutSeconds(locale)) : QString();
    if (dateText.isEmpty() && timeText.isEmpty()) return {};
    return (dateText + u' ' + timeText).toStdString();
}

void StampCreationTime(CBarCodeItem* item)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the local structure instead of the static one that localtime shares, so a conversion
    // on another thread cannot overwrite it.
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
    item->iYear = local.tm_year + 1900;
    item->iMonth = local.tm_mon + 1;
    item->iDay = local.tm_mday;
    item->iHour = local.tm_hour;
    item->iMinute = local.tm_min;
    item->iSecond = local.tm_sec;
    // Derived from the parts just set, the same way ReadFlat does it, so a reloaded item shows the
    // same text under the same locale.
    item->szCreated = FormatCreationText(item->iYear, item->iMonth, item->iDay, item->iHour, item->iMinute);
}
