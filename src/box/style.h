/* Styles as data: the class "style" (named sets of attribute values), the style tables and
   lookup by name, a style's dictionary form, merging a patcher's "styles" with renames,
   equality and unique names, the global style; the inherited-attribute table ("inheritab")
   and the style-aware getter and setter through which an object reads what it does not set
   itself (object, its style and the style's parents, its patcher, the patcher's style, the
   global style). No window: the style menu and the style folders come with their layers. */
#ifndef ZOV_BOX_STYLE_H
#define ZOV_BOX_STYLE_H

#include "data/dictionary.h"
#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "zov/style.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _style {
    t_object ob;
    t_atom_long multi;     /* 0: one set of values under "default"; else values per class name */
    t_symbol *name;
    t_symbol *parent;      /* the empty symbol when none */
    t_dictionary *values;  /* attribute -> (class key -> value), owned */
} t_style;

/* The inherited-attribute table an object keeps in its store under "inheritab". */
typedef struct _inheritab {
    t_object ob;
    t_hashtab *flags; /* attribute -> flags; bit 0 set: inherited */
    t_hashtab *fills; /* attribute -> the object's own fill dictionary, owned */
} t_inheritab;

/* The class, the tables and the global style; once. The patcher layer calls it at start-up. */
void style_initclass(void);
void style_initsymbols(void);
t_style *style_new(t_symbol *name);
void style_free(t_style *s);

/* Lookup and tables */
t_style *style_lookup(t_object *o, t_symbol *name);
t_object *style_context(t_object *o);
t_symbol *style_hash(t_object *o, t_symbol *name);
t_symbol *style_unhash(t_symbol *key, t_object **context);
t_hashtab *style_gethashtab(t_object *context, long create);
void style_getnames(t_object *o, long *count, t_symbol ***names);
void style_merge(t_object *o, t_symbol **name);
void style_copy(t_style *from, t_style *to);
t_symbol *style_uniquename(t_object *o, t_symbol *name);
long style_equal(t_style *a, t_style *b);
long style_color_equal(t_atom *a, t_atom *b);

/* Values */
t_zov_err style_getvalueof(t_style *s, t_symbol *key, t_symbol *attrname, t_symbol *classname, long *argc,
                           t_atom **argv, t_object *asker);
t_zov_err style_setvalueof(t_style *s, t_symbol *key, t_symbol *classname, long argc, t_atom *argv);

/* Dictionary form and merging into a patcher */
t_style *style_fromdictionary(t_dictionary *d);
void style_appendtodictionary(t_style *s, t_dictionary *d);
void style_mergetopatcher(t_object *p, t_dictionary *d, char *clashed);
void style_addrename(t_object *p, t_symbol *oldname, t_symbol *newname);
void style_lookuprename(t_object *p, t_symbol *oldname, t_symbol **newname);
void style_clearrename(t_object *p);

/* The global style: every style key's built-in default; ends every lookup chain. */
void style_initglobal(void);
t_style *style_getglobal(void);

/* Diagnostics to the debug output. */
void style_dump(t_style *s);
void box_dumpstyle(t_object *o);
void style_dumpcolors(t_object *o, t_symbol *filename);

/* Object side */
void inheritab_initclass(void);
void object_style_init(t_object *o);
long object_attr_isstyleattr(t_object *o, t_symbol *attr);
long inheritab_getflags(t_object *o, t_symbol *attr);
void inheritab_setflag(t_object *o, t_symbol *attr, long bits, long on, long notify);
t_dictionary *inheritab_getfilldictionary(t_object *o, t_symbol *attr, t_dictionary **d);
void inheritab_setfilldictionary(t_object *o, t_symbol *attr, t_dictionary *d, long clone);
void object_attr_getstylenames(t_object *o, long *count, t_symbol ***names);
void object_updateinherited_forstyle(t_object *o);
void object_attr_style_process(t_object *o, t_dictionary *d);
long object_attr_changed(t_object *o, t_symbol *name, long argc, t_atom *argv);
t_zov_err object_attr_invoke_setter(t_object *o, t_object *attr, long argc, t_atom *argv, long usedefault);

/* The style-aware accessors and the accessors of `style` and `parentstyle`. */
t_zov_err object_style_getter(t_object *o, t_object *attr, long *argc, t_atom **argv);
t_zov_err object_style_setter(t_object *o, t_object *attr, long argc, t_atom *argv);
t_zov_err object_style_attr_getnamedstyle(t_object *o, t_object *attr, long *argc, t_atom **argv);
t_zov_err object_style_attr_setnamedstyle(t_object *o, t_object *attr, long argc, t_atom *argv);
t_zov_err object_style_attr_getparentstyle(t_object *o, t_object *attr, long *argc, t_atom **argv);
t_zov_err object_style_attr_alias_getter(t_object *o, t_object *attr, long *argc, t_atom **argv);
t_zov_err object_style_attr_alias_setter(t_object *o, t_object *attr, long argc, t_atom *argv);
/* The main-thread half of object_style_setter. */
void object_style_setter_defer(t_object *o, t_symbol *name, short argc, t_atom *argv);

/* The private messages "style_attrlookup" and "style_getparent" of boxes and patchers: the
   holder of an attribute, and the next element of the lookup chain (0, or -1 without one). */
t_object *object_style_attrlookup(t_object *o, t_symbol *name);
t_atom_long object_style_getparent(t_object *o, t_object *asker, t_object **result);
t_object *jpatcher_style_attrlookup(t_object *p, t_symbol *name);
t_atom_long jpatcher_style_getparent(t_object *p, t_object *asker, t_object **result);

#ifdef __cplusplus
}
#endif

#endif
