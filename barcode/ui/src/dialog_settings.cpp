// Bar-code dialog settings.
#include "barcode/ui/dialog_settings.h"

#include <cmath>

#include "barcode/bc_common.h"
#include "number_text.h"
#include "settings_key.h"

namespace {

// These three strings are the fixed words of RangeWarningText, which puts the bounds of a field
// between them.
constexpr UINT kStrDecimalRange = 27;
constexpr UINT kStrWholeRange = 28;
constexpr UINT kStrRangeAnd = 29;

// Controls of the numeric fields.
constexpr INT kWidthEdit = 1008, kHeightEdit = 1009, kQuietZoneEdit = 1010, kRatioEdit = 1011, kGapEdit = 1012,
              kReductionEdit = 1018, kFactorEdit = 1044, kHeightPercentEdit = 1048;

} // namespace

// The order of the rows does not matter, since FindFieldLimit searches by control. A numeric field
// without a row here gets no limits at all. The top of the width row is not what JudgeField
// applies: it takes the maximum width its caller hands over.
const FieldLimit g_fieldLimits[kFieldLimitCount] = {
    {kWidthEdit, FieldKind::Decimal, 0, kMaximumWidth},
    {kHeightEdit, FieldKind::Decimal, 0, 1000},
    {kRatioEdit, FieldKind::Decimal, 1, 3},
    {kFactorEdit, FieldKind::Whole, 1, 9},
    {kGapEdit, FieldKind::Whole, 1, 3},
    {kReductionEdit, FieldKind::Decimal, -1000, 1000},
    {kQuietZoneEdit, FieldKind::Whole, 10, 100},
    {kHeightPercentEdit, FieldKind::Whole, 50, 200},
};

// The names must stay the same as in SaveSettings, or stored values are no longer found; note that
// factor25 is kept under "25factor". Most members pass their present value along with the name,
// while pricecode, font and fontsize pass a fixed text, so what they held before plays no part.
void BarCodeDialogSettings::LoadSettings()
{
    // Emptied first, so that nothing of an earlier load stays in it. SaveSettings hands the same
    // object to its own key.
    asRead.Clear();
    const SettingsKey key(kBarCodeDialogKey, &asRead);
    x = key.Float("x", x, 0, 0);
    y = key.Float("y", y, 0, 0);
    bwr = key.Float("bwr", static_cast<float>(bwr), 0, 0);
    m = key.Float("m", m, 0, 0);
    p = key.Float("p", p, 0, 0);
    data = key.Text("data", data);
    addon = key.Text("addon", addon);
    pricecode = key.Text("pricecode", "00");
    font = key.Text("font", "");
    fontsize = key.Text("fontsize", "12");
    code = key.Int("code", code, 0, 19);
    // The lower bound here is 25, while the dialog's own field is limited to 50 by g_fieldLimits.
    percentheight = key.Int("percentheight", percentheight, 25, 200);
    size = key.Int("size", size, 0, 0);
    factor25 = key.Int("25factor", factor25, 0, 0);
    R = key.Int("R", R, 0, 0);
    DPI = key.Int("DPI", DPI, 0, 0);
    ITFborderfull = key.Flag("ITFborderfull", ITFborderfull);
    corners = key.Flag("corners", corners);
    readable = key.Flag("readable", readable);
    controlnumber = key.Flag("controlnumber", controlnumber);
    quietzoneindicator = key.Flag("quietzoneindicator", quietzoneindicator);
    halfheight = key.Flag("halfheight", halfheight);
}

void BarCodeDialogSettings::SaveSettings()
{
    const SettingsKey key(kBarCodeDialogKey, &asRead);
    key.PutFloat("x", x);
    key.PutFloat("y", y);
    // bwr is narrowed to float before it is stored, so digits beyond float precision are lost
    // between sessions.
    key.PutFloat("bwr", static_cast<float>(bwr));
    key.PutFloat("m", m);
    key.PutFloat("p", p);
    key.PutText("data", data);
    key.PutText("addon", addon);
    key.PutText("pricecode", pricecode);
    key.PutText("font", font);
    key.PutText("fontsize", fontsize);
    key.Put("code", code);
    key.Put("size", size);
    key.Put("25factor", factor25);
    key.Put("R", R);
    key.Put("DPI", DPI);
    key.Put("percentheight", percentheight);
    key.PutFlag("ITFborderfull", ITFborderfull);
    key.PutFlag("corners", corners);
    key.PutFlag("readable", readable);
    key.PutFlag("controlnumber", controlnumber);
    key.PutFlag("halfheight", halfheight);
    key.PutFlag("quietzoneindicator", quietzoneindicator);
}

// The pointer leads into the static table, so it stays valid and must not be freed. A control
// without limits gives nullptr, which the caller has to test before JudgeField.
const FieldLimit* FindFieldLimit(INT control)
{
    for (const FieldLimit& limit : g_fieldLimits)
        if (limit.control == control) return &limit;
    return nullptr;
}

// Clamps a value to its nearest bound and supplies the text to show for it. With the ratio limits
// 1 to 3, "3.5" becomes 3 with a two-decimal text; for the quiet zone, 10 to 100, "5" becomes 10
// with the text "10". Text is filled only when the value was out of range.
FieldJudgement JudgeField(const FieldLimit& limit, std::string_view text, double maximumWidth)
{
    const bool decimal = limit.kind == FieldKind::Decimal;
    const double top = limit.control == kWidthEdit ? maximumWidth : limit.top;
    FieldJudgement j;
    j.value = decimal ? bcui::ParseLeadingDouble(text) : static_cast<double>(bcui::ParseLeadingInt(text));
    // Not a number is judged as 0, as the text conversion gives it.
    if (std::isnan(j.value)) j.value = 0.0;
    // Both bounds are allowed values. A NaN would fail both comparisons and pass as in range,
    // which is why it was turned into 0 above.
    if (j.value < limit.bottom || j.value > top) {
        j.outOfRange = true;
        j.value = j.value < limit.bottom ? limit.bottom : top;
        j.text = decimal ? bcui::FormatFixed(j.value, 2) : std::to_string(static_cast<INT>(j.value));
    }
    return j;
}

// Expects a value already judged, as nothing is checked here. The whole-number members drop any
// fraction by the cast, so 3.9 would be stored as 3. Controls without a case are ignored.
void StoreFieldValue(BarCodeDialogSettings* s, INT control, double value)
{
    switch (control) {
    case kWidthEdit: s->x = static_cast<float>(value); break;
    case kHeightEdit: s->y = static_cast<float>(value); break;
    case kRatioEdit: s->p = static_cast<float>(value); break;
    case kFactorEdit: s->factor25 = static_cast<INT>(value); break;
    case kGapEdit: s->m = static_cast<float>(value); break;
    case kReductionEdit: s->bwr = value; break;
    case kQuietZoneEdit: s->R = static_cast<INT>(value); break;
    case kHeightPercentEdit: s->percentheight = static_cast<INT>(value); break;
    default: break;
    }
}

// Builds the sentence as lead, bottom, conjunction, top and full stop, so translated strings have
// to fit this order. Bounds of 1 and 3 appear as "1" and "3" for a whole field and with two
// decimals for a decimal one.
std::string RangeWarningText(double bottom, double top, bool decimal)
{
    std::string lead, conj;
    LoadResString(&lead, decimal ? kStrDecimalRange : kStrWholeRange);
    LoadResString(&conj, kStrRangeAnd);
    const auto bound = [decimal](double v) {
        return decimal ? bcui::FormatFixed(v, 2) : std::to_string(static_cast<INT>(std::trunc(v)));
    };
    return lead + " " + bound(bottom) + " " + conj + " " + bound(top) + ".";
}
