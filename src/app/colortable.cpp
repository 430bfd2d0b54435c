/*
 * Reads named on/off colour pairs from dictionaries and hands them to the drawing layer.
 * jcolor_fromdictionary parses both lists with jcolor_atoms2color and passes the result to
 * jcolor_new, while jcolor_setcolor redefines an entry that a lookup already finds.
 */
#include "app/colortable.h"

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "toolkit/dataview/dataview.h"

extern "C" {

void jcolor_atoms2color(long argc, t_atom *argv, t_jrgba *c)
{
    if (!c)
        return;
    *c = {0, 0, 0, 1};
    // The output is already opaque black here, so a short or null list never leaves the caller's
    // old colour.
    if (argc <= 2 || !argv)
        return;
    double v[4] = {0, 0, 0, 1};
    const long n = argc >= 4 ? 4 : 3;
    // The atom's type picks the scale: integer 51 gives 0.2, but float 51.0 stays 51.0. Nothing is
    // clamped, so integer 510 gives 2.0.
    for (long i = 0; i < n; ++i)
        v[i] = atom_gettype(argv + i) == ATOM_FLOAT ? atom_getfloat(argv + i)
                                                    : static_cast<double>(atom_getlong(argv + i)) * 0.00392156862745098;
    *c = {v[0], v[1], v[2], v[3]};
}

t_jcolor *jcolor_fromdictionary(t_dictionary *d)
{
    t_symbol *id = nullptr;
    if (!d || dictionary_getsym(d, gensym("id"), &id) != ZOV_ERR_NONE || !id)
        return nullptr;
    long count = 0;
    t_atom *atoms = nullptr;
    t_jrgba on{0, 0, 0, 1}, off{0, 0, 0, 1};
    const bool hasOn = dictionary_getatoms(d, gensym("oncolor"), &count, &atoms) == ZOV_ERR_NONE;
    if (hasOn)
        jcolor_atoms2color(count, atoms, &on);
    // Without "offcolor" the "oncolor" list is converted again: the off colour is the on one.
    if (dictionary_getatoms(d, gensym("offcolor"), &count, &atoms) == ZOV_ERR_NONE || hasOn)
        jcolor_atoms2color(count, atoms, &off);
    // Preset to 0 because the lookup's result isn't checked.
    t_atom_long flags = 0;
    dictionary_getlong(d, gensym("flags"), &flags);
    return jcolor_new(id, &on, &off, static_cast<long>(flags));
}

t_jcolor *jcolor_new(t_symbol *id, const t_jrgba *on, const t_jrgba *off, long flags)
{
    if (!id)
        return nullptr;
    const t_jrgba black{0, 0, 0, 1};
    zov::graphics::jcolor_define(id, on ? *on : black, off ? *off : black, flags);
    return jcolor_lookup(id);
}

t_jcolor *jcolor_setcolor(t_symbol *name, const t_jrgba *on, const t_jrgba *off)
{
    t_jcolor *entry = jcolor_lookup(name);
    if (!entry)
        return nullptr;
    // A null colour keeps the stored one, so either can be changed alone.
    const t_jrgba newOn = on ? *on : entry->on;
    const t_jrgba newOff = off && !(entry->flags & 1) ? *off : entry->off;
    zov::graphics::jcolor_define(name, newOn, newOff, entry->flags);
    return entry;
}

} // extern "C"

void zov::app::fillDataViewSchemeColours()
{
    // Starts from the current seams so that setting them back replaces only schemeColour.
    zov::toolkit::DataViewSeams seams = zov::toolkit::dataViewSeams();
    seams.schemeColour = [](t_symbol *name, t_jrgba *colour) { return jcolor_getcolor(name, colour, nullptr) == 0; };
    zov::toolkit::setDataViewSeams(seams);
}
