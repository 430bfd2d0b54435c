/* The local page servers of the two browser windows, which are outside this system: found by
   the names they are bound to, their port read, and told where to go or what a snippet action
   did. Either may be missing; every caller goes on without it. Main thread only. */
#ifndef ZOV_BROWSERUI_PANEL_PAGESERVERS_H
#define ZOV_BROWSERUI_PANEL_PAGESERVERS_H

#include "data/dictionary.h"
#include "kernel/types.h"

namespace zov::browserui {

/* The server of the kind ("file" for the file browser, anything else the documentation), or
   null when nothing live is bound to its name. */
t_object *pageServer(t_symbol *kind);
/* Its "port" when that is a port number (1-65535), else 0. */
long pageServerPort(t_object *server);
/* "goto_url" with a new dictionary holding "url". */
void pageServerGoto(t_object *server, const char *url);
/* "snippet_callback" with the action and its dictionary, to the file browser's server. */
void pageServerSnippetCallback(t_symbol *action, t_dictionary *d);

} // namespace zov::browserui

#endif
