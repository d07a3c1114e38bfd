// The window-free rules of the designer's code logic.
#include "barcode/designer_code/code_logic.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "barcode/bc_common.h"
#include "barcode/bc_sizesteps.h"
#include "barcode/ui/ean128.h"
#include "barcode/ui/kbarcode_ids.h"
#include "barcode/ui/type_rules.h"

namespace bcdesign {

namespace {

// Numbers of the info line in the C locale, whatever the process's.
std::string Fixed(double value, int decimals)
{
    // Room for the integer digits of the largest double.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminator, so the string is cut at r.ptr. A conversion that fails gives
    // an empty string instead of half a number.
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// Copies at most LF_FACESIZE - 1 characters, so a longer name is cut and the zero fill before the
// copy always leaves a terminator.
void CopyFace(char (&face)[LF_FACESIZE], const std::string& name)
{
    std::memset(face, 0, sizeof face);
    std::memcpy(face, name.data(), std::min(name.size(), sizeof face - 1));
}

} // namespace

// iSizeIndex counts within the group of one resolution. Adding the group's start gives the
// absolute index, one for each of the two tables, so a stored index has meaning only together with
// its dpi.
SizeIndexes DesignerSizeIndexes(INT sizeIndex, INT dpi)
{
    return {sizeIndex + EanGroupStartForDpi(dpi), sizeIndex + ItfGroupStartForDpi(dpi)};
}

// Returns false for a type outside 0 to 19, which includes the -1 of an empty type box, and for a
// null plan; the caller's plan is then left untouched. ApplyCodeType carries the plan out and
// skips a negative counter or addOn, and a priceCode other than 0 or 1, so a field that a case
// does not set keeps the default of PanelPlan.
bool PanelPlanFor(INT type, BOOL checkSum, PanelPlan* plan)
{
    if (type < 0 || type >= 20 || !plan) return false;
    PanelPlan p;
    p.templateId = UINT(PanelTemplateOfType(type));
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: // the counters of the other 2-of-5 types, not the previous type's panel
    case 5: p.counter = 1; break;
    case 6:
        p.filterMode = 5;
        p.mainLimit = 9;
        p.priceCode = 1;
        p.addOn = 1;
        // Set for types 6 to 11. ApplyCodeType answers it with ForceOcrbFont, which replaces the
        // font name of the current item.
        p.forceOcrb = true;
        break;
    case 7:
        p.filterMode = 5;
        p.mainLimit = 17; // the 13-digit form with its four hyphens
        p.priceCode = 0;
        p.addOn = 1;
        p.forceOcrb = true;
        break;
    case 8:
        p.addOn = 1;
        p.mainLimit = 13; // room for the check digit a person copies from a label
        p.forceOcrb = true;
        break;
    case 9:
        p.mainLimit = 7;
        p.addOn = 0;
        p.forceOcrb = true;
        break;
    case 10:
        p.mainLimit = 11;
        p.addOn = 1;
        p.forceOcrb = true;
        break;
    case 11:
        p.mainLimit = 5;
        p.secondLimit = 5;
        p.addOn = 1;
        p.forceOcrb = true;
        break;
    case 12:
    case 13:
    case 14: {
        // The limit depends on the check digit setting as well as on the type, so the plan has to
        // be made anew when checkSum changes.
        const DataLimits l = DataLimitsOfType(type, checkSum);
        p.mainLimit = l.main;
        p.counter = 1;
        break;
    }
    case 15:
        p.counter = 0;
        p.filterMode = 4;
        p.ean128 = true;
        break;
    case 16:
        p.counter = 0;
        p.filterMode = 3;
        break;
    case 17:
    case 18:
        p.counter = 0;
        p.filterMode = 2;
        break;
    case 19: p.filterMode = 1; break;
    }
    *plan = p;
    return true;
}

// Font of the readable text, also the starting point of the export label's font. The negative
// height makes GDI take the size as character height without internal leading; a size of 10
// becomes -10. An item without a font name gets kOcrBFace.
LOGFONTA HumanReadableFont(const CBarCodeItem& item)
{
    LOGFONTA f{};
    f.lfHeight = -item.iFontSize;
    f.lfWeight = 400;
    f.lfCharSet = item.nCharSet;
    CopyFace(f.lfFaceName, item.szFontName.empty() ? std::string(kOcrBFace) : item.szFontName);
    return f;
}

// Fills one request from the typed data and the item, runs the generator and copies realised
// values back into the item. Preview and export both come through here, the export with a null
// canvas and a null densityText. A null item or a type outside 0 to 19 returns null before
// anything is changed. The result belongs to the caller, who releases it with FreeBarCodeResult.
BarCodeResult* GenerateDesignerCode(IBarCodePreview* canvas, const GenerationInput& in, CBarCodeItem* item, INT dpi,
                                    BOOL optimizeForDpi, INT unitsPerInch, std::string* densityText)
{
    if (!item || in.type < 0 || in.type >= 20) return nullptr;
    if (optimizeForDpi) SetModuleRoundingDpi(dpi);
    const SizeIndexes sizes = DesignerSizeIndexes(item->iSizeIndex, dpi);
    // The freely sized types store back what they realised; the others work
    // on copies and keep the item's values.
    double width = item->Xdim, height = item->Ydim;
    LOGFONTA font = HumanReadableFont(*item);

    GenerationRequest q;
    q.type = in.type;
    // The request points at the locals width, height and font, so they must live until
    // GenerateForType has returned.
    q.preview = canvas;
    q.width = &width;
    q.height = &height;
    q.unitsPerInch = unitsPerInch;
    q.message = densityText;
    q.fit = optimizeForDpi;
    q.font = &font;
    q.data = in.text;
    q.addOn = in.addOn;
    // Text above the code is passed on for the two book types only; a TextAbove left in the
    // settings by an earlier type is dropped here.
    q.label = (in.type == 6 || in.type == 7) ? in.textAbove : std::string();
    q.bookDigits = in.type == 6 ? in.issn : in.isbn;
    q.eanSizeIndex = sizes.ean;
    q.itfSizeIndex = sizes.itf;
    q.ratio = item->fLWR;
    q.gap = item->fICS;
    q.quietZone = item->iQuietZone;
    q.reduction = item->fBWR;
    q.corners = item->bCropMarks;
    q.checkDigit = item->bCheckSum;
    q.checkWeight = item->iWeightingFactor;
    q.readable = item->bHumanReadable;
    // The item holds a percentage, the request a factor: 75 becomes 0.75.
    q.heightFactor = item->iHeightPercent / 100.0;
    q.quietZoneMarks = item->bQuietZoneIndicator;
    q.itfFrame = item->bFullBorder;
    BarCodeResult* r = GenerateForType(q);

    // Types 6 to 14 are sized by step and percentage, so Xdim and Ydim of the item stay as they
    // were. BuildInfoLine follows the same split and shows millimetres only for the types that
    // store back.
    const bool storesBack = in.type <= 5 || in.type >= 15;
    if (storesBack) {
        item->Xdim = width;
        item->Ydim = height;
    }
    if (in.type == 18 || in.type == 19) item->iQuietZone = q.quietZone;
    if (in.type == 19) {
        item->fLWR = q.ratio;
        item->fICS = q.gap;
    }
    return r;
}

// Puts the name beside an exported code. Any label already there is freed and the position reset
// first, so a second call leaks nothing, and a return on the way leaves a result without a label.
// The text is allocated with malloc to match the std::free above it.
void AttachExportLabel(BarCodeResult* result, const CBarCodeItem& item, const std::string& name)
{
    if (!result) return;
    std::free(result->label);
    result->label = nullptr;
    result->labelPosition = {0, 0};
    result->labelPlacement = 1;
    // A label only where one of the four positions puts it.
    if (!item.DrawsLabel() || name.empty()) return;
    result->label = static_cast<char*>(std::malloc(name.size() + 1));
    if (!result->label) return;
    std::memcpy(result->label, name.c_str(), name.size() + 1);
    LOGFONTA f = HumanReadableFont(item);
    // Weight and character set stay those of the readable text. The face changes only if the label
    // has one of its own; the size is always the label's.
    if (!item.szFontNameLabel.empty()) CopyFace(f.lfFaceName, item.szFontNameLabel);
    f.lfHeight = -item.iFontSizeLabel;
    result->labelFont = f;
    result->labelPlacement = item.iNamepos;
    // Works out to 2000 units, the distance between the background and the label. With a
    // background of 0, 0, 30000, 10000 the four positions give (-2000, 5000), (32000, 5000),
    // (15000, -2000) and (15000, 12000).
    const INT d = INT(50800 / 25.4);
    const RECT& e = result->background;
    switch (item.iNamepos) {
    case 1: result->labelPosition = {-d, (e.bottom - e.top) / 2}; break;
    case 2: result->labelPosition = {e.right + d, (e.bottom - e.top) / 2}; break;
    case 3: result->labelPosition = {(e.right - e.left) / 2, e.top - d}; break;
    case 4: result->labelPosition = {(e.right - e.left) / 2, e.bottom + d}; break;
    }
}

// Joins the fields that matter for the type into one line. The words come through the callback,
// which keeps the function free of windows and resources. The item is not const because the size
// of some types is snapped on the way.
std::string BuildInfoLine(INT type, CBarCodeItem* item, INT dpi, const std::string& densityText,
                          const std::function<std::string(UINT)>& text)
{
    if (type < 0 || type >= 20 || !item) return text(IDS_D_NO_INFORMATION);
    const std::string on = text(IDS_D_YES), off = text(IDS_D_NO);
    auto sw = [&](BOOL b) { return b ? on : off; };
    auto field = [&](UINT label, const std::string& value) { return text(label) + ": " + value; };
    // Must run before the size text is built, since it replaces iSizePercent and hands
    // SnapSizeToStep the item's iSizeIndex to update. GenerateDesignerCode later reads that index,
    // so the info line has an effect on the next drawing.
    if (type >= 6 && type <= 14) item->iSizePercent = SnapSizeToStep(type, dpi, &item->iSizeIndex, item->iSizePercent);
    const std::string mmW = field(IDS_D_LABEL_WIDTH, Fixed(item->Xdim, 2) + " mm");
    const std::string mmH = field(IDS_D_LABEL_HEIGHT, Fixed(item->Ydim, 2) + " mm");
    const std::string size = field(IDS_D_LABEL_SIZE, std::to_string(item->iSizePercent) + " %");
    const std::string height = field(IDS_D_LABEL_BAR_HEIGHT, std::to_string(item->iHeightPercent) + " %");
    const std::string quiet = field(IDS_D_LABEL_QUIET_ZONE, std::to_string(item->iQuietZone));
    switch (type) {
    case 1:
    case 2:
    case 4:
    case 17:
    case 19:
        return mmW + ", " + mmH + ", " + field(IDS_D_LABEL_CHECK_DIGIT, sw(item->bCheckSum)) + ", " +
               field(IDS_D_LABEL_GAP, Fixed(item->fICS, 1)) + ", " + field(IDS_D_LABEL_RATIO, Fixed(item->fLWR, 1)) +
               ", " + quiet + ", " + densityText;
    case 0:
    case 3:
    case 5:
        return mmW + ", " + mmH + ", " + field(IDS_D_LABEL_CHECK_DIGIT, sw(item->bCheckSum)) + ", " +
               field(IDS_D_LABEL_RATIO, Fixed(item->fLWR, 1)) + ", " + quiet + ", " + densityText;
    case 12:
    case 13:
    case 14:
        return size + ", " + height + ", " + field(IDS_D_LABEL_CHECK_DIGIT, sw(item->bCheckSum)) + ", " +
               field(IDS_D_LABEL_CROP_MARKS, sw(item->bCropMarks)) + ", " +
               field(IDS_D_LABEL_BEARER_BARS, sw(item->bFullBorder)) + ", " + quiet;
    case 15:
    case 16:
    case 18:
        return mmW + ", " + mmH + ", " + field(IDS_D_LABEL_CHECK_DIGIT, text(IDS_D_COMPUTED)) + ", " + quiet + ", " +
               densityText;
    default: // 6-11
        return size + ", " + height + ", " + field(IDS_D_LABEL_CHECK_DIGIT, text(IDS_D_COMPUTED)) + ", " +
               field(IDS_D_LABEL_CROP_MARKS, sw(item->bCropMarks)) + ", " +
               field(IDS_D_LABEL_QUIET_ZONE_MARKS, sw(item->bQuietZoneIndicator));
    }
}

// Counts on from the last issued key and skips keys in use. The new key is stored in lastIssued,
// so a key removed from the list is not handed out again while the counter runs on. A null list
// only counts; lastIssued must not be null.
INT NextFreeItemKey(const CBarCodeItemList* items, INT* lastIssued)
{
    INT k = (*lastIssued == 0) ? 1 : *lastIssued + 1;
    if (items) {
        // Each hit restarts the scan, because an item already passed may hold the raised key. With
        // keys 6, 5 and a last key of 4, k starts at 5, meets the second item, becomes 6, meets
        // the first on the next pass and ends as 7.
        for (bool again = true; again;) {
            again = false;
            for (const CBarCodeItem& it : *items)
                if (it.iKey == k) {
                    ++k;
                    again = true;
                    break;
                }
        }
    }
    *lastIssued = k;
    return k;
}

// Removes the first item with the key and returns 1, or 0 if there is none. Iterators into the
// list must not be kept across the call.
BOOL RemoveItemByKey(CBarCodeItemList* items, INT key)
{
    if (!items) return 0;
    auto it = std::find_if(items->begin(), items->end(), [&](const CBarCodeItem& i) { return i.iKey == key; });
    if (it == items->end()) return 0;
    items->erase(it);
    if (items->empty()) items->shrink_to_fit();
    return 1;
}

// Hands out a copy, so changes to it do not reach the list. Null means no list or no such key.
std::unique_ptr<CBarCodeItem> FindItemByKey(const CBarCodeItemList* items, INT key)
{
    if (!items) return nullptr;
    for (const CBarCodeItem& i : *items)
        if (i.iKey == key) return std::make_unique<CBarCodeItem>(i);
    return nullptr;
}

// The comparison is exact: upper case and no dot. "bmp" or ".BMP" gives None.
ExportFormat ExportFormatOf(const std::string& extension)
{
    if (extension == "BMP") return ExportFormat::Bmp;
    if (extension == "WMF") return ExportFormat::Wmf;
    if (extension == "EMF") return ExportFormat::Emf;
    if (extension == "KMF") return ExportFormat::Kmf;
    return ExportFormat::None;
}

// The index counts from 1, as file dialogs do: 3 gives EMF. Anything outside 1 to 4 falls back to
// BMP.
std::string FilterExtension(INT filterIndex)
{
    static const char* const kExtensions[] = {"BMP", "WMF", "EMF", "KMF"};
    return kExtensions[filterIndex >= 1 && filterIndex <= 4 ? filterIndex - 1 : 0];
}

// The way back from FilterExtension, and both must keep the same order. WMF has no case of its
// own: it shares 2 with an unknown or empty extension.
INT StartFilterFor(const std::string& lastExtension)
{
    switch (ExportFormatOf(lastExtension)) {
    case ExportFormat::Bmp: return 1;
    case ExportFormat::Emf: return 3;
    case ExportFormat::Kmf: return 4;
    default: return 2;
    }
}

} // namespace bcdesign

// Returns the digit that should stand last, or 0 if there is nothing to complain about: another
// type, a length other than 13, a character that is no digit, or a correct number. For
// 4006381333935 the first twelve digits give 1, so '1' is returned.
char bcdesign::WrongEan13CheckDigit(INT type, std::string_view data)
{
    if (type != 8 || data.size() != 13) return 0;
    for (char c : data)
        if (c < '0' || c > '9') return 0;
    const char right = static_cast<char>('0' + Gs1CheckDigit(data.substr(0, 12)));
    return data[12] == right ? 0 : right;
}

// Rightmost x of background, bar points, text positions and label, measured from 0. Texts and
// label count with their position, not with the width of their letters. A label at the left has a
// negative x and adds nothing.
INT bcdesign::ResultWidth(const BarCodeResult* result)
{
    if (!result) return 0;
    INT right = 0;
    if (result->hasBackground) right = std::max(right, INT(result->background.right));
    if (result->bars)
        for (INT l = 0; l < result->bars->nLines; ++l) {
            const BarLine& line = result->bars->lpLines[l];
            for (INT p = 0; p < line.nPoints; ++p) right = std::max(right, INT(line.lpPoints[p].x));
        }
    for (INT t = 0; result->textPositions && t < result->textCount; ++t)
        right = std::max(right, INT(result->textPositions[t].x));
    if (result->label) right = std::max(right, INT(result->labelPosition.x));
    return right;
}
