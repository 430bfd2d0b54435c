/*
 * Wraps an editor component in a viewport that owns it, and registers the object class through
 * which the engine reaches it. A view has two states: filled, and emptied with a null viewport,
 * which its methods accept by doing nothing or answering null. Emptying may come from the wrapper
 * before its plug-in goes or from the view's own free, so it can happen twice without harm.
 */
#include "audiohost/editorview.h"

#include <algorithm>

#include "audiohost/directmethods.h"
#include "audiohost/editormessages.h"
#include "audiohost/pluginwrapper.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"

namespace zov::audiohost {

namespace {

t_class *g_editorClass = nullptr;

// Both flags are applied together: setting the horizontal one while the vertical one is 0 also
// hides the vertical bar. Until a flag is set, the viewport keeps its own default.
void showScrollBars(t_jpluginwrapper_editorview *x)
{
    if (x->viewport)
        x->viewport->setScrollBarsShown(x->enablevscroll != 0, x->enablehscroll != 0);
}

// One setter serves both attributes, with the field chosen at compile time. An empty message
// changes nothing, and on an emptied view the flag is stored without effect.
template <char t_jpluginwrapper_editorview::*Flag>
t_zov_err setScroll(t_jpluginwrapper_editorview *x, void *, long ac, t_atom *av)
{
    if (ac < 1 || !av)
        return 0;
    x->*Flag = char(atom_getlong(av));
    showScrollBars(x);
    return 0;
}

void *patcherComponent(t_jpluginwrapper_editorview *x, void **where)
{
    if (where)
        *where = x->viewport;
    return x->viewport;
}

// Moves the editor inside the viewport, dropping fractions: a top of -40.5 puts the editor's top
// edge 40 pixels above the visible area.
void updateOffset(t_jpluginwrapper_editorview *x, double left, double top)
{
    juce::Component *editor = x->viewport ? x->viewport->getViewedComponent() : nullptr;
    if (editor)
        editor->setTopLeftPosition(int(left), int(top));
}

} // namespace

void emptyEditorView(t_jpluginwrapper_editorview *x)
{
    if (!x->viewport)
        return;
    // The engine may have placed the viewport in its own component tree, so it is taken out before
    // it is deleted.
    if (juce::Component *parent = x->viewport->getParentComponent())
        parent->removeChildComponent(x->viewport);
    // This deletes the editor too, so the plug-in must still exist here.
    delete x->viewport;
    x->viewport = nullptr;
}

} // namespace zov::audiohost

using namespace zov::audiohost;
using zov::asMethod;

extern "C" {

void jpluginwrapper_editorview_initclass(void)
{
    if (g_editorClass)
        return;
    t_class *c = class_new("jpluginwrapper_editorview", asMethod(&jpluginwrapper_editorview_new),
                           asMethod(&jpluginwrapper_editorview_free), sizeof(t_jpluginwrapper_editorview), nullptr,
                           ATOM_NOTCALLABLE, 0);
    if (!c)
        return;
    t_symbol *charType = gensym("char");
    class_addattr(c, attr_offset_new("enablehscroll", charType, 0, nullptr,
                                     asMethod(&setScroll<&t_jpluginwrapper_editorview::enablehscroll>),
                                     long(offsetof(t_jpluginwrapper_editorview, enablehscroll))));
    class_addattr(c, attr_offset_new("enablevscroll", charType, 0, nullptr,
                                     asMethod(&setScroll<&t_jpluginwrapper_editorview::enablevscroll>),
                                     long(offsetof(t_jpluginwrapper_editorview, enablevscroll))));
    addDirectMethods(c, {
        {"patchercomponent", asMethod(&patcherComponent)},
        {"updateoffset", asMethod(&updateOffset)},
    });
    class_register(gensym("nobox"), c);
    g_editorClass = c;
}

// On a null answer the editor has not been taken and stays the caller's. A null editor gives an
// empty viewport.
t_jpluginwrapper_editorview *jpluginwrapper_editorview_new(juce::Component *editor)
{
    auto *x = static_cast<t_jpluginwrapper_editorview *>(object_alloc(g_editorClass));
    if (!x)
        return nullptr;
    x->viewport = new juce::Viewport(juce::String());
    if (editor)
        x->viewport->setViewedComponent(editor, true);
    return x;
}

void jpluginwrapper_editorview_free(t_jpluginwrapper_editorview *x)
{
    emptyEditorView(x);
    // A wrapper that was freed first has already set this to null, which keeps its deleted list
    // from being touched.
    if (x->wrapper)
        forgetEditorView(x->wrapper, x);
}

} // extern "C"
