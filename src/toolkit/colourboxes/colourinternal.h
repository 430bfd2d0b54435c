/* What the colour classes' files share: their registrations, run by colorpanel_initclass, and
   colours as atoms. */
#ifndef ZOV_TOOLKIT_BOXES_COLOURINTERNAL_H
#define ZOV_TOOLKIT_BOXES_COLOURINTERNAL_H

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "patcher/patchertypes.h"

namespace zov::toolkitboxes {

/* The colour as four float atoms: red, green, blue, alpha. */
inline void colourAtoms(const t_jrgba &c, t_atom out[4])
{
    atom_setfloat(out, c.red);
    atom_setfloat(out + 1, c.green);
    atom_setfloat(out + 2, c.blue);
    atom_setfloat(out + 3, c.alpha);
}

/* A colour attribute at offset, set through the drawing layer's colour setter, repainting. */
inline void addColourAttribute(t_class *c, const char *name, long offset)
{
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr,
                                           zov::asMethod(&jgraphics_attr_setrgba), 0, offset));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

/* A plain attribute at offset, repainting. */
inline void addFieldAttribute(t_class *c, const char *name, const char *type, long offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

void registerColourPanelClass();
void registerColourProxyClass();
void registerColourSelectorClass();
/* Gives the Fonts window its text colour well. */
void installFontColourWell();

} // namespace zov::toolkitboxes

#endif
