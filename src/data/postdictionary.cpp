#include "data/postdictionary.h"

#include "data/jsonwriter.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/objects.h"

extern "C" void postdictionary(t_dictionary *d)
{
    if (!d)
        return;
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer)
        return;
    object_method(writer, gensym("writedictionary"), d);
    t_handle output = nullptr;
    object_method(writer, gensym("getoutput"), &output);
    /* The text goes through "%s": braces, quotes and "%" in keys and values are posted as
       they are. */
    if (output && *output)
        post("%s", *output);
    object_free(writer);
}
