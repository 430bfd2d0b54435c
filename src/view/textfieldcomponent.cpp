#include "view/textfieldcomponent.h"

#include <algorithm>

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/textfield.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"

namespace zov::view {

TextfieldComponent::TextfieldComponent(BoxComponent *owner, t_object *field)
    : ZoomableComponent(owner->getZoomController()), field(field), owner(owner)
{
    updateMouseInterception();
}

void TextfieldComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    // Relative to the box component's own canvas rectangle, whose corner is the margin out.
    const t_rect r = owner->boxRect();
    double l = 0, t = 0, rr = 0, b = 0;
    textfield_get_textmargins(field, &l, &t, &rr, &b);
    x = r.x + l;
    y = r.y + t;
    w = std::max(0.0, r.width - l - rr);
    h = std::max(0.0, r.height - t - b);
}

void TextfieldComponent::paint(juce::Graphics &g, const juce::AffineTransform &t)
{
    t_object *view = owner->patcherComponent->view;
    BoxRead read(owner->box, owner->boxRegion);
    if (!view || !read)
        return;
    t_jgraphics *previous = patcherview_get_jgraphics(view);
    t_jgraphics *jg = jgraphics_create_internal(g, t, getWidth(), getHeight());
    patcherview_set_jgraphics(view, jg);
    object_method(field, gensym("paint"), view);
    patcherview_set_jgraphics(view, previous);
    jgraphics_destroy(jg);
}

void TextfieldComponent::updateMouseInterception() { setInterceptsMouseClicks(false, false); }

} // namespace zov::view
