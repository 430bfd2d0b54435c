/* journeyaudio: stands in for the audio extension, which is outside the program, so that a
   sound file previews in the file browser. Loaded (by the box "journeyaudio" in the journey's
   patcher, which draws nothing), it registers the three objects the audio browser's preview
   patcher is made of: "sfplay~" plays every file for three seconds of the wall clock, telling
   its position in milliseconds from its third outlet every 50 ms and banging its fourth at the
   end; "snapshot~" passes the position on; "dac~" takes its messages and does nothing. Built
   from the public headers alone. */
#include <time.h>

#include <zov/zov.h>

enum { kLengthMs = 3000, kStepMs = 50 };

typedef struct {
    t_jbox box;
} t_journeyaudio;

typedef struct {
    t_object ob;
    t_outlet *position;
    t_outlet *end;
    t_clock *clock;
    double startedat; /* the position when playing last started */
    double startclock;
    double at;
    long playing;
} t_player;

typedef struct {
    t_object ob;
    t_outlet *out;
} t_passer;

static t_class *journeyaudio_class;
static t_class *player_class;
static t_class *passer_class;
static t_class *sink_class;

enum { journeyaudio_boxflags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH };

static void *journeyaudio_new(t_symbol *s, long argc, t_atom *argv)
{
    t_journeyaudio *x;
    (void)s;
    if (!object_dictionaryarg(argc, argv))
        return 0;
    x = (t_journeyaudio *)object_alloc(journeyaudio_class);
    if (!x)
        return 0;
    if (jbox_new(&x->box, journeyaudio_boxflags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return 0;
    }
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}

static void journeyaudio_free(t_journeyaudio *x) { jbox_free(&x->box); }

static double now_ms(void)
{
    struct timespec t;
    timespec_get(&t, TIME_UTC);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

/* Each step tells where the file is; the end bangs once and stops. */
static void player_tick(t_player *x)
{
    if (!x->playing)
        return;
    x->at = x->startedat + (now_ms() - x->startclock);
    if (x->at >= kLengthMs) {
        x->at = 0;
        x->playing = 0;
        outlet_float(x->position, 0);
        outlet_bang(x->end);
        return;
    }
    outlet_float(x->position, x->at);
    clock_fdelay(x->clock, kStepMs);
}

static void player_run(t_player *x)
{
    x->playing = 1;
    x->startedat = x->at;
    x->startclock = now_ms();
    clock_fdelay(x->clock, kStepMs);
}

static void *player_new(t_symbol *s, long argc, t_atom *argv)
{
    t_player *x;
    (void)s;
    (void)argc;
    (void)argv;
    x = (t_player *)object_alloc(player_class);
    if (!x)
        return 0;
    /* New outlets go to the left of those made before: the end, the position, two channels. */
    x->end = outlet_new(x, 0);
    x->position = outlet_new(x, 0);
    outlet_new(x, 0);
    outlet_new(x, 0);
    x->clock = clock_new(x, (method)(void (*)(void))player_tick);
    return x;
}

static void player_free(t_player *x) { object_free(x->clock); }

static void player_open(t_player *x, t_symbol *file)
{
    (void)file;
    clock_unset(x->clock);
    x->playing = 0;
    x->at = 0;
}

static void player_int(t_player *x, t_atom_long n)
{
    if (n) {
        x->at = 0;
        player_run(x);
    } else {
        clock_unset(x->clock);
        x->playing = 0;
        x->at = 0;
    }
}

static void player_pause(t_player *x)
{
    if (!x->playing)
        return;
    clock_unset(x->clock);
    x->at = x->startedat + (now_ms() - x->startclock);
    x->playing = 0;
}

static void player_resume(t_player *x)
{
    if (!x->playing)
        player_run(x);
}

static void *passer_new(t_symbol *s, long argc, t_atom *argv)
{
    t_passer *x;
    (void)s;
    (void)argc;
    (void)argv;
    x = (t_passer *)object_alloc(passer_class);
    if (x)
        x->out = outlet_new(x, 0);
    return x;
}

static void passer_float(t_passer *x, double f) { outlet_float(x->out, f); }

static void *sink_new(t_symbol *s, long argc, t_atom *argv)
{
    (void)s;
    (void)argc;
    (void)argv;
    return object_alloc(sink_class);
}

static void sink_int(t_object *x, t_atom_long n)
{
    (void)x;
    (void)n;
}

void ext_main(void *bundle)
{
    t_class *c = class_new("journeyaudio", (method)(void (*)(void))journeyaudio_new,
                           (method)(void (*)(void))journeyaudio_free, sizeof(t_journeyaudio), 0, ATOM_VARLIST, 0);
    (void)bundle;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, journeyaudio_boxflags);
    class_register(gensym("box"), c);
    journeyaudio_class = c;

    c = class_new("sfplay~", (method)(void (*)(void))player_new, (method)(void (*)(void))player_free,
                  sizeof(t_player), 0, ATOM_VARLIST, 0);
    class_addmethod(c, (method)(void (*)(void))player_open, "open", ATOM_SYMBOL, 0);
    class_addmethod(c, (method)(void (*)(void))player_int, "int", ATOM_LONG, 0);
    class_addmethod(c, (method)(void (*)(void))player_pause, "pause", 0);
    class_addmethod(c, (method)(void (*)(void))player_resume, "resume", 0);
    class_register(gensym("box"), c);
    player_class = c;

    c = class_new("snapshot~", (method)(void (*)(void))passer_new, 0, sizeof(t_passer), 0, ATOM_VARLIST, 0);
    class_addmethod(c, (method)(void (*)(void))passer_float, "float", ATOM_FLOAT, 0);
    class_register(gensym("box"), c);
    passer_class = c;

    c = class_new("dac~", (method)(void (*)(void))sink_new, 0, sizeof(t_object), 0, ATOM_VARLIST, 0);
    class_addmethod(c, (method)(void (*)(void))sink_int, "int", ATOM_LONG, 0);
    class_register(gensym("box"), c);
    sink_class = c;
}
