// The device options the options dialog shows and sets: mode, resolution,
// scan area and document source, by their standard option names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mfc/app.h"
#include "scanner.h"

namespace kvscan {
namespace {

constexpr const char* kLineart = "Lineart";
// The order is that of ScanSettings::area: left, top, right, bottom. ReadOptions and ApplySettings
// use the same index for both arrays.
constexpr const char* kAreaNames[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                                       SANE_NAME_SCAN_BR_Y};

// A default Option stands for "not found" and tests false, so the helpers below accept the result
// of FindOption unchecked. The descriptor is the library's and is not freed here.
struct Option {
    SANE_Int index = -1;
    const SANE_Option_Descriptor* d = nullptr;
    explicit operator bool() const { return d && SANE_OPTION_IS_ACTIVE(d->cap); }
    // Stricter than the bool test: an active option can be readable and still refuse to be set by
    // software.
    bool settable() const { return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap); }
};

Option FindOption(SANE_Handle device, const char* name)
{
    const SaneLibrary& sane = Sane();
    SANE_Int count = 0;
    // Option 0 of a SANE device holds the number of options, itself included. That is why the
    // search starts at 1 and stops before count.
    const SANE_Option_Descriptor* first = sane.get_option_descriptor(device, 0);
    if (!first || first->type != SANE_TYPE_INT ||
        sane.control_option(device, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return {};
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane.get_option_descriptor(device, i);
        if (d && d->name && std::strcmp(d->name, name) == 0) return Option{i, d};
    }
    return {};
}

std::vector<std::string> StringList(const Option& o)
{
    std::vector<std::string> list;
    // An option without a string list gives an empty list, which SetString takes as "no list to
    // check against". The list itself ends with a null pointer.
    if (o && o.d->type == SANE_TYPE_STRING && o.d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* s = o.d->constraint.string_list; s && *s; ++s) list.emplace_back(*s);
    return list;
}

std::string StringValue(SANE_Handle device, const Option& o)
{
    if (!o || o.d->type != SANE_TYPE_STRING || o.d->size <= 0) return {};
    // The extra zero byte ends the string even if the device fills all of the option's size.
    std::vector<char> value(size_t(o.d->size) + 1, '\0');
    if (Sane().control_option(device, o.index, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
        return {};
    return value.data();
}

// A number option (integer or fixed point) as a double.
bool NumberValue(SANE_Handle device, const Option& o, double& out)
{
    if (!o || o.d->size < SANE_Int(sizeof(SANE_Word))) return false;
    // The size is in bytes and an option may hold several words. The buffer has to take them all,
    // though the first alone is reported.
    std::vector<SANE_Word> words(size_t(o.d->size) / sizeof(SANE_Word));
    if (Sane().control_option(device, o.index, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    if (o.d->type == SANE_TYPE_FIXED)
        out = SANE_UNFIX(words[0]);
    else if (o.d->type == SANE_TYPE_INT)
        out = words[0];
    else
        return false;
    return true;
}

double ToNumber(const Option& o, SANE_Word w)
{
    // Fixed-point words have 16 fraction bits, so 98304 reads as 98304 / 65536 = 1.5.
    return o.d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
}

// A value that can't be set is dropped without a report, and the device keeps what it had. That
// lets ApplySettings pass on stored settings that no longer fit the device.
void SetString(SANE_Handle device, const Option& o, const std::string& value)
{
    if (!o.settable() || o.d->type != SANE_TYPE_STRING) return;
    const std::vector<std::string> allowed = StringList(o);
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), value) == allowed.end()) return;
    // At least the option's own size, because the device may read that many bytes, and at least
    // the text with its terminating zero.
    std::vector<char> buffer(std::max<size_t>(size_t(o.d->size), value.size() + 1), '\0');
    std::memcpy(buffer.data(), value.data(), value.size());
    Sane().control_option(device, o.index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
}

void SetNumber(SANE_Handle device, const Option& o, double value)
{
    if (!o.settable() || o.d->size < SANE_Int(sizeof(SANE_Word))) return;
    SANE_Word w = 0;
    if (o.d->type == SANE_TYPE_FIXED)
        w = SANE_FIX(value);
    else if (o.d->type == SANE_TYPE_INT)
        w = SANE_Word(std::lround(value));
    else
        return;
    // Every word of an option with several gets the same value.
    std::vector<SANE_Word> words(size_t(o.d->size) / sizeof(SANE_Word), w);
    Sane().control_option(device, o.index, SANE_ACTION_SET_VALUE, words.data(), nullptr);
}

bool Offers(const std::vector<std::string>& list, const char* value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Lineart is grey at depth 1 on a device without a mode of its own for it.
bool DepthOneOffered(SANE_Handle device)
{
    const Option depth = FindOption(device, SANE_NAME_BIT_DEPTH);
    if (!depth.settable() || depth.d->constraint_type != SANE_CONSTRAINT_WORD_LIST) return false;
    // A SANE word list begins with its length, so the entries are list[1] to list[list[0]].
    const SANE_Word* list = depth.d->constraint.word_list;
    for (SANE_Word i = 1; i <= list[0]; ++i)
        if (list[i] == 1) return true;
    return false;
}

} // namespace

DeviceOptions ReadOptions(SANE_Handle device)
{
    DeviceOptions out;
    const Option mode = FindOption(device, SANE_NAME_SCAN_MODE);
    out.modes = StringList(mode);
    out.current.mode = StringValue(device, mode);
    // Lineart is added by hand when the device has no such mode but has Gray and a settable depth
    // of 1. ApplySettings turns the choice back into those two options.
    const bool synthetic = !Offers(out.modes, kLineart) && Offers(out.modes, "Gray") && DepthOneOffered(device);
    if (synthetic) {
        out.modes.insert(out.modes.begin(), kLineart);
        double depth = 8;
        // A device now in Gray at depth 1 is shown as Lineart, so the dialog's selection matches
        // what a scan would give.
        if (out.current.mode == "Gray" && NumberValue(device, FindOption(device, SANE_NAME_BIT_DEPTH), depth) &&
            depth == 1)
            out.current.mode = kLineart;
    }

    const Option resolution = FindOption(device, SANE_NAME_SCAN_RESOLUTION);
    if (resolution) {
        if (resolution.d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const SANE_Word* list = resolution.d->constraint.word_list;
            for (SANE_Word i = 1; i <= list[0]; ++i)
                out.resolutions.push_back(int(std::lround(ToNumber(resolution, list[i]))));
        } else if (resolution.d->constraint_type == SANE_CONSTRAINT_RANGE) {
            const SANE_Range* r = resolution.d->constraint.range;
            const double low = ToNumber(resolution, r->min), high = ToNumber(resolution, r->max);
            // A range is offered as the usual resolutions that fall inside it: 75 to 600 gives 75,
            // 100, 150, 200, 300, 400 and 600.
            for (int dpi : {50, 75, 100, 150, 200, 300, 400, 600, 1200, 2400, 4800})
                if (dpi >= low && dpi <= high) out.resolutions.push_back(dpi);
        }
        double dpi = 0;
        if (NumberValue(device, resolution, dpi)) {
            out.current.resolution = int(std::lround(dpi));
            // The device's present resolution must be in the list to be selectable. With 240 set,
            // it is added between 200 and 300.
            if (out.current.resolution > 0 && std::find(out.resolutions.begin(), out.resolutions.end(),
                                                        out.current.resolution) == out.resolutions.end()) {
                out.resolutions.push_back(out.current.resolution);
                std::sort(out.resolutions.begin(), out.resolutions.end());
            }
        }
    }

    const Option source = FindOption(device, SANE_NAME_SCAN_SOURCE);
    out.sources = StringList(source);
    out.current.source = StringValue(device, source);

    // The area is all or nothing: one corner that is missing, fixed, not in millimetres or without
    // a range turns it off. Corners read before that stay filled in, so check hasArea before using
    // them.
    out.hasArea = true;
    for (int i = 0; i < 4; ++i) {
        const Option o = FindOption(device, kAreaNames[i]);
        double v = 0;
        if (!o.settable() || o.d->unit != SANE_UNIT_MM || o.d->constraint_type != SANE_CONSTRAINT_RANGE ||
            !NumberValue(device, o, v)) {
            out.hasArea = false;
            break;
        }
        out.current.area[i] = v;
        out.areaMin[i] = ToNumber(o, o.d->constraint.range->min);
        out.areaMax[i] = ToNumber(o, o.d->constraint.range->max);
    }
    out.current.hasArea = out.hasArea;
    return out;
}

// Each option is looked up again just before it is set, since setting one can change which others
// are active and what they allow. Empty texts, a resolution of 0 and hasArea false leave the
// device's values alone.
void ApplySettings(SANE_Handle device, const ScanSettings& settings)
{
    // The source first: a feeder may have another area and other resolutions.
    if (!settings.source.empty()) SetString(device, FindOption(device, SANE_NAME_SCAN_SOURCE), settings.source);
    if (!settings.mode.empty()) {
        const Option mode = FindOption(device, SANE_NAME_SCAN_MODE);
        // The same name may be a real mode or the added one. The device's own list decides, and
        // the added one becomes Gray at depth 1.
        const bool synthetic = settings.mode == kLineart && !Offers(StringList(mode), kLineart);
        SetString(device, mode, synthetic ? std::string("Gray") : settings.mode);
        const Option depth = FindOption(device, SANE_NAME_BIT_DEPTH);
        if (synthetic)
            SetNumber(device, depth, 1);
        else if (settings.mode != kLineart && depth.settable()) {
            // A depth of 1 left by an earlier lineart scan would turn a Gray or Color scan into
            // lineart too. Other depths, such as 16, are kept.
            double current = 8;
            if (NumberValue(device, depth, current) && current == 1) SetNumber(device, depth, 8);
        }
    }
    if (settings.resolution > 0) SetNumber(device, FindOption(device, SANE_NAME_SCAN_RESOLUTION), settings.resolution);
    if (settings.hasArea)
        for (int i = 0; i < 4; ++i) SetNumber(device, FindOption(device, kAreaNames[i]), settings.area[i]);
}

std::string CurrentSource(SANE_Handle device)
{
    return StringValue(device, FindOption(device, SANE_NAME_SCAN_SOURCE));
}

bool IsFeederSource(const std::string& source)
{
    // The match ignores case and looks anywhere in the name, so "Automatic Document Feeder" and
    // "ADF Duplex" both count.
    return strcasestr(source.c_str(), "feeder") || strcasestr(source.c_str(), "adf") ||
           strcasestr(source.c_str(), "duplex");
}

// Kept per application: the device they were chosen for, then each setting.
// Read back bounded, and checked again by the device when set.
ScanSettings StoredSettings(const std::string& device)
{
    ScanSettings s;
    CWinApp* app = AfxGetApp();
    // Settings chosen for another device are not carried over; the caller gets the defaults, which
    // change nothing when applied.
    if (!app || app->GetProfileString("Scanner", "OptionsDevice", "").str() != device) return s;
    auto text = [&](const char* entry) {
        std::string value = app->GetProfileString("Scanner", entry, "").str();
        // An overlong entry is treated as unset rather than cut, since a shortened name would
        // match no mode or source.
        if (value.size() > 256) value.clear();
        return value;
    };
    s.mode = text("Mode");
    s.source = text("DocumentSource");
    const UINT dpi = app->GetProfileInt("Scanner", "Resolution", 0);
    // The profile value is unsigned, so a negative number stored there reads as a huge one and
    // ends up as 0, meaning unset.
    s.resolution = dpi <= 100000 ? int(dpi) : 0;
    const std::string area = text("Area");
    // Hundredths of a millimetre, so that no locale changes the numbers.
    long a[4];
    // All four numbers must be present and from 0 to 9999999, else no area is set.
    // "0,0,21590,27940" gives a right edge of 215.9 mm and a bottom edge of 279.4 mm.
    if (std::sscanf(area.c_str(), "%ld,%ld,%ld,%ld", &a[0], &a[1], &a[2], &a[3]) == 4 &&
        std::all_of(a, a + 4, [](long v) { return v >= 0 && v < 10000000; })) {
        s.hasArea = true;
        for (int i = 0; i < 4; ++i) s.area[i] = double(a[i]) / 100;
    }
    return s;
}

void StoreSettings(const std::string& device, const ScanSettings& s)
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    app->WriteProfileString("Scanner", "OptionsDevice", device.c_str());
    app->WriteProfileString("Scanner", "Mode", s.mode.c_str());
    app->WriteProfileString("Scanner", "DocumentSource", s.source.c_str());
    app->WriteProfileInt("Scanner", "Resolution", s.resolution);
    // Without an area the entry is written empty. This overwrites an older area, and
    // StoredSettings then finds no four numbers and leaves hasArea false.
    char area[128] = "";
    if (s.hasArea)
        std::snprintf(area, sizeof area, "%ld,%ld,%ld,%ld", std::lround(s.area[0] * 100), std::lround(s.area[1] * 100),
                      std::lround(s.area[2] * 100), std::lround(s.area[3] * 100));
    app->WriteProfileString("Scanner", "Area", area);
}

} // namespace kvscan
