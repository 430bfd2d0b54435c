/* Category owners: one box-less object per content kind of the file browser, found by
   category and class namespace, answering the browser's messages for its kind. This is the
   registry, the record every owner begins with, and the functions several owners share. */
#ifndef ZOV_BROWSER_CATEGORYOWNER_H
#define ZOV_BROWSER_CATEGORYOWNER_H

#include "data/dictionary.h"
#include "data/stringobject.h"
#include "kernel/linklist.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes a new owner for (category, class namespace). */
typedef t_object *(*t_categoryowner_constructor)(t_symbol *category, t_symbol *classnamespace);

/* The attributes every owner record begins with, after the object header (the audio owner
   has no detailsheight). */
typedef struct categoryowner_common {
    t_object ob;
    t_atom_long rowheight;
    t_atom_long detailsheight;
    t_symbol *label;
    t_symbol *description;
    t_symbol *omnistring;
    t_symbol *prefix;
} t_categoryowner_common;

void browsercategories_initclass(void);

void categoryowner_register(t_symbol *category, t_categoryowner_constructor constructor);
/* The owner for the pair, made on first use and kept; null for an unregistered category. */
t_zov_err categoryowner_lookup(t_symbol *category, t_symbol *classnamespace, t_object **owner);

/* The search-text condition on a column ("AND ..."), or the empty text for the empty symbol.
   flags bit 0: short texts also match after a dot. */
void categoryowner_setfiltercondition(t_string *dst, const char *column, t_symbol *text, long flags);
/* The exclusion of built-in content, or the empty text when include is non-zero. */
void categoryowner_setfactorycontentcondition(t_string *dst, long include);
/* Appends "description" (a string) taken from between the "##" markers of a clipping's text. */
void categoryowner_append_description(const char *text, t_dictionary *d);

void categoryowner_setupcollections(void);
void categoryowner_reinitializecollections(void);
void categoryowner_testcollectionmembership(t_object *owner, t_symbol *filename, t_linklist *list);
long categoryowner_isfileincollection(t_symbol *filename, t_symbol *collection);
void categoryowner_sortcollectionlist(t_linklist *list);
/* 1 when the sender is the collection manager (the testers are then rebuilt), else 0. */
long categoryowner_handlecollectionnotify(t_object *owner, t_object *sender, t_symbol *message, void *data);

/* The operator dictionaries bound to "vor.ulk" and "dsp.ulk", null when none is. */
t_dictionary *ulkop_vor_get_operator_dictionary(void);
t_dictionary *ulkop_dsp_get_operator_dictionary(void);


#ifdef __cplusplus
}

#include <string>
#include <utility>
#include <vector>

namespace zov::browser {

/* The collections whose membership the owners test: (name, dictionary of file names), the
   dictionaries handed over to the testers. Until the collections exist there are none. The
   testers read it when they are next built. */
using CollectionSource = void (*)(std::vector<std::pair<t_symbol *, t_dictionary *>> &collections);
void setCollectionSource(CollectionSource source);

/* The condition of categoryowner_setfiltercondition as a C++ string. */
std::string filterCondition(const char *column, const char *text, long flags);
/* Text inside a LIKE pattern between single quotes: "\", "%" and "_" escaped with "\", "'"
   doubled; and the clause " ESCAPE '\'" that pattern needs ("" when it needs none). */
std::string likeLiteral(const char *text);
std::string likeEscapeClause(const char *text);
/* Text between single quotes in SQL: every ' doubled. */
std::string quotedLiteral(const char *text);

} // namespace zov::browser
#endif

#endif
