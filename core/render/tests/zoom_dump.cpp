// Reads zoom cases from stdin and prints what the mapper makes of them, for
// the exact-arithmetic rendition in zoom_oracle.py. One case a line:
//   rect W H cw ch l t r b margin
//   scale n d a b
//   percent W H cw ch l t r b f      (l t r b: the page)
// Output: numerator denominator, view and zoom rectangles.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "kmf/render/mapper.h"

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        CMapper* m = new CMapper();
        CSheetUnit sheet{25400, 0, 0, 0};
        if (kind == "scale") {
            unsigned n, d, a, b;
            in >> n >> d >> a >> b;
            sheet.nWidth = sheet.nHeight = 1000;
            m->OInit(&sheet, nullptr, nullptr);
            m->ZoomSet(n, d, 1);
            m->ZoomScale(a, b);
        } else {
            LONG cw, ch;
            RECT r;
            in >> sheet.nWidth >> sheet.nHeight >> cw >> ch >> r.left >> r.top >> r.right >> r.bottom;
            const RECT client{0, 0, cw, ch};
            m->OInit(&sheet, nullptr, &client);
            if (kind == "rect") {
                int margin;
                in >> margin;
                m->ZoomRect(&r, margin);
            } else {
                float f;
                in >> f;
                m->SetPage(&r);
                m->ZoomPercent(f);
            }
        }
        unsigned n, d;
        m->ZoomGet(&n, &d);
        RECT v, z;
        m->GetView(&v);
        m->GetZoomRect(&z);
        std::printf("%u %u %ld %ld %ld %ld %ld %ld %ld %ld\n", n, d, static_cast<long>(v.left),
                    static_cast<long>(v.top), static_cast<long>(v.right), static_cast<long>(v.bottom),
                    static_cast<long>(z.left), static_cast<long>(z.top), static_cast<long>(z.right),
                    static_cast<long>(z.bottom));
        m->Release();
    }
    return 0;
}
