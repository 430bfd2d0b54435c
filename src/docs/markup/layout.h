/* The markup language and its parser: the nobox class "layout" reads a text of a few
   HTML-like tags (b, i, u, br, a, font), "link" actions and the tags a markup box defines,
   with expat, and feeds it run by run into the hypertext view of a markup box's component.
   One layout serves one parse. */
#ifndef ZOV_DOCS_MARKUP_LAYOUT_H
#define ZOV_DOCS_MARKUP_LAYOUT_H

#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "zov/geometry.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A tag a markup box defines: drawn with its flags and colour; with the link flag, a link
   whose target is the format with the tag's text in place of its "%s". Stored in the box's
   element table, which frees it (a memory block). */
typedef struct _element {
    t_symbol *name;
    t_symbol *format;
    t_atom_long link, bold, underline, italic; /* 0 or -1 */
    t_jrgba colour;
    char hascolour; /* 1 when any channel of the colour is non-zero */
} t_element;

t_element *element_new(t_symbol *name, t_symbol *format, long link, long bold, long italic, long underline,
                       const t_jrgba *colour);
/* "#rrggbb" (the "#" optional): letters a-f and A-F count 10-15, other characters 0; red,
   green and blue 0 when the length is not six. Alpha is always 1. */
void layout_hexcolorstring2jrgba(const char *text, t_jrgba *colour);
/* Every run of white space becomes one space, in place; with the flag a leading run goes. */
void layout_fix_whitespace(char *text, long dropleading);

/* The class "layout" in "nobox"; registered once. */
void layout_initclass(void);

#ifdef __cplusplus
}

#include <juce_graphics/juce_graphics.h>

namespace zov::docs {

/* The longest text a buffer of the parser keeps (texts, targets, titles), cut on a UTF-8
   boundary. */
constexpr std::size_t kMarkupBufferBytes = 2047;
/* Appends up to what fits of the bytes, never cutting a UTF-8 sequence. */
void appendCut(std::string &buffer, const char *bytes, std::size_t length, std::size_t limit = kMarkupBufferBytes);
/* The format with the text in place of its first "%s" and "%%" as "%", every other "%" kept
   as written: a format from a box's user never reads arguments that are not there. */
std::string applyElementFormat(const char *format, const std::string &text);

juce::Colour toColour(const t_jrgba &c);
/* What the current state of a parse draws with (for tests of a layout driven by hand). */
juce::Font layoutCurrentFont(t_object *layout, bool forlink);
juce::Colour layoutCurrentColour(t_object *layout, bool forlink);

} // namespace zov::docs
#endif

#endif
