// Automation values on the bus: VTS codes, signatures and conversions.
#include "bus_internal.h"

#include <QStringList>

namespace kvbus {

// Gives the signature of one type, or null for a type that cannot travel. The mapping loses
// detail: VT_BSTR and VT_LPSTR both become "s", which typesOf reads as VT_BSTR, and VT_VARIANT
// stands for a list of strings.
const char* signatureOf(VARTYPE vt)
{
    switch (vt) {
    case VT_I2: return "n";
    case VT_I4: return "i";
    case VT_BOOL: return "b";
    case VT_BSTR:
    case VT_LPSTR: return "s";
    case VT_VARIANT: return "as";
    // By reference: the value travels in and comes back in the reply.
    case VT_BYREF | VT_I2: return "*n";
    case VT_BYREF | VT_I4: return "*i";
    case VT_BYREF | VT_BSTR: return "*s";
    default: return nullptr;
    }
}

// Null or empty params give an empty signature and true. On an unknown type the text built so far
// stays in out, so the return value has to be checked.
bool signatureOf(const char* params, std::string* out)
{
    out->clear();
    for (const char* p = params; p && *p; ++p) {
        const char* one = signatureOf(kvVtsType(*p));
        if (!one) return false;
        *out += one;
    }
    return true;
}

// Reads back what signatureOf writes. "n*ias" gives VT_I2, VT_BYREF | VT_I4 and VT_VARIANT: the
// star and the "a" each use up the character after them. On false, out may hold the types read so
// far.
bool typesOf(const std::string& signature, std::vector<VARTYPE>* out)
{
    out->clear();
    for (size_t k = 0; k < signature.size(); ++k) {
        const bool reference = signature[k] == '*';
        // Steps onto the type behind the star; a star at the very end is an error.
        if (reference && ++k == signature.size()) return false;
        VARTYPE vt = VT_EMPTY;
        switch (signature[k]) {
        case 'n': vt = VT_I2; break;
        case 'i': vt = VT_I4; break;
        case 'b': vt = VT_BOOL; break;
        case 's': vt = VT_BSTR; break;
        case 'a':
            // Only "as" is a known array, and signatureOf has no by-reference form of it.
            if (reference || ++k == signature.size() || signature[k] != 's') return false;
            vt = VT_VARIANT;
            break;
        default: return false;
        }
        // Keeps to the three by-reference types signatureOf can write: short, long and string.
        if (reference && vt == VT_BOOL) return false;
        out->push_back(reference ? VARTYPE(VT_BYREF | vt) : vt);
    }
    return true;
}

namespace {

// Widens the small types to LONG so that toBus can convert between them. VARIANT_TRUE is -1 in
// memory and becomes 1 here; an empty variant counts as 0.
bool integerOf(const VARIANT& v, LONG* out)
{
    switch (v.vt) {
    case VT_I2: *out = v.iVal; return true;
    case VT_I4: *out = v.lVal; return true;
    case VT_BOOL: *out = v.boolVal ? 1 : 0; return true;
    case VT_EMPTY: *out = 0; return true;
    default: return false;
    }
}

QString textOf(BSTR text)
{
    // The length comes from the BSTR itself, so embedded zeros survive and a null BSTR, whose
    // length is 0, gives empty text.
    return QString::fromUtf16(text, SysStringLen(text));
}

// The caller owns the new string; null means the allocation failed.
BSTR bstrOf(const QString& text)
{
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()), UINT(text.size()));
}

} // namespace

// Converts v to the type the row asks for, not to the type v happens to have: a short 0 asked for
// as VT_BOOL goes out as false. On false, out is left untouched.
bool toBus(const VARIANT& v, VARTYPE vt, QVariant* out)
{
    LONG n = 0;
    switch (vt) {
    case VT_I2:
        // A value that does not fit is refused rather than cut off: 70000 fails, 32767 passes.
        if (!integerOf(v, &n) || n < -32768 || n > 32767) return false;
        *out = QVariant::fromValue(qint16(n));
        return true;
    case VT_I4:
        if (!integerOf(v, &n)) return false;
        *out = QVariant::fromValue(qint32(n));
        return true;
    case VT_BOOL:
        if (!integerOf(v, &n)) return false;
        *out = QVariant::fromValue(n != 0);
        return true;
    case VT_BSTR:
    case VT_LPSTR:
        if (v.vt != VT_BSTR && v.vt != VT_EMPTY) return false;
        *out = QVariant::fromValue(v.vt == VT_BSTR ? textOf(v.bstrVal) : QString());
        return true;
    case VT_VARIANT: {
        // A list travels as one-dimensional strings.
        if (v.vt != (VT_ARRAY | VT_BSTR) || !v.parray || SafeArrayGetDim(v.parray) != 1) return false;
        // These defaults, like the bounds of an empty array, make the loop below run zero times
        // and send an empty list.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(v.parray, 1, &lower);
        SafeArrayGetUBound(v.parray, 1, &upper);
        QStringList list;
        for (LONG i = lower; i <= upper; ++i) {
            BSTR item = nullptr;
            // SafeArrayGetElement hands out a copy of the string, which is why each item is freed
            // after its text is taken.
            if (FAILED(SafeArrayGetElement(v.parray, &i, &item))) return false;
            list << textOf(item);
            SysFreeString(item);
        }
        *out = QVariant::fromValue(list);
        return true;
    }
    default: return false;
    }
}

// Stricter than toBus: the arrived type must match vt exactly, so an int is refused where a short
// belongs. VT_EMPTY means no expectation, and the type is then taken from the value itself. After
// a failure out can still be passed to VariantClear.
bool fromBus(const QVariant& value, VARTYPE vt, VARIANT* out)
{
    VariantInit(out);
    const int type = value.metaType().id();
    if (vt == VT_EMPTY) {
        if (type == QMetaType::Short)
            vt = VT_I2;
        else if (type == QMetaType::Int)
            vt = VT_I4;
        else if (type == QMetaType::Bool)
            vt = VT_BOOL;
        else if (type == QMetaType::QString)
            vt = VT_BSTR;
        else if (type == QMetaType::QStringList)
            vt = VT_VARIANT;
        else
            return false;
    }
    switch (vt) {
    case VT_I2:
        if (type != QMetaType::Short) return false;
        out->vt = VT_I2;
        out->iVal = value.value<qint16>();
        return true;
    case VT_I4:
        if (type != QMetaType::Int) return false;
        out->vt = VT_I4;
        out->lVal = value.value<qint32>();
        return true;
    case VT_BOOL:
        if (type != QMetaType::Bool) return false;
        out->vt = VT_BOOL;
        out->boolVal = value.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    case VT_BSTR:
    case VT_LPSTR:
        if (type != QMetaType::QString) return false;
        out->vt = VT_BSTR;
        out->bstrVal = bstrOf(value.toString());
        // Running out of memory is reported as a failed conversion.
        return out->bstrVal != nullptr;
    case VT_VARIANT: {
        if (type != QMetaType::QStringList) return false;
        const QStringList list = value.toStringList();
        SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, ULONG(list.size()));
        if (!array) return false;
        for (LONG i = 0; i < LONG(list.size()); ++i) {
            BSTR item = bstrOf(list[i]);
            // SafeArrayPutElement stores its own copy, so item is freed below on success and on
            // failure alike.
            const HRESULT hr = item ? SafeArrayPutElement(array, &i, item) : E_OUTOFMEMORY;
            SysFreeString(item);
            if (FAILED(hr)) {
                // Destroying the array also frees the strings already stored; out has not been
                // given the array yet.
                SafeArrayDestroy(array);
                return false;
            }
        }
        out->vt = VT_ARRAY | VT_BSTR;
        out->parray = array;
        return true;
    }
    default: return false;
    }
}

} // namespace kvbus
