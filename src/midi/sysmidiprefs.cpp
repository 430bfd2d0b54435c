/* The MIDI preference files: one text file of messages per driver, "midi@<driver>.txt" in the
   preferences folder, written at shut-down and read when the driver is added. Each line names
   its receiver: "zov", "#SM" (the registry) or "#MD" (the driver being read). Names are
   written as atoms, so the message-buffer text form quotes whatever would read back as more
   than one atom or as another message. */
#include <cstdio>

#include "files/preferencesfolder.h"
#include "files/textpreferences.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "midi/sysmidiinternal.h"
#include "object/objects.h"

namespace {

using namespace zov::midi;

std::string fileName(t_object *driver)
{
    t_symbol *name = asDriver(driver)->d_name;
    return std::string("midi@") + (name ? name->s_name : "") + ".txt";
}

void addPortLines(t_binbuf *b, t_object *driver, long isinput)
{
    t_symbol *sm = gensym("#SM");
    t_symbol *num = gensym(isinput ? "innum" : "outnum");
    for (t_midiport *p : ports(isinput)) {
        if (p->p_driver != driver || !p->p_saved)
            continue;
        if (p->p_created)
            textpreferences_addraw(b, "ssss", sm, gensym("createport"), num, p->p_name);
        textpreferences_addraw(b, "ssssl", sm, gensym("portabbrev"), num, p->p_name, static_cast<int>(p->p_abbrev));
        textpreferences_addraw(b, "ssssl", sm, gensym("portoffset"), num, p->p_name, static_cast<int>(p->p_offset));
        textpreferences_addraw(b, "sssll", sm, gensym("portenable"), p->p_name, static_cast<int>(p->p_enabled != 0),
                               isinput ? 0 : 1);
    }
}

} // namespace

extern "C" {

void sysmidi_savedriverprefs(t_object *driver, t_sysmidi *)
{
    if (!driver)
        return;
    short folder = 0;
    if (preferences_path(nullptr, 1, &folder) != 0)
        return;
    t_binbuf *b = textpreferences_open();
    if (!b)
        return;
    textpreferences_add(b, "sss", gensym("midi"), gensym("driverselect"), gensym(""));
    addPortLines(b, driver, 1);
    addPortLines(b, driver, 0);
    if (getfn(driver, gensym("saveprefs")))
        object_method(driver, gensym("saveprefs"), gensym("#MD"), b);
    textpreferences_close(b, fileName(driver).c_str(), folder);
}

void sysmidi_restoreprefs(t_object *driver)
{
    if (!driver)
        return;
    t_symbol *md = gensym("#MD");
    void *previous = md->s_thing;
    md->s_thing = driver;
    const short failed = textpreferences_read(fileName(driver).c_str(), 0, 0);
    t_symbol *name = asDriver(driver)->d_name;
    if (failed && name == gensym("coremidi"))
        textpreferences_read("zovmidiprefs.txt", 0, 0);
    md->s_thing = previous;
}

} // extern "C"
