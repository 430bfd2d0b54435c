/* The user's preferred interface language and the names of languages, standing in for the
   platform's language preferences: the code is read from the locale variables as gettext
   reads them, the names come from ICU. */
#ifndef ZOV_PLATFORM_LANGUAGES_H
#define ZOV_PLATFORM_LANGUAGES_H

#include <functional>
#include <string>

namespace zov::platform {

/* The value of an environment variable, empty when unset. */
using VariableReader = std::function<std::string(const char *name)>;

/* The first preferred language code. The locale is the first non-empty of LC_ALL, LC_MESSAGES
   and LANG; none, "C", "POSIX" or "C.<codeset>" give "en" (LANGUAGE is then ignored, as
   gettext does). Otherwise the first entry of LANGUAGE when set, else the locale. The code ends
   at '.' or '@', and '_' becomes '-': "pt_BR.UTF-8" gives "pt-BR". */
std::string preferredLanguageCode(const VariableReader &variable);

/* The name of the code's language (the language alone, region and script left out) in ICU's
   default locale, UTF-8; empty when ICU knows no name for it. */
std::string languageName(const std::string &code);

} // namespace zov::platform

#endif
