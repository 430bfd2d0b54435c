/* What the patcher-service suites share: probe objects ("bprobe" in "box") that keep a state,
   answer "getsnapshot" and "applysnapshot" and can pose as a loaded external class, a view
   ("bview") whose visibility and window frame a test sets, and box JSON helpers. */
#ifndef ZOV_TESTS_PATCHER_SERVICETEST_H
#define ZOV_TESTS_PATCHER_SERVICETEST_H

#include <string>
#include <vector>

#include "patchertest.h"

namespace zovtest {

struct ServiceProbe {
    t_object ob;
    t_object *obex;
    t_symbol *label;
    t_atom_long state;
    t_atom_long dismissed; // the param of the last "errordismissed", -1 none
};

/* Registers the probe classes once: "bprobe" (answers "getsnapshot"), "bquiet" (does not, and
   keeps the argument of "notifypreview" as its state),
   "bext1", "bext2" (answer nothing and read as loaded from a file). */
void registerServiceProbes();

struct ServiceView {
    t_object ob;
    char visible;
    char frame;
    long visCount;
    long selectCount;
    std::vector<std::string> *heard;
};
/* A view linked into the patcher's view list; unlink it before freeing the patcher. */
ServiceView *newServiceView(t_jpatcher *p, bool visible, bool frame);
void freeServiceView(t_jpatcher *p, ServiceView *v);

std::string objectBox(const std::string &id, const std::string &text);
std::string subpatcherBox(const std::string &id, const std::string &title, const std::string &boxes);
std::string patcherJson(const std::string &boxes, const std::string &extra = "");
/* The object a box of that id holds. */
t_object *objectWithId(t_jpatcher *p, const char *id);
ServiceProbe *probeWithId(t_jpatcher *p, const char *id);

} // namespace zovtest

#endif
