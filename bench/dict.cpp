/* The dict object on its paths, each beside the work it is built on:
   - "parse" of a 1,000-key dict syntax message, beside the JSON reader on the JSON text the
     message converts to (and RapidJSON's DOM parse of that text, for scale);
   - the atom form of that dictionary, beside its ordered keys and a dictionary_getatoms loop;
   - "get a::b::c" from the message in to the outlet out, beside dictionary_get_ex alone;
   - "set" on one of 10,000 dict objects of distinct names, beside the same with 10 objects. */
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <mutex>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "data/jsonreader.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/dictobj.h"
#include "time/timestartup.h"

namespace {

// Each benchmark calls this before it makes a symbol, class or object. The library may enter a
// benchmark function several times while it settles on an iteration count, and several benchmarks
// share the process, so the once flag keeps the four startup steps from running again.
void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        zov::messaging::startup();
        zov::objects::startup();
        zov::data::addDataStartup();
        zov::time::startScheduling();
    });
}

// Receiver for an outlet. The object header has to stay the first member: instances are passed
// about as t_object pointers and cast back to Sink to read the count.
struct Sink {
    t_object ob;
    long count;
};

// Bound to "anything" with a variable argument list, so a message is counted whatever its selector
// and its atoms are ignored.
void sinkAnything(Sink *x, t_symbol *, long, t_atom *) { ++x->count; }

// The class is built on the first call and kept in a static; instances are allocated straight from
// that pointer, so it is not registered under a name.
t_object *newSink()
{
    static t_class *const c = [] {
        t_class *k = class_new("bench_dict_sink", nullptr, nullptr, sizeof(Sink), nullptr, 0);
        class_addmethod(k, zov::asMethod(sinkAnything), "anything", ATOM_VARLIST, 0);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

// The name is the object's only argument. Callers pass different names so that no two of their
// objects are created under the same one.
t_object *newDict(const std::string &name)
{
    t_atom a = zov::symbolAtom(gensym(name.c_str()));
    return static_cast<t_object *>(object_new_typed(gensym("box"), gensym("dict"), 1, &a));
}

/* 1,000 keys: numbers, words, arrays and small nested groups. */
const std::vector<t_atom> &syntaxMessage()
{
    // Built once, so the message and its JSON form come from the same atoms. Each run of four keys
    // adds 3 + 3 + 6 + 7 atoms, 19 in all, which makes 4,750 atoms for the 1,000 keys.
    static const std::vector<t_atom> atoms = [] {
        std::vector<t_atom> out;
        t_symbol *colon = gensym(":"), *open = gensym("{"), *close = gensym("}");
        for (int i = 0; i < 1000; ++i) {
            out.push_back(zov::symbolAtom(gensym(("key" + std::to_string(i)).c_str())));
            out.push_back(zov::symbolAtom(colon));
            switch (i % 4) {
            case 0: out.push_back(zov::longAtom(i)); break;
            case 1: out.push_back(zov::symbolAtom(gensym("word"))); break;
            // An array is written as bare values after the colon, here 0.5, 1.5, 2.5 and 3.5, with
            // no brackets; the next key's colon shows where it stopped.
            case 2:
                for (int j = 0; j < 4; ++j)
                    out.push_back(zov::floatAtom(j + 0.5));
                break;
            // A nested group takes five atoms: for key3 they are { x : 3 }.
            default:
                out.push_back(zov::symbolAtom(open));
                out.push_back(zov::symbolAtom(gensym("x")));
                out.push_back(zov::symbolAtom(colon));
                out.push_back(zov::longAtom(i));
                out.push_back(zov::symbolAtom(close));
            }
        }
        return out;
    }();
    return atoms;
}

// Goes from atoms to dict syntax text, then from text to JSON, so both JSON parsers read the
// content that "parse" gets. Both buffers start out null, are filled by the calls and belong to
// this function, which frees them once the result is copied out.
std::string convertedJson()
{
    char *text = nullptr;
    long size = 0;
    long length = 0;
    std::vector<t_atom> atoms = syntaxMessage();
    atom_gettext(static_cast<long>(atoms.size()), atoms.data(), &size, &text, 0);
    char *json = nullptr;
    dictobj_jsonfromstring(&length, &json, text);
    std::string out(json, static_cast<size_t>(length));
    sysmem_freeptr(text);
    sysmem_freeptr(json);
    return out;
}

void BM_ParseMessage(benchmark::State &state)
{
    start();
    t_object *x = newDict("bench_dict_parse");
    // The message call takes a pointer to non-const atoms, so the shared static list is copied,
    // once and outside the timed loop.
    std::vector<t_atom> atoms = syntaxMessage();
    // The same object is parsed into on every pass, so after the first one it has already been
    // given these keys.
    for (auto _ : state)
        object_method_typed(x, gensym("parse"), static_cast<long>(atoms.size()), atoms.data(), nullptr);
    object_free(x);
}
BENCHMARK(BM_ParseMessage);

void BM_ParseJsonReader(benchmark::State &state)
{
    start();
    const std::string json = convertedJson();
    for (auto _ : state) {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        benchmark::DoNotOptimize(d);
        // Freed inside the loop, so the time covers tearing the dictionary down as well as reading
        // it; otherwise every pass would also leave one behind.
        object_free(d);
    }
}
BENCHMARK(BM_ParseJsonReader);

void BM_ParseRapidJson(benchmark::State &state)
{
    start();
    const std::string json = convertedJson();
    for (auto _ : state) {
        // Declared inside the loop so that its allocation and destruction are timed too, as the
        // dictionary's are in BM_ParseJsonReader.
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        benchmark::DoNotOptimize(doc.IsObject());
    }
}
BENCHMARK(BM_ParseRapidJson);

// Returns a new dictionary that the caller must free. It is built without a dict object, and both
// benchmarks that use it do so before their timed loops.
t_dictionary *parsedDictionary()
{
    t_dictionary *d = nullptr;
    std::vector<t_atom> atoms = syntaxMessage();
    dictobj_dictionaryfromatoms_extended(&d, gensym("parse"), static_cast<long>(atoms.size()), atoms.data());
    return d;
}

void BM_ToAtoms(benchmark::State &state)
{
    start();
    t_dictionary *d = parsedDictionary();
    for (auto _ : state) {
        // Count and pointer are reset on each pass because the call hands back a fresh array,
        // which is freed below within the timed part.
        long argc = 0;
        t_atom *argv = nullptr;
        dictobj_dictionarytoatoms(d, &argc, &argv);
        benchmark::DoNotOptimize(argv);
        sysmem_freeptr(argv);
    }
    object_free(d);
}
BENCHMARK(BM_ToAtoms);

void BM_KeysAndGetatoms(benchmark::State &state)
{
    start();
    t_dictionary *d = parsedDictionary();
    for (auto _ : state) {
        long count = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys_ordered(d, &count, &keys);
        long total = 0;
        for (long i = 0; i < count; ++i) {
            long argc = 0;
            t_atom *argv = nullptr;
            dictionary_getatoms(d, keys[i], &argc, &argv);
            // The sum gives the loop a result to keep, so the reads cannot be dropped as unused.
            total += argc;
        }
        benchmark::DoNotOptimize(total);
        dictionary_freekeys(d, count, keys);
    }
    object_free(d);
}
BENCHMARK(BM_KeysAndGetatoms);

void BM_GetPathMessage(benchmark::State &state)
{
    start();
    t_object *x = newDict("bench_dict_get");
    // The whole text travels as a single symbol atom, so "parse" has to split it into keys, colons
    // and braces itself.
    t_atom text = zov::symbolAtom(gensym("a : { b : { c : 7 } }"));
    object_method_typed(x, gensym("parse"), 1, &text, nullptr);
    t_object *sink = newSink();
    // Index 1 is the outlet on which this benchmark expects the answer to "get".
    outlet_add(outlet_nth(x, 1), sink);
    t_atom path = zov::symbolAtom(gensym("a::b::c"));
    for (auto _ : state)
        typedmess(x, gensym("get"), 1, &path);
    // Guards against timing a message that does nothing: if no pass reached the sink, the run is
    // reported as an error.
    if (reinterpret_cast<Sink *>(sink)->count == 0)
        state.SkipWithError("nothing came out");
    // The sink is disconnected before it is freed, so the outlet is not left pointing at a dead
    // object.
    outlet_rm(outlet_nth(x, 1), sink);
    object_free(sink);
    object_free(x);
}
BENCHMARK(BM_GetPathMessage);

// Same content and path as BM_GetPathMessage, but with no object, message dispatch or outlet, so
// the difference between the two is the cost of those.
void BM_GetEx(benchmark::State &state)
{
    start();
    t_dictionary *d = nullptr;
    dictobj_dictionaryfromstring(&d, "a : { b : { c : 7 } }", 0, nullptr);
    t_symbol *path = gensym("a::b::c");
    for (auto _ : state) {
        long argc = 0;
        t_atom *argv = nullptr;
        dictionary_get_ex(d, path, &argc, &argv, nullptr);
        benchmark::DoNotOptimize(argv);
    }
    object_free(d);
}
BENCHMARK(BM_GetEx);

void BM_SetAmongObjects(benchmark::State &state)
{
    start();
    const long count = state.range(0);
    std::vector<t_object *> objects;
    // The count is part of the name, so the runs with 10 and with 10,000 objects use separate sets
    // of symbols.
    for (long i = 0; i < count; ++i)
        objects.push_back(newDict("bench_dict_set_" + std::to_string(count) + "_" + std::to_string(i)));
    t_atom set[2] = {zov::symbolAtom(gensym("k")), zov::longAtom(1)};
    long at = 0;
    for (auto _ : state) {
        // Only the number is overwritten; the atom keeps the integer type longAtom gave it.
        // Objects are visited in turn with a new value each time: with 10 objects, pass 23 sends
        // "set k 23" to object 3.
        set[1].a_w.w_long = at;
        typedmess(objects[static_cast<size_t>(at % count)], gensym("set"), 2, set);
        ++at;
    }
    for (t_object *x : objects)
        object_free(x);
}
BENCHMARK(BM_SetAmongObjects)->Arg(10)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
