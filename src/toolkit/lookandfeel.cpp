#include "toolkit/lookandfeel.h"

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "toolkit/fontservice.h"

namespace zov::toolkit {

juce::Typeface::Ptr ZovLookAndFeel::getTypefaceForFont(const juce::Font &font) { return typefaceForFont(font); }

bool ZovLookAndFeel::getViewportMouseoverScrollMode()
{
    auto *app = static_cast<t_object *>(gensym("zov")->s_thing);
    t_symbol *mode = gensym("scrollbarmode");
    if (!app || !live_object_contains(app) || !object_attr_get(app, mode))
        return true;
    return object_attr_getlong(app, mode) == 0;
}

} // namespace zov::toolkit
