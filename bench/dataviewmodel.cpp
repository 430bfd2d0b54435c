/* The data view's rows without a component: 100,000 rows added, sorted by text and by number,
   and 50,000 of them deleted in one call; beside a std::vector with a std::unordered_map from
   row to index and std::stable_sort on the same keys (each key read once, as the view does).
   Times are per whole operation. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/datastartup.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"

namespace {

// Each benchmark here works on the same rows, the pointer values 1 to kRows, and a DataView case
// and its Peer case take their sort keys from the same two cell functions. The count shares no
// factor with the 7919 in scattered(), so each row gets a key of its own and no sort meets equal
// keys; a multiple of 7919 would give them all key 0.
constexpr std::uintptr_t kRows = 100000;

struct Client {
    t_object ob;
};

/* Row k's text and number scatter the rows: (k * 7919) mod kRows. */
std::uintptr_t scattered(void *row) { return (reinterpret_cast<std::uintptr_t>(row) * 7919) % kRows; }

void getCellText(Client *, t_symbol *, void *row, char *buffer, long size)
{
    // Padded to six digits so that text order is also number order: row 1 gives "row 007919" and
    // row 13, whose product is 102947, gives "row 002947", which sorts first.
    std::snprintf(buffer, static_cast<std::size_t>(size), "row %06lu", static_cast<unsigned long>(scattered(row)));
}

void getCellValue(Client *, t_symbol *, void *row, long *count, t_atom *value)
{
    atom_setlong(value, static_cast<t_atom_long>(scattered(row)));
    *count = 1;
}

t_class *clientClass()
{
    // Initialised on the first call only, so the startup and the registration run once per
    // process, and before the first object_alloc, since Model gets its class from here.
    static t_class *c = [] {
        zov::data::addDataStartup();
        zov::start_object_system();
        t_class *k = class_new("benchdvmodelclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(k, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&getCellValue), "getcellvalue", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

std::vector<t_rowref> rows()
{
    std::vector<t_rowref> out;
    // Starts at 1 so that no row is a null pointer; the last one, kRows itself, scatters to 0.
    for (std::uintptr_t k = 1; k <= kRows; ++k)
        out.push_back(reinterpret_cast<t_rowref>(k));
    return out;
}

/* Every other row. */
std::vector<t_rowref> half(const std::vector<t_rowref> &all)
{
    std::vector<t_rowref> out;
    // Indices 0, 2, 4 and so on, which are rows 1, 3, 5 up to 99999: 50,000 rows spread evenly,
    // not one block at an end.
    for (std::size_t i = 0; i < all.size(); i += 2)
        out.push_back(all[i]);
    return out;
}

struct Model {
    Model()
    {
        client = static_cast<Client *>(object_alloc(clientClass()));
        dv = jdataview_new();
        jdataview_setclient(dv, &client->ob);
        jdataview_addcolumn(dv, gensym("text"), nullptr, 0);
        // The column names are what DataViewSort looks up by symbol; only this one is marked
        // numeric.
        jcolumn_setnumeric(jdataview_addcolumn(dv, gensym("number"), nullptr, 0), 1);
    }
    ~Model()
    {
        // The view goes first, as it was given a pointer to the client.
        object_free(dv);
        object_free(client);
    }
    Client *client;
    t_object *dv;
};

/* The peer: rows in a vector, their indices in a hash map. */
struct Peer {
    std::vector<t_rowref> order;
    std::unordered_map<t_rowref, std::size_t> index;
    void add(const std::vector<t_rowref> &all)
    {
        for (t_rowref r : all) {
            // The size before the push is the index the row is about to take.
            index[r] = order.size();
            order.push_back(r);
        }
    }
    // Rewrites the index of each row still in order, but drops no entry: rows that have left must
    // be erased from the map separately.
    void reindex()
    {
        for (std::size_t i = 0; i < order.size(); ++i)
            index[order[i]] = i;
    }
};

void DataViewAdd(benchmark::State &state)
{
    const std::vector<t_rowref> all = rows();
    for (auto _ : state) {
        // Made and freed inside the timed loop, so its cost counts, as the Peer's does in PeerAdd.
        Model m;
        jdataview_addrows(m.dv, static_cast<long>(all.size()), const_cast<t_rowref *>(all.data()));
        benchmark::DoNotOptimize(jdataview_getnumrows(m.dv));
    }
}

void PeerAdd(benchmark::State &state)
{
    const std::vector<t_rowref> all = rows();
    for (auto _ : state) {
        Peer p;
        p.add(all);
        benchmark::DoNotOptimize(p.order.size());
    }
}

void DataViewSort(benchmark::State &state)
{
    const std::vector<t_rowref> all = rows();
    Model m;
    jdataview_addrows(m.dv, static_cast<long>(all.size()), const_cast<t_rowref *>(all.data()));
    t_symbol *column = gensym(state.range(0) ? "number" : "text");
    long ascending = 1;
    for (auto _ : state) {
        jdataview_sort(m.dv, column, ascending);
        // Flipping the direction gives each pass real reordering to do, instead of sorting rows
        // already in place.
        ascending = !ascending;
    }
}

void PeerSort(benchmark::State &state)
{
    const std::vector<t_rowref> all = rows();
    Peer p;
    p.add(all);
    Client client{};
    const bool byNumber = state.range(0) != 0;
    bool ascending = true;
    for (auto _ : state) {
        // Keys are read afresh in each iteration, inside the timing, and once per row; the
        // comparator then only looks them up.
        std::unordered_map<t_rowref, std::string> texts;
        std::unordered_map<t_rowref, double> numbers;
        for (t_rowref r : p.order) {
            if (byNumber) {
                long count = 1;
                t_atom a;
                getCellValue(&client, nullptr, r, &count, &a);
                numbers[r] = atom_getfloat(&a);
            } else {
                char buffer[512];
                getCellText(&client, nullptr, r, buffer, sizeof buffer);
                texts[r] = buffer;
            }
        }
        // Descending order swaps the operands rather than negating the result, since a comparator
        // must return false for equal keys.
        std::stable_sort(p.order.begin(), p.order.end(), [&](t_rowref a, t_rowref b) {
            if (byNumber)
                return ascending ? numbers[a] < numbers[b] : numbers[b] < numbers[a];
            return ascending ? texts[a] < texts[b] : texts[b] < texts[a];
        });
        p.reindex();
        ascending = !ascending;
    }
}

/* Half the rows, in one call. */
void DataViewDeleteHalf(benchmark::State &state)
{
    const std::vector<t_rowref> all = rows();
    const std::vector<t_rowref> gone = half(all);
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that both the making and the freeing fall in the paused stretches.
        auto m = std::make_unique<Model>();
        jdataview_addrows(m->dv, static_cast<long>(all.size()), const_cast<t_rowref *>(all.data()));
        state.ResumeTiming();
        jdataview_deleterows(m->dv, static_cast<long>(gone.size()), const_cast<t_rowref *>(gone.data()));
        benchmark::DoNotOptimize(jdataview_getnumrows(m->dv));
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
}

void PeerDeleteHalf(benchmark::State &state)
{
    const std::vector<t_rowref> all = rows();
    const std::vector<t_rowref> gone = half(all);
    for (auto _ : state) {
        state.PauseTiming();
        auto peer = std::make_unique<Peer>();
        Peer &p = *peer;
        p.add(all);
        state.ResumeTiming();
        // Building the set is timed, as part of what the peer needs to delete in one pass that
        // keeps the order of the remaining rows.
        const std::unordered_set<t_rowref> goneSet(gone.begin(), gone.end());
        p.order.erase(std::remove_if(p.order.begin(), p.order.end(), [&](t_rowref r) { return goneSet.count(r) != 0; }),
                      p.order.end());
        for (t_rowref r : gone)
            p.index.erase(r);
        // Each survivor has moved: row 2 goes from index 1 to 0, row 4 from 3 to 1.
        p.reindex();
        benchmark::DoNotOptimize(p.order.size());
        state.PauseTiming();
        peer.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(DataViewAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerAdd)->Unit(benchmark::kMillisecond);
// Argument 0 sorts by text, 1 by number, here and for the peer.
BENCHMARK(DataViewSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DataViewDeleteHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerDeleteHalf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
