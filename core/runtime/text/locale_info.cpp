// The user's locale as a Windows language id with its ANSI code page.
#include "locale_info.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace kmf {

namespace {

// Turns a locale name from the environment into a Windows language id, and a language id into its
// ANSI code page. Both lookups scan one constant table from the top and take the first row that
// matches, so the order of the rows is part of the result. UserLanguageId picks the environment
// variable and leaves the matching to LanguageIdOfLocale.
struct Language {
    const char* iso; // language, optionally "_" territory
    LANGID id;
    UINT codePage;
};

// Territory-specific rows come before the language's general row.
constexpr Language kLanguages[] = {
    {"zh_TW", 0x0404, 950},  {"zh_HK", 0x0C04, 950}, {"zh_SG", 0x1004, 936},  {"zh", 0x0804, 936},
    {"pt_BR", 0x0416, 1252}, {"pt", 0x0816, 1252},   {"en_GB", 0x0809, 1252}, {"en", 0x0409, 1252},
    {"de", 0x0407, 1252},    {"fr", 0x040C, 1252},   {"es", 0x0C0A, 1252},    {"it", 0x0410, 1252},
    {"nl", 0x0413, 1252},    {"sv", 0x041D, 1252},   {"da", 0x0406, 1252},    {"nb", 0x0414, 1252},
    {"no", 0x0414, 1252},    {"fi", 0x040B, 1252},   {"is", 0x040F, 1252},    {"ca", 0x0403, 1252},
    {"pl", 0x0415, 1250},    {"cs", 0x0405, 1250},   {"sk", 0x041B, 1250},    {"hu", 0x040E, 1250},
    {"ro", 0x0418, 1250},    {"hr", 0x041A, 1250},   {"sl", 0x0424, 1250},    {"sq", 0x041C, 1250},
    {"sr", 0x0C1A, 1251},    {"ru", 0x0419, 1251},   {"uk", 0x0422, 1251},    {"be", 0x0423, 1251},
    {"bg", 0x0402, 1251},    {"mk", 0x042F, 1251},   {"kk", 0x043F, 1251},    {"el", 0x0408, 1253},
    {"tr", 0x041F, 1254},    {"he", 0x040D, 1255},   {"ar", 0x0401, 1256},    {"fa", 0x0429, 1256},
    {"ur", 0x0420, 1256},    {"et", 0x0425, 1257},   {"lv", 0x0426, 1257},    {"lt", 0x0427, 1257},
    {"vi", 0x042A, 1258},    {"th", 0x041E, 874},    {"ja", 0x0411, 932},     {"ko", 0x0412, 949},
};

} // namespace

LANGID LanguageIdOfLocale(const char* locale)
{
    if (!locale || !*locale || !std::strcmp(locale, "C") || !std::strcmp(locale, "POSIX") ||
        !std::strncmp(locale, "C.", 2))
        return 0x0409;
    for (const auto& row : kLanguages) {
        const size_t length = std::strlen(row.iso);
        if (strncasecmp(locale, row.iso, length) == 0) {
            const char next = locale[length];
            // The prefix must end at a boundary: "de" accepts "de_AT.UTF-8", but not "deu". Rows
            // with a territory accept whatever follows.
            if (next == 0 || next == '_' || next == '.' || next == '@' || (length > 2 && next != 0)) return row.id;
        }
    }
    return 0x0409;
}

LANGID UserLanguageId()
{
    // An empty variable counts as unset. The first non-empty one decides, even if its language is
    // unknown and ends as 0x0409.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return LanguageIdOfLocale(value);
    return 0x0409;
}

UINT AnsiCodePageOfLanguage(LANGID language)
{
    if (!language) return 0;
    for (const auto& row : kLanguages)
        if (row.id == language) return row.codePage;
    // The low ten bits hold the primary language: 0x0C07 gives 0x007, which matches "de" (0x0407)
    // and so 1252. The length test limits this pass to general rows.
    for (const auto& row : kLanguages) // same primary language, other territory
        if ((row.id & 0x3FF) == (language & 0x3FF) && std::strlen(row.iso) == 2) return row.codePage;
    return 1252;
}

} // namespace kmf
