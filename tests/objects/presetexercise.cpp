/*
 * Puts a preset box through arbitrary input and checks what it saves. Both exercises build a
 * patcher of four recording targets, make a preset box in it with newPreset() and hand the box to
 * play(), which recalls, stores, clears and saves. They differ in where the slots come from: the
 * box dictionary itself, or a carrier bound to "#X" that "#X append" messages fill before the box
 * is made. The targets add what they receive to one atomic counter, read through targetMessages().
 * The layers have to be running before either exercise, and each of them registers the target
 * class itself.
 */
#include "presetexercise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>
#include <vector>

#include "box/jbox.h"
#include "kernel/consolesink.h"
#include "messaging/messagingstartup.h"
#include "objects/classicobjects.h"
#include "time/timestartup.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/atomarray.h"
#include "kernel/atomtext.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "objects/objectstest.h"
#include "objects/preset.h"
#include "patcher/patcher.h"

namespace zovtest::presetfuzz {

namespace {

using zov::asMethod;

std::atomic<long> g_messages{0};

struct Target {
    t_jbox box;
    t_atom_long value;
};

void *targetNew(t_symbol *, long argc, t_atom *argv)
{
    // Looked up once and kept, so the class has to be registered before the first target is made;
    // registerTarget() sees to that.
    static t_class *const c = class_findbyname(gensym("box"), gensym("presetfuzz_target"));
    auto *x = object_dictionaryarg(argc, argv) ? static_cast<Target *>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->value = 0;
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    // The box is its own object: what is sent to it arrives at the target's methods and not at a
    // separate object inside it.
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}

void targetFree(Target *x) { jbox_free(&x->box); }
void targetInt(Target *x, t_atom_long n)
{
    x->value = n;
    ++g_messages;
}
// Slot data from the input can name other selectors than "int", and those count as received
// messages too.
void targetAnything(Target *, t_symbol *, long, t_atom *) { ++g_messages; }
// The store side: a target asked to describe itself gives its value through preset_int, and
// targetInt() takes such a value back on a recall.
void targetPreset(Target *x) { preset_int(&x->box.b_ob, x->value); }

/* A patcher of four targets ("t1".."t4") and, when given, a preset box made from the
   text's dictionary. */
t_jpatcher *targets()
{
    std::string boxes;
    for (int i = 1; i <= 4; ++i)
        boxes += std::string(boxes.empty() ? "" : ",") + R"({"box": {"zovclass": "presetfuzz_target", "id": "t)" +
                 std::to_string(i) + R"(", "patching_rect": [0, 0, 20, 20]}})";
    return patcherFromJson(R"({"boxes": [)" + boxes + "]}");
}

t_jpreset *newPreset(t_jpatcher *p, t_dictionary *d)
{
    // The input may name another class, so its entry is replaced and the dictionary asks for a
    // preset whatever the text said. A "#P" entry is dropped as well, since the patcher comes from
    // the caller and not from the text.
    dictionary_deleteentry(d, gensym("zovclass"));
    dictionary_appendsym(d, gensym("zovclass"), gensym("preset"));
    dictionary_deleteentry(d, gensym("#P"));
    t_atom arg = zov::objectAtom(d);
    t_atom made;
    // Starts as null, so that a creation that sets nothing reads as a failure below.
    atom_setobj(&made, nullptr);
    jpatcher_newobject(p, nullptr, 1, &arg, &made);
    auto *box = static_cast<t_object *>(atom_getobj(&made));
    // The class name is checked before the cast; a box of another class gives null, like no box.
    return box && object_classname(box) == gensym("preset") ? reinterpret_cast<t_jpreset *>(box) : nullptr;
}

/* No object atom in any saved "data". */
void expectNoObjectsSaved(t_jpreset *x)
{
    t_dictionary *saved = dictionary_new();
    object_method(x, gensym("jsave"), saved);
    long ac = 0;
    t_atom *av = nullptr;
    // A box that saved no "preset_data" has nothing to check and passes.
    if (dictionary_getatoms(saved, gensym("preset_data"), &ac, &av) == ZOV_ERR_NONE) {
        for (long i = 0; i < ac; ++i) {
            long dc = 0;
            t_atom *dv = nullptr;
            auto *entry = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
            ASSERT_NE(entry, nullptr);
            ASSERT_EQ(dictionary_getatoms(entry, gensym("data"), &dc, &dv), ZOV_ERR_NONE);
            for (long k = 0; k < dc; ++k)
                EXPECT_NE(dv[k].a_type, ATOM_OBJECT);
        }
    }
    object_free(saved);
}

/* Recalls, stores and clears a few slots, then saves. */
void play(t_jpreset *x)
{
    // The cap keeps a run short when the input holds a great many slots. With 3 in the list the
    // loop sends -1 to 4, so numbers below and above the list's size are tried as well.
    const long slots = std::min<long>(linklist_getsize(x->p_slots), 12);
    for (long n = -1; n <= slots + 1; ++n)
        object_method(x, gensym("int"), reinterpret_cast<void *>(n));
    object_method(x, gensym("bang"));
    // Slot 2 is stored from the targets and recalled straight away, so one recall runs on data the
    // box collected itself and not on data from the input.
    object_method(x, gensym("store"), reinterpret_cast<void *>(2));
    object_method(x, gensym("int"), reinterpret_cast<void *>(2));
    object_method(x, gensym("clear"), reinterpret_cast<void *>(0));
    expectNoObjectsSaved(x);
}

} // namespace

void registerTarget()
{
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("presetfuzz_target", asMethod(&targetNew), asMethod(&targetFree), sizeof(Target),
                               nullptr, ATOM_VARLIST, 0);
        // Makes the constructor receive the box dictionary, without which targetNew() returns
        // null.
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, JBOX_DRAWFIRSTIN);
        class_addmethod(c, asMethod(&targetInt), "int", ATOM_LONG, 0);
        class_addmethod(c, asMethod(&targetAnything), "anything", ATOM_VARLIST, 0);
        class_addmethod(c, asMethod(&targetPreset), "preset", 0);
        class_register(gensym("box"), c);
    });
}

long targetMessages() { return g_messages.load(); }

void startLayers()
{
    zov::messaging::startup();
    zov::objects::startup();
    zov::time::startScheduling();
    startPatcherLayers();
    zov::ConsoleSink::instance().setEcho(false);
}

void exerciseBoxDictionary(const std::string &json)
{
    registerTarget();
    t_dictionary *d = dictionary_fromjson(json.c_str());
    if (!d)
        return;
    // The preset box is not freed on its own: it belongs to the patcher and goes with it.
    t_jpatcher *p = targets();
    if (t_jpreset *x = p ? newPreset(p, d) : nullptr) {
        object_method(x, gensym("loadbang"));
        play(x);
    }
    object_free(d);
    if (p)
        object_free(p);
}

void exerciseAppendLines(const std::string &lines)
{
    registerTarget();
    t_binbuf *b = binbuf_new();
    // This message comes first in the buffer because it makes the carrier that the "#X" messages
    // after it are addressed to.
    std::vector<t_atom> maker = {zov::symbolAtom(gensym("#N")), zov::symbolAtom(gensym("vpreset"))};
    binbuf_insert(b, nullptr, static_cast<long>(maker.size()), maker.data());
    /* Each line is the rest of one "#X append" line of an old file, read as the loader reads
       old text: "\;" is the records' ";" symbol, and a plain ";" or "," ends the line's message. */
    std::istringstream in(lines);
    // The reading mode is shared by all readers, so the previous one is kept and put back after
    // the last line.
    const long previous = cmdlex_setoldreadatom(1);
    for (std::string line; std::getline(in, line);) {
        std::vector<t_atom> message = {zov::symbolAtom(gensym("#X")), zov::symbolAtom(gensym("append"))};
        t_binbuf *read = binbuf_new();
        char *text = line.data();
        binbuf_text(read, &text, static_cast<long>(line.size()));
        long typeIndex = 0, valueOffset = 0;
        t_atom a;
        // The limit counts the two leading symbols, so one line gives at most 4094 atoms of its
        // own.
        while (message.size() < 4096 && binbuf_getatom(read, &typeIndex, &valueOffset, &a) == 0 &&
               a.a_type != ATOM_SEMICOLON && a.a_type != ATOM_COMMA)
            message.push_back(a);
        object_free(read);
        binbuf_insert(b, nullptr, static_cast<long>(message.size()), message.data());
    }
    cmdlex_setoldreadatom(previous);
    binbuf_eval(b, 0, nullptr, nullptr);
    object_free(b);
    t_jpatcher *p = targets();
    t_dictionary *d = dictionary_fromjson(R"({"id": "preset", "patching_rect": [0, 0, 100, 40]})");
    if (t_jpreset *x = p ? newPreset(p, d) : nullptr) {
        // Checked before play(): making the box must already have taken the carrier over and left
        // "#X" unbound.
        EXPECT_EQ(zov::symbol_bound_object(gensym("#X")), nullptr);
        play(x);
    }
    object_free(d);
    if (p)
        object_free(p);
    /* A carrier no box took (no patcher could be made) goes with its slots. */
    if (t_object *left = zov::symbol_bound_object(gensym("#X")); left && object_classname(left) == gensym("vpreset"))
        object_free(left);
}

} // namespace zovtest::presetfuzz
