// Display units and the unit collection.
#include "kmf/runtime/calc.h"
#include "kmf/interfaces/units.h"
#include "kmf/guids.h"

#include "kmf/runtime/ds_list.h"
#include "kmf/internal/runtime/service_objects.h"
#include "kmf/internal/runtime/string_resource.h"
#include "win/com_object.h"
#include "win/sync.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

// One unit's fixed data. dbPerUnit is the number of database units in one display unit; with 1000
// to the millimetre, an inch has 25400. The fine step and its decimals serve GetEditStep kind 1,
// the other pair any other kind.
struct UnitRow {
    const CLSID* clsid;
    double dbPerUnit;
    UINT longNameId;
    const char* longName;
    const char* shortName;
    int inchBased;
    float fineStep;
    BYTE fineDecimals;
    float step;
    BYTE decimals;
};

// Kinds 1-6; the short name's string id is the long name's minus one.
const UnitRow kUnits[6] = {
    {&CLSID_UnitMillimeter, 1000.0, 2314, "millimeters", "mm", 0, 0.1f, 2, 1.0f, 2},
    {&CLSID_UnitCentimeter, 10000.0, 2310, "centimeters", "cm", 0, 0.01f, 3, 0.1f, 2},
    {&CLSID_UnitInch, 25400.0, 2312, "inches", "in", 1, 0.01f, 3, 0.25f, 3},
    {&CLSID_UnitPoint, 25400.0 / 72.0, 2320, "points", "pt", 1, 0.1f, 2, 1.0f, 1},
    {&CLSID_UnitPica, 25400.0 / 6.0, 2316, "picas", "pica", 1, 0.1f, 2, 1.0f, 1},
    {&CLSID_UnitPixel, 25400.0 / 96.0, 2318, "pixels", "pix", 0, 1.0f, 1, 5.0f, 0},
};

// A double truncated toward zero into a 32-bit integer, saturating rather
// than overflowing for lengths no document can hold.
int TruncateToInt(double value)
{
    // NaN compares false with both limits, so without this test it would reach the cast, whose
    // result is then undefined.
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    // Both limits are exact as doubles, so the cast below only sees values that fit.
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

int SaturatingAdd(int a, int b)
{
    // The sum is formed in 64 bits, where two ints cannot overflow, and is then clamped.
    const long long sum = static_cast<long long>(a) + b;
    if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(sum);
}

class CMeasureUnit final : public KvComObject<CMeasureUnit, KvIids<IMorUnit, IID_IMorUnit>> {
public:
    explicit CMeasureUnit(int kind)
    {
        // An unknown kind becomes a millimetre unit instead of failing, so m_kind - 1 is a valid
        // row from here on.
        m_kind = (kind >= 1 && kind <= 6) ? kind : 1;
        const UnitRow& row = kUnits[m_kind - 1];
        LoadName(row.longNameId, row.longName, m_longName, sizeof m_longName);
        LoadName(row.longNameId - 1, row.shortName, m_shortName, sizeof m_shortName);
        m_dbPerUnit = row.dbPerUnit;
        m_unitsPerDb = 1.0 / row.dbPerUnit;
    }

    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid || !ValidKind()) return E_INVALIDARG;
        *clsid = *kUnits[m_kind - 1].clsid;
        return S_OK;
    }
    // The returned text lies inside this object and lasts only as long as the unit does; the same
    // goes for GetShortName.
    STDMETHODIMP GetName(const char** name) override
    {
        if (!name) return E_INVALIDARG;
        *name = m_longName;
        return S_OK;
    }
    STDMETHODIMP GetShortName(const char** name) override
    {
        if (!name) return E_INVALIDARG;
        *name = m_shortName;
        return S_OK;
    }
    STDMETHODIMP ToUnits(const int* values, double* out, unsigned count, const int* origin, int flags) override
    {
        if (!values || !out) return E_INVALIDARG;
        // y selects origin[1] instead of origin[0]. Without UNIT_ALTERNATE, every value is
        // measured from the same axis.
        bool y = (flags & UNIT_FIRST_Y) != 0;
        for (unsigned i = 0; i < count; ++i) {
            // Held as a double, so that the subtraction below cannot overflow an int when value
            // and origin are far apart.
            const double o = origin ? origin[y ? 1 : 0] : 0.0;
            out[i] = (static_cast<double>(values[i]) - o) * m_unitsPerDb;
            if (flags & UNIT_ALTERNATE) y = !y;
        }
        return S_OK;
    }
    STDMETHODIMP FromUnits(const double* values, int* out, unsigned count, const int* origin, int flags) override
    {
        if (!values || !out) return E_INVALIDARG;
        bool y = (flags & UNIT_FIRST_Y) != 0;
        for (unsigned i = 0; i < count; ++i) {
            const int o = origin ? origin[y ? 1 : 0] : 0;
            // Truncation comes before the origin is added, so it works on the distance and not on
            // the position. For -0.5 pt and origin 400, -176.39 becomes -176 and the result is
            // 224; adding first would give 223.
            out[i] = SaturatingAdd(TruncateToInt(values[i] * m_dbPerUnit), o);
            if (flags & UNIT_ALTERNATE) y = !y;
        }
        return S_OK;
    }
    STDMETHODIMP GetRulerSteps(double minStep, double* step, int* div1, int* div2, int* div3) override;
    STDMETHODIMP IsInchBased(int* result) override
    {
        if (!result || !ValidKind()) return E_INVALIDARG;
        *result = kUnits[m_kind - 1].inchBased;
        return S_OK;
    }
    STDMETHODIMP Reserved(void*, void*) override { return E_NOTIMPL; }
    // This kind selects the step and has nothing to do with the unit's own kind. Either output may
    // be null.
    STDMETHODIMP GetEditStep(int kind, float* step, BYTE* decimals) override
    {
        float s = 1.0f;
        BYTE d = 2;
        if (ValidKind()) {
            const UnitRow& row = kUnits[m_kind - 1];
            s = kind == 1 ? row.fineStep : row.step;
            d = kind == 1 ? row.fineDecimals : row.decimals;
        }
        if (step) *step = s;
        if (decimals) *decimals = d;
        return S_OK;
    }

    const char* ShortName() const { return m_shortName; }

private:
    static void LoadName(UINT id, const char* fallback, char* buffer, int size)
    {
        if (kmf::LoadResourceString(id, buffer, size) > 0) return;
        // strncpy writes no terminator when the text fills the space, so the last byte is set
        // separately.
        std::strncpy(buffer, fallback, static_cast<size_t>(size) - 1);
        buffer[size - 1] = 0;
    }
    bool ValidKind() const { return m_kind >= 1 && m_kind <= 6; }

    int m_kind;
    char m_longName[32];
    char m_shortName[16];
    double m_dbPerUnit;
    double m_unitsPerDb;
};

HRESULT CMeasureUnit::GetRulerSteps(double minStep, double* step, int* div1, int* div2, int* div3)
{
    // The outputs are cleared before the arguments are checked, so a failed call leaves zeros
    // rather than old values.
    if (step) *step = 0.0;
    if (div1) *div1 = 0;
    if (div2) *div2 = 0;
    if (div3) *div3 = 0;
    // A step that is not positive would never scale into range.
    if (!step || !div1 || !div2 || !div3 || !ValidKind() || !(minStep > 0.0) || !std::isfinite(minStep))
        return E_INVALIDARG;
    auto set = [&](double s, int a, int b, int c) {
        *step = s;
        *div1 = a;
        *div2 = b;
        *div3 = c;
    };
    // Each branch rounds minStep up to a step that suits the unit and picks the three divisions
    // that go with it.
    switch (m_kind) {
    case 1:
    case 2:
    case 6: {
        // minStep is brought into 1 to 10 by powers of ten and rounded up to 2, 5 or 10. For 37, m
        // is 3.7 and scale 10, giving 50; for 120, m is 1.2 and scale 100, giving 200.
        double m = minStep;
        double scale = 1.0;
        while (m > 10.0) {
            m /= 10.0;
            scale *= 10.0;
        }
        while (m < 1.0) {
            m *= 10.0;
            scale /= 10.0;
        }
        if (m <= 2.0)
            set(2.0 * scale, 2, 0, 5);
        else if (m > 5.0)
            set(10.0 * scale, 2, 0, 5);
        else
            set(5.0 * scale, 0, 5, 2);
        break;
    }
    case 3:
    case 5: {
        // The same idea with powers of two. The range still ends at 10, so an m above 8 needs the
        // factor 16: 9 gives 16, while 12 becomes m = 6 with scale 2 and gives 8 * 2 = 16.
        double m = minStep;
        double scale = 1.0;
        while (m > 10.0) {
            m /= 2.0;
            scale *= 2.0;
        }
        while (m < 1.0) {
            m *= 2.0;
            scale /= 2.0;
        }
        const double factor = m <= 2.0 ? 2.0 : m <= 4.0 ? 4.0 : m <= 8.0 ? 8.0 : 16.0;
        const double s = factor * scale;
        // Kind 5 has different divisions on either side of a whole unit: 0.3 is doubled twice to
        // 1.2, giving 2 * 0.25 = 0.5 and the divisions 3, 2, 2.
        if (m_kind == 3)
            set(s, 2, 2, 2);
        else if (s >= 1.0)
            set(s, 2, 2, 3);
        else
            set(s, 3, 2, 2);
        break;
    }
    case 4:
        if (minStep <= 1.0) {
            // Halves from 2 as long as the half is still above minStep. For 0.3 this passes 1 and
            // stops at 0.5, since 0.25 would be too small; for exactly 1 it stays at 2.
            double s = 2.0;
            while (s / 2.0 > minStep) s /= 2.0;
            if (s >= 1.0)
                set(s, 0, 2, 3);
            else
                set(s, 0, 2, 2);
        } else if (minStep <= 12.0) {
            set(minStep <= 3.0 ? 3.0 : minStep <= 6.0 ? 6.0 : 12.0, 0, 2, 3);
        } else if (minStep <= 36.0) {
            set(36.0, 0, 3, 2);
        } else if (minStep <= 72.0) {
            set(72.0, 0, 2, 3);
        } else {
            // Doubles from 144 until minStep is reached: 300 passes 144 and 288 and ends at 576.
            double s = 144.0;
            while (s < minStep) s *= 2.0;
            set(s, 0, 2, 2);
        }
        break;
    }
    return S_OK;
}

class CUnitCollection;

// What the keyword handlers get while Evaluate runs.
struct EvalBlock {
    // The block lives on Evaluate's stack and owns nothing, so a handler must not keep it or its
    // pointers after the call.
    CUnitCollection* collection;
    // When null, a number with a unit suffix keeps the value it was typed with.
    IMorUnit* target;
    const char* const* names;
    const double* values;
    unsigned count;
};

// Owns the six units through a list with one reference each, and a keyword table whose words point
// into those units. The two are therefore built and freed together.
class CUnitCollection final : public KvComObject<CUnitCollection, KvIids<IMorUnitCollection, IID_IMorUnitCollection>> {
public:
    // The units exist only after Init. Until then lookups fail and enumeration ends at once, but
    // the current unit can already be read and set.
    CUnitCollection() { m_current = CLSID_UnitMillimeter; }
    ~CUnitCollection() { FreeAll(); }

    STDMETHODIMP Init() override
    {
        // A repeated Init releases the old units, so positions and unit pointers from an earlier
        // enumeration must not be used afterwards. The current unit is kept.
        FreeAll();
        m_units = dsDListCreate();
        // Six suffixes and one empty entry, through which Evaluate links the names of its caller.
        m_keywords = new (std::nothrow) calKWItem[7];
        if (!m_units || !m_keywords) return E_OUTOFMEMORY;
        // Clearing the whole table first leaves null entries, not random ones, if the loop below
        // returns early.
        for (int i = 0; i < 7; ++i) m_keywords[i] = calKWItem{nullptr, nullptr, nullptr};
        for (int kind = 1; kind <= 6; ++kind) {
            CMeasureUnit* unit = new (std::nothrow) CMeasureUnit(kind);
            if (!unit) return E_OUTOFMEMORY;
            unit->AddRef();
            // The pointer is converted to IMorUnit* before it becomes an integer, because it is
            // read back as that type and the class address might differ from the interface
            // address.
            if (!dsDListAdd(m_units, nullptr, 0, reinterpret_cast<ULONG_PTR>(static_cast<IMorUnit*>(unit)))) {
                unit->Release();
                return E_OUTOFMEMORY;
            }
            // The keyword borrows the unit's own name buffer, which the list's reference keeps
            // alive.
            m_keywords[kind - 1] = calKWItem{unit->ShortName(), &UnitSuffix, nullptr};
        }
        return S_OK;
    }
    STDMETHODIMP FindUnit(const CLSID* clsid, IMorUnit** unit) override
    {
        if (!unit) return E_INVALIDARG;
        *unit = nullptr;
        if (!clsid || !m_units) return E_FAIL;
        ULONG_PTR data = 0;
        for (dsDListNode* node = dsDListFirst(m_units, &data); node; node = dsDListNext(node, &data)) {
            IMorUnit* candidate = reinterpret_cast<IMorUnit*>(data);
            CLSID id;
            if (SUCCEEDED(candidate->GetClassID(&id)) && id == *clsid) {
                // The caller gets a reference of its own here, unlike in the enumeration methods.
                candidate->AddRef();
                *unit = candidate;
                return S_OK;
            }
        }
        return E_FAIL;
    }
    STDMETHODIMP GetCurrentUnit(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = m_current;
        return S_OK;
    }
    STDMETHODIMP SetCurrentUnit(const CLSID* clsid) override
    {
        // The id is not looked up in the list, and null leaves the current unit unchanged; both
        // cases return S_OK.
        if (clsid) m_current = *clsid;
        return S_OK;
    }
    STDMETHODIMP GetFirstUnit(void** position, CLSID* clsid, IMorUnit** unit) override
    {
        if (!position) return E_INVALIDARG;
        ULONG_PTR data = 0;
        // The position handed to the caller is the list node itself.
        dsDListNode* node = m_units ? dsDListFirst(m_units, &data) : nullptr;
        return Report(node, data, position, clsid, unit);
    }
    STDMETHODIMP GetNextUnit(void** position, CLSID* clsid, IMorUnit** unit) override
    {
        if (!position) return E_INVALIDARG;
        ULONG_PTR data = 0;
        // A null position, as left by the end of an enumeration, yields S_FALSE again.
        dsDListNode* node = *position ? dsDListNext(static_cast<dsDListNode*>(*position), &data) : nullptr;
        return Report(node, data, position, clsid, unit);
    }
    STDMETHODIMP Evaluate(const char* text, IMorUnit* target, double* result, const char* const* names,
                          const double* values, unsigned count) override;

private:
    // Shared ending of both enumeration methods. At the end the position becomes null while clsid
    // and unit keep their old values; otherwise the unit is lent without a reference.
    static HRESULT Report(dsDListNode* node, ULONG_PTR data, void** position, CLSID* clsid, IMorUnit** unit)
    {
        *position = node;
        if (!node) return S_FALSE;
        IMorUnit* u = reinterpret_cast<IMorUnit*>(data);
        if (clsid) u->GetClassID(clsid);
        if (unit) *unit = u;
        return S_OK;
    }

    void FreeAll()
    {
        if (m_units) {
            // Removing a node returns its data, so the list's reference can be released directly.
            while (dsDListNode* node = dsDListFirst(m_units, nullptr))
                reinterpret_cast<IMorUnit*>(dsDListRemove(m_units, node))->Release();
            dsDListDelete(m_units);
            m_units = nullptr;
        }
        delete[] m_keywords;
        m_keywords = nullptr;
    }

    // A unit suffix: the top operand, written in the suffix's unit, becomes a
    // value of the target unit (through whole database units).
    static int UnitSuffix(double* top, int* replaceTop, char* word, double*, calKWItem*, void* user, const char*)
    {
        const EvalBlock* block = static_cast<const EvalBlock*>(user);
        if (!block || !block->target) return 0;
        ULONG_PTR data = 0;
        for (dsDListNode* node = dsDListFirst(block->collection->m_units, &data); node;
             node = dsDListNext(node, &data)) {
            IMorUnit* unit = reinterpret_cast<IMorUnit*>(data);
            const char* shortName = nullptr;
            // Only the length of the short name is compared, so word may continue after it, and
            // the first match in list order wins. Among the built-in short names none is the
            // beginning of another.
            if (FAILED(unit->GetShortName(&shortName)) || !shortName || !*shortName ||
                std::strncmp(word, shortName, std::strlen(shortName)) != 0)
                continue;
            unit->AddRef();
            int db = 0;
            double converted = 0.0;
            // Rounding through an int is visible in the result: 2 pixels are 529.17 database
            // units, cut to 529, which makes 0.529 mm. An inch is exactly 25400 and becomes 25.4
            // mm.
            unit->FromUnits(top, &db, 1, nullptr, 0);
            block->target->ToUnits(&db, &converted, 1, nullptr, 0);
            *top = converted;
            *replaceTop = 1;
            unit->Release();
            break;
        }
        return 0;
    }

    static int NamedValue(double*, int*, char*, double* result, calKWItem*, void* user, const char* name)
    {
        const EvalBlock* block = static_cast<const EvalBlock*>(user);
        if (!block || !name) return 0;
        for (unsigned i = 0; i < block->count; ++i) {
            // Names must match exactly, including case, and of two equal names the first supplies
            // the value. A return of 1 goes with a value stored in result, and 0 leaves it alone.
            if (block->names[i] && std::strcmp(name, block->names[i]) == 0) {
                *result = block->values[i];
                return 1;
            }
        }
        return 0;
    }

    dsDList* m_units = nullptr;
    calKWItem* m_keywords = nullptr;
    CLSID m_current;
};

HRESULT CUnitCollection::Evaluate(const char* text, IMorUnit* target, double* result, const char* const* names,
                                  const double* values, unsigned count)
{
    if (!result) return E_INVALIDARG;
    calKWItem* extra = nullptr;
    // Names are used only if both arrays are given. Otherwise count is set to 0, so the handler's
    // loop does not touch a null array.
    if (count > 0 && names && values) {
        // The additional entry is the null one that ends the table.
        extra = new (std::nothrow) calKWItem[count + 1];
        if (!extra) return E_OUTOFMEMORY;
        for (unsigned i = 0; i < count; ++i) extra[i] = calKWItem{names[i], &NamedValue, nullptr};
        extra[count] = calKWItem{nullptr, nullptr, nullptr};
    } else {
        count = 0;
    }
    // Entry 6 follows the six suffixes, so the caller's names extend the permanent table for this
    // one call.
    if (m_keywords) m_keywords[6].continuation = extra;
    EvalBlock block{this, target, names, values, count};
    // The calculator takes a writable buffer, so it works on a copy and the caller's text stays as
    // it was. Null text counts as empty.
    std::string copy(text ? text : "");
    *result = 0.0;
    // Before Init there is no suffix table, and the names alone are passed. The calculator's own
    // return value is not used: the caller gets S_OK, with 0 in result if nothing was stored
    // there.
    calCalculate(copy.data(), result, m_keywords ? m_keywords : extra, &block);
    // The link has to be cut before extra is deleted, or the permanent table would keep pointing
    // to freed memory.
    if (m_keywords) m_keywords[6].continuation = nullptr;
    delete[] extra;
    return S_OK;
}

} // namespace

namespace kmf {

// Returns null when memory runs out. Otherwise no reference has been counted for the caller yet,
// who takes the first one, for instance through QueryInterface.
IUnknown* NewUnitCollection()
{
    return static_cast<IMorUnitCollection*>(new (std::nothrow) CUnitCollection);
}

IMorUnit* NewMeasureUnit(int kind)
{
    return new (std::nothrow) CMeasureUnit(kind);
}

// This and the functions below fix the kind number, which is the row in kUnits plus one;
// reordering that table would change what they create.
IUnknown* NewUnitMillimeter()
{
    return NewMeasureUnit(1);
}
IUnknown* NewUnitCentimeter()
{
    return NewMeasureUnit(2);
}
IUnknown* NewUnitInch()
{
    return NewMeasureUnit(3);
}
IUnknown* NewUnitPoint()
{
    return NewMeasureUnit(4);
}
IUnknown* NewUnitPica()
{
    return NewMeasureUnit(5);
}
IUnknown* NewUnitPixel()
{
    return NewMeasureUnit(6);
}

} // namespace kmf
