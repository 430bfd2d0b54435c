/* JSON read and write, side by side with RapidJSON (DOM parse, PrettyWriter) and nlohmann::json
   (parse, dump), on two corpora: a generated 20 MB patcher (boxes with "patching_rect" arrays
   and "text" strings, lines between them) in the layout the writer saves, and the JSON files
   of the iso-codes package; beside them the floors under the reader (the same records made
   and freed, no text scanned) and under the writer (its records visited, nothing written).
   Reading builds the full values and frees them inside the timing, for every library alike.
   Figures are bytes of source text per second. */
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "data/dictionary.h"
#include "data/dictionaryinternals.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "data/stringobject.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

void start()
{
    static bool started = [] {
        zov::data::addDataStartup();
        zov::start_object_system();
        return true;
    }();
    (void)started;
}

std::string written(t_dictionary *d)
{
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string text(*h, static_cast<size_t>(w->length));
    object_free(w);
    return text;
}

t_atom rectAtoms[4];

/* One box as a patcher saves it. */
t_dictionary *makeBox(long i)
{
    t_dictionary *box = dictionary_new();
    char id[32];
    std::snprintf(id, sizeof id, "obj-%ld", i);
    dictionary_appendsym(box, gensym("id"), gensym(id));
    dictionary_appendsym(box, gensym("maxclass"), gensym("newobj"));
    dictionary_appendlong(box, gensym("numinlets"), 2);
    dictionary_appendlong(box, gensym("numoutlets"), 1);
    t_atom type;
    atom_setsym(&type, gensym("bang"));
    dictionary_appendatoms(box, gensym("outlettype"), 1, &type);
    atom_setfloat(rectAtoms + 0, 30.0 + (i % 40) * 17.5);
    atom_setfloat(rectAtoms + 1, 20.0 + (i / 40) * 31.25);
    atom_setfloat(rectAtoms + 2, 62.0 + i % 9);
    atom_setfloat(rectAtoms + 3, 22.0);
    dictionary_appendatoms(box, gensym("patching_rect"), 4, rectAtoms);
    char text[96];
    std::snprintf(text, sizeof text, "metro %ld @active 1 @interval %ld ms \"label %ld\"", 100 + i % 900, i % 50, i);
    dictionary_appendstring(box, gensym("text"), text);
    t_dictionary *outer = dictionary_new();
    dictionary_appenddictionary(outer, gensym("box"), &box->ob);
    return outer;
}

t_dictionary *makeLine(long i)
{
    t_dictionary *line = dictionary_new();
    char id[32];
    t_atom ends[2];
    std::snprintf(id, sizeof id, "obj-%ld", i);
    atom_setsym(ends, gensym(id));
    atom_setlong(ends + 1, 0);
    dictionary_appendatoms(line, gensym("source"), 2, ends);
    std::snprintf(id, sizeof id, "obj-%ld", i + 1);
    atom_setsym(ends, gensym(id));
    dictionary_appendatoms(line, gensym("destination"), 2, ends);
    t_dictionary *outer = dictionary_new();
    dictionary_appenddictionary(outer, gensym("patchline"), &line->ob);
    return outer;
}

const std::string &patcherText()
{
    static std::string text = [] {
        start();
        t_dictionary *patcher = dictionary_new();
        t_atom rect[4];
        for (int i = 0; i < 4; ++i)
            atom_setfloat(rect + i, 100.0 * (i + 1));
        dictionary_appendlong(patcher, gensym("fileversion"), 1);
        dictionary_appendatoms(patcher, gensym("rect"), 4, rect);
        std::vector<t_atom> boxes;
        std::vector<t_atom> lines;
        /* about 20 MB: each box and line costs some 400 bytes saved */
        for (long i = 0; i < 46000; ++i) {
            t_atom a;
            atom_setobj(&a, makeBox(i));
            boxes.push_back(a);
            atom_setobj(&a, makeLine(i));
            lines.push_back(a);
        }
        dictionary_appendatoms(patcher, gensym("boxes"), static_cast<long>(boxes.size()), boxes.data());
        dictionary_appendatoms(patcher, gensym("lines"), static_cast<long>(lines.size()), lines.data());
        t_dictionary *top = dictionary_new();
        dictionary_appenddictionary(top, gensym("patcher"), &patcher->ob);
        std::string saved = written(top);
        object_free(top);
        return saved;
    }();
    return text;
}

const std::vector<std::string> &isoCodesTexts()
{
    static std::vector<std::string> texts = [] {
        std::vector<std::string> found;
        const std::filesystem::path folder = "/usr/share/iso-codes/json";
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
            if (entry.path().extension() != ".json")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            found.push_back(content.str());
        }
        return found;
    }();
    return texts;
}

/* The corpus of a benchmark: 0 the patcher, 1 the iso-codes files. */
std::vector<const std::string *> corpus(const benchmark::State &state)
{
    std::vector<const std::string *> texts;
    if (state.range(0) == 0)
        texts.push_back(&patcherText());
    else
        for (const std::string &t : isoCodesTexts())
            texts.push_back(&t);
    return texts;
}

int64_t totalBytes(const std::vector<const std::string *> &texts)
{
    int64_t n = 0;
    for (const std::string *t : texts)
        n += static_cast<int64_t>(t->size());
    return n;
}

void BM_ReadZov(benchmark::State &state)
{
    start();
    const auto texts = corpus(state);
    if (texts.empty())
        state.SkipWithError("corpus missing (is iso-codes installed?)");
    t_jsonreader *reader = jsonreader_new();
    for (auto _ : state) {
        for (const std::string *t : texts) {
            t_atom result{};
            if (jsonreader_parse_len(reader, t->data(), static_cast<t_atom_long>(t->size()), &result) != 0 ||
                result.a_type != ATOM_OBJECT) {
                state.SkipWithError("parse failed");
                break;
            }
            zov::data::freeValueDeep(result.a_w.w_obj);
        }
    }
    object_free(reader);
    state.SetBytesProcessed(state.iterations() * totalBytes(texts));
}

/* The same parse with the freeing of the values left out of the timing: the share of the
   read that building takes. */
void BM_ReadZovBuildOnly(benchmark::State &state)
{
    start();
    const auto texts = corpus(state);
    t_jsonreader *reader = jsonreader_new();
    std::vector<t_object *> built;
    for (auto _ : state) {
        for (const std::string *t : texts) {
            t_atom result{};
            jsonreader_parse_len(reader, t->data(), static_cast<t_atom_long>(t->size()), &result);
            built.push_back(result.a_type == ATOM_OBJECT ? result.a_w.w_obj : nullptr);
        }
        state.PauseTiming();
        for (t_object *o : built)
            zov::data::freeValueDeep(o);
        built.clear();
        state.ResumeTiming();
    }
    object_free(reader);
    state.SetBytesProcessed(state.iterations() * totalBytes(texts));
}

/* The floor of a read: the records the reader makes for the corpus (the same classes, counts
   and sizes: dictionaries with their tables, lists and entries, atom arrays, string objects),
   made from a tape of the parsed values with the cheapest calls there are and freed as a
   read's values are, with no text to scan. What a read costs above this is the parse's own. */
struct TapeOp {
    enum Kind : uint8_t { Dictionary, Array, End, Key, Atom, Text } kind;
    t_atom atom;        /* Key: the key symbol; Atom: the value */
    const char *text;   /* Text: the string object's text */
};

void tapeOf(const t_atom &a, std::vector<TapeOp> &tape);

void tapeOfObject(t_object *o, std::vector<TapeOp> &tape)
{
    t_symbol *cls = object_classname(o);
    if (cls == gensym("dictionary")) {
        auto *d = reinterpret_cast<t_dictionary *>(o);
        tape.push_back({TapeOp::Dictionary, {}, nullptr});
        for (t_llelem *node = d->d_linklist->head; node; node = node->next) {
            auto *e = static_cast<t_dictionary_entry *>(node->thing);
            tape.push_back({TapeOp::Key, zov::symbolAtom(e->key), nullptr});
            tapeOf(e->value, tape);
        }
        tape.push_back({TapeOp::End, {}, nullptr});
    } else if (cls == gensym("atomarray")) {
        auto *a = reinterpret_cast<t_atomarray *>(o);
        tape.push_back({TapeOp::Array, {}, nullptr});
        for (t_atom_long i = 0; i < a->ac; ++i)
            tapeOf(a->av[i], tape);
        tape.push_back({TapeOp::End, {}, nullptr});
    } else {
        tape.push_back({TapeOp::Text, {}, reinterpret_cast<t_string *>(o)->s_text});
    }
}

/* The texts of a tape, copied out of the parsed values into one block in tape order, so that
   the values can go before the tape is played and the texts are read as a parse reads them. */
std::string ownTexts(std::vector<TapeOp> &tape)
{
    std::string texts;
    for (const TapeOp &op : tape)
        if (op.kind == TapeOp::Text)
            texts.append(op.text).push_back(0);
    size_t at = 0;
    for (TapeOp &op : tape) {
        if (op.kind != TapeOp::Text)
            continue;
        op.text = texts.data() + at;
        at += std::strlen(op.text) + 1;
    }
    return texts;
}

void tapeOf(const t_atom &a, std::vector<TapeOp> &tape)
{
    if (a.a_type == ATOM_OBJECT)
        tapeOfObject(a.a_w.w_obj, tape);
    else
        tape.push_back({TapeOp::Atom, a, nullptr});
}

t_object *replay(const std::vector<TapeOp> &tape)
{
    struct Open {
        t_dictionary *d;
        std::vector<t_atom> atoms;
        t_symbol *key;
    };
    std::vector<Open> open;
    t_atom top{};
    auto add = [&](const t_atom &a) {
        if (open.empty()) {
            top = a;
        } else if (Open &o = open.back(); o.d) {
            zov::data::appendAbsentKey(o.d, o.key, a);
        } else {
            o.atoms.push_back(a);
        }
    };
    for (const TapeOp &op : tape) {
        switch (op.kind) {
        case TapeOp::Dictionary: {
            t_dictionary *d = dictionary_new();
            dictionary_readonly(d, 1);
            open.push_back({d, {}, nullptr});
            break;
        }
        case TapeOp::Array:
            open.push_back({nullptr, {}, nullptr});
            break;
        case TapeOp::End: {
            Open o = std::move(open.back());
            open.pop_back();
            if (o.d) {
                add(zov::objectAtom(&o.d->ob));
            } else {
                t_atomarray *a = atomarray_new(static_cast<long>(o.atoms.size()), o.atoms.data());
                atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
                add(zov::objectAtom(&a->ob));
            }
            break;
        }
        case TapeOp::Key:
            open.back().key = op.atom.a_w.w_sym;
            break;
        case TapeOp::Atom:
            add(op.atom);
            break;
        case TapeOp::Text:
            add(zov::objectAtom(&string_new(op.text)->s_obj));
            break;
        }
    }
    return top.a_w.w_obj;
}

void BM_ReadZovFloor(benchmark::State &state)
{
    start();
    const auto texts = corpus(state);
    std::vector<std::vector<TapeOp>> tapes;
    std::vector<std::string> owned;
    owned.reserve(texts.size()); /* the tapes point into these: they must not move */
    for (const std::string *t : texts) {
        t_atom result{};
        t_jsonreader *reader = jsonreader_new();
        jsonreader_parse_len(reader, t->data(), static_cast<t_atom_long>(t->size()), &result);
        object_free(reader);
        tapes.emplace_back();
        tapeOf(result, tapes.back());
        owned.push_back(ownTexts(tapes.back()));
        zov::data::freeValueDeep(result.a_w.w_obj);
    }
    for (auto _ : state)
        for (const std::vector<TapeOp> &tape : tapes)
            zov::data::freeValueDeep(replay(tape));
    state.SetBytesProcessed(state.iterations() * totalBytes(texts));
}

void BM_ReadRapidJson(benchmark::State &state)
{
    const auto texts = corpus(state);
    for (auto _ : state) {
        for (const std::string *t : texts) {
            rapidjson::Document doc;
            doc.Parse(t->data(), t->size());
            if (doc.HasParseError())
                state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(doc);
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(texts));
}

void BM_ReadNlohmann(benchmark::State &state)
{
    const auto texts = corpus(state);
    for (auto _ : state) {
        for (const std::string *t : texts) {
            nlohmann::json doc = nlohmann::json::parse(*t);
            benchmark::DoNotOptimize(doc);
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(texts));
}

/* Writers write the values read from the corpus; bytes are those they write. */
void BM_WriteZov(benchmark::State &state)
{
    start();
    const auto texts = corpus(state);
    std::vector<t_dictionary *> values;
    for (const std::string *t : texts)
        values.push_back(dictionary_fromjson(t->c_str()));
    int64_t bytes = 0;
    for (auto _ : state) {
        for (t_dictionary *d : values) {
            t_jsonwriter *w = jsonwriter_new();
            jsonwriter_writedictionary(w, d);
            bytes += w->length;
            object_free(w);
        }
    }
    for (t_dictionary *d : values)
        zov::data::freeValueDeep(&d->ob);
    state.SetBytesProcessed(bytes);
}

/* The floor under the writer: the records it must visit, visited the cheapest way (each
   dictionary's order list node by node without its lock, each entry's key and value, a
   string's text, an array's atoms), writing nothing. Bytes are those the writer writes for
   the same values, so that the rate compares with BM_WriteZov's. */
uint64_t touch(const t_atom &a, std::vector<const t_atom *> &pending)
{
    static const t_symbol *const dictionaryName = gensym("dictionary");
    static const t_symbol *const stringName = gensym("string");
    static const t_symbol *const atomarrayName = gensym("atomarray");
    if (a.a_type == ATOM_SYMBOL)
        return a.a_w.w_sym ? static_cast<unsigned char>(a.a_w.w_sym->s_name[0]) : 0;
    if (a.a_type != ATOM_OBJECT || !a.a_w.w_obj)
        return static_cast<uint64_t>(a.a_w.w_long);
    t_object *o = a.a_w.w_obj;
    t_symbol *cls = object_classname(o);
    uint64_t sum = 0;
    const size_t first = pending.size();
    if (cls == dictionaryName) {
        const t_linklist *list = reinterpret_cast<t_dictionary *>(o)->d_linklist;
        for (const t_llelem *node = list ? list->head : nullptr; node; node = node->next) {
            const auto *e = static_cast<const t_dictionary_entry *>(node->thing);
            sum += reinterpret_cast<uintptr_t>(e->key->s_name);
            pending.push_back(&e->value);
        }
    } else if (cls == stringName) {
        const char *text = reinterpret_cast<t_string *>(o)->s_text;
        sum += text ? static_cast<unsigned char>(text[0]) : 0;
    } else if (cls == atomarrayName) {
        const auto *array = reinterpret_cast<t_atomarray *>(o);
        for (long i = 0; i < array->ac; ++i)
            pending.push_back(array->av + i);
    }
    /* taken from the back: reversed, the values are visited in the order the writer visits them */
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    return sum;
}

void BM_WriteFloorWalk(benchmark::State &state)
{
    start();
    const auto texts = corpus(state);
    std::vector<t_dictionary *> values;
    int64_t writtenBytes = 0;
    for (const std::string *t : texts) {
        values.push_back(dictionary_fromjson(t->c_str()));
        writtenBytes += static_cast<int64_t>(written(values.back()).size());
    }
    std::vector<const t_atom *> pending;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (t_dictionary *d : values) {
            t_atom top;
            atom_setobj(&top, d);
            pending.push_back(&top);
            while (!pending.empty()) {
                const t_atom *a = pending.back();
                pending.pop_back();
                sum += touch(*a, pending);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    for (t_dictionary *d : values)
        zov::data::freeValueDeep(&d->ob);
    state.SetBytesProcessed(state.iterations() * writtenBytes);
}

void BM_WriteRapidJsonPretty(benchmark::State &state)
{
    const auto texts = corpus(state);
    std::vector<rapidjson::Document> docs(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        docs[i].Parse(texts[i]->data(), texts[i]->size());
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const rapidjson::Document &doc : docs) {
            rapidjson::StringBuffer buffer;
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
            writer.SetIndent('\t', 1);
            doc.Accept(writer);
            bytes += static_cast<int64_t>(buffer.GetSize());
        }
    }
    state.SetBytesProcessed(bytes);
}

void BM_WriteNlohmannDump(benchmark::State &state)
{
    const auto texts = corpus(state);
    std::vector<nlohmann::json> docs;
    for (const std::string *t : texts)
        docs.push_back(nlohmann::json::parse(*t));
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const nlohmann::json &doc : docs) {
            std::string out = doc.dump(1, '\t');
            bytes += static_cast<int64_t>(out.size());
        }
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_ReadZov)->ArgName("isocodes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadZovBuildOnly)->ArgName("isocodes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadZovFloor)->ArgName("isocodes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRapidJson)->ArgName("isocodes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNlohmann)->ArgName("isocodes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteZov)->ArgName("isocodes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFloorWalk)->ArgName("isocodes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRapidJsonPretty)->ArgName("isocodes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNlohmannDump)->ArgName("isocodes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
