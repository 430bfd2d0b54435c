/* What the style and fill files share: their interned names, the class tests, and the
   accessors an attribute had before the style-aware ones replaced them.

   The style generation (styleGeneration, styleChanged) is a count moved by every change a
   style-aware read may depend on: a patcher's or a style's flags, fills, attribute writes
   and style name; a style's values, tables and the global style; a patcher's style colours
   and justification; a new patcher's table. Boxes never answer for other objects in the
   chain, so their own changes leave it standing. Answers kept beside it: a new box's text
   defaults, a new cord's colour (patcher/patchline.cpp). A write straight into a style
   record's values or parent, past the style functions, is not seen by what is kept until the
   next counted change. */
#ifndef ZOV_BOX_STYLEINTERNALS_H
#define ZOV_BOX_STYLEINTERNALS_H

#include <cstdint>
#include <vector>

#include "box/style.h"

namespace zov::box {

struct StyleNames {
    t_symbol *style, *parentstyle, *inheritab, *fill, *stylemap, *stylemaptab, *stylealias, *aliaslegacy,
        *setlegacyonly, *defaultattr, *setdefaultattr, *style_attrlookup, *style_getparent, *poundP, *poundD,
        *jpatcher, *global, *default_, *color, *color1, *color2, *type, *gradient, *angle, *proportion,
        *autogradient, *pt1, *pt2, *dictionary, *empty, *attr_modified, *getname, *get_default, *set_default,
        *paint, *save, *selfsave, *invisible, *bgfillcolor, *bgcolor, *styletab, *name, *multi,
        *fill_dictentryname, *fill_dictattrname, *jsave, *jsave_internal, *zov, *styles;
};

const StyleNames &styleNames();

/* The style keys in the order of the style class's attributes: the order a style writes
   its values in. */
const std::vector<t_symbol *> &styleKeys();

/* The style class once style_initclass ran; null before. */
t_class *styleClass();
bool isStyle(t_object *o);
bool isPatcher(t_object *o);

/* The object's inherited-attribute table; null when it has none. */
t_inheritab *inheritabOf(t_object *o);

/* An attribute's getter and setter from before class_attr_setstyle or class_attr_setfill
   replaced them; null when the attribute kept the default ones. */
method keptAccessor(t_object *attr, bool set);
void keepAccessor(t_object *attr, bool set, method m);

/* Reads an attribute of holder with its kept getter, else its default one. */
t_zov_err readOwnValue(t_object *holder, t_object *attr, long *argc, t_atom **argv);

/* The nested dictionary under key; childDictionary makes it when missing (null when it
   cannot). */
t_dictionary *dictionaryAt(t_dictionary *d, t_symbol *key);
t_dictionary *childDictionary(t_dictionary *d, t_symbol *key);

/* A getter's answer of one atom holding o. */
t_zov_err giveObjectAtom(t_object *o, long *argc, t_atom **argv);

/* The fill reads and writes the style-aware accessors branch to. */
t_zov_err fillRead(t_object *holder, t_symbol *attr, long *argc, t_atom **argv);
t_zov_err fillWrite(t_object *o, t_symbol *attr, long argc, t_atom *argv);

/* A count that moves whenever something a style-aware read may depend on changes: an
   object's inherited flags or fills, a style attribute written, a style's values, parent or
   table, a patcher's style colours. Answers read through the chain may be kept while it
   stands still (the patcher's text defaults each new box takes). */
uint64_t styleGeneration();
void styleChanged();

/* Walks the style chain from a style object: its `style` is its parent. */
constexpr int MAX_STYLE_HOPS = 32;

} // namespace zov::box

#endif
