// The start-up's switches and its redraw quality.
#include "start_options.h"

#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"

#include <cctype>

namespace kdraw {

namespace {

// The argument without its switch character, lower-cased; empty when it is
// no switch.
std::string switchWord(const std::string& arg)
{
    // A lone "-" or "/" is no switch. One leading character is taken off, so "--embedding" becomes
    // "-embedding" and matches nothing.
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return {};
    std::string word = arg.substr(1);
    for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

} // namespace

RegistrationSwitch FindRegistrationSwitch(const std::vector<std::string>& args)
{
    // The first match decides: "-unregserver /regserver" unregisters. Other arguments are passed
    // over, wherever they stand.
    for (const std::string& arg : args) {
        const std::string word = switchWord(arg);
        if (word == "regserver") return RegistrationSwitch::registerServer;
        if (word == "unregserver") return RegistrationSwitch::unregisterServer;
    }
    return RegistrationSwitch::none;
}

bool IsClientStart(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        const std::string word = switchWord(arg);
        if (word == "embedding" || word == "automation") return true;
    }
    return false;
}

int StartRedrawQuality()
{
    // The limited value goes both to the core and back to the caller, so the two agree even when
    // the stored setting is out of range.
    const int quality = LoadRegInt("Settings", "RedrawQuality", 5, 5, 6, 0);
    KmfSetRedrawQuality(quality);
    return quality;
}

} // namespace kdraw
