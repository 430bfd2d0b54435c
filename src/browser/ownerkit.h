/* What the owner classes share: the common attributes, the texts an owner hands out (valid
   until its next call of the same kind), the tab dictionaries and the message signatures. */
#ifndef ZOV_BROWSER_OWNERKIT_H
#define ZOV_BROWSER_OWNERKIT_H

#include <string>
#include <vector>

#include "browser/categoryowner.h"
#include "data/dictionary.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/classes.h"

namespace zov::browser {

/* The texts an owner keeps for its callers. */
struct OwnerTexts {
    std::string sql;
    std::string display;
    std::string details;
};

/* The defaults of the common attributes. */
struct OwnerDefaults {
    t_atom_long rowheight;
    t_atom_long detailsheight;
    const char *label;       // translated
    const char *description; // translated
    const char *omnistring;  // "" for the empty symbol
    const char *prefix;
};

void setCommonDefaults(t_categoryowner_common *x, const OwnerDefaults &d);

/* A nobox owner class with the common attributes, "kind" and "multiselect" at the given
   offsets, and "createpreviewcomponent" answering null; registered by the caller. */
t_class *newOwnerClass(const char *name, method free, long size, long kindOffset, long multiselectOffset);
void addOwnerMethod(t_class *c, method m, const char *name);

/* "tabs": "All" then one tab per name (quoted when it holds white space, unless quoted is
   false); "defaultvalue" 0. */
t_dictionary *tabDictionary(const std::vector<t_symbol *> &names, bool quoted = true);
/* Tab 0: empty; tab k: "category" = names[k - 1] (empty for a tab out of range). */
t_dictionary *categoryDictionary(const std::vector<t_symbol *> &names, long tab);

/* The extra dictionary's "category", null when absent or empty. */
t_symbol *extraCategory(t_dictionary *extra);
/* The row dictionary's "filename" text ("" when absent) and its metadata's "description". */
std::string rowFilename(t_dictionary *row);
const char *rowDescription(t_dictionary *row);

/* The text escaped for markup (markup_escapedtext_util): what details show of database text,
   which could otherwise carry a link the details would send to the owner. */
std::string markupEscaped(const char *text);

/* The text up to its last "." (the whole text without one). */
std::string beforeLastDot(const char *text);
/* The text up to the first occurrence of the marker. */
std::string beforeFirst(const char *text, const char *marker);

/* The folder condition of the clipping owners: rows whose _path begins with or holds the
   name, escaped as search text is. */
std::string folderCondition(t_symbol *category);

/* Keeps the text in the owner's slot and hands the slot's characters out (valid until the
   slot is written again); answers 0, as every protocol message does. */
long handOut(std::string &slot, std::string text, char **out);
/* "filter" for owners whose rows show their first field up to its last "." under one kind,
   with empty metadata. */
long filterByName(OwnerTexts *texts, long fieldcount, char **fields, char **display, t_dictionary **metadata,
                  t_symbol **kind, t_symbol *kindValue);
/* Sorts the tab names and publishes them as the owner's tab list; the base queries are done. */
void publishTabs(std::vector<t_symbol *> &tabs, t_symbol ***tabnames, t_atom_long *tabcount, char *basedone);

/* The message signatures of the protocol (the owner first). */
using BaseQueryFn = long (*)(t_object *x, long n, char **sql);
using BaseResultFn = long (*)(t_object *x, long n, long record, long fieldcount, char **fields);
using FinalizeFn = long (*)(t_object *x);
using QueryFn = long (*)(t_object *x, t_symbol *text, t_dictionary *extra, char **sql);
using ResultsFn = long (*)(t_object *x, long *rows, long *fields);
using NthResultFn = long (*)(t_object *x, long row, char **fields);
using FilterFn = long (*)(t_object *x, long row, long fieldcount, char **fields, t_dictionary *extra, char **display,
                          char *skip, t_dictionary **metadata, t_symbol **kind);
using FilterTabFn = long (*)(t_object *x, t_dictionary **tabs);
using OucDictionaryFn = long (*)(t_object *x, long tab, long subtab, t_dictionary **extra);
using MakeDetailsFn = long (*)(t_object *x, t_dictionary *row, char **text, char *mustfree);
using PreviewFn = long (*)(t_object *x, t_object *panel, void **component);

/* The owner's method of the protocol by name, with its real type; null when it has none. */
template <typename F>
F ownerFunction(t_object *owner, const char *name)
{
    return owner ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(zgetfn(owner, gensym(name)))) : nullptr;
}

/* Registration of each family of owners. */
void clippingowners_initclass();
void pluginowner_initclass();
void ulkowners_initclass();

} // namespace zov::browser

#endif
