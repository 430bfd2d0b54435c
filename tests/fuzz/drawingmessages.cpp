/* Any bytes as lines of message text, each sent to one of four drawing objects: an offscreen
   "mgraphics" (lines starting "m "), a 64 x 64 "sketch" ("s "), an "mgraphics_pattern" ("p ")
   and an "mgraphics_svg" ("v "); a line with no prefix goes to the script object. The words
   $pattern, $path, $svg, $sketch and $image stand for live objects of those kinds, and $freed
   for a pattern holder already freed. Then the script object's picture is drawn once into a
   canvas and both pictures are read back. The checks: the sizes never change, and every
   pixel the sketch answers is four numbers within 0 to 1. Shape slices and font sizes are
   kept small between lines, so that a line cannot ask for minutes of drawing. */
#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/filesstartup.h"
#include "filestest.h"
#include "fuzzcheck.h"
#include "graphics/jgraphics.h"
#include "graphics/script/mgraphics.h"
#include "graphicstest.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "zov/atomarray.h"
#include "zov/atomformats.h"
#include "zov/objects.h"
#include "zov/sketch.h"

namespace {

constexpr const char *kSquare = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                "<rect width=\"8\" height=\"8\" fill=\"#ff0000\"/></svg>";

struct Objects {
    t_object *script = nullptr, *sketch = nullptr, *pattern = nullptr, *path = nullptr, *svg = nullptr,
             *image = nullptr, *freed = nullptr;
};

t_object *made(const char *cls, std::vector<t_atom> args = {})
{
    return static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym(cls), static_cast<long>(args.size()), args.data()));
}

t_atom number(t_atom_long v)
{
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

t_object *answerObject(t_object *x, const char *message, std::vector<t_atom> args)
{
    t_atom rv;
    atom_setlong(&rv, 0);
    object_method_typed(x, gensym(message), static_cast<long>(args.size()), args.data(), &rv);
    return atom_gettype(&rv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(&rv)) : nullptr;
}

void substitute(t_atom &a, const Objects &o)
{
    if (atom_gettype(&a) != ATOM_SYMBOL)
        return;
    const std::string word = atom_getsym(&a)->s_name;
    const struct {
        const char *name;
        t_object *object;
    } names[] = {{"$pattern", o.pattern}, {"$path", o.path},   {"$svg", o.svg},    {"$sketch", o.sketch},
                 {"$image", o.image},     {"$freed", o.freed}, {"$script", o.script}};
    for (const auto &n : names)
        if (word == n.name && n.object)
            atom_setobj(&a, n.object);
}

/* What a line may not ask of the next: long drawing. */
void keepSmall(t_sketch *s)
{
    for (t_atom_long &n : s->shapeslice)
        if (n > 48 || n < -48)
            n = 48;
    if (!(s->fontsize <= 96))
        s->fontsize = 96;
}

void sendLine(const std::string &line, const Objects &o)
{
    t_object *target = o.script;
    std::string text = line;
    if (text.size() >= 2 && text[1] == ' ' && (text[0] == 'm' || text[0] == 's' || text[0] == 'p' || text[0] == 'v')) {
        target = text[0] == 's' ? o.sketch : text[0] == 'p' ? o.pattern : text[0] == 'v' ? o.svg : o.script;
        text = text.substr(2);
    }
    long ac = 0;
    t_atom *av = nullptr;
    if (atom_setparse(&ac, &av, text.c_str()) != 0 || ac < 1 || !av) {
        sysmem_freeptr(av);
        return;
    }
    if (atom_gettype(av) == ATOM_SYMBOL && ac <= 20000) {
        for (long i = 1; i < ac; ++i)
            substitute(av[i], o);
        t_atom rv;
        atom_setlong(&rv, 0);
        object_method_typed(target, atom_getsym(av), ac - 1, av + 1, &rv);
        if (atom_gettype(&rv) == ATOM_OBJECT && atom_getobj(&rv) && atom_getobj(&rv) != target)
            object_free(atom_getobj(&rv)); // answers (arrays, holders) belong to the caller
    }
    sysmem_freeptr(av);
    keepSmall(reinterpret_cast<t_sketch *>(o.sketch));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    zovtest::prepareTestWorld();
    zov::start_object_system();
    zov::start_files();
    zov::graphics::installSeams();
    // Vector images are made and freed under the message-manager lock: this is its thread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    sketch_init();
    mgraphics_initclass();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    Objects o;
    o.script = made("mgraphics", {number(64), number(64)});
    o.sketch = made("sketch", {number(64), number(64)});
    o.pattern = answerObject(o.script, "pattern_create_linear", {number(0), number(0), number(64), number(0)});
    o.freed = answerObject(o.script, "pattern_create_rgba", {number(1)});
    object_free(o.freed); // a holder freed before it is used: only its address is left
    o.path = answerObject(o.script, "copy_path", {});
    t_atom text;
    atom_setsym(&text, gensym(kSquare));
    o.svg = made("mgraphics_svg", {text});
    o.image = made("sketch_image");

    const std::string input(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start <= input.size()) {
        const size_t end = input.find('\n', start);
        sendLine(input.substr(start, end == std::string::npos ? std::string::npos : end - start), o);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    auto *script = reinterpret_cast<t_mgraphics *>(o.script);
    EXPECT_EQ(jgraphics_image_surface_get_width(script->surface), 64);
    EXPECT_EQ(jgraphics_image_surface_get_height(script->surface), 64);
    zovtest::Canvas canvas(64, 64);
    jgraphics_image_surface_draw_fast(canvas.g, script->surface);
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(script->surface, 31, 31, &c);
    auto *sketch = reinterpret_cast<t_sketch *>(o.sketch);
    for (int y = 0; y < 64; y += 21)
        for (int x = 0; x < 64; x += 21) {
            std::vector<t_atom> at = {number(x), number(y)};
            t_atom rv;
            atom_setlong(&rv, 0);
            object_method_typed(o.sketch, gensym("getpixel"), 2, at.data(), &rv);
            auto *array = static_cast<t_atomarray *>(atom_getobj(&rv));
            long ac = 0;
            t_atom *av = nullptr;
            if (sketch->native && array && atomarray_getatoms(array, &ac, &av) == 0) {
                EXPECT_EQ(ac, 4);
                for (long i = 0; i < ac; ++i) {
                    EXPECT_GE(atom_getfloat(av + i), 0.0);
                    EXPECT_LE(atom_getfloat(av + i), 1.0);
                }
            }
            if (array)
                object_free(array);
        }
    for (t_object *x : {o.image, o.svg, o.path, o.pattern, o.sketch, o.script})
        if (x)
            object_free(x);
    zov::ConsoleSink::instance().clear();
    return 0;
}
