// The document record stream: a whole document, or the selected part of
// one, written as an ordered stream of transport records to a sink, and a
// reader that turns such a stream back into a document. Style ids in a
// stream are the stream's own: styles are numbered in the order they are
// first sent (the built-in ids stay), each is sent once, before every
// record that names it, and the reader translates every id it meets into
// the receiving document's.
#pragma once

#include "kmf/export.h"
#include "kmf/interfaces/record_sink.h"

// The preview record (kind 30) carries its image: the 28-byte header, a
// zero word where older senders put an image handle, then the image block
// (tagMORBITMAPIMAGE, kmf/records/styles.h) of an 8-bit image.
inline constexpr DWORD kPreviewRecordKind = 30;
inline constexpr DWORD kPreviewRecordVersion = 1;
inline constexpr DWORD kPreviewRecordImage = 32;
inline constexpr int kPreviewWidth = 120;
inline constexpr int kPreviewHeight = 90;

// The whole document: preview, settings, palettes, named views, then every
// page with its guidelines, layers and objects. The first sink result below
// 0 ends the walk with it.
KMF_CAPI HRESULT ExportDocumentRecords(IMorRecordSink* sink, void* context, IUnknown* document);
// The same records with the preview's last: every other record goes to
// sink in ExportDocumentRecords' order, then the preview's to preview (none
// when it cannot be made), its frame measured by the walk over the pages.
// For a writer that puts the preview first: it is one pass over the objects.
KMF_CAPI HRESULT ExportDocumentRecordsPreviewLast(IMorRecordSink* sink, IMorRecordSink* preview, void* context,
                                                  IUnknown* document);
// The size of a preview record as the walks make it (0 when no image can
// be made to measure it).
KMF_CAPI DWORD KmfPreviewRecordSize();
// The master page's frame, then the page of the selection with only its
// selected objects; E_UNEXPECTED without a selection.
KMF_CAPI HRESULT ExportSelectionRecords(IMorRecordSink* sink, void* context, IUnknown* document, BOOL withPreview);
// Objects of all pages (group brackets included), or of one page (0 is the
// master page; 0 for a page that does not exist); -1 without a model.
KMF_CAPI int KmfCountDocumentObjects(IUnknown* document);
KMF_CAPI int KmfCountPageObjects(IUnknown* document, int page);

// Reader options.
#define RECORDREADER_WHOLE_DOCUMENT 0x1u // every page, guidelines, settings and palettes

// A sink that executes the records it receives in document, translating the
// stream's style ids. Every record is checked against its size before use.
// KmfFinishRecordReader ends the run (the settings received take effect)
// and releases the reader.
KMF_CAPI HRESULT KmfCreateRecordReader(IUnknown* document, DWORD options, IMorRecordSink** reader);
KMF_CAPI HRESULT KmfFinishRecordReader(IMorRecordSink* reader);
// A record that arrived from outside (a file): available bytes exist at
// record, and the reader reads none beyond them.
KMF_CAPI HRESULT KmfReadRecord(IMorRecordSink* reader, const void* record, DWORD available);
// The bytes a record of this process spans: its counted size, and the name
// that follows a style record's.
KMF_CAPI DWORD KmfRecordExtent(const tagMORTRANSPORTHEADER* record);
