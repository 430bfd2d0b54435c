/* random: numbers from 0 to the range minus 1, each object with its own generator.

   Seeds are |n| mod 2147483647, 0 becoming 1. */
#include <cstdint>

#include "kernel/random.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/inlets.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/numbers.h"
#include "objects/objectkit.h"
#include "time/inputstate.h"

namespace {

using namespace zov::objects;

constexpr t_atom_long GENERATOR_MODULUS = 2147483647;

struct t_random {
    t_object ob;
    t_atom_long range; /* at least 1 */
    int32_t seed;
    int32_t table[RANDOM_TABLE_SIZE];
    int32_t last;
};

t_class *g_randomClass = nullptr;

/* A seed word the generator accepts: |n| mod 2147483647, 0 becoming 1, so that no seed
   overflows the 32-bit seed cell or sticks the generator at 0. */
int32_t seedWord(t_atom_long n)
{
    t_atom_long s = magnitude(n) % GENERATOR_MODULUS;
    return static_cast<int32_t>(s == 0 ? 1 : s);
}

/* A negative seed word with no last output makes the next draw refill the table from it. */
void restartFrom(t_random *x, int32_t word)
{
    x->seed = -word;
    x->last = 0;
}

void randomSeed(t_random *x, t_atom_long n)
{
    if (n != 0) {
        restartFrom(x, seedWord(n));
        return;
    }
    restartFrom(x, seedWord(UniqueTickCount()));
    restartFrom(x, static_cast<int32_t>(ran1s(&x->seed, x->table, &x->last)));
}

void randomBang(t_random *x)
{
    const t_atom_long w = ran1s(&x->seed, x->table, &x->last);
    const t_atom_long r = x->range > 32766 ? w % x->range : ((w % 32767) * x->range) >> 15;
    outlet_int(x->ob.o_outlet, r);
}

void randomRange(t_random *x, t_atom_long n) { x->range = n < 2 ? 1 : n; }

void randomAssist(t_random *, void *, long m, long a, char *s)
{
    if (m == ASSIST_OUTLET)
        assistText(s, " Random Number Output");
    else
        assistText(s, a == 0 ? " Causes Random Number Output" : " Set the Random Number Range");
}

} // namespace

extern "C" void *random_new(long range, long seed)
{
    if (!g_randomClass)
        return nullptr;
    auto *x = static_cast<t_random *>(object_alloc(g_randomClass));
    if (!x)
        return nullptr;
    x->range = range < 1 ? 1 : range;
    randomSeed(x, seed);
    intin(x, 1);
    outlet_new(x, "int");
    return x;
}

extern "C" void random_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("random", asMethod(&random_new), nullptr, sizeof(t_random), nullptr, ATOM_LONG_OPT,
                           ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&randomBang), "bang", 0);
    class_addmethod(c, asMethod(&randomRange), "in1", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&randomSeed), "seed", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&randomAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    g_randomClass = registerBoxClass(c);
}
