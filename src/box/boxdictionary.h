/* A box's dictionary form: what a box writes into the patcher's "boxes" when sent
   "appendtodictionary", leaving out what is at its default or inherited from its style. */
#ifndef ZOV_BOX_BOXDICTIONARY_H
#define ZOV_BOX_BOXDICTIONARY_H

#include "box/jbox.h"
#include "zov/boxdictionary.h"

#ifdef __cplusplus
#include <vector>
#endif

#ifdef __cplusplus
extern "C" {
#endif

void jbox_appendtodictionary(t_jbox *b, t_dictionary *d);
void jbox_appendattributes(t_jbox *b, t_dictionary *d);
void jbox_appendparameters(t_jbox *b, t_dictionary *d);
void jbox_appendattrattributes(t_jbox *b, t_dictionary *d);
void jbox_removedefaultattributes(t_object *o, t_dictionary *d);
void jbox_appendobjectattributes(t_object *o, t_dictionary *d, t_symbol *filter, long frozen, t_symbol *key);
void jbox_append_boxview_attributes(t_jbox *b, t_dictionary *d);

#ifdef __cplusplus
}

namespace zov::box {
/* Saved attribute names in a stable order: byte by byte as signed characters (a name with
   bytes of 0x80 or more sorts before ASCII), a name that is a prefix of another first. */
bool boxKeyLess(const t_symbol *a, const t_symbol *b);
/* An object's attribute names in that order. */
std::vector<t_symbol *> sortedAttributeNames(t_object *o);
/* jbox_appendobjectattributes over names already listed (in that order): a writer that reads
   several filters of one object lists its attributes once. */
void appendObjectAttributesOf(t_object *o, const std::vector<t_symbol *> &names, t_dictionary *d, t_symbol *filter,
                              long frozen, t_symbol *key);
/* Those of the names (the object's attributes, listed as above) whose attribute-attribute
   filter is non-zero. Inside a write, asked once per class for objects without attributes of
   their own. */
std::vector<t_symbol *> flaggedAttributes(t_object *o, const std::vector<t_symbol *> &names, t_symbol *filter);
/* What each box class writes is worked out once and kept (its attributes in order with their
   "save", "default", "stylealias"... ); a class that gains an attribute or a new accessor is
   worked out again at its next write. Called when a save begins and when a class's
   attributes are set up anew, so that a changed attribute-attribute is written from then on. */
void renewSavePlans();
/* A patcher write in progress on this thread. Checking that a class's attribute table still
   holds what its plan was made from counts the table, a walk of all its slots, at every box
   write; inside a write each class is checked at its first box and trusted for the rest (a
   class gains no attribute while its boxes are being written). Scopes nest; outside one
   every box write checks. */
class SavePlanScope {
public:
    SavePlanScope();
    ~SavePlanScope();
    SavePlanScope(const SavePlanScope &) = delete;
    SavePlanScope &operator=(const SavePlanScope &) = delete;
};
} // namespace zov::box
#endif

#endif
