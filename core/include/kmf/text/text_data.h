// The text functions over the text data block (kmf/records/text_data.h): its
// writer's steps, the check of a block from outside (textDataValidate) and
// the readers of its paragraphs, runs and characters.
#pragma once

#include "kmf/export.h"
#include "kmf/records/text_data.h"
#include "win/oleauto.h"
#include "win/unknwn.h"

struct IMorStyleTable;

// 16 + 12 P + 12 R + 2 C; 0 when that does not fit in 32 bits.
KMF_CAPI DWORD textDataCalcSize(DWORD paragraphs, DWORD runs, DWORD chars);
// A new zeroed block laid out with textDataInit; null for a size beyond 32
// bits or no memory.
KMF_CAPI tagMORTEXTDATA* textDataAlloc(DWORD paragraphs, DWORD runs, DWORD chars);
// Header, paragraph 0's run offset and run 0's character offset of a block
// of textDataCalcSize bytes; nothing for null.
KMF_CAPI void textDataInit(tagMORTEXTDATA* block, DWORD paragraphs, DWORD runs, DWORD chars);
// The writer's steps, paragraph after paragraph and run after run: the
// paragraph's run count and offsets, the run's count and character offset.
// An index or a count that would reach outside the block is ignored.
KMF_CAPI void textDataAlloc_AssignParagraph(tagMORTEXTDATA* block, DWORD paragraph, DWORD runs);
KMF_CAPI void textDataAlloc_AssignStage(tagMORTEXTDATA* block, DWORD paragraph, DWORD run, DWORD chars);
// A byte copy of a valid block; null for null or no memory.
KMF_CAPI tagMORTEXTDATA* textDataDuplicate(const tagMORTEXTDATA* block);
KMF_CAPI void textDataFree(tagMORTEXTDATA* block);
// TRUE when the block may be read: its size within cbAvailable and equal to
// that of its counts, the paragraph table, the runs of each paragraph and
// the characters of each run in the writer's order, each inside the block.
KMF_CAPI BOOL textDataValidate(const tagMORTEXTDATA* block, SIZE_T cbAvailable);

// Entries of a valid block; null out of range.
KMF_CAPI tagMORTEXTPARAGRAPH* textDataParagraph(tagMORTEXTDATA* block, DWORD paragraph);
KMF_CAPI tagMORTEXTRUN* textDataRun(tagMORTEXTDATA* block, DWORD paragraph, DWORD run);
KMF_CAPI WCHAR* textDataChars(tagMORTEXTDATA* block, const tagMORTEXTRUN* run);

// The text with every paragraph ending in CR LF (carriage returns left out
// when skip is set); null for null or no memory.
KMF_CAPI BSTR textExtractPlainText(const tagMORTEXTDATA* block, BOOL skipReturns);
// The same for the text style of that id in the document's style table.
KMF_CAPI BSTR textExtractPlainTextFromHSTYLE(IUnknown* document, LONG textStyle, BOOL skipReturns);
// One use more or less of every style id other than -1: each paragraph's
// style, then its runs' fonts. Nothing for a null table or block.
KMF_CAPI void textAddRefStyles(IMorStyleTable* styles, const tagMORTEXTDATA* block);
KMF_CAPI void textReleaseStyles(IMorStyleTable* styles, const tagMORTEXTDATA* block);
// CR LF, LF CR, CR and LF each become one carriage return; null for null.
KMF_CAPI BSTR textStringCnvCRLF2Enter(const WCHAR* text);
// Each carriage return becomes CR (when cr) then LF (when lf).
KMF_CAPI BSTR textStringCnvEnter2CRLF(const WCHAR* text, BOOL cr, BOOL lf);
// 1 when the text holds only tabs, carriage returns, spaces and no-break
// spaces (or nothing), else 0.
KMF_CAPI BOOL textIsEmptyStyleData(const tagMORTEXTDATA* block);
KMF_CAPI BOOL textIsEmptyStyle(IUnknown* document, LONG textStyle);
KMF_CAPI BOOL textIsEmptyText(const WCHAR* text);
