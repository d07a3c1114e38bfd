// Transform objects and the transform paths of the copy commands.
#include "kmf/internal/geometry/transform_path.h"

#include <cmath>
#include <cstring>
#include <new>

#include "kmf/runtime/library.h"
#include "kmf/guids.h"
#include "kmf/interfaces/units.h"
#include "kmf/internal/geometry/mega_ppline.h"
#include "kmf/internal/geometry/path_measure.h"
#include "win/com_object.h"
#include "win/sync.h"
#include "kmf/internal/geometry/matrix2d.h"

namespace {

// A transform that gathers operations in one matrix. Each operation is applied after those already
// there, so the order of the calls matters. The matrix is either a member or one the caller lends.
class CTransform2D final : public KvComObject<CTransform2D, KvIids<IMorTransform, IID_IMorTransform>> {
public:
    // A matrix lent by the caller loses its old values here and must live as long as this object,
    // which writes through the pointer.
    explicit CTransform2D(tagTRANSFORMMATRIX2D* m) : m_pMatrix(m ? m : &m_matrix) { mtMakeIdentityMatrix(m_pMatrix); }

    STDMETHODIMP GetMatrix(tagTRANSFORMMATRIX2D** m) override
    {
        // Hands out the live matrix, not a copy: later operations show through it and writes to it
        // change the transform.
        if (m) *m = m_pMatrix;
        return S_OK;
    }
    STDMETHODIMP SetMatrix(const tagTRANSFORMMATRIX2D* m) override
    {
        // Copies the values into the current matrix, so a matrix lent at creation stays in use.
        // Null leaves everything unchanged.
        if (m) *m_pMatrix = *m;
        return S_OK;
    }
    STDMETHODIMP Reset() override
    {
        mtMakeIdentityMatrix(m_pMatrix);
        return S_OK;
    }
    STDMETHODIMP Translate(double dx, double dy) override
    {
        // An appended move changes nothing but the offsets, so it can be added directly and gives
        // what Append would with an offset matrix.
        m_pMatrix->eDx += dx;
        m_pMatrix->eDy += dy;
        return S_OK;
    }
    STDMETHODIMP Rotate(double degrees) override
    {
        tagTRANSFORMMATRIX2D r;
        // The turn is about the origin, not about the moved object, so it also turns the offset
        // gathered so far: (10, 0) followed by 90 degrees becomes (0, -10).
        mtMakeRotationMatrix(&r, nullptr, 0, 0, degrees);
        return Append(r);
    }
    STDMETHODIMP RotateRad(double radians) override
    {
        tagTRANSFORMMATRIX2D r;
        mtMakeRotationMatrixRad(&r, nullptr, 0, 0, radians);
        return Append(r);
    }
    STDMETHODIMP Scale(double sx, double sy) override
    {
        tagTRANSFORMMATRIX2D s;
        mtMakeScaleMatrix(&s, nullptr, 0, 0, sx, sy);
        return Append(s);
    }
    STDMETHODIMP Skew(double ax, double ay) override
    {
        // The skew builder subtracts its factors, so negating ax makes a positive angle move x
        // with growing y: 45 degrees gives a = -1 and x' = x + y. The test for 0 keeps the factor
        // a plain 0, where the negation would yield -0.
        const double a = ax == 0 ? 0 : std::tan(-ax * 0.017453292519943295);
        const double b = ay == 0 ? 0 : std::tan(ay * 0.017453292519943295);
        tagTRANSFORMMATRIX2D s;
        mtMakeSkewMatrix(&s, nullptr, a, b, 0, 0);
        return Append(s);
    }
    STDMETHODIMP SkewRad(double ax, double ay) override
    {
        tagTRANSFORMMATRIX2D s;
        // The same signs as in Skew, with the angles already in radians.
        mtMakeSkewMatrix(&s, nullptr, std::tan(-ax), std::tan(ay), 0, 0);
        return Append(s);
    }
    STDMETHODIMP Multiply(const tagTRANSFORMMATRIX2D* m) override { return m ? Append(*m) : S_OK; }

private:
    ~CTransform2D() = default;
    HRESULT Append(const tagTRANSFORMMATRIX2D& next)
    {
        // The current matrix is both an operand and the output, so the operand is taken from a
        // copy.
        const tagTRANSFORMMATRIX2D copy = *m_pMatrix;
        mtCombineTransformMatrix2D(m_pMatrix, &copy, &next);
        return S_OK;
    }

    tagTRANSFORMMATRIX2D m_matrix{};
    // Points to m_matrix or to the caller's matrix and is not changed after construction.
    tagTRANSFORMMATRIX2D* m_pMatrix;
};

// The base of the paths: IUnknown and IMorTransformPath.
class CTransformPathBase : public KvComObject<CTransformPathBase, KvIids<IMorTransformPath, IID_IMorTransformPath>> {
protected:
    // Virtual, so that destroying a path through this base also runs the destructor that frees the
    // curve path's arrays.
    virtual ~CTransformPathBase() = default;
};

// Takes the result of a nothrow new as it is, so path may be null when memory ran out.
HRESULT Publish(CTransformPathBase* path, IMorTransformPath** out)
{
    return KvQueryNewObject(path, IID_IMorTransformPath, reinterpret_cast<void**>(out));
}

// Walks a grid row by row. Step 0 is the original and is not handed out; each transform leads from
// the copy before to the next one.
class CArrayCopyTransformPath final : public CTransformPathBase {
public:
    CArrayCopyTransformPath(int columns, int rows, int dx, int dy)
        : m_columns(columns), m_rows(rows), m_dx(dx), m_dy(dy)
    {}

    STDMETHODIMP Next(IMorTransform** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Steps run from 1 to Count(). An empty grid has a count of 0 and leaves here, so the
        // division by m_columns below does not meet a zero.
        if (m_step > Count()) return S_FALSE;
        IMorTransform* t = nullptr;
        const HRESULT hr = mtCreateIdentityTransform(&t);
        if (FAILED(hr)) return hr;
        // The place follows from the step number: with 3 columns, step 3 is column 0 of row 1 and
        // step 5 is column 2 of row 1. The factors are widened first so that large grids do not
        // overflow int.
        const long long x = static_cast<long long>(m_step % m_columns) * m_dx;
        const long long y = static_cast<long long>(m_step / m_columns) * m_dy;
        t->Translate(static_cast<double>(x - m_lastX), static_cast<double>(y - m_lastY));
        m_lastX = x;
        m_lastY = y;
        // The step advances only after the transform was created, so a failed call can be repeated
        // for the same place.
        ++m_step;
        *out = t;
        return S_OK;
    }
    STDMETHODIMP Reset() override
    {
        // The last place is kept on purpose of the next run's first move, which leads from there
        // to step 1; clearing it would change that move.
        m_step = 1;
        return S_OK;
    }
    STDMETHODIMP GetCount(int* count) override
    {
        if (count) *count = static_cast<int>(Count());
        return S_OK;
    }

private:
    // A grid without columns or rows has no step.
    long long Count() const
    {
        if (m_columns <= 0 || m_rows <= 0) return 0;
        // One less than the number of cells, because the original fills the first; the product is
        // formed in 64 bits.
        return static_cast<long long>(m_columns) * m_rows - 1;
    }
    int m_columns, m_rows, m_dx, m_dy;
    long long m_step = 1;
    long long m_lastX = 0, m_lastY = 0;
};

// Places copies evenly along a curve, optionally turned with its direction. Init computes the
// places once; Next then hands out the differences between neighbours.
class CCurveCopyTransformPath final : public CTransformPathBase {
public:
    // A negative n counts as 0. The first move is measured from start, and with turnStart the
    // first turn from 180 degrees instead of 0.
    CCurveCopyTransformPath(const POINT& start, int n, int turnStart)
        : m_n(n > 0 ? n : 0), m_lastX(start.x), m_lastY(start.y), m_lastAngle(turnStart ? 180.0f : 0.0f)
    {}

    // Spreads the places along the first line; false when memory runs out.
    bool Init(const tagMEGAPPLINE* curve, int rotate)
    {
        // Nothing to place is not an error: the path succeeds and ends at the first Next.
        if (m_n == 0 || !curve || curve->nLines <= 0) {
            m_n = 0;
            return true;
        }
        // On a closed line the last place falls on the first, so one more is computed and Next
        // stops before it. For n = 4 that gives five places, four of them used.
        const int places = curve->lpLines[0].bClosed ? m_n + 1 : m_n;
        m_points = new (std::nothrow) POINT[static_cast<size_t>(places)]();
        // Arrays already allocated stay with the object, and its destructor frees them after a
        // failure.
        if (!m_points) return false;
        // A null m_angles is also the sign for Next not to turn the copies.
        if (rotate) {
            m_angles = new (std::nothrow) float[static_cast<size_t>(places)]();
            if (!m_angles) return false;
        }
        // A float copy of the curve (points converted; types, counts and closed
        // flags kept).
        tagTRANSFORMMATRIX2D identity;
        mtMakeIdentityMatrix(&identity);
        tagFMEGAPPLINE* temp = nullptr;
        if (mtTransformMegalineToFMegaline(curve, &temp, &identity) != S_OK || !temp) return false;
        GetEvenPointsOnFMPPL(temp, static_cast<unsigned>(places), m_points, m_angles);
        Delete(temp);
        return true;
    }

    STDMETHODIMP Next(IMorTransform** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (m_step >= m_n) return S_FALSE;
        IMorTransform* t = nullptr;
        const HRESULT hr = mtCreateIdentityTransform(&t);
        if (FAILED(hr)) return hr;
        if (m_angles) {
            // The angles are stored in radians, while Rotate takes degrees.
            const double degrees = m_angles[m_step] * 57.29577951308232;
            // The turn comes before the move because it is about the origin and would otherwise
            // turn the move as well. Only the change is applied: from 90 to 180 degrees it is 90.
            t->Rotate(degrees - m_lastAngle);
            m_lastAngle = static_cast<float>(degrees);
        }
        const POINT& p = m_points[m_step];
        // Subtracting in double avoids an overflow of LONG between distant places.
        t->Translate(double(p.x) - m_lastX, double(p.y) - m_lastY);
        m_lastX = p.x;
        m_lastY = p.y;
        ++m_step;
        *out = t;
        return S_OK;
    }
    STDMETHODIMP Reset() override
    {
        // The last place and angle are kept, so the next run starts with the way back from the
        // last copy.
        m_step = 0;
        return S_OK;
    }
    STDMETHODIMP GetCount(int* count) override
    {
        if (count) *count = m_n;
        return S_OK;
    }

private:
    ~CCurveCopyTransformPath() override
    {
        delete[] m_points;
        delete[] m_angles;
    }
    int m_n;
    int m_step = 0;
    LONG m_lastX, m_lastY;
    float m_lastAngle;
    POINT* m_points = nullptr;
    float* m_angles = nullptr;
};

// Computes each step from texts for x, y and angle. The results are absolute, and the variables
// lastx, lasty and lastangle hold the previous ones so that differences can be handed out.
class CExpressionTransformPath final : public CTransformPathBase {
public:
    CExpressionTransformPath(const char* const texts[7])
    {
        // Only the pointers are kept, so the texts must outlive the path.
        for (int i = 0; i < 7; ++i) m_texts[i] = texts[i];
    }

    STDMETHODIMP Next(IMorTransform** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The step starts at 1 and the bound is inclusive, so a maxstep of 20 gives 20 steps.
        if (m_values[kStep] > m_values[kMaxStep]) return S_FALSE;
        IMorTransform* t = nullptr;
        HRESULT hr = mtCreateIdentityTransform(&t);
        if (FAILED(hr)) return hr;

        auto* units =
            static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
        IMorUnit* mm = nullptr;
        if (units) units->FindUnit(&CLSID_UnitMillimeter, &mm);
        double dx = m_values[kLastX], dy = m_values[kLastY], turn = 0;
        if (m_texts[0]) dx = Move(units, mm, m_texts[0], kLastX);
        if (m_texts[1]) dy = Move(units, mm, m_texts[1], kLastY);
        if (m_texts[2]) {
            const double angle = Evaluate(units, nullptr, m_texts[2]);
            // The text gives the whole angle and the transform needs the change: step*15 gives 15,
            // then 30, a turn of 15 each time.
            turn = angle - m_values[kLastAngle];
            m_values[kLastAngle] = angle;
        }
        if (mm) mm->Release();
        if (units) units->Release();
        // Advanced after the texts were evaluated, so the first evaluation sees step = 1.
        m_values[kStep] += 1;

        // The order is part of the result: the move comes first, so the scale, turn and skew that
        // follow act on it too. Parts without effect are skipped.
        if (dx != 0 || dy != 0) t->Translate(dx, dy);
        if (m_values[kScaleX] != 1 || m_values[kScaleY] != 1) t->Scale(m_values[kScaleX], m_values[kScaleY]);
        if (turn != 0) t->Rotate(turn);
        if (m_values[kSkewX] != 1 || m_values[kSkewY] != 1) t->Skew(m_values[kSkewX], m_values[kSkewY]);
        *out = t;
        return S_OK;
    }
    STDMETHODIMP Reset() override
    {
        // The last values stay. With step*10 a run of 20 ends at 200 mm, so the first move after a
        // reset is 10 - 200 = -190 mm.
        m_values[kStep] = 1;
        return S_OK;
    }
    STDMETHODIMP GetCount(int* count) override
    {
        if (count) *count = static_cast<int>(std::trunc(m_values[kMaxStep]));
        return S_OK;
    }

private:
    // Indexes m_values and kNames alike, so their orders must match; kVars is the number of
    // variables.
    enum { kLastX, kLastY, kScaleX, kScaleY, kSkewX, kSkewY, kLastAngle, kStep, kMaxStep, kVars };

    double Evaluate(IMorUnitCollection* units, IMorUnit* target, const char* text)
    {
        // A rejected expression (or no calculator at hand) counts as 0.
        double result = 0;
        if (!units || FAILED(units->Evaluate(text, target, &result, kNames, m_values, kVars))) result = 0;
        return result;
    }
    // The change of a coordinate in database units; the variable keeps the
    // new value in millimetres.
    double Move(IMorUnitCollection* units, IMorUnit* mm, const char* text, int var)
    {
        const double value = Evaluate(units, mm, text);
        // At step 2 of step*10 the value is 20 and the variable 10, a change of 10 mm.
        double change = value - m_values[var];
        m_values[var] = value;
        int converted = 0;
        // Without a usable unit the change is taken at 1000 units to the millimetre with the
        // fraction cut off, so 10 mm become 10000.
        if (mm && SUCCEEDED(mm->FromUnits(&change, &converted, 1, nullptr, 0))) return converted;
        return std::trunc(change * 1000.0);
    }

    static constexpr const char* kNames[kVars] = {"lastx", "lasty",     "scalex", "scaley", "skewx",
                                                  "skewy", "lastangle", "step",   "maxstep"};
    // Scale and skew start at 1, the value at which Next leaves them out.
    double m_values[kVars] = {0, 0, 1, 1, 1, 1, 0, 1, 20};
    const char* m_texts[7] = {};
};

} // namespace

HRESULT mtCreateTransform(IMorTransform** out, tagTRANSFORMMATRIX2D* m)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* t = new (std::nothrow) CTransform2D(m);
    if (!t) return E_OUTOFMEMORY;
    // A new object starts with a count of zero; this is the reference the caller has to release.
    t->AddRef();
    *out = t;
    return S_OK;
}

HRESULT mtCreateIdentityTransform(IMorTransform** out)
{
    // Without a lent matrix the transform uses its own.
    return mtCreateTransform(out, nullptr);
}

HRESULT mtGetArrayCopyTransformPath(IMorTransformPath** out, int columns, int rows, int dx, int dy)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    return Publish(new (std::nothrow) CArrayCopyTransformPath(columns, rows, dx, dy), out);
}

HRESULT mtGetCurveCopyTransformPath(IMorTransformPath** out, POINT* start, int n, int rotate, int turnStart,
                                    const void* curveData)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!start || !curveData) return E_INVALIDARG;
    // The record's size is its first word; the pack follows a 68-byte header.
    DWORD size = 0;
    // Copied bytewise, so curveData needs no particular alignment for this read.
    std::memcpy(&size, curveData, sizeof size);
    // This check also keeps size - 68 below from wrapping around to a huge length.
    if (size < 68 + sizeof(tagMEGAPACK)) return E_INVALIDARG;
    auto* pack = reinterpret_cast<tagMEGAPACK*>(const_cast<BYTE*>(static_cast<const BYTE*>(curveData) + 68));
    // The pack has to be validated before the view reads the counts and points inside it.
    if (!mpplMegaPackValidateBlock(pack, size - 68)) return E_INVALIDARG;
    CMegaPackView view(pack);
    if (!view.ok()) return E_OUTOFMEMORY;
    auto* path = new (std::nothrow) CCurveCopyTransformPath(*start, n, turnStart);
    if (!path) return E_OUTOFMEMORY;
    // Init computes its own array of places and keeps no pointer into the curve, so neither the
    // view nor curveData is needed after this call.
    if (!path->Init(view.get(), rotate)) {
        // The destructor is private and the count still zero, so taking and dropping one reference
        // is what destroys the path with its arrays.
        path->AddRef();
        path->Release();
        return E_OUTOFMEMORY;
    }
    return Publish(path, out);
}

HRESULT mtGetExpressionTransformPath(IMorTransformPath** out, const char* x, const char* y, const char* angle,
                                     const char* unused1, const char* unused2, const char* unused3, const char* unused4)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Of the seven texts kept, Next evaluates the first three: x, y and angle.
    const char* const texts[7] = {x, y, angle, unused1, unused2, unused3, unused4};
    return Publish(new (std::nothrow) CExpressionTransformPath(texts), out);
}
