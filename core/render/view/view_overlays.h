// The overlays a view draws straight into its window: grid dots (XOR, so
// drawing them twice erases them), the master page's guidelines and the
// current page's guidelines (dots set in their colour).
#pragma once

#include "win/gdi.h"
#include "win/unknwn.h"

class CKWDoc;
class CStdNode;
struct IMorMapper;

namespace kmf::render::view {

// The overlays of the given draw-state bits (0x200 grid dots, 0x1000 master
// guidelines, 0x800 the page's guidelines) over area (database units);
// leaving, when given, is a guideline left out.
void DrawOverlayBits(HDC dc, IMorMapper* mapper, IUnknown* document, CKWDoc* model, DWORD bits, int page,
                     const RECT* area, CStdNode* leaving = nullptr);

} // namespace kmf::render::view
