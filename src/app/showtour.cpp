#include "app/showtour.h"

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

extern "C" {

void zov_showtour(t_object *, t_symbol *tour)
{
    if (!tour || !tour->s_name[0])
        return;
    t_atom name;
    atom_setsym(&name, tour);
    auto *guide = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("tourguide"), 1, &name));
    // A tour that does not start (no file, no stops) has no window to free its guide with.
    if (guide && !object_method(guide, gensym("bang")))
        object_free(guide);
}

} // extern "C"
