/* The owners whose filter tabs are the user's collections (images, snippets, videos): their
   shared part of the record and the messages they answer alike. The record begins with a
   TabbedOwner; the owner's own fields follow. */
#ifndef ZOV_BROWSERUI_CATEGORIES_TABBEDOWNER_H
#define ZOV_BROWSERUI_CATEGORIES_TABBEDOWNER_H

#include "browserui/categories/uiownerkit.h"

namespace zov::browserui {

struct TabbedOwner {
    t_categoryowner_common common;
    t_symbol *results_classname;
    PanelLife life;
    char include;     /* the owner's copy of the built-in-content preference */
    char multiselect;
    t_symbol *kind;
    CollectionTabs *tabs;
    t_object *panel;
    OptionBoxes *option;
    zov::browser::OwnerTexts *texts;
    char *preference;       /* the process-wide flag; null for an owner without the option */
    const char *resultsKey; /* the simple-preferences key of results_classname */
};

struct TabbedSetup {
    zov::browser::OwnerDefaults defaults;
    const char *kind;
    char multiselect;
    const char *resultsKey;
    char *preference;
};

/* Fills the shared part and attaches the owner to the collection manager. */
void tabbedInit(TabbedOwner *x, const TabbedSetup &setup);
void tabbedFree(TabbedOwner *x);
/* The class with the common attributes and the shared messages "finalize", "filtertab" and
   "ouc_dictionary", and those of "baseresult" (the row's file name), "option_layout", "notify"
   and "close" that the flags do not leave to the owner. */
enum TabbedFlags { TABBED_OPTION = 1, TABBED_OWN_BASERESULT = 2, TABBED_OWN_NOTIFY_CLOSE = 4 };
t_class *tabbedClass(const char *name, method free, long size, int flags);

/* The shared answers, for owners that add to them. */
long tabbed_notify(TabbedOwner *x, t_symbol *s, t_symbol *message, t_object *sender, void *data);
long tabbed_close(TabbedOwner *x);

/* The tab names the owner shows: every collection with the option on, else the user's. */
std::vector<t_symbol *> tabbedNames(TabbedOwner *x);

} // namespace zov::browserui

#endif
