// CColor: colour models, conversions, text forms.
//
// The conversions compute in single precision and truncate toward zero, so
// that values read from settings and palette files map to the same RGB
// values everywhere.
#include "kmf/runtime/color.h"
#include "kmf/records/color.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "palette_registry.h"

namespace {

// Red goes in the low byte, green in the next and blue in the third, so 255, 128, 0 packs to
// 0x0080FF. The masks keep an oversized or negative channel out of its neighbours: 256 becomes 0.
inline DWORD Pack(DWORD r, DWORD g, DWORD b)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// Truncates, so 0.5 gives 127.5 and then 127. The step through a signed 64-bit integer matters
// because converting a negative float straight to an unsigned type is undefined in C++.
inline DWORD ToByte(float channel)
{
    return static_cast<DWORD>(static_cast<std::int64_t>(channel * 255.0f)) & 0xFF;
}

// Palette entries that are themselves references are followed only this
// deep, so that a palette referring to itself cannot recurse without end.
constexpr int kMaxResolveDepth = 4;
// The count spans all CColor objects on the thread, because each nested step of PalettetoRGB runs
// on a different CColor. Being thread-local, lookups on other threads do not use up this thread's
// depth.
thread_local int t_resolveDepth = 0;

// Signed decimal from the start of a token, leading blanks skipped; stops at
// the first non-digit; saturates instead of overflowing.
int ParseNumber(const CKString& token)
{
    const char* p = token;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    std::int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        // Once the value reaches 2^32 further digits are skipped but still consumed, so the 64-bit
        // value cannot overflow. The limits below then bring it into int range: "99999999999" ends
        // as 2147483647. A token without digits gives 0.
        if (value < 0x100000000LL) value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    if (value < -0x80000000LL) value = -0x80000000LL;
    return static_cast<int>(value);
}

// Splits a private copy of the text token by token.
class Tokenizer {
public:
    explicit Tokenizer(const CKString& text) : m_text(text), m_pos(0) {}
    // Returns the text up to the delimiter and moves past the delimiter. Without a further
    // delimiter it returns the rest, and at the end of the text an empty string, so missing fields
    // read as 0 or as an empty name.
    CKString Next(char delimiter)
    {
        const int length = m_text.GetLength();
        if (m_pos >= length) return CKString();
        const char* start = static_cast<const char*>(m_text) + m_pos;
        const char* hit = std::strchr(start, delimiter);
        if (!hit) {
            CKString token = m_text.Mid(m_pos);
            m_pos = length;
            return token;
        }
        const int count = static_cast<int>(hit - start);
        CKString token = m_text.Mid(m_pos, count);
        m_pos += count + 1;
        return token;
    }

private:
    CKString m_text;
    int m_pos;
};

} // namespace

// ---- construction ---------------------------------------------------------

CColor::CColor()
    : CObjBase(), m_nType(COLORTYPE_RGB), m_dwRGB(0), m_dwValue(0), m_pPalette(nullptr), m_dwPaletteSerial(0)
{}

CColor::CColor(DWORD rgb)
    : CObjBase(), m_nType(COLORTYPE_RGB), m_dwRGB(rgb), m_dwValue(rgb), m_pPalette(nullptr), m_dwPaletteSerial(0)
{}

// The cached RGB is set to 0 before DeriveRGB runs, because that is what remains when the type has
// no derivation or a palette lookup fails.
CColor::CColor(unsigned char type, DWORD value)
    : CObjBase(), m_nType(type), m_dwRGB(0), m_dwValue(value), m_pPalette(nullptr), m_dwPaletteSerial(0)
{
    DeriveRGB(type);
}

CColor::CColor(unsigned char type, DWORD value, CKString name)
    : CObjBase(), m_nType(type), m_dwRGB(0), m_dwValue(value), m_pPalette(nullptr), m_strName(name),
      m_dwPaletteSerial(0)
{
    DeriveRGB(type);
}

CColor::CColor(tagCOLORDATA* data)
    : CObjBase(), m_nType(0), m_dwRGB(0), m_dwValue(0), m_pPalette(nullptr), m_dwPaletteSerial(0)
{
    // A null record leaves the colour as initialised above, with type 0 and no RGB derivation.
    if (!data) return;
    m_nType = static_cast<unsigned char>(data->type);
    m_dwValue = data->value;
    m_pPalette = data->palette;
    // The serial has to be taken before DeriveRGB, since resolving a palette reference hands both
    // the pointer and the serial to CopyPaletteEntry.
    m_dwPaletteSerial = kmf::PaletteSerial(m_pPalette);
    m_strName = data->name;
    DeriveRGB(m_nType);
}

CColor::CColor(tagCOLORDATALITE* data)
    : CObjBase(), m_nType(0), m_dwRGB(0), m_dwValue(0), m_pPalette(nullptr), m_dwPaletteSerial(0)
{
    SetCDLite(data);
}

// Reads the form that GetColorString writes. For "R:255,G:128,B:0,Orange" the tokens are "R",
// "255,G", "128,B", "0" and "Orange"; ParseNumber stops at the comma inside a token, which yields
// 255, 128 and 0. The model comes from the type argument, not from the letters in the text.
CColor::CColor(CKString text, unsigned char type)
    : CObjBase(), m_nType(type), m_dwRGB(0), m_dwValue(0), m_pPalette(nullptr), m_dwPaletteSerial(0)
{
    Tokenizer tokens(text);
    tokens.Next(':'); // the model letters
    switch (type) {
    case COLORTYPE_RGB:
    case COLORTYPE_PALETTE: {
        // Each number is read in a statement of its own because Next moves the position. As
        // arguments of a single call their order of evaluation would not be fixed, and the
        // channels could be swapped.
        const int red = ParseNumber(tokens.Next(':'));
        const int green = ParseNumber(tokens.Next(':'));
        const int blue = ParseNumber(tokens.Next(','));
        m_strName = tokens.Next(',');
        m_dwRGB = Pack(red, green, blue);
        // A reference read from text has no palette: it keeps the RGB value
        // it was written with, as the reference of index 0.
        m_dwValue = type == COLORTYPE_RGB ? m_dwRGB : 0;
        break;
    }
    case COLORTYPE_CMYK:
    case COLORTYPE_PAPER: {
        const int cyan = ParseNumber(tokens.Next(':'));
        const int magenta = ParseNumber(tokens.Next(':'));
        const int yellow = ParseNumber(tokens.Next(':'));
        const int black = ParseNumber(tokens.Next(','));
        m_strName = tokens.Next(',');
        // Cyan sits in the top byte and black in the lowest. Percentages 0, 50, 100, 0 give
        // 0x00326400, from which CMYKtoRGB makes 255, 127, 0.
        m_dwValue = (static_cast<DWORD>(cyan & 0xFF) << 24) | (static_cast<DWORD>(magenta & 0xFF) << 16) |
                    (static_cast<DWORD>(yellow & 0xFF) << 8) | static_cast<DWORD>(black & 0xFF);
        m_dwRGB = CMYKtoRGB(m_dwValue);
        break;
    }
    case COLORTYPE_HSB:
    case COLORTYPE_HSL: {
        const int hue = ParseNumber(tokens.Next(':'));
        const int saturation = ParseNumber(tokens.Next(':'));
        const int third = ParseNumber(tokens.Next(','));
        m_strName = tokens.Next(',');
        if (type == COLORTYPE_HSB) {
            m_dwValue = HSB(hue, saturation, third);
            m_dwRGB = HSBtoRGB(m_dwValue);
        } else {
            m_dwValue = HSL(hue, saturation, third);
            m_dwRGB = HSLtoRGB(m_dwValue);
        }
        break;
    }
    default: break;
    }
}

// Copies the cached RGB and the palette serial as they are; nothing is looked up or derived again.
// Both objects then point to the same palette.
CColor::CColor(const CColor& c)
    : CObjBase(), m_nType(c.m_nType), m_dwRGB(c.m_dwRGB), m_dwValue(c.m_dwValue), m_pPalette(c.m_pPalette),
      m_strName(c.m_strName), m_dwPaletteSerial(c.m_dwPaletteSerial)
{}

// The palette pointer is borrowed, so nothing is released here.
CColor::~CColor() {}

CColor& CColor::operator=(const CColor& c)
{
    if (this != &c) {
        m_nType = c.m_nType;
        m_dwRGB = c.m_dwRGB;
        m_dwValue = c.m_dwValue;
        m_pPalette = c.m_pPalette;
        m_dwPaletteSerial = c.m_dwPaletteSerial;
        m_strName = c.m_strName;
    }
    return *this;
}

// Equality covers the model, the stored value, the name and the palette as well as the RGB. A red
// held as RGB therefore differs from the same red converted to CMYK.
int CColor::operator==(CColor c)
{
    return m_nType == c.m_nType && m_dwRGB == c.m_dwRGB && m_dwValue == c.m_dwValue &&
           m_strName.Compare(c.m_strName) == 0 && m_pPalette == c.m_pPalette;
}

int CColor::operator!=(CColor c)
{
    return !(*this == c);
}

// Gives the cached RGB without a palette lookup. For a palette reference GetRGB(1) asks the
// palette again and may return a newer value.
CColor::operator DWORD()
{
    return m_dwRGB;
}

// Works in one direction, from m_dwValue to m_dwRGB, so m_dwValue must be set first. When a
// palette reference cannot be resolved, PalettetoRGB returns m_dwRGB itself and the earlier RGB
// stays.
void CColor::DeriveRGB(DWORD type)
{
    switch (type) {
    case COLORTYPE_RGB: m_dwRGB = m_dwValue; break;
    case COLORTYPE_CMYK:
    case COLORTYPE_PAPER: m_dwRGB = CMYKtoRGB(m_dwValue); break;
    case COLORTYPE_HSB: m_dwRGB = HSBtoRGB(m_dwValue); break;
    case COLORTYPE_HSL: m_dwRGB = HSLtoRGB(m_dwValue); break;
    case COLORTYPE_PALETTE: m_dwRGB = PalettetoRGB(m_dwValue); break;
    case COLORTYPE_NOCOLOR:
        m_dwRGB = 0;
        m_dwValue = 0;
        break;
    default: break; // not derived
    }
}

// ---- setters --------------------------------------------------------------

void CColor::SetRGB(unsigned char red, unsigned char green, unsigned char blue)
{
    SetRGB(Pack(red, green, blue));
}

// A colour of its own (no palette reference) of the given type.
void CColor::SetUnlinked(unsigned char type, DWORD value, DWORD rgb)
{
    m_nType = type;
    m_dwValue = value;
    m_dwRGB = rgb;
    m_pPalette = nullptr;
    m_dwPaletteSerial = 0;
}

// Goes through SetUnlinked, as the CMYK, HSB and HSL setters do: the palette link is dropped, but
// the name is left alone.
void CColor::SetRGB(DWORD rgb)
{
    SetUnlinked(COLORTYPE_RGB, rgb, rgb);
}

void CColor::SetCMYK(unsigned char cyan, unsigned char magenta, unsigned char yellow, unsigned char black)
{
    SetCMYK((static_cast<DWORD>(cyan) << 24) | (static_cast<DWORD>(magenta) << 16) | (static_cast<DWORD>(yellow) << 8) |
            black);
}

void CColor::SetCMYK(DWORD cmyk)
{
    SetUnlinked(COLORTYPE_CMYK, cmyk, CMYKtoRGB(cmyk));
}

void CColor::SetHSB(unsigned short hue, unsigned char saturation, unsigned char brightness)
{
    SetHSB(HSB(hue, saturation, brightness));
}

void CColor::SetHSB(DWORD hsb)
{
    SetUnlinked(COLORTYPE_HSB, hsb, HSBtoRGB(hsb));
}

void CColor::SetHSL(unsigned short hue, unsigned char saturation, unsigned char lightness)
{
    SetHSL(HSL(hue, saturation, lightness));
}

void CColor::SetHSL(DWORD hsl)
{
    SetUnlinked(COLORTYPE_HSL, hsl, HSLtoRGB(hsl));
}

// The pointer and serial are stored before PalettetoRGB because it reads them from the members. If
// the lookup fails, the RGB of the previous colour is kept.
void CColor::SetPalette(CKWPalette* palette, LONG index)
{
    m_nType = COLORTYPE_PALETTE;
    m_dwValue = static_cast<DWORD>(index);
    m_pPalette = palette;
    m_dwPaletteSerial = kmf::PaletteSerial(palette);
    m_dwRGB = PalettetoRGB(m_dwValue);
}

void CColor::SetPalette(DWORD index)
{
    // The argument is evaluated before SetUnlinked runs, so the index is resolved against the
    // palette held until now, and the link is cleared afterwards.
    SetUnlinked(COLORTYPE_PALETTE, index, PalettetoRGB(index));
}

void CColor::SetPalette(unsigned char, LONG)
{
    SetPalette(m_dwValue);
}

// The record carries neither a name nor a serial, so the old name is emptied and the serial is
// fetched anew from the palette pointer. A null record changes nothing.
void CColor::SetCDLite(tagCOLORDATALITE* data)
{
    if (!data) return;
    m_nType = static_cast<unsigned char>(data->type);
    m_dwValue = data->value;
    m_pPalette = data->palette;
    m_dwPaletteSerial = kmf::PaletteSerial(m_pPalette);
    m_strName.Empty();
    DeriveRGB(data->type);
}

// Changes the model while keeping the colour, by converting the cached m_dwRGB. Going from CMYK to
// HSB thus passes through 8-bit RGB and can lose precision. Palette references take the second
// half, where the entry supplies the name or the deleted state.
void CColor::SetType(unsigned char type)
{
    const unsigned char old = m_nType;
    if (type == old) return;
    if (old != COLORTYPE_PALETTE) {
        if (type == COLORTYPE_DELETED) return; // only a palette reference can become a deleted colour
        m_nType = type;
        switch (type) {
        case COLORTYPE_CMYK:
        // Pure red, 0x0000FF, becomes 0x00646400 here: cyan 0, magenta 100, yellow 100, black 0.
        case COLORTYPE_PAPER: m_dwValue = RGBtoCMYK(m_dwRGB); break;
        case COLORTYPE_HSB: m_dwValue = RGBtoHSB(m_dwRGB); break;
        case COLORTYPE_HSL: m_dwValue = RGBtoHSL(m_dwRGB); break;
        case COLORTYPE_PALETTE: m_dwValue = RGBtoPalette(m_dwRGB); break;
        default: m_dwValue = m_dwRGB; break;
        }
        return;
    }
    CColor entry;
    // The entry is fetched while m_dwValue still holds the palette index; the conversions below
    // overwrite it.
    const bool resolved = kmf::CopyPaletteEntry(m_pPalette, m_dwPaletteSerial, static_cast<LONG>(m_dwValue), &entry);
    if (type == COLORTYPE_DELETED) {
        // A reference turns into a deleted colour only if its palette entry is itself marked
        // deleted, and it then takes over the entry's fields. Otherwise the request leaves the
        // colour unchanged.
        if (resolved && entry.m_nType == COLORTYPE_DELETED) {
            m_dwValue = entry.m_dwValue;
            m_dwRGB = entry.m_dwRGB;
            m_strName = entry.m_strName;
            m_nType = entry.m_nType;
            m_pPalette = entry.m_pPalette;
            m_dwPaletteSerial = entry.m_dwPaletteSerial;
        }
        return;
    }
    m_nType = type;
    // GetName asks the palette only while the type is COLORTYPE_PALETTE, so the entry's name has
    // to be copied now or the colour would fall back to its own older name.
    if (resolved) m_strName = entry.m_strName;
    switch (type) {
    case COLORTYPE_RGB: m_dwValue = m_dwRGB; break;
    case COLORTYPE_CMYK:
    case COLORTYPE_PAPER: m_dwValue = RGBtoCMYK(m_dwRGB); break;
    case COLORTYPE_HSB: m_dwValue = RGBtoHSB(m_dwRGB); break;
    case COLORTYPE_HSL: m_dwValue = RGBtoHSL(m_dwRGB); break;
    default: break;
    }
}

void CColor::ConvertToRGB()
{
    SetType(COLORTYPE_RGB);
}
void CColor::ConvertToCMYK()
{
    SetType(COLORTYPE_CMYK);
}
void CColor::ConvertToHSB()
{
    SetType(COLORTYPE_HSB);
}
void CColor::ConvertToHSL()
{
    SetType(COLORTYPE_HSL);
}
void CColor::ConvertToPalette()
{
    SetType(COLORTYPE_PALETTE);
}

// On a palette reference this also renames the entry in the palette, because GetName prefers the
// entry's name to m_strName. The own copy serves when the entry cannot be read.
void CColor::SetName(CKString name)
{
    m_strName = name;
    if (m_nType == COLORTYPE_PALETTE)
        kmf::RenamePaletteEntry(m_pPalette, m_dwPaletteSerial, static_cast<LONG>(m_dwValue), name);
}

// Scales the channels towards black and, for a positive percent, adds a lift that moves them
// towards white. At 50 both factor and lift are 127, so 0 becomes 127 and 255 becomes 254; at -50
// the lift is 0 and 255 becomes 127. The result is a plain RGB colour, whereas 0 percent returns
// early and keeps the model.
void CColor::AdjustBright(int percent)
{
    if (percent == 0) return;
    const float a = static_cast<float>(percent) / 100.0f;
    const int factor = static_cast<int>((1.0 - std::fabs(static_cast<double>(a))) * 255.0);
    const int lift = a > 0.0f ? static_cast<int>(a * 255.0f) : 0;
    const DWORD rgb = ResolvedRGB();
    int channels[3] = {static_cast<int>(GetRed(rgb)), static_cast<int>(GetGreen(rgb)), static_cast<int>(GetBlue(rgb))};
    for (int& ch : channels) {
        ch = ch * factor / 255 + lift;
        // The limits matter beyond 100 percent, where factor turns negative. At 200 percent factor
        // is -255 and lift 510, so a channel of 100 reaches 410 and is cut to 255.
        if (ch < 0) ch = 0;
        if (ch > 255) ch = 255;
    }
    SetRGB(Pack(channels[0], channels[1], channels[2]));
}

// Leaves a plain RGB colour, so inverting twice restores the RGB value but not the former model or
// palette link.
void CColor::Invert()
{
    const DWORD rgb = ResolvedRGB();
    SetRGB(Pack(255 - GetRed(rgb), 255 - GetGreen(rgb), 255 - GetBlue(rgb)));
}

// ---- getters --------------------------------------------------------------

DWORD CColor::ResolvedRGB()
{
    // A palette reference is looked up at each call, so an edited entry shows at once. The cached
    // m_dwRGB is not refreshed by this.
    if (m_nType != COLORTYPE_PALETTE) return m_dwRGB;
    return PalettetoRGB(m_dwValue);
}

unsigned char CColor::GetType()
{
    return m_nType;
}
CKString CColor::GetTypeString()
{
    return GetColorTypeString(m_nType);
}
unsigned char CColor::GetRed()
{
    return static_cast<unsigned char>(GetRed(ResolvedRGB()));
}
unsigned char CColor::GetGreen()
{
    return static_cast<unsigned char>(GetGreen(ResolvedRGB()));
}
unsigned char CColor::GetBlue()
{
    return static_cast<unsigned char>(GetBlue(ResolvedRGB()));
}

// Stored percentages are returned only for COLORTYPE_CMYK. Other models, COLORTYPE_PAPER included,
// are worked out from the RGB value.
DWORD CColor::GetCMYK()
{
    if (m_nType == COLORTYPE_CMYK) return m_dwValue;
    return RGBtoCMYK(ResolvedRGB());
}

unsigned char CColor::GetCyan()
{
    return static_cast<unsigned char>(GetCyan(GetCMYK()));
}
unsigned char CColor::GetMagenta()
{
    return static_cast<unsigned char>(GetMagenta(GetCMYK()));
}
unsigned char CColor::GetYellow()
{
    return static_cast<unsigned char>(GetYellow(GetCMYK()));
}
unsigned char CColor::GetBlack()
{
    return static_cast<unsigned char>(GetBlack(GetCMYK()));
}

unsigned short CColor::GetHue()
{
    return static_cast<unsigned short>(GetHue(m_nType == COLORTYPE_HSB ? m_dwValue : RGBtoHSB(m_dwRGB)));
}
unsigned char CColor::GetSaturation()
{
    return static_cast<unsigned char>(GetSaturation(m_nType == COLORTYPE_HSB ? m_dwValue : RGBtoHSB(m_dwRGB)));
}
unsigned char CColor::GetBrightness()
{
    return static_cast<unsigned char>(GetBrightness(m_nType == COLORTYPE_HSB ? m_dwValue : RGBtoHSB(m_dwRGB)));
}
unsigned short CColor::GetHSLHue()
{
    return static_cast<unsigned short>(GetHSLHue(m_nType == COLORTYPE_HSL ? m_dwValue : RGBtoHSL(m_dwRGB)));
}
unsigned char CColor::GetHSLSaturation()
{
    return static_cast<unsigned char>(GetHSLSaturation(m_nType == COLORTYPE_HSL ? m_dwValue : RGBtoHSL(m_dwRGB)));
}
unsigned char CColor::GetHSLLumidity()
{
    return static_cast<unsigned char>(GetHSLLumidity(m_nType == COLORTYPE_HSL ? m_dwValue : RGBtoHSL(m_dwRGB)));
}

DWORD CColor::GetHSB()
{
    if (m_nType == COLORTYPE_HSB) return m_dwValue;
    return RGBtoHSB(ResolvedRGB());
}

DWORD CColor::GetHSL()
{
    if (m_nType == COLORTYPE_HSL) return m_dwValue;
    return RGBtoHSL(ResolvedRGB());
}

// A colour that is no palette reference also gives 0, the same as a reference to entry 0, so a
// caller has to check GetType to tell them apart.
DWORD CColor::GetPalette()
{
    return m_nType == COLORTYPE_PALETTE ? GetPaletteIndex(m_dwValue) : 0;
}
DWORD CColor::GetPaletteIndex()
{
    return GetPalette();
}
DWORD CColor::GetPaletteNumber()
{
    return GetPaletteNumber(m_dwValue);
}

// Plate 1 is the full colour; plates 2 to 5 show one ink as a grey, and other numbers give white.
// More ink is darker: 0 percent gives 255, 50 percent gives 50 * 255 / 100 = 127 and 100 percent
// gives 0.
DWORD CColor::GetRGB(int plate)
{
    int percent;
    switch (plate) {
    case 1: return ResolvedRGB();
    case 2: percent = GetCyan(); break;
    case 3: percent = GetMagenta(); break;
    case 4: percent = GetYellow(); break;
    case 5: percent = GetBlack(); break;
    default: return 0xFFFFFF;
    }
    const DWORD grey = static_cast<DWORD>((100 - percent) * 255 / 100) & 0xFF;
    return Pack(grey, grey, grey);
}

void CColor::GetCDLite(tagCOLORDATALITE* data)
{
    if (!data) return;
    data->type = m_nType;
    data->value = m_dwValue;
    data->palette = m_pPalette;
}

// The room for the name follows from recordSize, which must cover the fixed fields and at least
// one byte of name. With 4 bytes of room "Red" fits, while "Blue" is cut to "Blu" and FALSE is
// returned. FALSE can therefore mean a filled record with a shortened name as well as an untouched
// one.
BOOL CColor::FillColorData(tagCOLORDATA* data, DWORD recordSize)
{
    if (!data || recordSize <= offsetof(tagCOLORDATA, name)) return FALSE;
    data->type = m_nType;
    data->value = m_dwValue;
    data->palette = m_pPalette;
    const size_t capacity = recordSize - offsetof(tagCOLORDATA, name);
    const size_t length = static_cast<size_t>(m_strName.GetLength());
    const size_t copied = length < capacity ? length : capacity - 1;
    std::memcpy(data->name, static_cast<const char*>(m_strName), copied);
    data->name[copied] = 0;
    return copied == length;
}

// The palette entry's current name wins over the colour's own, which is used when the entry cannot
// be copied.
CKString CColor::GetName()
{
    if (m_nType == COLORTYPE_PALETTE) {
        CColor entry;
        if (kmf::CopyPaletteEntry(m_pPalette, m_dwPaletteSerial, static_cast<LONG>(m_dwValue), &entry))
            return entry.m_strName;
    }
    return m_strName;
}

namespace {

// The colour's components in its model ("C:0,M:0,Y:0,K:0"; RGB for the
// models without components of their own), separated by separator.
CKString ComponentText(CColor& colour, char separator)
{
    CKString text;
    switch (colour.GetType()) {
    case COLORTYPE_CMYK:
    case COLORTYPE_PAPER:
        // The getters return small unsigned types that promote to int in the variable argument
        // list, which is what %i expects.
        text.Format("C:%i%cM:%i%cY:%i%cK:%i", colour.GetCyan(), separator, colour.GetMagenta(), separator,
                    colour.GetYellow(), separator, colour.GetBlack());
        break;
    case COLORTYPE_HSB:
        text.Format("H:%i%cS:%i%cB:%i", colour.GetHue(), separator, colour.GetSaturation(), separator,
                    colour.GetBrightness());
        break;
    case COLORTYPE_HSL:
        text.Format("H:%i%cS:%i%cL:%i", colour.GetHSLHue(), separator, colour.GetHSLSaturation(), separator,
                    colour.GetHSLLumidity());
        break;
    default:
        text.Format("R:%i%cG:%i%cB:%i", colour.GetRed(), separator, colour.GetGreen(), separator, colour.GetBlue());
        break;
    }
    return text;
}

} // namespace

// The comma before the name is written even when the name is empty; the text constructor then
// reads an empty name back.
CKString CColor::GetColorString()
{
    CKString text = ComponentText(*this, ',');
    text += ",";
    text += m_strName;
    return text;
}

CKString CColor::GetColorStringShort()
{
    return ComponentText(*this, ' ');
}

// ---- conversions ----------------------------------------------------------

DWORD CColor::HSBtoRGB(DWORD hsb)
{
    DWORD hue = GetHue(hsb);
    const float S = static_cast<float>(GetSaturation(hsb)) / 100.0f;
    const float V = static_cast<float>(GetBrightness(hsb)) / 100.0f;
    // Without saturation the hue has no effect, so the three channels equal the brightness.
    if (S == 0.0f) {
        const DWORD v = ToByte(V);
        return Pack(v, v, v);
    }
    hue %= 360; // 360 is 0; hues beyond it wrap round the circle
    const float H = static_cast<float>(hue) / 60.0f;
    // The circle is cut into six sectors of 60 degrees; i is the sector, 0 to 5, and f the
    // position within it. In the sector p is the lowest channel, q falls and t rises. Hue 90 at
    // full saturation and brightness gives i = 1, f = 0.5 and q = 0.5, hence 127, 255, 0.
    const int i = static_cast<int>(H) & 0xFF;
    const float f = H - static_cast<float>(i);
    const float p = (1.0f - S) * V;
    const float q = (1.0f - S * f) * V;
    const float t = (1.0f - (1.0f - f) * S) * V;
    float r, g, b;
    switch (i) {
    case 0:
        r = V;
        g = t;
        b = p;
        break;
    case 1:
        r = q;
        g = V;
        b = p;
        break;
    case 2:
        r = p;
        g = V;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = V;
        break;
    case 4:
        r = t;
        g = p;
        b = V;
        break;
    default:
        r = V;
        g = p;
        b = q;
        break;
    }
    return Pack(ToByte(r), ToByte(g), ToByte(b));
}

DWORD CColor::RGBtoHSB(DWORD rgb)
{
    const float r = static_cast<float>(GetRed(rgb)) / 255.0f;
    const float g = static_cast<float>(GetGreen(rgb)) / 255.0f;
    const float b = static_cast<float>(GetBlue(rgb)) / 255.0f;
    const float max = std::fmax(r, std::fmax(g, b));
    const float min = std::fmin(r, std::fmin(g, b));
    const float V = max;
    const float S = max == 0.0f ? 0.0f : (max - min) / max;
    float H = 0.0f;
    // A nonzero S means max is above min, so the divisions by d cannot divide by zero. Greys keep
    // hue 0.
    if (S != 0.0f) {
        const float d = max - min;
        const float rc = (max - r) / d;
        const float gc = (max - g) / d;
        const float bc = (max - b) / d;
        if (r == max)
            H = bc - gc;
        else if (g == max)
            H = 2.0f + rc - bc;
        else
            H = 4.0f + gc - rc;
        H = H * 60.0f;
        // The hue is negative when red leads and blue exceeds green. For 255, 0, 128 it is about
        // -30.1, which becomes 329.9 and is truncated to 329.
        if (H < 0.0f) H += 360.0f;
    }
    return HSB(static_cast<int>(H), static_cast<int>(S * 100.0f), static_cast<int>(V * 100.0f));
}

DWORD CColor::RGBtoHSL(DWORD rgb)
{
    const float r = static_cast<float>(GetRed(rgb)) / 255.0f;
    const float g = static_cast<float>(GetGreen(rgb)) / 255.0f;
    const float b = static_cast<float>(GetBlue(rgb)) / 255.0f;
    const float max = std::fmax(r, std::fmax(g, b));
    const float min = std::fmin(r, std::fmin(g, b));
    const float L = (max + min) / 2.0f;
    // Greys leave here, before the divisions by max - min below. Their lightness is truncated,
    // while the final return rounds to the nearest number.
    if (max == min) return HSL(0, 0, static_cast<int>(L * 100.0f));
    // With max above min neither denominator can be zero: max + min is above 0 and 2 - max - min
    // is too.
    const float S = L <= 0.5f ? (max - min) / (max + min) : (max - min) / (2.0f - max - min);
    const float t = 1.0f / (max - min);
    const float rc = (max - r) * t;
    const float gc = (max - g) * t;
    const float bc = (max - b) * t;
    float H;
    if (r == max)
        H = bc - gc;
    else if (g == max)
        H = 2.0f + rc - bc;
    else
        H = 4.0f + gc - rc;
    H = H * 60.0f;
    if (H < 0.0f) H += 360.0f;
    // Rounding can produce a hue of 360, as for 255, 0, 1, whose hue is about 359.8. HSLtoRGB
    // gives the same result for 360 as for 0.
    return HSL(static_cast<int>(H + 0.5f), static_cast<int>(S * 100.0f + 0.5f), static_cast<int>(L * 100.0f + 0.5f));
}

DWORD CColor::HSLtoRGB(DWORD hsl)
{
    const float H = static_cast<float>(GetHSLHue(hsl));
    const float L = static_cast<float>(GetHSLLumidity(hsl)) / 100.0f;
    const float S = static_cast<float>(GetHSLSaturation(hsl)) / 100.0f;
    if (S == 0.0f) {
        const DWORD v = ToByte(L);
        return Pack(v, v, v);
    }
    // m2 is the highest channel value and m1 the lowest; their mean is the lightness.
    const float m2 = L <= 0.5f ? L * (1.0f + S) : L + S - L * S;
    const float m1 = 2.0f * L - m2;
    // The three channels read one curve at angles 120 degrees apart. For hue 30, saturation 100
    // and lightness 50 the angles are 150, 30 and -90, giving 255, 127, 0. One wrap is enough for
    // hues 0 to 360, whose angles lie between -120 and 480.
    auto channel = [m1, m2](float angle) -> DWORD {
        long double a = angle;
        if (a > 360.0L) a -= 360.0L;
        if (a < 0.0L) a += 360.0L;
        const long double lo = m1;
        const long double hi = m2;
        long double v;
        if (a < 60.0L)
            v = lo + (hi - lo) * a / 60.0L;
        else if (a < 180.0L)
            v = hi;
        else if (a < 240.0L)
            v = lo + (hi - lo) * (240.0L - a) / 60.0L;
        else
            v = lo;
        return static_cast<DWORD>(static_cast<std::int64_t>(v * 255.0L)) & 0xFF;
    };
    return Pack(channel(H + 120.0f), channel(H), channel(H - 120.0f));
}

DWORD CColor::CMYKtoRGB(DWORD cmyk)
{
    const float c = static_cast<float>(GetCyan(cmyk)) / 100.0f;
    const float m = static_cast<float>(GetMagenta(cmyk)) / 100.0f;
    const float y = static_cast<float>(GetYellow(cmyk)) / 100.0f;
    const float k = static_cast<float>(GetBlack(cmyk)) / 100.0f;
    // Black is added to each ink and the sum is capped at full coverage. Without the cap, cyan 80
    // with black 50 would give a negative channel, which ToByte would wrap to a bright value
    // instead of 0.
    auto ink = [k](float part) { return ToByte(1.0f - std::fmin(1.0f, part + k)); };
    return Pack(ink(c), ink(m), ink(y));
}

DWORD CColor::RGBtoCMYK(DWORD rgb)
{
    DWORD c = 255 - GetRed(rgb);
    DWORD m = 255 - GetGreen(rgb);
    DWORD y = 255 - GetBlue(rgb);
    // Black is the part that the three inks share, and it is taken out of each. For 255, 128, 0
    // that part is 0 and the result is 0, 49, 100, 0. Integer division rounds down, so converting
    // back gives green 130 rather than 128.
    DWORD k = c < m ? c : m;
    if (y < k) k = y;
    c -= k;
    m -= k;
    y -= k;
    c = c * 100 / 255;
    m = m * 100 / 255;
    y = y * 100 / 255;
    k = k * 100 / 255;
    return (c << 24) | (m << 16) | (y << 8) | k;
}

DWORD CColor::PalettetoRGB(DWORD index)
{
    // At the limit the chain ends with the cached RGB of the colour reached so far, which is the
    // entry copied one level up.
    if (t_resolveDepth >= kMaxResolveDepth) return m_dwRGB;
    CColor entry;
    if (!kmf::CopyPaletteEntry(m_pPalette, m_dwPaletteSerial, static_cast<LONG>(index), &entry))
        return m_dwRGB; // palette or entry gone: the cached value
    // GetRGB on an entry that is itself a reference comes back into this method, hence the count
    // around the call. It must be lowered again, or later lookups on this thread would stop early.
    ++t_resolveDepth;
    const DWORD rgb = entry.GetRGB(1);
    --t_resolveDepth;
    return rgb;
}

DWORD CColor::RGBtoPalette(DWORD)
{
    return 0;
}

// Hue takes the upper 16 bits: 329, 100, 100 gives 0x01496464. The parts are added without masks,
// so saturation and brightness must each fit in a byte or they carry into the part above.
DWORD CColor::HSB(int hue, int saturation, int brightness)
{
    return (static_cast<DWORD>(hue) << 16) + (static_cast<DWORD>(saturation) << 8) + static_cast<DWORD>(brightness);
}

DWORD CColor::HSL(int hue, int saturation, int lightness)
{
    return HSB(hue, saturation, lightness);
}

DWORD CColor::Palette(CKWPalette*, LONG index)
{
    return static_cast<DWORD>(index);
}

// ---- free functions -------------------------------------------------------

CKString GetColorTypeString(int type)
{
    switch (type) {
    case COLORTYPE_RGB: return CKString("RGB");
    case COLORTYPE_CMYK: return CKString("CMYK");
    case COLORTYPE_HSB: return CKString("HSB");
    case COLORTYPE_HSL: return CKString("HSL");
    case COLORTYPE_PALETTE: return CKString("Palette");
    case COLORTYPE_DELETED: return CKString("Deleted");
    case COLORTYPE_PAPER: return CKString("Paper");
    case COLORTYPE_NOCOLOR: return CKString("No color");
    default: return CKString("Undefined type");
    }
}

// The names must match those of GetColorTypeString for a type to survive the way to text and back.
// Unknown text, "Undefined type" among it, gives COLORTYPE_NOCOLOR.
unsigned char GetColorTypeFromString(CKString text)
{
    static const struct {
        const char* name;
        unsigned char type;
    } kTypes[] = {{"RGB", COLORTYPE_RGB},          {"CMYK", COLORTYPE_CMYK},       {"HSB", COLORTYPE_HSB},
                  {"HSL", COLORTYPE_HSL},          {"Palette", COLORTYPE_PALETTE}, {"Paper", COLORTYPE_PAPER},
                  {"No color", COLORTYPE_NOCOLOR}, {"Deleted", COLORTYPE_DELETED}};
    for (const auto& t : kTypes)
        if (text.Compare(t.name) == 0) return t.type;
    return COLORTYPE_NOCOLOR;
}
