/*
 * Gives tests a set of classes that can be made by name, and keeps what reaches them in file-level
 * state. registerFakes has to run first, since the constructors find their class through the
 * registry or a global it fills. Each new control, audio object or movie notes itself as the
 * latest of its kind, which is how a test gets hold of an object that the tested code made. Movie
 * and audio messages go as text into two logs under one mutex, and the take functions empty them.
 * Setters such as setMovieLibrary and setFrameReply choose the answers beforehand.
 */
#include "fakes.h"

#include <cmath>
#include <mutex>

#include "box/jbox.h"
#include "browserui/categories/clipview.h"
#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"

namespace browseruitest {

namespace {

using zov::asMethod;

// Floats go through %g, so 20.0 prints as "20" and reads the same as the long 20 in a log. Other
// atom types collapse to "<object>", which keeps addresses out of expected texts.
std::string atomText(const t_atom &a)
{
    switch (atom_gettype(&a)) {
    case ATOM_LONG:
        return std::to_string(static_cast<long long>(atom_getlong(&a)));
    case ATOM_FLOAT: {
        char text[64];
        snprintf(text, sizeof text, "%g", atom_getfloat(&a));
        return text;
    }
    case ATOM_SYMBOL:
        return atom_getsym(&a)->s_name;
    default:
        return "<object>";
    }
}

std::string messageText(t_symbol *s, long ac, t_atom *av)
{
    std::string out = s ? s->s_name : "";
    for (long i = 0; i < ac; ++i)
        out += " " + atomText(av[i]);
    return out;
}

/* ---- control boxes ---- */

struct FakeControl {
    // Has to stay the first member: the accessors further down cast a t_object pointer straight
    // back to FakeControl.
    t_jbox box;
    // Both C++ containers are held by pointer because object_alloc hands out plain memory and runs
    // no constructors; controlNew makes them and controlFree deletes them.
    std::vector<t_atom> *value;
    std::string *text;
};

// The position in this array is the template argument of controlNew and registerControl, so a new
// name also needs its own registerControl call in registerFakes.
const char *const kControls[] = {"radiogroup", "comment", "rslider", "flonum"};
std::map<std::string, t_object *> g_lastMade; /* by class name */

// A template per class, so that each constructor knows its class from N without reading the name
// it is called with. It gives up with null when the arguments carry no dictionary.
template <int N>
void *controlNew(t_symbol *, long argc, t_atom *argv)
{
    // Looked up once, at the first box of the class, and kept from then on; the class must
    // therefore be registered before that.
    static t_class *const c = class_findbyname(gensym("box"), gensym(kControls[N]));
    t_dictionary *d = object_dictionaryarg(argc, argv);
    auto *x = d ? static_cast<FakeControl *>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->value = new std::vector<t_atom>;
    x->text = new std::string;
    // Stays null when the dictionary has no "text" entry, which leaves the box text empty.
    t_symbol *text = nullptr;
    if (dictionary_getsym(d, gensym("text"), &text) == ZOV_ERR_NONE && text)
        *x->text = text->s_name;
    if (jbox_new(&x->box, 0, argc, argv) != ZOV_ERR_NONE) {
        delete x->value;
        delete x->text;
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    g_lastMade[kControls[N]] = &x->box.b_ob;
    return x;
}

// Clears the entry by address, so lastControl returns null instead of a freed box. If a newer box
// of the same class has taken the entry, it stays.
void controlFree(FakeControl *x)
{
    for (auto &entry : g_lastMade)
        if (entry.second == &x->box.b_ob)
            entry.second = nullptr;
    jbox_free(&x->box);
    delete x->value;
    delete x->text;
}

// Replaces the whole value and notifies nobody, unlike userSets; a test can thus tell an owner's
// own change from the user's.
void controlSet(FakeControl *x, t_symbol *, long ac, t_atom *av) { x->value->assign(av, av + ac); }

// Fills the caller's buffer when it has room for the value, and otherwise allocates one and passes
// it back through av. At least one atom is allocated, so an empty value still gives a valid
// pointer with a count of 0.
t_zov_err controlGetValue(FakeControl *x, long *ac, t_atom **av)
{
    const long n = static_cast<long>(x->value->size());
    if (!*av || *ac < n)
        *av = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(n > 0 ? n : 1) * sizeof(t_atom)));
    if (!*av)
        return ZOV_ERR_OUT_OF_MEM;
    for (long i = 0; i < n; ++i)
        (*av)[i] = (*x->value)[static_cast<size_t>(i)];
    *ac = n;
    return ZOV_ERR_NONE;
}

template <int N>
void registerControl()
{
    t_class *c = class_new(kControls[N], asMethod(&controlNew<N>), asMethod(&controlFree), sizeof(FakeControl),
                           nullptr, ATOM_VARLIST, 0);
    // Makes the box arguments arrive as a dictionary, which controlNew insists on.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, asMethod(&controlSet), "set", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&controlGetValue), "getvalueof", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
}

/* ---- the movie, its output matrix and its inner video object ---- */

std::mutex g_logLock; /* guards the logs: the audio objects may be called from another thread */
std::vector<std::string> g_movieLog, g_audioLog;
std::map<std::string, MovieFile> g_movies;
// Read when a movie is constructed, so a change affects later movies and not those that exist.
std::string g_engine = "qt";
FrameReply g_frameReply = FrameReply::Surface;
t_object *g_lastMovie = nullptr;

void logMovie(const std::string &line)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    g_movieLog.push_back(line);
}

void logAudio(const std::string &line)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    g_audioLog.push_back(line);
}

struct FakeMatrix {
    t_object ob;
};

t_class *g_matrixClass = nullptr;

void *matrixSurface(FakeMatrix *) { return jgraphics_image_surface_create(0, 16, 12); }

// Most fields back an attribute registered by offset in registerMovie, so attribute calls and the
// message handlers work on the same memory.
struct FakeMovie {
    t_object ob;
    t_symbol *out_name;
    t_atom_long autostart, loop, vol, adapt, duration, isplaying, time;
    t_atom_long dim[2], movie_dim[2];
    t_symbol *engine;
    t_object *matrix;
};

t_class *g_movieClass = nullptr;

// Sets just the two symbols, which must not be null. The numbers and the matrix pointer rely on
// object_alloc returning zeroed memory, and setOutName and movieFree test that pointer.
void *movieNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<FakeMovie *>(object_alloc(g_movieClass));
    if (!x)
        return nullptr;
    x->engine = gensym(g_engine.c_str());
    x->out_name = gensym("");
    g_lastMovie = &x->ob;
    return x;
}

void movieFree(FakeMovie *x)
{
    if (x->matrix) {
        // Unregistered before it is freed, so that its name no longer leads to it when the memory
        // goes.
        object_unregister(x->matrix);
        object_free(x->matrix);
    }
    if (g_lastMovie == &x->ob)
        g_lastMovie = nullptr;
}

// The output matrix comes into being with the first name set, and a movie that never gets one has
// no matrix. Anything but a symbol is refused before a field changes.
t_zov_err setOutName(FakeMovie *x, void *, long ac, t_atom *av)
{
    if (ac < 1 || atom_gettype(av) != ATOM_SYMBOL)
        return ZOV_ERR_GENERIC;
    x->out_name = atom_getsym(av);
    if (!x->matrix) {
        x->matrix = static_cast<t_object *>(object_alloc(g_matrixClass));
        object_register(gensym("vorlen"), x->out_name, x->matrix);
    }
    return ZOV_ERR_NONE;
}

// A setter of its own, instead of the plain offset store, so that each seek shows up in the log,
// also one to the current time.
t_zov_err setTime(FakeMovie *x, void *, long ac, t_atom *av)
{
    if (ac < 1)
        return ZOV_ERR_GENERIC;
    x->time = atom_getlong(av);
    logMovie("time " + std::to_string(static_cast<long long>(x->time)));
    return ZOV_ERR_NONE;
}

// Logs before the lookup, so a failed read is recorded too. A name missing from the library, or no
// symbol argument, leaves duration and size at 0. With {"a.mov", {100, 320, 240}} in the library,
// "read a.mov" sets duration 100 and movie_dim 320 by 240. Reading also stops playback without
// logging "stop".
void movieRead(FakeMovie *x, t_symbol *s, long ac, t_atom *av)
{
    logMovie(messageText(s, ac, av));
    const auto found = ac > 0 && atom_gettype(av) == ATOM_SYMBOL ? g_movies.find(atom_getsym(av)->s_name) : g_movies.end();
    x->duration = found == g_movies.end() ? 0 : found->second.duration;
    x->movie_dim[0] = found == g_movies.end() ? 0 : found->second.width;
    x->movie_dim[1] = found == g_movies.end() ? 0 : found->second.height;
    x->isplaying = 0;
}

// Completes before it returns, so tests need not wait. The selector is passed through, which makes
// the log say "asyncread" and not "read".
void movieAsyncRead(FakeMovie *x, t_symbol *s, long ac, t_atom *av)
{
    movieRead(x, s, ac, av);
}

void movieStart(FakeMovie *x)
{
    logMovie("start");
    x->isplaying = 1;
}

void movieStop(FakeMovie *x)
{
    logMovie("stop");
    x->isplaying = 0;
}

void movieOutput(FakeMovie *) { logMovie("outputmatrix"); }

struct FakeVideo {
    t_object ob;
};

t_class *g_videoClass = nullptr;
t_object *g_video = nullptr;

// Logs the request first, whatever the reply. SymbolSlot reports success but puts a symbol where a
// surface belongs, so a caller has to check the atom's type as well as the error code.
t_zov_err videoReadFrame(FakeVideo *, t_symbol *s, long ac, t_atom *av, t_atom *rv)
{
    logMovie(messageText(s, ac, av));
    switch (g_frameReply) {
    case FrameReply::Surface:
        atom_setobj(rv, jgraphics_image_surface_create(0, 16, 12));
        return ZOV_ERR_NONE;
    case FrameReply::SymbolSlot:
        atom_setsym(rv, gensym("not a surface"));
        return ZOV_ERR_NONE;
    case FrameReply::Error:
        return ZOV_ERR_GENERIC;
    }
    return ZOV_ERR_GENERIC;
}

t_object *fakeVideoObject(t_object *movie) { return movie ? g_video : nullptr; }

void registerMovie()
{
    g_matrixClass = class_new("fake_matrix", nullptr, nullptr, sizeof(FakeMatrix), nullptr, 0);
    class_addmethod(g_matrixClass, asMethod(&matrixSurface), "get_image_surface", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_matrixClass);

    t_class *c = class_new("vor.movie", asMethod(&movieNew), asMethod(&movieFree), sizeof(FakeMovie), nullptr,
                           ATOM_VARLIST, 0);
    // These have neither getter nor setter, so reading the attribute gives the field directly;
    // that is how a value written by setMoviePlaying appears as "movie_isplaying".
    const struct {
        const char *name;
        long offset;
    } longs[] = {{"autostart", offsetof(FakeMovie, autostart)}, {"loop", offsetof(FakeMovie, loop)},
                 {"vol", offsetof(FakeMovie, vol)},             {"adapt", offsetof(FakeMovie, adapt)},
                 {"duration", offsetof(FakeMovie, duration)},   {"movie_isplaying", offsetof(FakeMovie, isplaying)}};
    for (const auto &l : longs)
        class_addattr(c, attr_offset_new(l.name, gensym("long"), 0, nullptr, nullptr, l.offset));
    class_addattr(c, attr_offset_new("time", gensym("long"), 0, nullptr, asMethod(&setTime), offsetof(FakeMovie, time)));
    class_addattr(c, attr_offset_new("out_name", gensym("symbol"), 0, nullptr, asMethod(&setOutName),
                                     offsetof(FakeMovie, out_name)));
    class_addattr(c, attr_offset_new("engine", gensym("symbol"), 0, nullptr, nullptr, offsetof(FakeMovie, engine)));
    // Separate from "movie_dim": movieRead fills in the file's size there and leaves this one
    // alone.
    class_addattr(c, attr_offset_array_new("dim", gensym("long"), 2, 0, nullptr, nullptr, 0, offsetof(FakeMovie, dim)));
    class_addattr(c, attr_offset_array_new("movie_dim", gensym("long"), 2, 0, nullptr, nullptr, 0,
                                           offsetof(FakeMovie, movie_dim)));
    class_addmethod(c, asMethod(&movieRead), "read", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&movieAsyncRead), "asyncread", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&movieStart), "start", 0);
    class_addmethod(c, asMethod(&movieStop), "stop", 0);
    class_addmethod(c, asMethod(&movieOutput), "outputmatrix", 0);
    class_register(gensym("box"), c);
    g_movieClass = c;

    g_videoClass = class_new("fake_video", nullptr, nullptr, sizeof(FakeVideo), nullptr, 0);
    class_addmethod(g_videoClass, asMethod(&videoReadFrame), "read_frame", ATOM_VARLIST_RESULT, 0);
    class_register(gensym("nobox"), g_videoClass);
    g_video = static_cast<t_object *>(object_alloc(g_videoClass));
}

/* ---- the audio objects and the engine ---- */

struct FakeAudio {
    t_object ob;
    t_symbol *name;
};

// Declared without a body, so registering an index that has no specialisation fails to compile.
template <int N>
struct AudioName;
template <>
struct AudioName<0> {
    static constexpr const char *name = "sfplay~";
    static constexpr int outlets = 4;
};
template <>
struct AudioName<1> {
    static constexpr const char *name = "dac~";
    static constexpr int outlets = 0;
};
template <>
struct AudioName<2> {
    static constexpr const char *name = "snapshot~";
    static constexpr int outlets = 1;
};

template <int N>
void *audioNew(t_symbol *, long, t_atom *)
{
    static t_class *const c = class_findbyname(gensym("box"), gensym(AudioName<N>::name));
    auto *x = static_cast<FakeAudio *>(object_alloc(c));
    if (!x)
        return nullptr;
    x->name = gensym(AudioName<N>::name);
    // Makes as many outlets as the specialisation lists, so code that connects by outlet index
    // finds them; "dac~" gets none.
    for (int i = 0; i < AudioName<N>::outlets; ++i)
        outlet_new(x, nullptr);
    g_lastMade[AudioName<N>::name] = &x->ob;
    return x;
}

// Puts the class name in front because all audio objects share one log: opening x on the player
// reads "sfplay~ open x".
void audioMessage(FakeAudio *x, t_symbol *s, long ac, t_atom *av) { logAudio(std::string(x->name->s_name) + " " + messageText(s, ac, av)); }

// Registered without arguments, so no selector arrives and the word is written out here; the line
// has the same form as those from audioMessage.
void audioResume(FakeAudio *x) { logAudio(std::string(x->name->s_name) + " resume"); }
void audioPause(FakeAudio *x) { logAudio(std::string(x->name->s_name) + " pause"); }

template <int N>
void registerAudio()
{
    t_class *c = class_new(AudioName<N>::name, asMethod(&audioNew<N>), nullptr, sizeof(FakeAudio), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&audioMessage), "anything", ATOM_VARLIST, 0);
    for (const char *m : {"int", "open", "float"})
        class_addmethod(c, asMethod(&audioMessage), m, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&audioResume), "resume", 0);
    class_addmethod(c, asMethod(&audioPause), "pause", 0);
    class_register(gensym("box"), c);
}

struct FakeEngine {
    t_object ob;
    double rate;
};

t_class *g_engineClass = nullptr;
FakeEngine *g_engine_ = nullptr;

// Hands the rate on unchecked, so NaN or 0 reaches the caller as it was given to bindEngine.
t_zov_err engineGetsr(FakeEngine *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    atom_setfloat(rv, x->rate);
    return ZOV_ERR_NONE;
}

} // namespace

void registerFakes()
{
    registerControl<0>();
    registerControl<1>();
    registerControl<2>();
    registerControl<3>();
    registerMovie();
    registerAudio<0>();
    registerAudio<1>();
    registerAudio<2>();
    g_engineClass = class_new("fake_engine", nullptr, nullptr, sizeof(FakeEngine), nullptr, 0);
    class_addmethod(g_engineClass, asMethod(&engineGetsr), "getsr", ATOM_VARLIST_RESULT, 0);
    class_register(gensym("nobox"), g_engineClass);
    g_engine_ = static_cast<FakeEngine *>(object_alloc(g_engineClass));
}

// Returns a copy, and an empty vector for a null box. Any other box must be one of the fake
// controls, since the cast is not checked.
std::vector<t_atom> controlValueOf(t_object *box)
{
    return box ? *reinterpret_cast<FakeControl *>(box)->value : std::vector<t_atom>{};
}

// The value is stored before the notification, so a client that answers "modified" by asking for
// the value gets the new one.
void userSets(t_object *box, const std::vector<t_atom> &value)
{
    *reinterpret_cast<FakeControl *>(box)->value = value;
    object_notify(box, gensym("modified"), nullptr);
}

// A comment box with the text Hello gives "comment:Hello"; a null box gives an empty string.
std::string boxText(t_object *box)
{
    return box ? std::string(object_classname(box)->s_name) + ":" + *reinterpret_cast<FakeControl *>(box)->text : "";
}

// Looking up a class that has made nothing yet inserts a null entry, so the answer is null.
t_object *lastControl(const char *classname) { return g_lastMade[classname]; }
t_object *lastAudioObject(const char *classname) { return g_lastMade[classname]; }

void setMovieLibrary(const std::map<std::string, MovieFile> &files) { g_movies = files; }

// The swap happens under the lock, so a line logged meanwhile from another thread lands either in
// this result or in the next.
std::vector<std::string> takeMovieLog()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    return std::exchange(g_movieLog, {});
}

void setMovieEngine(const char *engine) { g_engine = engine; }
void setFrameReply(FrameReply reply) { g_frameReply = reply; }
void useFakeVideoObject(bool on) { zov::browserui::setVideoObjectSource(on ? &fakeVideoObject : nullptr); }
t_object *lastMovie() { return g_lastMovie; }
t_object *fakeVideo() { return g_video; }
void setMoviePlaying(t_object *movie, bool playing) { reinterpret_cast<FakeMovie *>(movie)->isplaying = playing; }

std::vector<std::string> takeAudioLog()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    return std::exchange(g_audioLog, {});
}

// Only the symbol lets go of the engine; the object stays for the next bindEngine.
void unbindEngine() { gensym("dsp")->s_thing = nullptr; }

void bindEngine(double rate)
{
    g_engine_->rate = rate;
    gensym("dsp")->s_thing = g_engine_;
}

} // namespace browseruitest
