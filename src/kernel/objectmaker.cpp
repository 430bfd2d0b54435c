/*
 * Builds the single object whose message list maps class names to the functions that make them,
 * and answers look-ups on it. objectmaker_init makes the object with c_qnew as its class
 * initialiser, copies it into static storage and binds the copy to "#N". From then on newinstance
 * finds a record by name and runs its function, which usually forwards to an entry of the
 * classicSeams table. Until set-up has succeeded, the look-ups and newinstance answer null.
 */
#include "kernel/objectmaker.h"

#include <cstring>
#include <mutex>

#include "kernel/classicclass.h"
#include "kernel/classicseams.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace {

/* The records before "picture" make patchers and presets, not objects of a built-in class. */
constexpr int NOT_BUILTIN_RECORDS = 3;

enum { MAKER_SIZE = 32 };

/* Written once by objectmaker_init, then only read. */
t_object g_maker{};
// Turns true only once g_maker is filled, so the accessors never hand out the empty header.
bool g_made = false;
t_class *g_makerClass = nullptr;

// c_new is told MAKER_SIZE while objectmaker_init copies sizeof g_maker bytes; the two must agree
// for the copy to cover exactly one object.
static_assert(sizeof(t_object) == MAKER_SIZE, "the maker is a bare object header");

const zov::ClassicSeams &seams() { return zov::classicSeams(); }

void *makeAnything(t_symbol *s, long argc, t_atom *argv) { return seams().newload(s, argc, argv); }
void *makeVpatcher(t_atom_long l, t_atom_long t, t_atom_long r, t_atom_long b)
{
    return seams().vpatcherNew(l, t, r, b);
}
void *makeVpreset(t_atom_long n) { return seams().vpresetNew(n); }
void *makePicture(t_symbol *s, long argc, t_atom *argv) { return seams().qpictureNew(s, argc, argv); }
void *makeComlet(t_symbol *s, long argc, t_atom *argv) { return seams().comletNew(s, argc, argv); }
void *makeReal(double f) { return seams().realNew(f); }
void *makeUnpack(t_symbol *s, long argc, t_atom *argv) { return seams().unpackNew(s, argc, argv); }
void *makeSwap(t_symbol *s, long argc, t_atom *argv) { return seams().swapNew(s, argc, argv); }
void *makeFswap(t_symbol *s, long argc, t_atom *argv) { return seams().fswapNew(s, argc, argv); }
void *makeSelect(t_symbol *s, long argc, t_atom *argv) { return seams().selectNew(s, argc, argv); }
void *makeSeq(t_symbol *s, long argc, t_atom *argv) { return seams().midiseqNew(s, argc, argv); }
/* Called with one null word when there are no arguments. */
void *makeStripnote(void *) { return seams().stripnoteNew(); }
void *makeSetclock(t_symbol *s, long argc, t_atom *argv) { return seams().setclockNew(s, argc, argv); }
void *makeOpened(t_symbol *a, t_symbol *b) { return seams().openedNew(a, b); }

} // namespace

namespace zov {

void objectmaker_init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto *made = static_cast<t_object *>(obj_new(&g_makerClass, asMethod(&c_qnew)));
        // call_once counts an early return as done, so a failed make is not tried again and
        // objectmaker stays null for the life of the process.
        if (!made)
            return;
        // The static object takes over the header's contents, message list pointer included, so
        // the copy has to come before object_free.
        std::memcpy(&g_maker, made, sizeof g_maker);
        object_free(made);
        live_object_add(&g_maker);
        g_made = true;
        gensym("#N")->s_thing = &g_maker;
        gensym("g_zov_newest")->s_thing = &g_zov_newest;
    });
}

t_object *objectmaker() { return g_made ? &g_maker : nullptr; }

const t_messlist *objectmaker_builtin_record(t_symbol *name)
{
    if (!g_made || !name)
        return nullptr;
    // Starts at record 3, "picture", because c_qnew adds "anything", "vpatcher" and "vpreset" as 0
    // to 2. A null m_sym ends the list. Names are compared by pointer, which works because gensym
    // gives one symbol per name.
    for (const t_messlist *m = g_maker.o_messlist + NOT_BUILTIN_RECORDS; m->m_sym; ++m) {
        if (m->m_sym == name)
            return m;
    }
    return nullptr;
}

} // namespace zov

extern "C" {

// The order of the calls matters: exactly NOT_BUILTIN_RECORDS messages must come before "picture",
// or objectmaker_builtin_record starts at the wrong record.
void c_qnew(void)
{
    using zov::asMethod;
    c_new(gensym("#N"), nullptr, MAKER_SIZE, 0, 0);
    addmess(asMethod(&makeAnything), "anything", ATOM_VARLIST, 0);
    addmess(asMethod(&makeVpatcher), "vpatcher", ATOM_LONG, ATOM_LONG, ATOM_LONG, ATOM_LONG, 0);
    addmess(asMethod(&makeVpreset), "vpreset", ATOM_LONG_OPT, 0);
    addmess(asMethod(&makePicture), "picture", ATOM_VARLIST, 0);
    addmess(asMethod(&makeComlet), "comlet", ATOM_VARLIST, 0);
    addmess(asMethod(&makeReal), "f", ATOM_FLOAT_OPT, 0);
    addmess(asMethod(&makeReal), "float", ATOM_FLOAT_OPT, 0);
    addmess(asMethod(&makeUnpack), "unpack", ATOM_VARLIST, 0);
    addmess(asMethod(&makeSwap), "swap", ATOM_VARLIST, 0);
    addmess(asMethod(&makeFswap), "fswap", ATOM_VARLIST, 0);
    addmess(asMethod(&makeSelect), "select", ATOM_VARLIST, 0);
    addmess(asMethod(&makeSelect), "sel", ATOM_VARLIST, 0);
    addmess(asMethod(&vtable_new), "vtable", ATOM_VARLIST, 0);
    addmess(asMethod(&makeSeq), "seq", ATOM_VARLIST, 0);
    addmess(asMethod(&makeStripnote), "stripnote", 0);
    addmess(asMethod(&makeSetclock), "setclock", ATOM_VARLIST, 0);
    addmess(asMethod(&makeOpened), "opened", ATOM_SYMBOL_OPT, ATOM_SYMBOL_OPT, 0);
}

void *newinstance(t_symbol *s, long argc, t_atom *argv)
{
    t_object *maker = zov::objectmaker();
    if (!maker || !s)
        return nullptr;
    // A count without atoms, or a negative one, becomes an empty argument list: argc 3 with a null
    // argv goes on as 0.
    if (argc < 0 || !argv)
        argc = 0;
    t_messlist *m = typedmess_lookup(maker, s, 0);
    return m ? typedmess_fun(maker, m, s, argc, argv) : nullptr;
}

void *qnew_getclass(void) { return nullptr; }

// Drops the name it was called by and passes "table" on, so a "vtable" message reaches the loader
// as a request for a "table" with unchanged atoms.
void *vtable_new(t_symbol *, long argc, t_atom *argv)
{
    return zov::classicSeams().newload(gensym("table"), argc, argv);
}

} // extern "C"
