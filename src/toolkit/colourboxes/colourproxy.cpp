/* The colour proxy: a client's handle on the colour panel. The panel's notifications become
   callbacks of four phases: 1 the first colour of a series, 2 each further one, 3 the series
   ended (the mouse came up or the panel went elsewhere), 4 the panel was lost. */
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "files/filedialogs.h"
#include "toolkit/colourboxes/colourinternal.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "toolkit/colourboxes/systemcolourpanel.h"

// Turns the panel's messages to a proxy object into calls of a client's function, with phase
// recording where the series stands. A client makes a proxy with colorproxy_new and makes it the
// panel's target with colorproxy_enable; proxyNotify then moves phase on as messages arrive.
// registerColourProxyClass has to come first, or colorproxy_new returns null.
struct _colorproxy {
    t_object ob;
    colorproxy_callback callback;
    void *argument;
    t_atom_long phase;
};

namespace {

t_class *g_proxyClass = nullptr;

void call(t_colorproxy *x, long phase, t_jrgba *colour)
{
    if (x->callback)
        x->callback(x->argument, phase, colour);
}

void proxyNotify(t_colorproxy *x, t_symbol *, t_symbol *msg, void *, void *data)
{
    if (msg == gensym("panelattaching")) {
        x->phase = 1;
    } else if (msg == gensym("colorchanged")) {
        // A colour after the end of a series opens a new one. Three colours and a mouse up thus
        // give the calls 1, 2, 2, 3, and the next colour gives 1 again.
        if (x->phase >= 3)
            x->phase = 1;
        call(x, static_cast<long>(x->phase), static_cast<t_jrgba *>(data));
        // Mouse tracking is started once for each series, on its first colour.
        if (x->phase == 1) {
            colorpanel_startmousetracktimer(zov::toolkitboxes::colourPanel());
            x->phase = 2;
        }
    } else if (msg == gensym("colormouseup")) {
        // Once a series has ended, a further mouse up is ignored, so phase 3 is not reported
        // twice.
        if (x->phase <= 2) {
            call(x, 3, nullptr);
            x->phase = 3;
        }
    } else if (msg == gensym("paneldetaching")) {
        // A series still open is closed before the loss is reported, giving 3 and then 4. If no
        // colour came, or the series had already ended, the client hears just 4.
        if (x->phase != 1 && x->phase != 3) {
            call(x, 3, nullptr);
            x->phase = 3;
        }
        call(x, 4, nullptr);
    }
}

void proxyFree(t_colorproxy *x)
{
    // The panel is called only while it points at this proxy, so freeing one proxy leaves
    // another's target alone.
    if (zov::toolkitboxes::colourPanelTarget() == &x->ob)
        colorpanel_enable(&x->ob, nullptr, 0);
}

void proxyEnable(t_colorproxy *x, t_jrgba *colour, long show) { colorproxy_enable(x, colour, show); }

} // namespace

namespace zov::toolkitboxes {

void registerColourProxyClass()
{
    if (g_proxyClass)
        return;
    t_class *c = class_new("colorproxy", nullptr, zov::asMethod(&proxyFree), sizeof(t_colorproxy), nullptr, 0, 0);
    class_addmethod(c, zov::asMethod(&proxyNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&proxyEnable), "enable", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_proxyClass = c;
}

} // namespace zov::toolkitboxes

extern "C" {

t_colorproxy *colorproxy_new(colorproxy_callback callback, void *argument)
{
    if (!g_proxyClass)
        return nullptr;
    auto *x = static_cast<t_colorproxy *>(object_alloc(g_proxyClass));
    if (!x)
        return nullptr;
    x->callback = callback;
    x->argument = argument;
    x->phase = 1;
    return x;
}

void colorproxy_enable(t_colorproxy *x, t_jrgba *colour, long show)
{
    // While dialogs are suppressed the request is dropped and the panel is not touched.
    if (!x || zov::files::dialogSuppress())
        return;
    colorpanel_enable(&x->ob, colour, show);
}

void colorproxy_setcolor(t_colorproxy *x, t_jrgba *colour)
{
    // Only the panel's current target may change its colour; a proxy that has lost the panel is
    // ignored.
    if (!x || !colour || zov::toolkitboxes::colourPanelTarget() != &x->ob)
        return;
    colorpanel_enable(&x->ob, colour, 0);
}

} // extern "C"
