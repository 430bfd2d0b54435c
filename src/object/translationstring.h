/* The toolkit-string form of the interface-text lookup (translationlookup.h), apart so that
   the C lookups stay free of the toolkit's headers. */
#ifndef ZOV_OBJECT_TRANSLATIONSTRING_H
#define ZOV_OBJECT_TRANSLATIONSTRING_H

#include <juce_core/juce_core.h>

/* A toolkit string of the text of gensym_tr(text) (UTF-8); empty for null. */
juce::String String_tr(const char *text);

#endif
