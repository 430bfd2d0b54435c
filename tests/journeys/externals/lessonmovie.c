/* lessonmovie: stands in for the video extension, which is outside the program, so that a
   lesson's movie plays. Loaded (by the box "lessonmovie" in a lesson's start patcher, which
   draws nothing), it registers the extension's movie object: every movie read is three seconds
   of 320 by 240 whose time runs with the wall clock while it plays and stops at its end. Built from
   the public headers alone. */
#include <stddef.h>
#include <time.h>

#include <zov/zov.h>

typedef struct {
    t_jbox box;
} t_lessonmovie;

typedef struct {
    t_object ob;
    t_atom_long duration;
    t_atom_long playing;
    t_atom_long time;
    t_atom_long dim[2];
    t_atom_long startedat;
    double startclock;
} t_movie;

static t_class *lessonmovie_class;
static t_class *movie_class;

enum { lessonmovie_boxflags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH };

static void *lessonmovie_new(t_symbol *s, long argc, t_atom *argv)
{
    t_lessonmovie *x;
    (void)s;
    if (!object_dictionaryarg(argc, argv))
        return 0;
    x = (t_lessonmovie *)object_alloc(lessonmovie_class);
    if (!x)
        return 0;
    if (jbox_new(&x->box, lessonmovie_boxflags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return 0;
    }
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}

static void lessonmovie_free(t_lessonmovie *x) { jbox_free(&x->box); }

static double now_ms(void)
{
    struct timespec t;
    timespec_get(&t, TIME_UTC);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

/* The time as it runs: from where it was when the movie started, stopped at its end. */
static void movie_advance(t_movie *x)
{
    if (!x->playing)
        return;
    x->time = x->startedat + (t_atom_long)(now_ms() - x->startclock);
    if (x->time >= x->duration) {
        x->time = x->duration;
        x->playing = 0;
    }
}

static t_zov_err movie_getlong(t_movie *x, t_atom_long value, long *argc, t_atom **argv)
{
    if (!argc || !argv)
        return ZOV_ERR_GENERIC;
    if (!*argc || !*argv) {
        *argv = (t_atom *)sysmem_newptrclear(sizeof(t_atom));
        if (!*argv)
            return ZOV_ERR_OUT_OF_MEM;
    }
    *argc = 1;
    atom_setlong(*argv, value);
    (void)x;
    return ZOV_ERR_NONE;
}

static t_zov_err movie_gettime(t_movie *x, t_object *attr, long *argc, t_atom **argv)
{
    (void)attr;
    movie_advance(x);
    return movie_getlong(x, x->time, argc, argv);
}

static t_zov_err movie_getplaying(t_movie *x, t_object *attr, long *argc, t_atom **argv)
{
    (void)attr;
    movie_advance(x);
    return movie_getlong(x, x->playing, argc, argv);
}

static t_zov_err movie_settime(t_movie *x, t_object *attr, long argc, t_atom *argv)
{
    (void)attr;
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    x->time = atom_getlong(argv);
    x->startedat = x->time;
    x->startclock = now_ms();
    return ZOV_ERR_NONE;
}

static void *movie_new(t_symbol *s, long argc, t_atom *argv)
{
    t_movie *x;
    (void)s;
    (void)argc;
    (void)argv;
    x = (t_movie *)object_alloc(movie_class);
    return x;
}

static void movie_read(t_movie *x, t_symbol *s, long argc, t_atom *argv)
{
    (void)s;
    (void)argc;
    (void)argv;
    x->duration = 3000;
    x->dim[0] = 320;
    x->dim[1] = 240;
    x->time = 0;
}

static void movie_start(t_movie *x)
{
    if (x->playing || x->time >= x->duration)
        return;
    x->playing = 1;
    x->startedat = x->time;
    x->startclock = now_ms();
}

static void movie_stop(t_movie *x)
{
    movie_advance(x);
    x->playing = 0;
}

void ext_main(void *bundle)
{
    t_class *c = class_new("lessonmovie", (method)(void (*)(void))lessonmovie_new,
                           (method)(void (*)(void))lessonmovie_free, sizeof(t_lessonmovie), 0, ATOM_VARLIST, 0);
    (void)bundle;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, lessonmovie_boxflags);
    class_register(gensym("box"), c);
    lessonmovie_class = c;

    c = class_new("vor.movie", (method)(void (*)(void))movie_new, 0, sizeof(t_movie),
                  0, ATOM_VARLIST, 0);
    class_addattr(c, attr_offset_new("duration", gensym("long"), 0, 0, 0, (long)offsetof(t_movie, duration)));
    class_addattr(c, attr_offset_new("movie_isplaying", gensym("long"), 0, (method)(void (*)(void))movie_getplaying, 0,
                                     (long)offsetof(t_movie, playing)));
    class_addattr(c, attr_offset_new("time", gensym("long"), 0, (method)(void (*)(void))movie_gettime,
                                     (method)(void (*)(void))movie_settime, (long)offsetof(t_movie, time)));
    class_addattr(c, attr_offset_array_new("movie_dim", gensym("long"), 2, 0, 0, 0, 0, (long)offsetof(t_movie, dim)));
    class_addmethod(c, (method)(void (*)(void))movie_read, "read", ATOM_VARLIST, 0);
    class_addmethod(c, (method)(void (*)(void))movie_start, "start", 0);
    class_addmethod(c, (method)(void (*)(void))movie_stop, "stop", 0);
    class_register(gensym("box"), c);
    movie_class = c;
}
