/* "helpover", the help popover of an operator box in a code-generation patcher: a dark
   speech bubble ("helpoverui") under the box with the operator's name as a link, its
   description and an "i" button, in a popup holder view that follows the owner view and
   dismisses itself. The name and the button open the operators document and close the
   popover. When the operator has a help patcher of its own, that patcher opens instead.
   Main thread only. */
#ifndef ZOV_DOCS_REFERENCE_HELPOVER_H
#define ZOV_DOCS_REFERENCE_HELPOVER_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct dictionary;

/* The first symbol of the dictionary's "module" entry, or the empty symbol. */
t_symbol *ulk_class_info_get_domain(struct dictionary *info);
/* The file-name word of an operator: "+" is "plus", ">=" is "gte", and so on; any other name
   is itself. */
t_symbol *map_objectname_to_filename(t_symbol *name);

void helpover_initclass(void);

#ifdef __cplusplus
}

#include <string>

namespace zov::docs {

/* The popover's height for a description: its lines wrapped at 184 pixels in the system
   font at 11 points, one more line for the name, and the bubble's margins. */
double helpoverHeight(const char *description);
/* The markup the popover shows: the name as a link, then the description with its tags
   stripped, both escaped. */
std::string helpoverMarkup(t_symbol *name, const char *description);

/* What a test reads of a popover: its patcher, holder view, markup box and button. */
struct HelpoverState {
    t_object *patcher, *view, *markup, *button;
};
HelpoverState helpoverState(t_object *popover);

} // namespace zov::docs
#endif

#endif
