/* Object boxes made from their box dictionaries and written back.
   (a) N object boxes holding small classic objects (texts such as "benchtrig b b",
   "benchtrig 0 0", "benchtrig a b", "benchtrig") made through "newobject" into one patcher;
   (b) the same objects made from their texts by the "#N" maker alone; (c) the N boxes written
   back with "appendtodictionary"; (d) dictionary_clone of the same N dictionaries. The ratios
   a/b and c/d are the figures. (e) is a floor for (a): only the records every object box is
   made of, made the cheapest way this code base can (the box record, its text atoms, its
   inherited-attribute table with a flag per style attribute in its store, its text field,
   the held object from the "#N" maker, stored under "#B"), none of the reading, checking and
   notifying of (a). Run with --benchmark_repetitions and
   --benchmark_enable_random_interleaving for medians. */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "box/boxdictionary.h"
#include "box/objectbox.h"
#include "box/style.h"
#include "box/jbox.h"
#include "patcherlayers.h"
#include "data/datastartup.h"
#include "data/jsonreader.h"
#include "files/filesstartup.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "kernel/atombuf.h"
#include "patcher/patcher.h"
#include "time/timestartup.h"

namespace {

/* A classic object with one outlet per argument, standing for the trigger, pack and route
   objects of a real patcher. */
struct Trig {
    t_object ob;
};
t_class *g_trig = nullptr;

void *trigNew(t_symbol *, long argc, t_atom *)
{
    auto *x = static_cast<Trig *>(object_alloc(g_trig));
    for (long i = 0; x && i < argc; ++i)
        outlet_append(&x->ob, nullptr, nullptr);
    return x;
}

void start()
{
    if (!zovbench::startPatcherLayers())
        return;
    g_trig = class_new("benchtrig", zov::asMethod(&trigNew), nullptr, sizeof(Trig), nullptr, ATOM_VARLIST, 0);
    class_register(gensym("box"), g_trig);
}

const char *const kTexts[] = {"benchtrig b b", "benchtrig 0 0", "benchtrig a b", "benchtrig"};

t_jpatcher *newPatcher()
{
    return static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
}

/* A box text's words as symbol atoms, the class name first. */
std::vector<t_atom> wordsOf(const std::string &text)
{
    std::vector<t_atom> words;
    for (size_t from = 0; from != std::string::npos;) {
        const size_t at = text.find(' ', from);
        words.push_back(zov::symbolAtom(gensym(text.substr(from, at == std::string::npos ? at : at - from).c_str())));
        from = at == std::string::npos ? at : at + 1;
    }
    return words;
}

std::vector<t_dictionary *> dictionaries(long n)
{
    std::vector<t_dictionary *> made;
    for (long i = 0; i < n; ++i) {
        const std::string json = R"({"zovclass": "newobj", "id": "obj-)" + std::to_string(i + 1) +
                                 R"(", "patching_rect": [)" + std::to_string(i % 40 * 50) + ", " +
                                 std::to_string(i / 40 * 30) + R"(, 80, 22], "text": ")" + kTexts[i % 4] + "\"}";
        made.push_back(dictionary_fromjson(json.c_str()));
    }
    return made;
}

std::vector<t_object *> makeBoxes(t_jpatcher *p, const std::vector<t_dictionary *> &dicts)
{
    std::vector<t_object *> boxes;
    boxes.reserve(dicts.size());
    for (t_dictionary *d : dicts) {
        t_atom a = zov::objectAtom(d), result{};
        jpatcher_newobject(p, gensym("newobject"), 1, &a, &result);
        boxes.push_back(static_cast<t_object *>(atom_getobj(&result)));
    }
    return boxes;
}

void perBox(benchmark::State &state)
{
    state.counters["us_per_box"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_ObjectBoxesFromDictionaries(benchmark::State &state)
{
    start();
    std::vector<t_dictionary *> dicts = dictionaries(state.range(0));
    for (auto _ : state) {
        t_jpatcher *p = newPatcher();
        benchmark::DoNotOptimize(makeBoxes(p, dicts));
        state.PauseTiming();
        object_free(p);
        state.ResumeTiming();
    }
    for (t_dictionary *d : dicts)
        object_free(d);
    perBox(state);
}
BENCHMARK(BM_ObjectBoxesFromDictionaries)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ObjectsFromTextsByTheMaker(benchmark::State &state)
{
    start();
    const long n = state.range(0);
    std::vector<std::vector<t_atom>> args;
    for (long i = 0; i < n; ++i) {
        std::vector<t_atom> a = wordsOf(kTexts[i % 4]);
        a.erase(a.begin()); /* the maker is given the arguments after the class name */
        args.push_back(a);
    }
    t_object *maker = zov::symbol_bound_object(gensym("#N"));
    std::vector<void *> made(static_cast<size_t>(n));
    for (auto _ : state) {
        for (long i = 0; i < n; ++i) {
            std::vector<t_atom> &a = args[static_cast<size_t>(i)];
            made[static_cast<size_t>(i)] =
                typedmess(maker, gensym("benchtrig"), static_cast<short>(a.size()), a.data());
        }
        state.PauseTiming();
        for (void *o : made)
            object_free(o);
        state.ResumeTiming();
    }
    perBox(state);
}
BENCHMARK(BM_ObjectsFromTextsByTheMaker)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/* The floor's box record: an object of the object box's size with no methods, so that making
   and freeing it does none of the box's own work. */
t_class *floorClass()
{
    static t_class *c = [] {
        t_class *made = class_new("benchfloorbox", nullptr, nullptr, sizeof(t_jnewobj), nullptr, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

/* The style attributes an object box flags as inherited when it is made, read from one box. */
std::vector<t_symbol *> objectBoxStyleAttributes()
{
    t_jpatcher *p = newPatcher();
    std::vector<t_dictionary *> one = dictionaries(1);
    std::vector<t_symbol *> out;
    t_object *box = makeBoxes(p, one).front();
    long count = 0;
    t_symbol **names = nullptr;
    if (box && object_attr_getnames(box, &count, &names) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i)
            if (object_attr_isstyleattr(box, names[i]))
                out.push_back(names[i]);
        sysmem_freeptr(names);
    }
    object_free(p);
    object_free(one.front());
    return out;
}

void BM_ObjectBoxRecordsFloor(benchmark::State &state)
{
    start();
    const long n = state.range(0);
    std::vector<std::vector<t_atom>> texts;
    for (long i = 0; i < n; ++i)
        texts.push_back(wordsOf(kTexts[i % 4]));
    const std::vector<t_symbol *> styled = objectBoxStyleAttributes();
    t_object *maker = zov::symbol_bound_object(gensym("#N"));
    t_symbol *nobox = gensym("nobox"), *inheritab = gensym("inheritab"), *textfield = gensym("textfield");
    t_symbol *poundB = gensym("#B");
    struct Made {
        t_object *box, *held, *field;
        t_atombuf *text;
    };
    std::vector<Made> made(static_cast<size_t>(n));
    for (auto _ : state) {
        for (long i = 0; i < n; ++i) {
            std::vector<t_atom> &a = texts[static_cast<size_t>(i)];
            Made &m = made[static_cast<size_t>(i)];
            m.box = static_cast<t_object *>(object_alloc(floorClass()));
            m.text = atombuf_new(static_cast<long>(a.size()), a.data());
            auto *table = static_cast<t_inheritab *>(object_new(nobox, inheritab));
            for (t_symbol *name : styled)
                hashtab_storelong(table->flags, name, 1);
            object_obex_store(m.box, inheritab, &table->ob);
            t_atom owner = zov::objectAtom(m.box);
            m.field = static_cast<t_object *>(object_new_typed(nobox, textfield, 1, &owner));
            m.held = static_cast<t_object *>(
                typedmess(maker, atom_getsym(a.data()), static_cast<short>(a.size() - 1), a.data() + 1));
            object_obex_store(m.held, poundB, m.box);
        }
        state.PauseTiming();
        for (Made &m : made) {
            object_free(m.held);
            object_free(m.field);
            atombuf_free(m.text);
            object_free(m.box);
        }
        state.ResumeTiming();
    }
    perBox(state);
    state.counters["style_flags"] = static_cast<double>(styled.size());
}
BENCHMARK(BM_ObjectBoxRecordsFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ObjectBoxesWrittenBack(benchmark::State &state)
{
    start();
    std::vector<t_dictionary *> dicts = dictionaries(state.range(0));
    t_jpatcher *p = newPatcher();
    std::vector<t_object *> boxes = makeBoxes(p, dicts);
    std::vector<t_dictionary *> out(boxes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < boxes.size(); ++i) {
            out[i] = dictionary_new();
            jbox_appendtodictionary(static_cast<t_jbox *>(static_cast<void *>(boxes[i])), out[i]);
        }
        state.PauseTiming();
        for (t_dictionary *d : out)
            object_free(d);
        state.ResumeTiming();
    }
    object_free(p);
    for (t_dictionary *d : dicts)
        object_free(d);
    perBox(state);
}
BENCHMARK(BM_ObjectBoxesWrittenBack)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DictionaryClone(benchmark::State &state)
{
    start();
    std::vector<t_dictionary *> dicts = dictionaries(state.range(0));
    std::vector<t_dictionary *> out(dicts.size());
    for (auto _ : state) {
        for (size_t i = 0; i < dicts.size(); ++i)
            out[i] = dictionary_clone(dicts[i]);
        state.PauseTiming();
        for (t_dictionary *d : out)
            object_free(d);
        state.ResumeTiming();
    }
    for (t_dictionary *d : dicts)
        object_free(d);
    perBox(state);
}
BENCHMARK(BM_DictionaryClone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
