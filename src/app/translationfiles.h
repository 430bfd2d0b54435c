/* The string files of a translation: quoted-pair files ("English" = "translation"; ...) and CSV
   files (English text first, translation last), and the check that a translation takes the
   same printf arguments as its English text. The readers take any bytes: they find the pairs
   they can and never read past the text. */
#ifndef ZOV_APP_TRANSLATIONFILES_H
#define ZOV_APP_TRANSLATIONFILES_H

#include <functional>
#include <string>
#include <string_view>

namespace zov::app {

/* Hears each pair found, in file order. */
using TranslationPairSink = std::function<void(const std::string &english, const std::string &translation)>;

/* The pairs of a quoted-pair file. */
void translation_processfile(std::string_view text, const TranslationPairSink &sink);
/* The pairs of a CSV file, one a line (lines end at LF; a CR before it belongs to the break). */
void translation_processcsvfile(std::string_view text, const TranslationPairSink &sink);
/* Splits one CSV line into the English text (first field) and the translation (the last
   completed field); false when the line holds no English field. */
bool translation_parsecsvline(std::string_view line, std::string &english, std::string &translation);

/* Whether a translation may replace its English text where both are printf formats: the same
   arguments (count, types, order; "%1$s" forms by position), no "%n" in either, and no
   conversion that printf would not take. */
bool translationFormatsAgree(std::string_view english, std::string_view translation);

} // namespace zov::app

#endif
