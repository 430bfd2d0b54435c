/* What the colour classes' files share: their registrations, run by colorpanel_initclass, and
   colours as atoms. */
#ifndef ZOV_TOOLKIT_BOXES_COLOURINTERNAL_H
#define ZOV_TOOLKIT_BOXES_COLOURINTERNAL_H

#include "object/atomaccessors.h"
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

void registerColourPanelClass();
void registerColourProxyClass();
void registerColourSelectorClass();

} // namespace zov::toolkitboxes

#endif
