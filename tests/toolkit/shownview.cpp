/*
 * Shows a data view without a real patcher: a small object stands in as the view and passes each
 * component it is handed on to a plain JUCE component of the requested size. The constructor
 * builds that chain first, then asks the data view to become visible, and attaches a listener
 * last. From then on notifications land in the list that take() empties and count() searches. The
 * destructor undoes the attachment before freeing either object.
 */
#include "shownview.h"

#include "data/datastartup.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/dataview/dataview.h"

namespace zovtest {

// Borrows the holder from ShownView. It has to be set before jdataview_patchervis, because
// setContained dereferences it.
struct View {
    t_object ob;
    juce::Component *holder;
};

struct Listener {
    t_object ob;
    std::vector<std::string> *heard;
    std::atomic<int> *offMain;
};

namespace {

t_class *g_viewClass = nullptr;
t_class *g_listenerClass = nullptr;

void setContained(View *x, t_object *, juce::Component *c) { x->holder->addAndMakeVisible(c); }

// The list has no lock, so only the main thread appends to it; other threads touch just the atomic
// counter.
void listenerNotify(Listener *x, t_symbol *, t_symbol *message, void *, void *)
{
    if (!systhread_ismainthread())
        ++*x->offMain;
    else
        x->heard->push_back(message->s_name);
}

} // namespace

void registerShownViewClasses()
{
    // Both the tests and the constructor call this, so a second call has to return before
    // registering the classes again.
    if (g_viewClass)
        return;
    zov::data::addDataStartup();
    zov::start_object_system();
    t_class *v = class_new("dvshownview", nullptr, nullptr, sizeof(View), nullptr, 0);
    class_addmethod(v, zov::asMethod(&setContained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), v);
    g_viewClass = v;
    t_class *l = class_new("dvshownlistener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
    class_addmethod(l, zov::asMethod(&listenerNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), l);
    g_listenerClass = l;
}

ShownView::ShownView(t_object *dataView, int width, int height) : dv(dataView)
{
    registerShownViewClasses();
    view = static_cast<View *>(object_alloc(g_viewClass));
    holder = std::make_unique<juce::Component>();
    holder->setSize(width, height);
    view->holder = holder.get();
    jdataview_patchervis(dv, &view->ob, nullptr);
    listener = static_cast<Listener *>(object_alloc(g_listenerClass));
    listener->heard = &heard;
    listener->offMain = &offMain;
    object_attach_byptr_register(listener, dv, gensym("nobox"));
    if (zov::toolkit::DataViewComponent *c = component())
        c->setBounds(0, 0, width, height);
}

ShownView::~ShownView()
{
    // Detaching needs both objects alive. The holder is a member and outlives this body, so the
    // view's pointer to it stays valid until the view is freed.
    object_detach_byptr(listener, dv);
    object_free(listener);
    object_free(view);
}

zov::toolkit::DataViewComponent *ShownView::component() const { return zov::toolkit::dataViewComponent(dv, &view->ob); }

std::vector<std::string> ShownView::take()
{
    std::vector<std::string> out;
    // Swapping with an empty vector hands over the notices and clears the list in one step.
    out.swap(heard);
    return out;
}

long ShownView::count(const char *name) const
{
    long n = 0;
    for (const std::string &h : heard)
        n += h == name;
    return n;
}

} // namespace zovtest
