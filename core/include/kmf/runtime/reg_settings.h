// Registry settings helpers: typed values under the product key
// "Software\KAVREN\Kavren Draw 4", below HKEY_CURRENT_USER (hklm 0) or
// HKEY_LOCAL_MACHINE (any other hklm). Every call opens and closes its keys;
// failures are silent (writes are lost, reads give their defaults).
//
// Numbers are limited to [min, max] only when the two bounds differ; a
// default is limited like a value read. Floats are stored as text ("%16.6f").
// Colours and window placements are keys of their own, key + "\" + name.
#pragma once

#include "kmf/runtime/color.h"
#include "kmf/runtime/kstring.h"

// The core library exports the helpers; a module that compiles them in
// defines KMF_REGSET_API empty to keep them private.
#ifndef KMF_REGSET_API
#define KMF_REGSET_API KMF_API
#endif

KMF_REGSET_API CKString GetRegRoot(int hklm);
// The product key, opened (created when missing) with all access; the caller
// closes it. Null on failure.
KMF_REGSET_API HKEY GetRegRootKey(int hklm);

KMF_REGSET_API void SaveRegInt(CKString key, CKString name, int value, int hklm);
KMF_REGSET_API void SaveRegBOOL(CKString key, CKString name, int value, int hklm);
KMF_REGSET_API void SaveRegFloat(CKString key, CKString name, float value, int hklm);
KMF_REGSET_API void SaveRegString(CKString key, CKString name, CKString value, int hklm);
KMF_REGSET_API void SaveRegColor(CKString key, CKString name, CColor colour, int hklm);
KMF_REGSET_API void SaveRegColor(CKString key, CKString name, DWORD rgb, int hklm);
KMF_REGSET_API void SaveRegWnd(CKString key, CKString name, HWND window, int hklm);
// No value format is fixed for points, rectangles and fonts: these store
// nothing, and LoadRegFont gives its default.
KMF_REGSET_API void SaveRegPoint(CKString key, CKString name, POINT point, int hklm);
KMF_REGSET_API void SaveRegPoint(CKString key, CKString name, int x, int y, int hklm);
KMF_REGSET_API void SaveRegRect(CKString key, CKString name, RECT rect, int hklm);
KMF_REGSET_API void SaveRegRect(CKString key, CKString name, int left, int top, int right, int bottom, int hklm);
KMF_REGSET_API void SaveRegFont(CKString key, CKString name, LOGFONTA font, int hklm);

KMF_REGSET_API int LoadRegInt(CKString key, CKString name, int def, int min, int max, int hklm);
KMF_REGSET_API int LoadRegBOOL(CKString key, CKString name, int def, int hklm);
KMF_REGSET_API float LoadRegFloat(CKString key, CKString name, float def, float min, float max, int hklm);
// A REG_SZ value of any length; a value of another type gives def.
KMF_REGSET_API CKString LoadRegString(CKString key, CKString name, CKString def, int hklm);
KMF_REGSET_API CColor LoadRegColor(CKString key, CKString name, CColor def, int hklm);
KMF_REGSET_API void LoadRegWnd(CKString key, CKString name, HWND window, int hklm);
KMF_REGSET_API LOGFONTA LoadRegFont(CKString key, CKString name, LOGFONTA def, int hklm);
