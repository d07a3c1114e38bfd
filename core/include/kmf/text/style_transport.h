// The exported functions that put styles into documents: styleCreate and
// its typed creators build a style directly in a style table (or a
// document's), styleDelete gives the creator's use back, and the transport
// functions pack a record and send it to a data transfer or a command
// processor, which creates the style on the receiving side.
//
// A failed styleCreate (and typed creator) leaves -1 ("no style") in its id
// out. A transport leaves the record's id field as the receiver left it in
// the id out (when given): the document's style id for a command processor,
// the transport id for a data transfer. Context and flags go to the
// receiver unchanged.
#pragma once

#include "kmf/export.h"
#include "kmf/records/matrix.h"
#include "kmf/records/styles.h"
#include "win/unknwn.h"

struct tagMORTEXTDATA;

// target: a style table or a document.
KMF_CAPI HRESULT styleCreate(LONG* id, IUnknown* target, const CLSID* styleClass, const tagMORTRANSPORTHEADER* record);
KMF_CAPI HRESULT styleDelete(IUnknown* target, LONG id);

KMF_CAPI HRESULT styleCreateBitmap(LONG* id, IUnknown* target, short image);
KMF_CAPI HRESULT styleCreateSimpleSolidPen(LONG* id, IUnknown* target, INT width, COLORREF colour, DWORD flags);
KMF_CAPI HRESULT styleCreateArrow(LONG* id, IUnknown* target, float width, const tagFMEGAPPLINE* outline);
KMF_CAPI HRESULT styleCreatePen(LONG* id, IUnknown* target, DWORD pattern1, DWORD pattern2, INT width, COLORREF colour,
                                INT corner, INT cap, INT miter, DWORD reserved, float angle, float stretch,
                                LONG startArrow, LONG endArrow, DWORD flags);
KMF_CAPI HRESULT styleCreateNullFill(LONG* id, IUnknown* target, DWORD kind, BOOL transform);
KMF_CAPI HRESULT styleCreateGradientFill(LONG* id, IUnknown* target, INT type, float centerX, float centerY,
                                         float angle, INT steps, UINT stopCount, const tagFILLSTOP* stops, DWORD kind,
                                         BOOL transform);
KMF_CAPI HRESULT styleCreateBitmapFill(LONG* id, IUnknown* target, BOOL tiled, INT tileWidth, INT tileHeight,
                                       LONG bitmapStyle, DWORD kind, BOOL transform);
KMF_CAPI HRESULT styleCreateSolidFill(LONG* id, IUnknown* target, COLORREF colour, DWORD kind, BOOL transform);
KMF_CAPI HRESULT styleCreateFont(LONG* id, IUnknown* target, const char* face, DWORD flags, float fontSize,
                                 UINT charSet, LONG fillStyle, LONG outlineStyle, LONG parentStyle);
KMF_CAPI HRESULT styleCreateParagraph(LONG* id, IUnknown* target, DWORD flags, float lineSpacing, LONG fontStyle,
                                      LONG parentStyle);
KMF_CAPI HRESULT styleCreateShadow(LONG* id, IUnknown* target, const tagMORSHADOWSTYLEDATA* shadow);
// Text styles: plain text (stylePackText) or a ready text data block.
KMF_CAPI HRESULT styleCreateText(LONG* id, IUnknown* target, const WCHAR* text, LONG paragraphStyle);
KMF_CAPI HRESULT styleCreateRichText(LONG* id, IUnknown* target, const tagMORTEXTDATA* block);

// target: a data transfer, or else a command processor.
KMF_CAPI HRESULT styleTransportApplyStyles(LONG* id, IUnknown* target, void* context, DWORD flags, const LONG* ids,
                                           const DWORD* slots, UINT count);
KMF_CAPI HRESULT styleTransportApplyColor(LONG* id, IUnknown* target, void* context, DWORD flags, DWORD part,
                                          const tagRECORDCOLOR* colour);
KMF_CAPI HRESULT styleTransportBitmap(LONG* id, IUnknown* target, void* context, DWORD flags, short image);
KMF_CAPI HRESULT styleTransportSimpleSolidPen(LONG* id, IUnknown* target, void* context, DWORD flags, INT width,
                                              COLORREF colour, DWORD penFlags);
KMF_CAPI HRESULT styleTransportArrow(LONG* id, IUnknown* target, void* context, DWORD flags, float width,
                                     const tagFMEGAPPLINE* outline);
KMF_CAPI HRESULT styleTransportPen(LONG* id, IUnknown* target, void* context, DWORD flags, DWORD pattern1,
                                   DWORD pattern2, INT width, COLORREF colour, INT corner, INT cap, INT miter,
                                   DWORD reserved, float angle, float stretch, LONG startArrow, LONG endArrow,
                                   DWORD penFlags);
KMF_CAPI HRESULT styleTransportNullFill(LONG* id, IUnknown* target, void* context, DWORD flags, DWORD kind,
                                        BOOL transform);
KMF_CAPI HRESULT styleTransportGradientFill(LONG* id, IUnknown* target, void* context, DWORD flags, INT type,
                                            float centerX, float centerY, float angle, INT steps, UINT stopCount,
                                            const tagFILLSTOP* stops, DWORD kind, BOOL transform);
KMF_CAPI HRESULT styleTransportBitmapFill(LONG* id, IUnknown* target, void* context, DWORD flags, BOOL tiled,
                                          INT tileWidth, INT tileHeight, LONG bitmapStyle, DWORD kind, BOOL transform);
KMF_CAPI HRESULT styleTransportSolidFill(LONG* id, IUnknown* target, void* context, DWORD flags, COLORREF colour,
                                         DWORD kind, BOOL transform);
KMF_CAPI HRESULT styleTransportFont(LONG* id, IUnknown* target, void* context, DWORD flags, const char* face,
                                    DWORD fontFlags, float fontSize, UINT charSet, LONG fillStyle, LONG outlineStyle,
                                    LONG parentStyle);
KMF_CAPI HRESULT styleTransportParagraph(LONG* id, IUnknown* target, void* context, DWORD flags, DWORD paragraphFlags,
                                         float lineSpacing, LONG fontStyle, LONG parentStyle);
KMF_CAPI HRESULT styleTransportShadow(LONG* id, IUnknown* target, void* context, DWORD flags,
                                      const tagMORSHADOWSTYLEDATA* shadow);
// Text records go with bit 31 of the kind word set: their blocks name
// paragraph and font styles, which a data transfer translates too.
KMF_CAPI HRESULT styleTransportText(LONG* id, IUnknown* target, void* context, DWORD flags, const WCHAR* text,
                                    LONG paragraphStyle);
KMF_CAPI HRESULT styleTransportRichText(LONG* id, IUnknown* target, void* context, DWORD flags,
                                        const tagMORTEXTDATA* block);

// The current text settings of a document's bar (its UI manager's document
// settings group) sent to the document as styles. The font and the
// paragraph always go with transport flags 6, whatever flags says; the
// empty text goes with flags. A target that is no document gives the
// query's error and sends nothing.
// A font: face from item 51 (a font service index), size from 53, character
// set from 52, bold, italic, underline and strikeout from the states of
// 54-57; Arial 36 when the bar says nothing; filled with built-in style 3.
KMF_CAPI HRESULT styleTransportFontFromUI(LONG* id, IUnknown* document, void* context, DWORD flags);
// A paragraph in that font: flags from item 59, line spacing from 136 (1.2
// when the bar says nothing).
KMF_CAPI HRESULT styleTransportParagrapFromUI(LONG* id, IUnknown* document, void* context, DWORD flags, LONG fontStyle);
// A text of one empty paragraph in the paragraph made from the bar's font
// and paragraph settings (style -1 when those could not be sent).
KMF_CAPI HRESULT styleTransportEmptyTextFromUI(LONG* id, IUnknown* document, void* context, DWORD flags);
