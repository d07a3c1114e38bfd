// CKWPalette: a named, ordered list of colours, all in one colour model,
// kept as CColor payloads of a node server; it reads and writes palette
// files (an INI form, and a raw form of packed RGB values that is only read).
#pragma once

#include "kmf/runtime/color.h"
#include "kmf/runtime/std_server.h"

class KMF_API CKWPalette : public CObjBase {
public:
    CKWPalette();
    // Every colour that refers to this palette resolves to its cached RGB
    // value from now on.
    ~CKWPalette() override;

    void Create(CKString name, unsigned char type, int editable);
    CKString GetName();
    void SetName(CKString name);
    unsigned char GetType();
    void SetType(unsigned char type);
    CKString GetTypeString();
    unsigned char GetTypeFromString(CKString text);
    int GetEditable();
    void SetEditable(int editable);
    unsigned int GetCount();
    CStdServer* GetColors();
    // The entry at index (the palette keeps it); null for an index outside
    // 0 .. count - 1.
    CColor* GetColor(LONG index);
    void SetColor(LONG index, CColor* colour);
    void AddColor(CColor* colour);
    // Takes over the caller's object and its reference; a palette that is
    // not editable refuses, and the object stays the caller's.
    void InsertColor(LONG index, CColor* colour);
    void DeleteColor(LONG index);
    void SetColorsToDeleted();
    void SetColorToDelete(LONG index);
    int GetPaletteNumber();
    void SaveToFile(CKString path);
    void LoadFromFile(CKString path);

private:
    CKWPalette(const CKWPalette&) = delete;
    CKWPalette& operator=(const CKWPalette&) = delete;
    bool RefuseLocked();

    CKString m_strName;
    unsigned char m_nType;
    int m_bEditable;
    CStdServer* m_pColors;
};

KMF_API CStdServer* GetPaletteServer();
KMF_API CKWPalette* GetSelectedPalette();
// Library shut-down calls it; palettes live in their documents, so there is
// nothing global to remove.
KMF_CAPI void UninstallPalettes();
