/* "markup": the box that shows a markup text (layout.h) with clickable links. A link's target
   goes to the box's listener, out of its outlet, or as a message to a named receiver when it
   starts with a semicolon. The box keeps the component of each live view (each tells the box
   as it goes) and lays the text into every one. */
#ifndef ZOV_DOCS_MARKUP_MARKUPBOX_H
#define ZOV_DOCS_MARKUP_MARKUPBOX_H

#include <vector>

#include "box/jbox.h"
#include "docs/markup/text/markuptext.h"
#include "zov/geometry.h"

namespace zov::docs {
class MarkupComponent;
}

typedef struct _markup {
    t_jbox m_box;
    std::vector<zov::docs::MarkupComponent *> *m_views; /* live, oldest first; the last is the view component */
    void *m_outlet;
    t_atom_long m_border;
    char *m_text; /* owned; null until first set */
    t_jrgba m_textcolor, m_linkcolor, m_bgcolor;
    t_object *m_listener;
    t_symbol *m_listenermessage;
    t_atom_long m_justification;
    char m_linkunderline, m_linkbold, m_preservehref, m_noviewport;
    t_hashtab *m_elements; /* tag name -> t_element (memory blocks) */
} t_markup;

#ifdef __cplusplus
extern "C" {
#endif

/* What a click on a link whose target is `text` does. */
void markup_action(t_markup *x, const char *text);
/* Registers "markup" in "box" and "layout" in "nobox"; once. */
void markup_initclass(void);

#ifdef __cplusplus
}

namespace zov::docs {
/* The component of the view made last, or null. */
MarkupComponent *markupViewComponent(t_markup *x);
} // namespace zov::docs
#endif

#endif
