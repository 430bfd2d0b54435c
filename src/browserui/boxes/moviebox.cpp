/* "imovie": a movie player box for the lessons. It plays through a "vor.movie" of the video
   extension when one is registered; without it every movie reads as 0 ms long and never
   playing, and the box shows an empty frame. Positions are fractions of the duration. */
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "browserui/boxes/boxkit.h"
#include "browserui/boxes/browserboxes.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zov::browserui {

namespace {

// The BrowserBox has to stay the first member: the box is cast back and forth between BrowserBox *
// and MovieBox *, which works only while both start at the same address.
struct MovieBox {
    BrowserBox b;
    t_symbol *name;
    long moviedim[2];
    t_object *movie; /* the extension's movie, owned; null without the extension */
    // The name loadNamed last took up, kept even when that movie could not be read.
    t_symbol *loaded;
};

t_class *g_imovie = nullptr;

// Makes the movie at the first need and keeps it for the box's life. The class is looked up first,
// so without the extension no object is asked for and the result stays null.
t_object *movieOf(MovieBox *x)
{
    if (!x->movie && class_findbyname(gensym("box"), gensym("vor.movie")))
        x->movie = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("vor.movie"), 0, nullptr));
    return x->movie;
}

// Zero stands for "nothing to play": no movie, or a duration of zero or less. Callers test for it
// before they divide by the result.
double durationOf(MovieBox *x)
{
    if (!x->movie)
        return 0;
    const double d = static_cast<double>(object_attr_getlong(x->movie, gensym("duration")));
    return std::isfinite(d) && d > 0 ? d : 0;
}

struct MovieFrame : juce::Component, BoxPart {
    juce::String caption;
    void paint(juce::Graphics &g) override
    {
        g.fillAll(juce::Colours::black);
        g.setColour(juce::Colours::grey);
        g.drawText(caption, getLocalBounds().reduced(4), juce::Justification::centred, true);
    }
};

juce::Component *makeFrame(BrowserBox *) { return new MovieFrame; }

void applyFrame(BrowserBox *box, juce::Component *c)
{
    auto *x = reinterpret_cast<MovieBox *>(box);
    // The name is drawn only while there is no movie object to stand for it.
    static_cast<MovieFrame *>(c)->caption = x->movie ? juce::String() : juce::String::fromUTF8(x->name->s_name);
}

/* Reads the named movie into the extension's movie, and its size. */
void loadNamed(MovieBox *x)
{
    // Symbols are unique per text, so comparing the pointers compares the names.
    if (x->name == x->loaded)
        return;
    // Noted before the read, since each query and each refresh comes through here; a name that
    // fails is not read again until the name changes.
    x->loaded = x->name;
    x->moviedim[0] = x->moviedim[1] = 0;
    if (!*x->name->s_name || !movieOf(x))
        return;
    t_atom a;
    atom_setsym(&a, x->name);
    object_method_typed(x->movie, gensym("read"), 1, &a, nullptr);
    t_atom_long dim[2] = {0, 0};
    object_attr_getlong_array(x->movie, gensym("movie_dim"), 2, dim);
    x->moviedim[0] = static_cast<long>(std::max<t_atom_long>(0, dim[0]));
    x->moviedim[1] = static_cast<long>(std::max<t_atom_long>(0, dim[1]));
}

void applyMovie(BrowserBox *box, juce::Component *c)
{
    // The load comes first because it may create x->movie, and applyFrame chooses the caption by
    // that pointer.
    loadNamed(reinterpret_cast<MovieBox *>(box));
    applyFrame(box, c);
}

void *imovie_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<MovieBox *>(newBrowserBox(g_imovie, argc, argv, &makeFrame, &applyMovie, &d));
    if (!x)
        return nullptr;
    // Both start as the same symbol, so loadNamed has a name to dereference and returns at once
    // for a box without one.
    x->name = gensym("");
    x->loaded = gensym("");
    finishBrowserBox(&x->b, d);
    loadNamed(x);
    return x;
}

void imovie_free(MovieBox *x)
{
    // The components go before the movie, because applyMovie reaches x->movie through the box.
    freeBrowserBox(&x->b);
    if (x->movie)
        object_free(x->movie);
}

void imovie_getdurationms(MovieBox *x, double *duration)
{
    loadNamed(x);
    if (duration)
        *duration = durationOf(x);
}

void imovie_getplaystate(MovieBox *x, char *playing, double *position, void *)
{
    loadNamed(x);
    const double duration = durationOf(x);
    // Reduced to 0 or 1 before the cast, as a larger long could lose its set bits in a char.
    if (playing)
        *playing = x->movie && duration > 0 ? static_cast<char>(object_attr_getlong(x->movie, gensym("movie_isplaying")) != 0)
                                            : 0;
    if (position) {
        double p = 0;
        if (x->movie && duration > 0)
            p = static_cast<double>(object_attr_getlong(x->movie, gensym("time"))) / duration;
        *position = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
    }
}

void imovie_pause(MovieBox *x)
{
    if (x->movie)
        object_method(x->movie, gensym("stop"));
}

void imovie_resume(MovieBox *x)
{
    loadNamed(x);
    if (x->movie && durationOf(x) > 0)
        object_method(x->movie, gensym("start"));
}

void imovie_pos(MovieBox *x, double fraction)
{
    loadNamed(x);
    const double duration = durationOf(x);
    // A NaN would pass through the clamp, and converting it to an integer is undefined, so it is
    // refused here.
    if (!x->movie || duration <= 0 || !std::isfinite(fraction))
        return;
    t_atom a;
    // A fraction of 0.25 in a duration of 10000 becomes time 2500, and a fraction of 2 is held to
    // 1 and becomes 10000.
    atom_setlong(&a, static_cast<t_atom_long>(std::clamp(fraction, 0.0, 1.0) * duration));
    object_method_typed(x->movie, gensym("time"), 1, &a, nullptr);
}

} // namespace

void moviebox_initclass()
{
    if (g_imovie)
        return;
    g_imovie = newBrowserBoxClass("imovie", zov::asMethod(&imovie_new), zov::asMethod(&imovie_free), sizeof(MovieBox));
    // The two queries take C pointers to fill, not atoms, hence ATOM_NOTCALLABLE.
    class_addmethod(g_imovie, zov::asMethod(&imovie_getdurationms), "getdurationms", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_imovie, zov::asMethod(&imovie_getplaystate), "getplaystate", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_imovie, zov::asMethod(&imovie_pause), "pause", 0);
    class_addmethod(g_imovie, zov::asMethod(&imovie_resume), "resume", 0);
    class_addmethod(g_imovie, zov::asMethod(&imovie_pos), "pos", ATOM_FLOAT, 0);
    addBoxAttribute(g_imovie, "name", "symbol", offsetof(MovieBox, name));
    class_addattr(g_imovie, attr_offset_array_new("moviedim", gensym("long"), 2, 0, nullptr, nullptr,
                                                  0, offsetof(MovieBox, moviedim)));
    registerBrowserBoxClass(g_imovie);
}

void browserboxes_initclasses()
{
    labelboxes_initclasses();
    buttonboxes_initclasses();
    searchentry_initclass();
    valueboxes_initclasses();
    moviebox_initclass();
}

} // namespace zov::browserui
