// What the code-page services need of the system locale.
#pragma once

#include "win/types.h"

namespace kmf {

// The user's language as a Windows language id, from the locale of the
// environment (LC_ALL, LC_CTYPE, LANG); English (United States) for the
// C and POSIX locales.
LANGID UserLanguageId();
// The ANSI code page of a language id (1252 for languages without one of
// their own), 0 for 0.
UINT AnsiCodePageOfLanguage(LANGID language);
LANGID LanguageIdOfLocale(const char* locale);

} // namespace kmf
