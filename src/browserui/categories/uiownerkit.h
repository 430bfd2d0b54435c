/* What the owners of this folder share: the class builder with each owner's own set of
   common attributes, the escaped texts of "makedetails", the "Include Built-in Content"
   checkbox and its application preference, the results class kept in the simple
   preferences, and the collection tabs of the image, snippet and video owners. */
#ifndef ZOV_BROWSERUI_CATEGORIES_UIOWNERKIT_H
#define ZOV_BROWSERUI_CATEGORIES_UIOWNERKIT_H

#include <string>
#include <vector>

#include "browser/ownerkit.h"
#include "kernel/linklist.h"
#include "object/classes.h"

struct _rect;

namespace zov::browserui {

/* One offset attribute of an owner record. */
struct OwnerAttribute {
    const char *name;
    const char *type; // "long", "symbol" or "char"
    long offset;
};

/* A nobox owner class with the attributes given; "createpreviewcomponent" answers null
   unless the owner adds its own (addPreview false). Registered by the caller. */
t_class *newUiOwnerClass(const char *name, method free, long size, const std::vector<OwnerAttribute> &attributes,
                         bool addPreview = true);
void addMethod(t_class *c, method m, const char *name);
/* The attributes of an owner whose record begins with t_categoryowner_common, with "kind",
   "multiselect" and (at an offset not below 0) "results_classname". */
std::vector<OwnerAttribute> commonAttributes(long kind, long multiselect, long resultsClass = -1);

/* Sets a must-free flag to 0; answers 0. */
long clearFree(char *mustfree);
/* The translated labels of the two view modes, the second "View by Name". */
void viewLabels(const char *first, t_symbol **one, t_symbol **two);
/* True when the extra names no collection or the named collection holds the file. */
bool inCategory(const char *filename, t_dictionary *extra);
/* "<b>name</b> ", the metadata's "dimensions" as "(w x h)" and its "path" after "<br />",
   every text escaped for markup. */
std::string fileDetails(t_dictionary *row);
/* The checkbox's long becomes the owner's flag and the preference's; the panel is sent
   "updatefiltertabs" (when tabs is set) and then "sendquery". */
void includeChanged(t_object *checkbox, char *flag, char *preference, t_object *panel, bool tabs);

/* The row's "metadata" dictionary, null for none. */
t_dictionary *rowMetadata(t_dictionary *row);
/* A text entry of a dictionary (a string or a symbol), null when absent. */
const char *dictionaryText(t_dictionary *d, const char *key);
/* The field, "" for a missing or null one. */
const char *fieldAt(long fieldcount, char **fields, long index);

/* The built-in-content exclusion, or "" when include is set. */
std::string factoryCondition(bool include);
/* The file's folder and name when "<folder>/<file>" names a file path resolves, else false. */
bool resolves(const char *folder, const char *file, short *path = nullptr, std::string *name = nullptr);

/* A new metadata dictionary with "path" (a string). */
t_dictionary *pathMetadata(const char *path);

/* The first atoms of a control's value (object_getvalueof), freed here. */
std::vector<t_atom> controlValue(t_object *control);

/* An on/off application preference, hidden and saved, kept in a process-wide flag. */
void defineFactoryPreference(const char *name, const char *label, char *flag);

/* The "Include Built-in Content" checkbox and its label in the panel's patcher at the
   area's left and top, offsets and height as the owner places them; the owner is attached to
   the checkbox. Null when the patcher cannot make the box. */
struct OptionBoxes {
    t_object *checkbox = nullptr;
    t_object *label = nullptr;
};
OptionBoxes makeOptionCheckbox(t_object *patcher, const struct _rect *area, double boxdx, double labeldx,
                               double dy, double height, const char *text, t_object *owner);
void setCheckbox(t_object *checkbox, long value);
/* Frees the boxes (through their patcher) and forgets them. */
void freeOptionBoxes(OptionBoxes &boxes);

/* The results class kept under the key; "photogrid" when absent. */
t_symbol *storedResultsClass(const char *key);
void storeResultsClass(const char *key, t_symbol *classname);

/* The collection tabs of the owners that show them: the collections holding a file of the
   category (base query 0, outside built-in content) and of any file (base query 1). */
struct CollectionTabs {
    t_linklist *user = nullptr;
    t_linklist *all = nullptr;
    void make();
    void free();
    void add(t_object *owner, long n, t_symbol *filename);
    void sort();
    void clear();
    /* The names of the list the tabs show. */
    std::vector<t_symbol *> names(bool includeBuiltIn) const;
};

/* The state of a panel's life that the collection-tab owners share. */
struct PanelLife {
    char basedone = 0;
    char closed = 0;
    char pendingTeardown = 0;
};
/* A collection change: the teardown at once after a close, else once the panel closes. */
void collectionChanged(PanelLife &life, CollectionTabs &tabs);
/* The close: closed, a pending teardown carried out. */
void panelClosed(PanelLife &life, CollectionTabs &tabs);

/* Attaches the owner to the collection manager, when there is one. */
void attachToCollectionManager(t_object *owner);

} // namespace zov::browserui

#endif
