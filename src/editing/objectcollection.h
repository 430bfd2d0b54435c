/* Object collections: per class namespace and box class, named lists of object-box texts.
   Every text entered into an object box goes to the list "recent" (at most 20 texts); "favorite"
   and other lists grow without bound. The lists are kept across runs in the simple preferences
   under "objectcollection". Main thread only. */
#ifndef ZOV_EDITING_OBJECTCOLLECTION_H
#define ZOV_EDITING_OBJECTCOLLECTION_H

#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/types.h"
#include "zov/objectcollection.h"

struct t_objectcollection {
    t_object ob;
    t_dictionary *dict; /* owned: list name -> atomarray of text symbols */
    void *saveQueue;    /* owned: a qelem running objectcollection_save */
};

extern "C" {
/* Registers the class, makes the table of collections and restores the saved ones; once. */
void objectcollection_initclass(void);
/* The same with obj's class name and the text of obj's box. */
t_objectcollection *objectcollection_lookup(t_symbol *nameSpace, t_symbol *className);
t_objectcollection *objectcollection_new(t_symbol *nameSpace, t_symbol *className);
void objectcollection_free(t_objectcollection *x);
/* Adds text to the list; true when the list changed. */
long objectcollection_append_limited(t_objectcollection *x, t_symbol *listName, t_symbol *text);
void objectcollection_save(t_objectcollection *x);
void objectcollection_restore(void);
/* Splits a collection key "namespace|class" at its first bar, on a copy cut to 256 bytes: 0 with
   both parts; -1 when the key has no bar. */
long objectcollection_parsekey(t_symbol *key, t_symbol **nameSpace, t_symbol **className);
}

namespace zov::editing {

/* The texts of a collection's list, in order (empty when there is none). */
std::vector<std::string> collectionTexts(t_symbol *nameSpace, t_symbol *className, t_symbol *listName);

} // namespace zov::editing

#endif
