// CColor: the colour value of the suite. A colour is held in one model (RGB,
// CMYK, HSB, HSL, a palette reference, or one of the special kinds deleted,
// paper, no colour) together with the RGB value that draws it, an optional
// name and, for a palette reference, the palette it points into.
//
// Palette references: the palette pointer is neither owned nor counted. It
// is resolved only while that palette is alive and the index lies inside it;
// a reference whose palette or entry has gone resolves to its cached RGB
// value (the entry's value when the reference was set), so it never reads
// freed memory.
#pragma once

#include "kmf/records/color.h"
#include "kmf/runtime/kstring.h"
#include "kmf/runtime/obj_base.h"

class KMF_API CColor : public CObjBase {
public:
    CColor();
    CColor(DWORD rgb);
    CColor(unsigned char type, DWORD value);
    CColor(unsigned char type, DWORD value, CKString name);
    CColor(tagCOLORDATA* data);
    CColor(tagCOLORDATALITE* data);
    // Reads the text form of a palette file, by the given type.
    CColor(CKString text, unsigned char type);
    CColor(const CColor& c);
    ~CColor() override;

    CColor& operator=(const CColor& c);
    int operator==(CColor c);
    int operator!=(CColor c);
    // The RGB value as stored (a palette reference is not resolved again).
    operator DWORD();

    // Setters keep the name and clear the palette pointer unless stated.
    void SetRGB(unsigned char red, unsigned char green, unsigned char blue);
    void SetRGB(DWORD rgb);
    void SetCMYK(unsigned char cyan, unsigned char magenta, unsigned char yellow, unsigned char black);
    void SetCMYK(DWORD cmyk);
    void SetHSB(unsigned short hue, unsigned char saturation, unsigned char brightness);
    void SetHSB(DWORD hsb);
    void SetHSL(unsigned short hue, unsigned char saturation, unsigned char lightness);
    void SetHSL(DWORD hsl);
    // A reference to entry index of palette (kept, not counted).
    void SetPalette(CKWPalette* palette, LONG index);
    // Reference by index through the palette the colour had; the pointer is
    // cleared afterwards, so the reference keeps the RGB value it got now.
    void SetPalette(DWORD index);
    // Keeps the index the colour had; both arguments are ignored.
    void SetPalette(unsigned char paletteNumber, LONG index);
    void SetCDLite(tagCOLORDATALITE* data);
    void SetType(unsigned char type);
    void ConvertToRGB();
    void ConvertToCMYK();
    void ConvertToHSB();
    void ConvertToHSL();
    void ConvertToPalette();
    void SetName(CKString name);
    void AdjustBright(int percent);

    unsigned char GetType();
    CKString GetTypeString();
    unsigned char GetRed();
    unsigned char GetGreen();
    unsigned char GetBlue();
    unsigned char GetCyan();
    unsigned char GetMagenta();
    unsigned char GetYellow();
    unsigned char GetBlack();
    unsigned short GetHue();
    unsigned char GetSaturation();
    unsigned char GetBrightness();
    unsigned short GetHSLHue();
    unsigned char GetHSLSaturation();
    unsigned char GetHSLLumidity();
    DWORD GetCMYK();
    DWORD GetHSB();
    DWORD GetHSL();
    DWORD GetPalette();
    DWORD GetPaletteIndex();
    DWORD GetPaletteNumber();
    // Plate 1 the colour, 2-5 the separation grey of cyan, magenta, yellow,
    // black; any other plate white.
    DWORD GetRGB(int plate);
    void GetCDLite(tagCOLORDATALITE* data);
    // Writes the record and as much of the name as fits in a record of
    // recordSize bytes in all (always terminated). Returns FALSE, with the
    // name cut, when the name did not fit or the record cannot hold the
    // fixed fields (nothing is written then).
    BOOL FillColorData(tagCOLORDATA* data, DWORD recordSize);
    CKString GetName();
    CKString GetColorString();
    CKString GetColorStringShort();

    // Conversions, without side effects on the object.
    DWORD HSBtoRGB(DWORD hsb);
    DWORD RGBtoHSB(DWORD rgb);
    DWORD HSLtoRGB(DWORD hsl);
    DWORD RGBtoHSL(DWORD rgb);
    DWORD CMYKtoRGB(DWORD cmyk);
    DWORD RGBtoCMYK(DWORD rgb);
    DWORD PalettetoRGB(DWORD index);
    DWORD RGBtoPalette(DWORD rgb);
    DWORD HSB(int hue, int saturation, int brightness);
    DWORD HSL(int hue, int saturation, int lightness);
    DWORD Palette(CKWPalette* palette, LONG index);

    // For the colour transform: 255 minus each resolved component, as RGB.
    void Invert();

    // The palette pointer as held (meaningful for palette references).
    CKWPalette* GetPalettePointer() const { return m_pPalette; }

private:
    friend class CKWPalette; // writes entry names as a file keeps them

    static DWORD GetRed(DWORD v) { return v & 0xFF; }
    static DWORD GetGreen(DWORD v) { return (v >> 8) & 0xFF; }
    static DWORD GetBlue(DWORD v) { return (v >> 16) & 0xFF; }
    static DWORD GetCyan(DWORD v) { return v >> 24; }
    static DWORD GetMagenta(DWORD v) { return (v >> 16) & 0xFF; }
    static DWORD GetYellow(DWORD v) { return (v >> 8) & 0xFF; }
    static DWORD GetBlack(DWORD v) { return v & 0xFF; }
    static DWORD GetHue(DWORD v) { return (v >> 16) & 0xFFFF; }
    static DWORD GetHSLHue(DWORD v) { return (v >> 16) & 0xFFFF; }
    static DWORD GetSaturation(DWORD v) { return (v >> 8) & 0xFF; }
    static DWORD GetHSLSaturation(DWORD v) { return (v >> 8) & 0xFF; }
    static DWORD GetBrightness(DWORD v) { return v & 0xFF; }
    static DWORD GetHSLLumidity(DWORD v) { return v & 0xFF; }
    static DWORD GetPaletteIndex(DWORD v) { return v; }
    static DWORD GetPaletteNumber(DWORD) { return 0; }

    // The RGB value of a palette reference, resolved through its palette when
    // that is alive and holds the index, else the cached value.
    DWORD ResolvedRGB();
    void DeriveRGB(DWORD type);
    void SetUnlinked(unsigned char type, DWORD value, DWORD rgb);

    unsigned char m_nType;
    DWORD m_dwRGB;
    DWORD m_dwValue;
    CKWPalette* m_pPalette;
    CKString m_strName;
    // Serial number of the palette when the reference was set, so that a new
    // palette at a freed palette's address is not taken for the old one.
    DWORD m_dwPaletteSerial;
};

KMF_API CKString GetColorTypeString(int type);
KMF_API unsigned char GetColorTypeFromString(CKString text);
