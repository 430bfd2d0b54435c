#include "browserui/explorer/objectrows.h"

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "toolkit/lookandfeel.h"
#include "zov/filekinds.h"

namespace zov::browserui {

namespace {

toolkit::ZovLookAndFeel *lookAndFeel()
{
    return dynamic_cast<toolkit::ZovLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
}

} // namespace

void ObjectRowsModel::describeItem(t_obc_objectinfo *item, t_symbol *iconKind, juce::Image &image, juce::String &text,
                                   juce::String &detail)
{
    if (!item)
        return;
    text = juce::String::fromUTF8(item->name->s_name);
    if (!item->digest)
        if (t_dictionary *info = object_refpage_get_class_info_fromclassname_ex(gensym("box"), item->name)) {
            t_symbol *digest = nullptr;
            if (dictionary_getsym(info, gensym("digest"), &digest) == 0)
                item->digest = digest;
        }
    detail = item->digest ? juce::String::fromUTF8(item->digest->s_name) : juce::String();
    if (auto *icon = static_cast<t_jsurface *>(filekind_nametoicon(iconKind)))
        if (juce::Image *picture = jgraphics_image_from_surface(icon))
            image = *picture;
}

bool ObjectRowsModel::paintSectionRowItem(void *section, int row, juce::Graphics &g, int width, int height, bool selected)
{
    toolkit::ZovLookAndFeel *laf = lookAndFeel();
    if (!laf)
        return false;
    juce::Image image;
    juce::String text, detail;
    getSectionItem(section, row, image, text, detail);
    g.setColour(getSectionItemBackgroundColour(section, row, selected));
    laf->paintRowItem(g, width, height, selected, row % 2 == 1, getSectionItemFont(section, row), image, text, detail);
    return true;
}

bool ObjectRowsModel::paintTitledHeader(void *section, juce::Graphics &g, int width, int height, bool selected,
                                        const juce::String &title, bool open, bool bottomLine)
{
    toolkit::ZovLookAndFeel *laf = lookAndFeel();
    if (!laf)
        return false;
    const bool more = sectionShowsMoreOrLess(section);
    laf->paintSectionHeader(g, width, height, selected, title, true, open, getSectionHeaderFont(section),
                            more ? getSectionHeaderShowMoreText(section) : juce::String(), bottomLine);
    return true;
}

juce::String referenceText(t_dictionary *d, const char *key)
{
    t_symbol *s = nullptr;
    if (d && dictionary_getsym(d, gensym(key), &s) == ZOV_ERR_NONE && s)
        return juce::String::fromUTF8(s->s_name);
    const char *c = nullptr;
    if (d && dictionary_getstring(d, gensym(key), &c) == ZOV_ERR_NONE && c)
        return juce::String::fromUTF8(c);
    return {};
}

bool giveViewComponent(BrowserBox *box, t_object *view)
{
    juce::Component *c = newBoxComponent(box);
    if (!c)
        return false;
    object_method(view, gensym("setcontainedcomponent"), box, c);
    if (c->getParentComponent())
        return true;
    delete c;
    return false;
}

} // namespace zov::browserui
