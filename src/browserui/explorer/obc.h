/* "obc", the objects-by-category list: one collapsible section per category of the object
   categories store, one row per object with its name and description. Its owner (the Object
   Explorer) drives it with "performfilter" and hears "selectedname", "action" "makeone",
   "iconaltclicked" and "countchanged". The list items ("obc_objectinfo") and category records
   ("catinfo") are shared with the other object lists. Main thread only. */
#ifndef ZOV_BROWSERUI_EXPLORER_OBC_H
#define ZOV_BROWSERUI_EXPLORER_OBC_H

#include "box/jbox.h"
#include "browserui/explorer/objdata.h"
#include "data/dictionary.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _obc_objectinfo {
    t_object ob;
    t_symbol *name;
    t_symbol *classnamespace; /* the reference sidebar's only */
    t_symbol *dragrole;
    t_symbol *digest;         /* null until known */
    char marked;
    t_dictionary *source;     /* the object record (not owned) */
    t_symbol *pic;
    t_symbol *palettecaption;
    t_symbol *paletteaction;
    t_symbol *displayname;
    t_object *dragowner;      /* the list box told of an object its drag made (not owned; may be null) */
} t_obc_objectinfo;

typedef struct _catinfo {
    t_symbol *name;
    t_obc_objectinfo **items;
    char open;
    char showall;
    long filled;
    long count;
} t_catinfo;

void obc_objectinfo_initclass(void);
/* A new list item of that name and drag role (both interned). */
t_obc_objectinfo *obc_objectinfo_new(t_symbol *name, t_symbol *dragrole);

void obc_initclass(void);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace juce {
class Component;
}

namespace zov::browserui {

/* What a test reads of a box: its sections' names with their open and show-all bytes, and the
   list component a view holds, if any. */
struct ObcSection {
    std::string name;
    bool open;
    bool showall;
    long count;
};
std::vector<ObcSection> obcSections(t_object *box);
juce::Component *obcComponent(t_object *box);
/* A section's header title as it is painted: "name (count)", or "name (10 of count)" while it
   shows its first rows only. */
std::string obcHeaderTitle(t_object *box, int section);
/* Empties the open states every "obc" box shares. */
void obcForgetOpenStates();

} // namespace zov::browserui
#endif

#endif
