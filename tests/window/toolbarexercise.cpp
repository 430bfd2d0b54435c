/*
 * Feeds one text through the interface builder and then through a live patcher window, checking
 * the geometry of what comes out. The text is parsed to a dictionary, from which one id is picked
 * before the builder gets it; that id then becomes the "toolbarid" of a small patcher. With the
 * window up, the toolbars are checked at each size, and the paint and refresh calls that follow
 * need only return.
 */
#include "toolbarexercise.h"

#include "frameexercise.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/interface.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchertest.h"
#include "view/viewframe.h"
#include "window/patcherframe.h"
#include "window/patchertoolbar.h"

namespace zovtest {

namespace {

/* The id of the first entry of the list that has one, or null. */
t_symbol *firstEntryId(t_dictionary *d, const char *list)
{
    long count = 0;
    t_atom *entries = nullptr;
    if (dictionary_getatoms(d, gensym(list), &count, &entries) != ZOV_ERR_NONE)
        return nullptr;
    for (long i = 0; i < count; ++i) {
        // Input may hold anything here, so both the atom's type and the object's class are checked
        // before the cast to a dictionary below.
        if (atom_gettype(entries + i) != ATOM_OBJECT)
            continue;
        auto *entry = static_cast<t_object *>(atom_getobj(entries + i));
        if (!entry || object_classname(entry) != gensym("dictionary"))
            continue;
        t_symbol *id = nullptr;
        if (dictionary_getsym(reinterpret_cast<t_dictionary *>(entry), gensym("id"), &id) == ZOV_ERR_NONE && id)
            return id;
    }
    return nullptr;
}

} // namespace

void toolbarRoundTrip(const std::string &text)
{
    t_dictionary *d = dictionary_fromjson(text.c_str());
    if (!d)
        return;
    // The symbol is used after the dictionary is freed, so this relies on symbols outliving what
    // named them.
    t_symbol *set = firstEntryId(d, "toolbargroups");
    if (!set)
        set = firstEntryId(d, "toolbars");
    jmenu_interface_fromdictionary(d);
    object_free(d);
    t_jpatcher *p = patcherFromJson(R"({"patcher": {"toolbarvisible": 1, "boxes": []}})");
    if (!p)
        return;
    object_attr_setsym(p, gensym("toolbarid"), set ? set : gensym("patchereditor"));
    if (zov::window::PatcherFrameComponent *frame = showInSmallWindow(p)) {
        frame->toolbarChanged();
        for (const juce::Rectangle<int> size : {juce::Rectangle<int>(0, 0), juce::Rectangle<int>(300, 200),
                                                juce::Rectangle<int>(2000, 1500)}) {
            frame->setSize(size.getWidth(), size.getHeight());
            frame->layout();
            for (int position = 0; position < 4; ++position) {
                zov::window::PatcherToolbarComponent *t = frame->getPatcherToolbarComponent(position);
                for (int i = 0; t && i < t->getNumItems(); ++i) {
                    juce::ToolbarItemComponent *item = t->getItemComponent(i);
                    if (!item || !item->isVisible())
                        continue;
                    EXPECT_GE(item->getWidth(), 0);
                    EXPECT_GE(item->getHeight(), 0);
                    // A toolbar without area can contain no item, as may happen at size 0 by 0, so
                    // it is exempt from this check.
                    EXPECT_TRUE(t->getLocalBounds().contains(item->getBounds()) || t->getWidth() <= 0 ||
                                t->getHeight() <= 0)
                        << "item " << i << " of toolbar " << position << " lies outside it";
                }
            }
        }
        // Back from 2000 by 1500 to the size of the image painted into.
        frame->setSize(300, 200);
        juce::Image image(juce::Image::ARGB, 300, 200, true);
        juce::Graphics g(image);
        frame->paintEntireComponent(g, false);
        frame->invalidateToolbar();
        frame->updateToolbarTimers();
    }
    object_free(p);
    // Runs after the patcher is freed, so work still queued meets a patcher that is gone.
    runQueues();
}

} // namespace zovtest
