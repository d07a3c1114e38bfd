// Bar-code dialog settings.
#include "barcode/ui/dialog_settings.h"

#include <cmath>

#include "barcode/bc_common.h"
#include "kmf/runtime/reg_settings.h"
#include "number_text.h"

namespace {

constexpr UINT kStrDecimalRange = 27;
constexpr UINT kStrWholeRange = 28;
constexpr UINT kStrRangeAnd = 29;

std::string Text(const CKString& s)
{
    return std::string(static_cast<const char*>(s));
}

// Controls of the numeric fields.
constexpr INT kWidthEdit = 1008, kHeightEdit = 1009, kQuietZoneEdit = 1010, kRatioEdit = 1011, kGapEdit = 1012,
              kReductionEdit = 1018, kFactorEdit = 1044, kHeightPercentEdit = 1048;

} // namespace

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

void BarCodeDialogSettings::LoadSettings()
{
    const CKString key(kBarCodeDialogKey);
    x = LoadRegFloat(key, "x", x, 0, 0, 0);
    y = LoadRegFloat(key, "y", y, 0, 0, 0);
    bwr = LoadRegFloat(key, "bwr", static_cast<float>(bwr), 0, 0, 0);
    m = LoadRegFloat(key, "m", m, 0, 0, 0);
    p = LoadRegFloat(key, "p", p, 0, 0, 0);
    data = Text(LoadRegString(key, "data", data.c_str(), 0));
    addon = Text(LoadRegString(key, "addon", addon.c_str(), 0));
    pricecode = Text(LoadRegString(key, "pricecode", "00", 0));
    font = Text(LoadRegString(key, "font", "", 0));
    fontsize = Text(LoadRegString(key, "fontsize", "12", 0));
    code = LoadRegInt(key, "code", code, 0, 19, 0);
    percentheight = LoadRegInt(key, "percentheight", percentheight, 25, 200, 0);
    size = LoadRegInt(key, "size", size, 0, 0, 0);
    factor25 = LoadRegInt(key, "25factor", factor25, 0, 0, 0);
    R = LoadRegInt(key, "R", R, 0, 0, 0);
    DPI = LoadRegInt(key, "DPI", DPI, 0, 0, 0);
    ITFborderfull = LoadRegBOOL(key, "ITFborderfull", ITFborderfull, 0);
    corners = LoadRegBOOL(key, "corners", corners, 0);
    readable = LoadRegBOOL(key, "readable", readable, 0);
    controlnumber = LoadRegBOOL(key, "controlnumber", controlnumber, 0);
    quietzoneindicator = LoadRegBOOL(key, "quietzoneindicator", quietzoneindicator, 0);
    halfheight = LoadRegBOOL(key, "halfheight", halfheight, 0);
}

void BarCodeDialogSettings::SaveSettings() const
{
    const CKString key(kBarCodeDialogKey);
    SaveRegFloat(key, "x", x, 0);
    SaveRegFloat(key, "y", y, 0);
    SaveRegFloat(key, "bwr", static_cast<float>(bwr), 0);
    SaveRegFloat(key, "m", m, 0);
    SaveRegFloat(key, "p", p, 0);
    SaveRegString(key, "data", data.c_str(), 0);
    SaveRegString(key, "addon", addon.c_str(), 0);
    SaveRegString(key, "pricecode", pricecode.c_str(), 0);
    SaveRegString(key, "font", font.c_str(), 0);
    SaveRegString(key, "fontsize", fontsize.c_str(), 0);
    SaveRegInt(key, "code", code, 0);
    SaveRegInt(key, "size", size, 0);
    SaveRegInt(key, "25factor", factor25, 0);
    SaveRegInt(key, "R", R, 0);
    SaveRegInt(key, "DPI", DPI, 0);
    SaveRegInt(key, "percentheight", percentheight, 0);
    SaveRegBOOL(key, "ITFborderfull", ITFborderfull, 0);
    SaveRegBOOL(key, "corners", corners, 0);
    SaveRegBOOL(key, "readable", readable, 0);
    SaveRegBOOL(key, "controlnumber", controlnumber, 0);
    SaveRegBOOL(key, "halfheight", halfheight, 0);
    SaveRegBOOL(key, "quietzoneindicator", quietzoneindicator, 0);
}

const FieldLimit* FindFieldLimit(INT control)
{
    for (const FieldLimit& limit : g_fieldLimits)
        if (limit.control == control) return &limit;
    return nullptr;
}

FieldJudgement JudgeField(const FieldLimit& limit, std::string_view text, double maximumWidth)
{
    const bool decimal = limit.kind == FieldKind::Decimal;
    const double top = limit.control == kWidthEdit ? maximumWidth : limit.top;
    FieldJudgement j;
    j.value = decimal ? bcui::ParseLeadingDouble(text) : static_cast<double>(bcui::ParseLeadingInt(text));
    // Not a number is judged as 0, as the text conversion gives it.
    if (std::isnan(j.value)) j.value = 0.0;
    if (j.value < limit.bottom || j.value > top) {
        j.outOfRange = true;
        j.value = j.value < limit.bottom ? limit.bottom : top;
        j.text = decimal ? bcui::FormatFixed(j.value, 2) : std::to_string(static_cast<INT>(j.value));
    }
    return j;
}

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
