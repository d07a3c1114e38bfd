// Drawing and file helpers of the drawing application: GDI shortcuts that
// make, select and delete their own pen and brush around one call, the
// "none" symbol of empty previews, the file-name check and a folder copy.
#pragma once

#include "win/gdi.h"

class CString;

void DrawLine(HDC dc, int x1, int y1, int x2, int y2, int penStyle, int penWidth, COLORREF colour);
void DrawFrameRect(HDC dc, int left, int top, int right, int bottom, int penStyle, int penWidth, COLORREF colour);
void DrawFilledRect(HDC dc, const RECT* rect, COLORREF colour);
void DrawRect(HDC dc, int left, int top, int right, int bottom, int penStyle, int penWidth, COLORREF penColour,
              COLORREF fillColour);
void DrawPolygon(HDC dc, const POINT* points, int count, int penStyle, int penWidth, COLORREF penColour,
                 COLORREF fillColour);
void ClipToRect(HDC dc, int left, int top, int right, int bottom);

// Images of bitmap 1023: 0 empty fill, 1 empty pen, 2 empty transparency, 3 empty shadow.
enum : int { NONESYMBOL_FILL = 0, NONESYMBOL_PEN = 1, NONESYMBOL_TRANSPARENCY = 2, NONESYMBOL_SHADOW = 3 };
// White box, the image at its centre and a red doubled X; the image comes
// from the resource library in use (AfxGetResourceHandle).
void DrawNoneSymbol(HDC dc, int left, int top, int right, int bottom, int image);

// 1 when name holds none of \ / : * ? " < > |, else 0; the empty name is valid.
int IsValidFileName(const CString& name);
// Every regular file of source (a folder path ending in a separator) copied
// into target, overwriting; single failures are skipped.
void CopyFolderFiles(const char* source, const char* target);
