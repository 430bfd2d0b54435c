/* A scripted owner of window objects: its answers to the owner protocol are fields a test sets,
   and every message it hears is logged in order. It also serves as a patcher node (its
   "parentpatcher" and "savefilepath"), so that trees of subpatcher windows need no patchers. */
#ifndef ZOV_TESTS_WINDOW_TESTOWNER_H
#define ZOV_TESTS_WINDOW_TESTOWNER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/types.h"
#include "object/classes.h"

namespace zovtest {

struct TestOwner {
    t_object ob;
    char dirty;
    t_symbol *title, *filename, *name, *filepath, *savefilepath;
    t_object *patcher;       /* the node step 5 starts from ("patcher") */
    t_object *parentpatcher; /* as a node: its parent */
    double windowrect[4];
    double rect[4];
    t_atom_long forbid;      /* "forbidclose" answer */
    t_atom_long override_;   /* "refcountoverride" answer */
    short okclose;           /* -1: no "okclose" reply given (the result stays 0) */
    t_atom_long saveResult;  /* "saveto" answer */
    short unwritable;        /* a folder whose "saveto" fails whatever saveResult says (0: none) */
    bool hides;              /* answers "hidewindow" by logging it */
    t_object *window;        /* the window object made for it (freed by its "close") */
    juce::Component *component;
};

/* The log of every owner: "name: message args". */
std::vector<std::string> &ownerLog();

/* A new owner named for the log; with a window object made for it unless asked not to. */
TestOwner *newOwner(const char *name, bool withWindow = true, double x = 0, double y = 0, double w = 400,
                    double h = 300);
/* Frees the owner and its window object, if still there. */
void freeOwner(TestOwner *o);

/* A class of plain records registered in "nobox" under the name, with attributes stored at the
   given offsets. */
struct RecordField {
    const char *name, *type;
    long offset;
};
t_class *recordClass(const char *name, long size, std::initializer_list<RecordField> fields);

/* The application object's window rows, as `zov` keeps them: a stand-in bound to "zov" while a
   test runs (the window layer publishes activation there). */
struct TestApplicationObject {
    t_object ob;
    t_object *activewindow;
    t_object *activenonfloatingwindow;
};
TestApplicationObject *bindApplicationStandIn();
void unbindApplicationStandIn(TestApplicationObject *app);

/* A scripted save alert (the window seam's `saveAlert`): it records each prompt and answers
   the queued answers first to last, then Cancel (3). */
std::vector<std::string> &alertPrompts();
std::vector<short> &alertAnswers();
short scriptedAlert(t_object *w, const char *prompt);

} // namespace zovtest

#endif
