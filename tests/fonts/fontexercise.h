/* One font input through the service as the fuzz target and the seeded suite check it: the
   bytes before the first newline are a family name (from a patcher file), the rest a text
   (any bytes); the name's first byte picks bold and italic. Checked: a typeface with a face
   for any name; one glyph per character, one more x offset (none for empty text), all
   finite; names for every glyph; a glyph line no longer than the text. */
#ifndef ZOV_TESTS_FONTS_FONTEXERCISE_H
#define ZOV_TESTS_FONTS_FONTEXERCISE_H

#include <string>

namespace zovtest {

void exerciseFonts(const std::string &input);

} // namespace zovtest

#endif
