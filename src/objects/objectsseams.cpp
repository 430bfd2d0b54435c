#include "objects/objectsseams.h"

#include "kernel/seamdefaults.h"
#include "object/obexinit.h"

namespace zov::objects {

namespace {

ObjectsSeams makeDefaults()
{
    ObjectsSeams seams;
    seams.plugDevice = [](t_object *) -> t_object * { return nullptr; };
    seams.postName = &consoleName;
    seams.firstView = [](t_object *) -> t_object * { return nullptr; };
    seams.viewGraphics = [](t_object *) -> t_jgraphics * { return nullptr; };
    seams.popupNew = [](t_object *) -> t_object * { return nullptr; };
    seams.popupShow = [](t_object *, t_object *, t_object *, const char *) {};
    seams.noLoadbangDisable = []() -> long { return 0; };
    seams.openHelp = [](const char *) {};
    seams.windAdviseExplain = [](t_object *, const char *, const char *, const char *, const char *,
                                 const char *) -> long { return 0; };
    return seams;
}

/* Set at start-up, read by every creation. */
ObjectsSeams g_seams = makeDefaults();

} // namespace

ObjectsSeams defaultObjectsSeams() { return makeDefaults(); }

// The reference is to the live table, so a later set shows through it.
const ObjectsSeams &objectsSeams() { return g_seams; }

void setObjectsSeams(const ObjectsSeams &seams)
{
    ObjectsSeams s = seams;
    // Nulls fall back to the built-in defaults, not to what is installed now: passing a table with
    // only openHelp filled resets the other eight members.
    const ObjectsSeams d = makeDefaults();
    // A member added to the struct needs its own line here, or a null in it would reach callers.
    keepDefaultWhenNull(s.plugDevice, d.plugDevice);
    keepDefaultWhenNull(s.postName, d.postName);
    keepDefaultWhenNull(s.firstView, d.firstView);
    keepDefaultWhenNull(s.viewGraphics, d.viewGraphics);
    keepDefaultWhenNull(s.popupNew, d.popupNew);
    keepDefaultWhenNull(s.popupShow, d.popupShow);
    keepDefaultWhenNull(s.noLoadbangDisable, d.noLoadbangDisable);
    keepDefaultWhenNull(s.openHelp, d.openHelp);
    keepDefaultWhenNull(s.windAdviseExplain, d.windAdviseExplain);
    g_seams = s;
}

} // namespace zov::objects
