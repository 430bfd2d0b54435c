/* lessonmovie: stands in for the video extension, which is outside the program, so that a
   lesson's movie plays. Loaded (by the box "lessonmovie" in a lesson's start patcher, which
   draws nothing), it registers the extension's movie object: every movie read is three seconds
   of 320 by 240 whose time runs with the wall clock while it plays and stops at its end. Its
   picture, for the file browser's previews, is one colour a second (kFrameColours), asked of
   the output registered under the movie's "out_name" in "vorlen" ("get_image_surface"). Built
   from the public headers alone. */
#include <stddef.h>
#include <time.h>

#include <zov/zov.h>

/* Keeps a pretend movie's time without a timer: starting it or setting its time records a position
   and a clock reading, and movie_advance works out the present time from the two whenever somebody
   asks. The time, the playing state and the picture all go through it. A movie makes its own
   output, which points back to it; the name given as out_name makes that output findable, and
   freeing the movie frees the output too. ext_main has to run first, because the constructors
   allocate from the class pointers it fills. */
typedef struct {
    t_jbox box;
} t_lessonmovie;

/* The picture of each second of a movie, as 0xRRGGBB. */
static const unsigned kFrameColours[3] = {0x3050D0, 0xD0C020, 0x30B0B0};

typedef struct _movie t_movie;

/* The movie's output: the picture at the movie's time. */
typedef struct {
    t_object ob;
    /* Set by movie_new and not owned. The movie frees its output, so this pointer is not left
       behind when the movie goes. */
    t_movie *movie;
} t_output;

struct _movie {
    t_object ob;
    t_output *output;
    /* Null until a name is set; movie_setoutname and movie_free take a non-null name to mean that
       the output is registered. */
    t_symbol *out_name;
    t_symbol *engine;
    /* Attributes that can be set and read back. Playback does not consult them, so a movie with
       loop on still stops at its end. */
    t_atom_long autostart, loop, vol, adapt;
    t_atom_long duration;
    t_atom_long playing;
    /* In milliseconds, as of the last movie_advance. While the movie plays this value lags behind,
       so advance before reading it. */
    t_atom_long time;
    t_atom_long dim[2];
    /* The position at which the clock read startclock. The two are set together, or the next
       movie_advance would jump. */
    t_atom_long startedat;
    double startclock;
};

static t_class *lessonmovie_class;
static t_class *movie_class;
static t_class *output_class;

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
    /* Worked out from the start each time and not added up, so it does not matter how often it is
       asked. With startedat 500 and 1250.7 ms gone by, the fraction is dropped and the time is
       1750. */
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
    /* A caller that brings no atom is handed a newly allocated one; a caller that brings its own
       has it filled in place. */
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
    /* Moves the starting point along with the time, so a playing movie runs on from the new
       position. The playing state is left alone, so a stopped one stays there. */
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
    if (!x)
        return 0;
    x->engine = gensym("qt");
    x->output = (t_output *)object_alloc(output_class);
    if (x->output)
        x->output->movie = x;
    return x;
}

static void movie_free(t_movie *x)
{
    if (!x->output)
        return;
    /* Unregistered before it is freed, or the name would still lead to the freed output. */
    if (x->out_name)
        object_unregister(x->output);
    object_free(x->output);
}

/* The output is found by the name the movie is given. */
static t_zov_err movie_setoutname(t_movie *x, t_object *attr, long argc, t_atom *argv)
{
    (void)attr;
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL || !x->output)
        return ZOV_ERR_GENERIC;
    /* The old name is given up first, so that the output is registered under one name at a time. */
    if (x->out_name)
        object_unregister(x->output);
    x->out_name = atom_getsym(argv);
    object_register(gensym("vorlen"), x->out_name, x->output);
    return ZOV_ERR_NONE;
}

/* Accepts the message and does nothing; the picture is fetched from the output instead. */
static void movie_outputmatrix(t_movie *x) { (void)x; }

static t_jsurface *output_image(t_output *x)
{
    t_jsurface *surface;
    unsigned colour;
    t_jrgba c;
    int w, h, i, j;
    /* The duration is 0 until a movie is read, so there is no picture before that. */
    if (!x->movie || !x->movie->duration)
        return 0;
    movie_advance(x->movie);
    /* At 1250 ms the index is 1, the yellow. At the end 3000 / 1000 is 3, which the remainder
       turns into 0, so a finished movie shows the first colour again. */
    colour = kFrameColours[(x->movie->time / 1000) % 3];
    /* The shift binds tighter than the mask: for 0xD0C020 this takes 0xD0, and 208 / 255 is about
       0.82. */
    c.red = (double)(colour >> 16 & 0xff) / 255.0;
    c.green = (double)(colour >> 8 & 0xff) / 255.0;
    c.blue = (double)(colour & 0xff) / 255.0;
    c.alpha = 1.0;
    w = 160;
    h = 120;
    surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
    if (!surface)
        return 0;
    for (j = 0; j < h; ++j)
        for (i = 0; i < w; ++i)
            jgraphics_image_surface_set_pixel(surface, i, j, c);
    return surface;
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
    /* Before a read both time and duration are 0, so this returns. A movie at its end also stays
       there until its time is set back. */
    if (x->playing || x->time >= x->duration)
        return;
    x->playing = 1;
    x->startedat = x->time;
    x->startclock = now_ms();
}

static void movie_stop(t_movie *x)
{
    /* Has to come before playing is cleared: movie_advance returns at once for a stopped movie,
       and the time played since the last advance would be lost. */
    movie_advance(x);
    x->playing = 0;
}

void ext_main(void *bundle)
{
    t_class *c = class_new("lessonmovie", (method)(void (*)(void))lessonmovie_new,
                           (method)(void (*)(void))lessonmovie_free, sizeof(t_lessonmovie), 0, ATOM_VARLIST, 0);
    (void)bundle;
    /* Lets the constructor receive the dictionary without which lessonmovie_new makes no box. */
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, lessonmovie_boxflags);
    class_register(gensym("box"), c);
    lessonmovie_class = c;

    c = class_new("vor.movie.output", 0, 0, sizeof(t_output), 0, 0);
    class_addmethod(c, (method)(void (*)(void))output_image, "get_image_surface", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    output_class = c;

    c = class_new("vor.movie", (method)(void (*)(void))movie_new, (method)(void (*)(void))movie_free, sizeof(t_movie),
                  0, ATOM_VARLIST, 0);
    class_addattr(c, attr_offset_new("out_name", gensym("symbol"), 0, 0, (method)(void (*)(void))movie_setoutname,
                                     (long)offsetof(t_movie, out_name)));
    class_addattr(c, attr_offset_new("engine", gensym("symbol"), 0, 0, 0, (long)offsetof(t_movie, engine)));
    class_addattr(c, attr_offset_new("autostart", gensym("long"), 0, 0, 0, (long)offsetof(t_movie, autostart)));
    class_addattr(c, attr_offset_new("loop", gensym("long"), 0, 0, 0, (long)offsetof(t_movie, loop)));
    class_addattr(c, attr_offset_new("vol", gensym("long"), 0, 0, 0, (long)offsetof(t_movie, vol)));
    class_addattr(c, attr_offset_new("adapt", gensym("long"), 0, 0, 0, (long)offsetof(t_movie, adapt)));
    class_addattr(c, attr_offset_array_new("dim", gensym("long"), 2, 0, 0, 0, 0, (long)offsetof(t_movie, dim)));
    class_addmethod(c, (method)(void (*)(void))movie_outputmatrix, "outputmatrix", 0);
    class_addattr(c, attr_offset_new("duration", gensym("long"), 0, 0, 0, (long)offsetof(t_movie, duration)));
    /* Needs a getter, because the stored value stays 1 past the movie's end until something
       advances it. */
    class_addattr(c, attr_offset_new("movie_isplaying", gensym("long"), 0, (method)(void (*)(void))movie_getplaying, 0,
                                     (long)offsetof(t_movie, playing)));
    class_addattr(c, attr_offset_new("time", gensym("long"), 0, (method)(void (*)(void))movie_gettime,
                                     (method)(void (*)(void))movie_settime, (long)offsetof(t_movie, time)));
    /* A second name for the same two numbers as "dim". */
    class_addattr(c, attr_offset_array_new("movie_dim", gensym("long"), 2, 0, 0, 0, 0, (long)offsetof(t_movie, dim)));
    class_addmethod(c, (method)(void (*)(void))movie_read, "read", ATOM_VARLIST, 0);
    class_addmethod(c, (method)(void (*)(void))movie_start, "start", 0);
    class_addmethod(c, (method)(void (*)(void))movie_stop, "stop", 0);
    class_register(gensym("box"), c);
    movie_class = c;
}
