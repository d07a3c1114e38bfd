// A generated code built into a document of the core as ordinary drawing
// objects: an optional background rectangle, all bars as one curve, one text
// per human-readable character and the label, in one group and one undo
// step. The objects travel as transport records through the document's data
// transfer, the path clipboard and file import take.
#pragma once

#include "barcode/bc_result.h"

#include "kmf/records/mega_ppline.h"
#include "win/unknwn.h"

struct IMorDataTransfer;
struct IMorView;

// Moved by at (document units), nothing scaled. With a view the code goes to
// the view's page and the document's active layer, else to page 1, layer 0.
// Nothing is built for a result without bars.
void BuildBarCodeObjects(const BarCodeResult* result, IUnknown* document, IMorView* view, const POINT* at);

// The record senders; each gives the put's result.
namespace bcrecords {

inline constexpr DWORD kTargetRecordSize = 36;
inline constexpr DWORD kRectangleRecordSize = 108;
inline constexpr DWORD kTextRecordSize = 136;
inline constexpr DWORD kTextPackSize = 56; // one open line of two points
inline constexpr DWORD kCurveRecordExtra = 100;

// Flags words of the records: members are placed, the closed group is
// selected alone.
inline constexpr DWORD kSelectMade = 2;
inline constexpr DWORD kSelectMadeAlone = 6;

HRESULT PutTargetRecord(IMorDataTransfer* transfer, void* context, int page, int layer);
HRESULT PutGroupBeginRecord(IMorDataTransfer* transfer, void* context);
HRESULT PutGroupEndRecord(IMorDataTransfer* transfer, void* context);
// Corners (left, top), (right, top), (right, bottom), (left, bottom).
HRESULT PutRectangleRecord(IMorDataTransfer* transfer, void* context, LONG fill, const POINT corners[4]);
// The pack's points frame the curve.
HRESULT PutCurveRecord(IMorDataTransfer* transfer, void* context, LONG fill, const tagMEGAPACK* pack);
// rotation 0 upright, 1 a quarter turn reading downward, 2 reading upward.
HRESULT PutTextRecord(IMorDataTransfer* transfer, void* context, LONG text, POINT anchor, DWORD frameFlags,
                      int rotation);

} // namespace bcrecords
