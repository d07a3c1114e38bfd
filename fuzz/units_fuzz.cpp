// Sizes typed into unit fields are evaluated with the unit keywords of the
// collection (mm, cm, in, pt, pica, pix) and named values: any text must give
// a number or 0, never a trap, whatever unit it is read into.
//
// Input: a byte that picks the target unit (or none), then the text.
#include "kmf/guids.h"
#include "kmf/interfaces/units.h"
#include "runtime_internals.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Units {
    IMorUnitCollection* collection = nullptr;
    IMorUnit* units[6] = {};
    Units()
    {
        kmf::NewUnitCollection()->QueryInterface(IID_IMorUnitCollection, reinterpret_cast<void**>(&collection));
        if (!collection || FAILED(collection->Init())) std::abort();
        const CLSID* ids[6] = {&CLSID_UnitMillimeter, &CLSID_UnitCentimeter, &CLSID_UnitInch,
                               &CLSID_UnitPoint,      &CLSID_UnitPica,       &CLSID_UnitPixel};
        for (int i = 0; i < 6; ++i) collection->FindUnit(ids[i], &units[i]);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Units u;
    if (size < 1 || size > 4097) return 0;
    IMorUnit* target = data[0] % 7 == 6 ? nullptr : u.units[data[0] % 7];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* names[] = {"width", "height", "w"};
    const double values[] = {12.5, -40, 1e308};
    double result = -1;
    if (u.collection->Evaluate(text.c_str(), target, &result, names, values, data[0] & 0x80 ? 0 : 3) != S_OK)
        std::abort();
    // Database units are whole micrometres: converting a result back must not trap.
    if (target && std::isfinite(result)) {
        int db = 0;
        target->FromUnits(&result, &db, 1, nullptr, 0);
        double back = 0;
        target->ToUnits(&db, &back, 1, nullptr, 0);
    }
    return 0;
}
