/*
 * Finds two servers by the symbol names they are bound to and sends them messages; the lookup runs
 * on every call and keeps no pointer.
 */
#include "browserui/panel/pageservers.h"

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace zov::browserui {

t_object *pageServer(t_symbol *kind)
{
    const char *name = kind == gensym("file") ? "##virerorud_file##" : "##virerorud_docs##";
    return zov::symbol_bound_object(gensym(name));
}

long pageServerPort(t_object *server)
{
    if (!server)
        return 0;
    const t_atom_long port = object_attr_getlong(server, gensym("port"));
    return port >= 1 && port <= 65535 ? static_cast<long>(port) : 0;
}

void pageServerGoto(t_object *server, const char *url)
{
    if (!server)
        return;
    t_dictionary *d = dictionary_new();
    // A null url goes out as an empty string, so the receiver finds the key either way.
    dictionary_appendstring(d, gensym("url"), url ? url : "");
    object_method(server, gensym("goto_url"), d);
    // The dictionary is only lent for the call.
    object_free(d);
}

void pageServerSnippetCallback(t_symbol *action, t_dictionary *d)
{
    if (t_object *server = pageServer(gensym("file")))
        object_method(server, gensym("snippet_callback"), action, d);
}

} // namespace zov::browserui
