// The units of a document and CMapper, the coordinate mapper of one view:
// database units (DB, micrometres), view pixels (VW) and user units (US,
// doubles measured from the user origin). Each CMapper owns the root of a
// tree of IMorMapper objects that follow its zoom, scroll and origin.
#pragma once

#include "kmf/export.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/records/document.h"
#include "kmf/runtime/obj_base.h"

// Unit types.
enum : int {
    USERUNIT_MM = 1,
    USERUNIT_CM = 2,
    USERUNIT_INCH = 3,
    USERUNIT_POINT = 4,
    USERUNIT_PICA = 5,
    USERUNIT_PIXEL = 6,
};

// One unit is numerator / denominator inches.
struct CUserUnit {
    int nType;
    char* pszName;
    char* pszAbbreviation;
    unsigned nNumerator;
    unsigned nDenominator;
    int nPrecision; // decimals shown; copied, not read by the core
};

// Four doubles in user units, in this order.
struct tagFCRECT {
    double left;
    double right;
    double top;
    double bottom;
};

// Fit, margin and validity bits of tagMORZOOMSTATE::dwFlags.
#define ZOOMSTATE_FIT 0x2u
#define ZOOMSTATE_MARGIN 0x4u

// Types outside 1 to 6: CreateUserUnit gives null, ModifyUserUnit leaves the
// unit as it was.
KMF_API CUserUnit* CreateUserUnit(int type);
KMF_API void ModifyUserUnit(CUserUnit* unit, int type);
KMF_API void DestroyUserUnit(CUserUnit* unit);
KMF_API CUserUnit* DupUserUnit(const CUserUnit* unit);
// Overwrites to with from in place, with copies of the names.
KMF_API void CopyUserUnit(CUserUnit* to, const CUserUnit* from);
KMF_API CSheetUnit* DupSheetUnit(const CSheetUnit* sheet);

class CKWDoc;
namespace kmf::render {
class CMapperObject;
}

class KMF_API CMapper : public CObjBase {
public:
    CMapper();
    ~CMapper() override;
    CMapper(const CMapper&) = delete;
    CMapper& operator=(const CMapper&) = delete;

    // ---- set-up and state ----
    // Null client: (0, 0, 1, 1). The page starts as the whole sheet.
    int OInit(const CSheetUnit* sheet, CUserUnit* unit, const RECT* client);
    void SetUserUnit(CUserUnit* unit) { m_pUserUnit = unit; }
    CUserUnit* GetUserUnit() const { return m_pUserUnit; }
    int GetUserUnitType() const { return m_pUserUnit ? m_pUserUnit->nType : 0; }
    const CSheetUnit* GetSheetUnit() const { return m_pSheetUnit; }
    // The page rectangle inside the sheet (the document keeps it apart from
    // the sheet unit).
    void SetPage(const RECT* page);
    void GetPage(RECT* page) const;
    void GetSheetRect(RECT* rect) const;
    void GetVWSheetRect(RECT* rect);
    void GetVWPage(RECT* rect);
    void SetOrigin(const POINT* point);
    void GetOrigin(POINT* point) const { *point = m_origin; }
    void SetClient(const RECT* rect);
    void GetClient(RECT* rect) const { *rect = m_rcClient; }
    void SetView(const RECT* rect);
    void GetView(RECT* rect) const { *rect = m_rcView; }
    void GetZoomRect(RECT* rect) const { *rect = m_rcZoom; }
    void MoveView(int dx, int dy);

    // ---- zoom ----
    void ZoomSet(unsigned numerator, unsigned denominator, int update);
    void ZoomGet(unsigned* numerator, unsigned* denominator) const;
    void ZoomScale(unsigned a, unsigned b);
    void ZoomRect(const RECT* rect, int margin);
    void ZoomRect(int margin);
    void ZoomPlus();
    void ZoomPlus(const POINT* point);
    void ZoomMinus();
    void ZoomOutAt(const POINT* point);
    void ZoomPercent(float fraction);
    void ZoomPage();
    void ZoomSheet();
    void StoreZoom(tagMORZOOMSTATE* state) const;
    void RestoreZoom(const tagMORZOOMSTATE* state);
    int InteliRound(const POINT* point, POINT* out, int* dx, int* dy, int doX, int doY) const;
    double GetScale() const { return m_dScale; }
    unsigned GetRoundingStep() const { return m_nRoundStep; }
    int GetFitFlag() const { return m_bFit; }

    // ---- conversions through the mapper object ----
    void DBtoVW(POINT* point);
    void DBtoVW(RECT* rect);
    void VWtoDB(POINT* point);
    void VWtoDB(RECT* rect);
    void absDBtoVW(POINT* point);
    void absVWtoDB(POINT* point);
    int DBtoVWx(int x);
    int DBtoVWy(int y);
    int VWtoDBx(int x);
    int VWtoDBy(int y);
    int absDBtoVW(int length);
    int absVWtoDB(int length);

    // ---- user units (null unit: the mapper's) ----
    int absUStoDB(double us, const CUserUnit* unit = nullptr) const;
    double absDBtoUS(int db, const CUserUnit* unit = nullptr) const;
    int UStoDBx(double us, const CUserUnit* unit = nullptr) const;
    int UStoDBy(double us, const CUserUnit* unit = nullptr) const;
    double DBtoUSx(int db, const CUserUnit* unit = nullptr) const;
    double DBtoUSy(int db, const CUserUnit* unit = nullptr) const;
    void UStoDB(const tagFCRECT* in, RECT* out, const CUserUnit* unit = nullptr) const;
    int UStoVWx(double us, const CUserUnit* unit = nullptr);
    int UStoVWy(double us, const CUserUnit* unit = nullptr);
    double VWtoUSx(int v, const CUserUnit* unit = nullptr);
    double VWtoUSy(int v, const CUserUnit* unit = nullptr);
    int absUStoVW(double us, const CUserUnit* unit = nullptr);
    double absVWtoUS(int v, const CUserUnit* unit = nullptr);

    // ---- arrays, through the mapper's own fields; each returns the count
    // written. reduce drops redundant points, dedupe repeated ones.
    int DBtoVWArray(const POINT* src, int count, POINT* dst, int ox, int oy, int reduce, int dedupe) const;
    int DBtoVWArrayExt(const POINT* src, int count, POINT* dst, int ox, int oy, int reduce, int dedupe) const;
    // The offset in database units.
    int DBtoVWArrayE(const POINT* src, int count, POINT* dst, int ox, int oy, int reduce, int dedupe) const;
    int DBtoVWArrayX(const int* src, int count, int* dst, int ox);

    // ---- mapper objects ----
    // A new object with one reference (null when out of memory); linked
    // ones follow this mapper's zoom, scroll and origin.
    IMorMapper* CreateMapperObject(int link, int readOnly);
    // No reference added.
    IMorMapper* GetMapperObject();
    // A new mapper (one reference) over the document's sheet, user unit,
    // page and origin, for another client, at this mapper's zoom; null when
    // out of memory.
    CMapper* CreateCopyForClient(CKWDoc* document, const RECT* client);

private:
    void UpdateMapperObjects();
    void RecomputeScale();
    int UnitsPerInch() const;
    LONG ViewLength(LONG pixels) const;
    int ConvertArray(const POINT* src, int count, POINT* dst, int ox, int oy, int reduce, int dedupe,
                     bool dbOffset) const;

    unsigned m_nZoomNum = 1;
    unsigned m_nZoomDen = 1;
    const CSheetUnit* m_pSheetUnit = nullptr;
    CUserUnit* m_pUserUnit = nullptr;
    RECT m_rcView{0, 0, 1, 1};
    RECT m_rcZoom{0, 0, 1, 1};
    POINT m_origin{0, 0};
    RECT m_rcClient{0, 0, 1, 1};
    int m_bFit = 0;
    int m_bMargin = 0;
    double m_dScale = 1.0 / 25400;
    unsigned m_nRoundStep = 1;
    RECT m_rcPage{0, 0, 0, 0};
    kmf::render::CMapperObject* m_pObject;
};
