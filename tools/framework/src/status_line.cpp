// The status-line texts in the document's display unit. The unit's name comes
// from a translatable resource, so it is printed as an argument and never
// becomes part of a format.
#include "ktools/status_line.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/units.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/tool_events.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "win/user.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The order matters: the constructor loads entry i into m_szTexts[i], and the methods pick their
// texts with enumerators such as kAngleLabel. The static_assert in the constructor checks the
// count but not the order, so a new entry needs its enumerator at the same position.
constexpr int kStatusStrings[] = {
    STATUSTEXT_ANGLE,   STATUSTEXT_ANGLE_UNIT,   STATUSTEXT_RADIUS,       STATUSTEXT_BLEND_GROUP,
    STATUSTEXT_GROUP,   STATUSTEXT_MIXED_GROUPS, STATUSTEXT_OTHER_OBJECT, STATUSTEXT_RECTANGLE,
    STATUSTEXT_ELLIPSE, STATUSTEXT_CURVE,        STATUSTEXT_STAR,         STATUSTEXT_TEXT,
    STATUSTEXT_BITMAP,  STATUSTEXT_TABLE,        STATUSTEXT_OBJECTS,      STATUSTEXT_ON_LAYER,
};

constexpr char kNone[] = "---";
// The unit's flag for a length (no origin).
constexpr int kUnitLength = 0x2;

// The display unit of the document: its short name, values converted, and
// its number of decimals.
struct DisplayUnit {
    CInterfacePtr<IMorUnit, IID_IMorUnit> unit;
    const char* name = "";
    int decimals = 0;
    // A step that fails leaves a usable default. Without a document or a unit the name is empty,
    // decimals is 0 and Convert hands the raw number through, so a value of 250 prints as 250,
    // padded to five characters, with no unit behind it.
    explicit DisplayUnit(IMorDocument* document)
    {
        if (!document || FAILED(document->GetUnit(&unit.m_p)) || !unit) return;
        // The reset keeps a null pointer away from the %s of the callers' formats.
        if (FAILED(unit->GetShortName(&name)) || !name) name = "";
        float step = 0;
        BYTE places = 0;
        if (SUCCEEDED(unit->GetEditStep(0, &step, &places))) decimals = places;
    }
    // A null origin means that nothing is subtracted here or passed on. The result starts as the
    // raw value, so a missing unit still yields a number.
    double Convert(LONG value, const POINT* origin, int flags) const
    {
        double out = value;
        if (unit) {
            const int in = value;
            const int from[2] = {origin ? int(origin->x) : 0, origin ? int(origin->y) : 0};
            unit->ToUnits(&in, &out, 1, origin ? from : nullptr, flags);
        }
        return out;
    }
};

} // namespace

// One reference to the UI manager is held either way: the AddRef for a passed one, or the
// reference that comes with the global one. The destructor can therefore release without knowing
// the source. View and document stay null until OnToolEvent delivers them.
CStatusLine::CStatusLine(IMorUIManager* ui)
    : m_pView(nullptr), m_pDocument(nullptr), m_pUIManager(nullptr), m_nRow(-1), m_szTexts{}
{
    if (ui) ui->AddRef();
    m_pUIManager = ui ? ui : KmfGetGlobalUIManager(TRUE); // with a reference
    if (m_pUIManager) m_pUIManager->FindGroup(GUID_AppCommandGroup, &m_nRow);
    HINSTANCE resources = KmfGetResourceInstExt();
    static_assert(sizeof kStatusStrings / sizeof kStatusStrings[0] == kTextCount);
    // The texts were zeroed in the initialiser list, so a missing resource library leaves empty
    // strings that the formats can still print.
    for (int i = 0; i < kTextCount; ++i)
        if (resources) LoadStringA(resources, kStatusStrings[i], m_szTexts[i], sizeof m_szTexts[i]);
}

CStatusLine::~CStatusLine()
{
    // The member is cleared before Release, so a call that re-enters Send meanwhile finds null and
    // returns.
    if (IMorUIManager* ui = m_pUIManager) {
        m_pUIManager = nullptr;
        ui->Release();
    }
}

// The type behind data depends on the event, so the event is tested before the cast. Both pointers
// are borrowed: the reference from QueryInterface is given back at once, and the destructor
// releases neither. A failed query keeps the former pointer.
void CStatusLine::OnToolEvent(IMorTool*, int event, void* data)
{
    if (!data) return;
    if (event == TOOLEV_VIEW_ACTIVATED) {
        IMorView* view = static_cast<const tagEVVIEWDATA*>(data)->pView;
        IMorView* queried = nullptr;
        if (view && SUCCEEDED(view->QueryInterface(IID_IMorView, reinterpret_cast<void**>(&queried))) && queried) {
            m_pView = queried;
            queried->Release();
        }
    } else if (event == TOOLEV_INIT) {
        IUnknown* document = static_cast<const tagEVINITTOOLDATA*>(data)->pDocument;
        IMorDocument* queried = nullptr;
        if (document && SUCCEEDED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&queried))) &&
            queried) {
            m_pDocument = queried;
            queried->Release();
        }
    }
}

// Cuts the text to kMaxText characters. The buffer is local, so the address handed to ExecuteItem
// is valid only until that call returns.
void CStatusLine::Send(int item, const char* text, int notify)
{
    if (!m_pUIManager) return;
    char cut[kMaxText + 1];
    std::snprintf(cut, sizeof cut, "%s", text);
    m_pUIManager->ExecuteItem(m_nRow, item, reinterpret_cast<LONG_PTR>(cut), notify);
}

// The flag withOrigin decides three things together: the item (1 for a position, 2 for a size),
// whether the mapper's origin is used, and whether the unit is told that the value is a length. If
// no mapper is found, the origin stays at 0, 0.
void CStatusLine::ShowPair(const char* xLabel, const char* yLabel, LONG x, LONG y, bool withOrigin)
{
    if (!m_pView || !m_pDocument) {
        Send(withOrigin ? 1 : 2, kNone, 1);
        return;
    }
    DisplayUnit unit(m_pDocument);
    POINT origin{};
    if (withOrigin) {
        IMorMapper* mapper = nullptr;
        if (SUCCEEDED(m_pView->GetDefaultMapper(&mapper)) && mapper) {
            mapper->GetOrigin(&origin);
            mapper->Release();
        }
    }
    const double ux = unit.Convert(x, withOrigin ? &origin : nullptr, withOrigin ? 0 : kUnitLength);
    // The two axes go through separate one-value calls, so UNIT_FIRST_Y is what sets the y call
    // apart from the x call.
    const double uy =
        unit.Convert(y, withOrigin ? &origin : nullptr, withOrigin ? UNIT_FIRST_Y : UNIT_FIRST_Y | kUnitLength);
    char text[kMaxText + 1];
    std::snprintf(text, sizeof text, "%s: %5.*f %s, %s: %5.*f %s", xLabel, unit.decimals, ux, unit.name, yLabel,
                  unit.decimals, uy, unit.name);
    Send(withOrigin ? 1 : 2, text, 1);
}

void CStatusLine::ShowNoPair(const char* xLabel, const char* yLabel)
{
    // The first letter selects the item: "x" goes to 1, while "dx" starts with d and goes to 2.
    // Changed labels must keep this difference.
    const int item = xLabel[0] == 'x' ? 1 : 2;
    if (!m_pView || !m_pDocument) {
        Send(item, kNone, 1);
        return;
    }
    DisplayUnit unit(m_pDocument);
    char text[kMaxText + 1];
    std::snprintf(text, sizeof text, "%s: ----.--- %s, %s: ----.--- %s", xLabel, unit.name, yLabel, unit.name);
    Send(item, text, 1);
}

void CStatusLine::ShowPosition(LONG x, LONG y)
{
    ShowPair("x", "y", x, y, true);
}

void CStatusLine::ShowNoPosition()
{
    ShowNoPair("x", "y");
}

void CStatusLine::ShowSize(LONG dx, LONG dy)
{
    ShowPair("dx", "dy", dx, dy, false);
}

void CStatusLine::ShowNoSize()
{
    ShowNoPair("dx", "dy");
}

void CStatusLine::ShowAngle(float angle)
{
    char text[kMaxText + 1];
    // The sign is dropped, so -12.34 shows as 12.3. Item 3 is shared with the radius and the
    // selection text, and each sends its text over the last one.
    std::snprintf(text, sizeof text, "%s %3.1f %s", m_szTexts[kAngleLabel], std::fabs(double(angle)),
                  m_szTexts[kAngleUnit]);
    Send(3, text, 1);
}

void CStatusLine::ShowRadius(LONG radius)
{
    // Unlike a position, a radius needs no mapper origin, so the view is not tested.
    if (!m_pDocument) {
        Send(3, kNone, 1);
        return;
    }
    DisplayUnit unit(m_pDocument);
    char text[kMaxText + 1];
    std::snprintf(text, sizeof text, "%s %5.*f %s", m_szTexts[kRadiusLabel], unit.decimals,
                  unit.Convert(radius, nullptr, kUnitLength), unit.name);
    Send(3, text, 1);
}

const char* CStatusLine::TypeText(int type) const
{
    switch (type) {
    case 0: return m_szTexts[kType0];
    case 1: return m_szTexts[kType1];
    case 2: return m_szTexts[kType2];
    case 3: return m_szTexts[kType3];
    case 4: return m_szTexts[kType4];
    case 5: return m_szTexts[kType5];
    case 6: return m_szTexts[kType6];
    case 7: return m_szTexts[kType7];
    default: return m_szTexts[kObjects];
    }
}

void CStatusLine::ShowSelectionInfo(const tagMORSELECTIONINFO* s)
{
    if (!m_pDocument || !s || s->nCount == 0) {
        ShowNoSize();
        Send(3, kNone, 0);
        return;
    }
    ShowSize(std::abs(s->rcBounds.right - s->rcBounds.left), std::abs(s->rcBounds.bottom - s->rcBounds.top));
    // T items in all; G top groups, E groups inside them, D their members,
    // M the objects of a single top group.
    const LONG t = s->nCount, g = s->nGroups, d = s->nMembers, e = s->nNestedGroups, m = s->nInTopGroup;
    char text[kMaxText + 1];
    int used = 0;
    // snprintf returns the length it wanted, not the length it wrote, so used is capped at the
    // last byte. Once the buffer is full, later calls add nothing.
    auto append = [&](const char* format, auto... values) {
        if (used < int(sizeof text) - 1) {
            const int n = std::snprintf(text + used, sizeof text - used, format, values...);
            if (n > 0) used = std::min<int>(used + n, sizeof text - 1);
        }
    };
    text[0] = 0;
    // True when the groups and their members make up the whole selection, each group counting as
    // two items. One group of three objects gives t = 5, d = 3, g = 1, e = 0, and 5 = 3 + 2; the
    // text then counts top groups and adds m in brackets.
    if (t == d + 2 * g + 2 * e) {
        const char* kind = g == s->nTypeCounts[10] - s->nGroupedTypeCounts[10] ? m_szTexts[kBlendGroup]
                           : g == s->nTypeCounts[8] - s->nGroupedTypeCounts[8] ? m_szTexts[kGroup]
                                                                               : m_szTexts[kMixedGroups];
        append("%ix %s", int(g), kind);
        if (g == 1) append(" (%i)", int(m));
    } else {
        // The first type whose count equals t wins, so 6 is preferred to 5 when both counts match.
        static const int kOrder[8] = {0, 1, 2, 3, 4, 6, 5, 7};
        const char* kind = nullptr;
        for (int type : kOrder)
            if (t == s->nTypeCounts[type]) {
                kind = TypeText(type);
                break;
            }
        // Without a common type each group counts once and its members not at all. The group of
        // three above plus a loose object gives t = 6, and 6 - 3 - 0 - 1 = 2 objects.
        if (kind)
            append("%ix %s", int(t), kind);
        else
            append("%ix %s", int(t - d - e - g), m_szTexts[kObjects]);
    }
    // A layer name makes sense only when the selection lies on one layer. The value comes back as
    // a pointer to the name, and it is printed while layers still holds its interface.
    if (!s->bMultiLayer) {
        CInterfacePtr<IMorVirtualLayers, IID_IMorVirtualLayers> layers;
        const int codes[1] = {LAYERPARAM_NAME};
        LONG_PTR values[1] = {0};
        if (SUCCEEDED(m_pDocument->GetVirtualLayers(&layers.m_p)) && layers &&
            SUCCEEDED(layers->LayerParams(FALSE, s->nLayer, codes, values, 1)) && values[0])
            append(" %s %s", m_szTexts[kOnLayer], reinterpret_cast<const char*>(values[0]));
    }
    Send(3, text, 0);
}

void CStatusLine::UpdateSelectionInfo()
{
    if (!m_pDocument) return;
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    tagMORSELECTIONINFO* info = nullptr;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection) return;
    // The result is not tested: info starts as null, and ShowSelectionInfo answers null with
    // placeholders. The record is used before selection goes out of scope.
    selection->GetInfo(&info);
    ShowSelectionInfo(info);
}
