/* The application object's documentation and web messages: opening addresses in the user's
   browser and the release, support and community pages. */
#ifndef ZOV_APP_ZOVDOCMESSAGES_H
#define ZOV_APP_ZOVDOCMESSAGES_H

#include "app/zovobject.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name whose reference page documents an object class: the help name of the object-name
   table, "patcher" for "jpatcher", else the name itself. */
t_symbol *object_refpage_objname2objname(t_symbol *name);

struct dictionary;
/* "refxmlforobject": a new dictionary the caller frees, holding the object's reference page
   under "xml" (escaped, see escapeForPage) and its picture as base-64 PNG under "image";
   empty when the object has no readable, non-empty page. */
struct dictionary *zov_refxmlforobject(t_object *x, t_symbol *s, long argc, t_atom *argv);
/* "htmlforxmldoc": the documentation file (a reference page, vignette or tutorial) transformed
   by the style-sheet processor "zovxslt" made by name, under "html" of a new dictionary; null
   without the file, the processor, the style sheets' folder or an answer. */
struct dictionary *zov_dohtmlforxmldoc(t_symbol *name);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace zov::app {

ZovMessageRows zovDocRows();

/* Opens the address in the user's browser: "xdg-open" found on PATH, started with the address
   as its one argument and no shell between. Answers 0 once it runs, else an error number: an
   address starting with "-" (it would read as an option) is refused with EINVAL, a launcher
   that cannot start gives its errno, a headless process launches nothing and answers -1. */
int launchBrowser(const char *address);
/* The launch itself, headless or not. */
int spawnBrowser(const char *address);

/* The documentation browser window ("unibrowser" in "nobox"), until the browser layer
   registers its own: an object that keeps the page it was asked for and the new-window flag.
   The requests made of it, oldest first, for tests. */
struct DocWindowRequest {
    std::string page; /* empty for the start page */
    long newWindow;
};
std::vector<DocWindowRequest> takeDocWindowRequests();
/* A documentation window made from the atoms (page, kind, new-window flag; the later ones
   optional). */
void openDocWindow(long argc, t_atom *argv);

/* A reference page's text as the documentation page reads it: a backslash before every
   backslash and double quote. */
std::string escapeForPage(const std::string &text);

/* "openweb": a locked patcher titled "Web Page" holding one "jweb" box that keeps the address,
   then shown. */
void zov_showweb(t_object *x, t_symbol *s, long argc, t_atom *argv);

/* The file browser page's snippet actions ("snippet_edit", "snippet_open", "snippet_copy",
   "snippet_duplicate", "snippet_delete") on the request's "snippet" dictionary: 0 or -1. The
   snippet files install it; until then every action answers -1, as it does while no file
   database is open. */
using SnippetAction = long (*)(t_symbol *action, struct dictionary *snippet);
void setSnippetAction(SnippetAction action);

} // namespace zov::app

#endif

#endif
