/* Language codes from the locale variables and language names from ICU. */
#include "platform/languages.h"

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cstring>

namespace zov::platform {

namespace {

// The last test is a prefix match: "C.UTF-8" counts as plain, while a locale such as "Cx" does
// not.
bool isPlainCLocale(const std::string &locale)
{
    return locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0;
}

// Without '.' or '@' the search gives npos and substr keeps the whole text. "sr_RS@latin" becomes
// "sr-RS".
std::string codeOfLocale(const std::string &locale)
{
    std::string code = locale.substr(0, locale.find_first_of(".@"));
    for (char &c : code) {
        if (c == '_')
            c = '-';
    }
    return code;
}

} // namespace

std::string preferredLanguageCode(const VariableReader &variable)
{
    std::string locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = variable(name);
        if (!locale.empty())
            break;
    }
    if (isPlainCLocale(locale))
        return "en";
    std::string languages = variable("LANGUAGE");
    std::string first = languages.substr(0, languages.find(':'));
    // An empty first entry, as in ":fr", falls back to the locale; "de:fr" gives "de".
    std::string code = codeOfLocale(first.empty() ? locale : first);
    return code.empty() ? "en" : code;
}

std::string languageName(const std::string &code)
{
    if (code.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    UChar name[128];
    int32_t length = uloc_getDisplayLanguage(code.c_str(), nullptr, name, 128, &status);
    // ICU reports a missing name with this warning and hands back the code itself, which must not
    // pass for a name. U_FAILURE does not catch warnings.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0)
        return {};
    char utf8[512];
    int32_t written = 0;
    // Clears a warning left by the lookup, so the test below judges the conversion alone.
    status = U_ZERO_ERROR;
    u_strToUTF8(utf8, sizeof utf8, &written, name, length, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};
    return std::string(utf8, static_cast<size_t>(written));
}

} // namespace zov::platform
