/* The data view and the sectioned list, painted into software images (no X server: the same
   drawing the window's peer does, without the server's copy).
   Paging: a data view of 100,000 rows in 5 columns, 800 by 600 pixels: its first paint (20
   views made, the first one's font lookups included), then a page-down step (the key, then a paint of the whole view); beside a juce::TableListBox over
   the same cells whose model reads the same client texts. The counter "cells" is the cells
   the data view asked for per step, "onscreen" the cells a page shows.
   Sections: a HierarchicalListBox of 100 sections of 1,000 rows, one scroll step (a page) and
   one arrow step, each with its paint; beside a juce::ListBox of 100,000 rows.
   Hover: the mouse moving along the 10 cells of a row of a 10-column data view (the table's
   cell hook, as its row component calls it), beside the same TableListBox hook of a model that
   does nothing with it. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "toolkit/dataview/sectionedlist.h"
#include "dataviewclient.h"

namespace {

constexpr int kRows = 100000;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

using Client = zovbench::DataViewClient;
using View = zovbench::DataViewHolder;
using zovbench::dataViewCellText;
using zovbench::holdContained;

void cellMoved(Client *, t_symbol *, void *, double, double) {}

struct World {
    World()
    {
        zov::data::addDataStartup();
        zov::start_object_system();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        client = class_new("bench_dataview_client", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(client, zov::asMethod(&dataViewCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
        class_addmethod(client, zov::asMethod(&cellMoved), "cellmoved", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), client);
        view = class_new("bench_dataview_view", nullptr, nullptr, sizeof(View), nullptr, 0);
        class_addmethod(view, zov::asMethod(&holdContained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), view);
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_class *client;
    t_class *view;
};

World &world()
{
    static World *const w = new World;
    return *w;
}

/* A data view of rows 0..n-1 with the given columns, shown at 800 by 600. */
struct Shown {
    explicit Shown(int columns, int rows = kRows)
    {
        World &w = world();
        client = static_cast<Client *>(object_alloc(w.client));
        dv = jdataview_new();
        jdataview_setclient(dv, &client->ob);
        jdataview_setrowheight(dv, 20);
        for (int c = 0; c < columns; ++c) {
            t_object *column = jdataview_addcolumn(dv, gensym(("c" + std::to_string(c)).c_str()), nullptr, 1);
            jcolumn_setwidth(column, kWidth / columns);
            jcolumn_setcellmovedmsg(column, gensym("cellmoved"));
            names.push_back(column);
        }
        std::vector<t_rowref> refs(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i)
            refs[static_cast<std::size_t>(i)] = reinterpret_cast<t_rowref>(static_cast<std::intptr_t>(i));
        jdataview_addrows(dv, rows, refs.data());
        holder.setSize(kWidth, kHeight);
        view = static_cast<View *>(object_alloc(w.view));
        view->holder = &holder;
        jdataview_patchervis(dv, &view->ob, nullptr);
        component = zov::toolkit::dataViewComponent(dv, &view->ob);
        component->setBounds(0, 0, kWidth, kHeight);
    }
    ~Shown()
    {
        jdataview_patcherinvis(dv, &view->ob);
        object_free(dv);
        object_free(view);
        object_free(client);
    }
    Client *client;
    t_object *dv;
    View *view;
    juce::Component holder;
    zov::toolkit::DataViewComponent *component;
    std::vector<t_object *> names;
};

/* The peer: a plain table whose model asks the same client for the same cells. */
struct PlainModel : juce::TableListBoxModel {
    int getNumRows() override { return kRows; }
    void paintRowBackground(juce::Graphics &g, int row, int, int, bool selected) override
    {
        g.fillAll(selected ? juce::Colours::lightblue : (row & 1) ? juce::Colours::whitesmoke : juce::Colours::white);
    }
    void paintCell(juce::Graphics &g, int row, int columnId, int w, int h, bool) override
    {
        char text[2048];
        text[0] = '\0';
        object_method(client, gensym("getcelltext"), gensym(("c" + std::to_string(columnId - 1)).c_str()),
                      reinterpret_cast<void *>(static_cast<std::intptr_t>(row)), text, 2048L);
        g.setColour(juce::Colours::black);
        g.setFont(14.0f);
        g.drawText(juce::String::fromUTF8(text), 4, 0, w - 4, h, juce::Justification::centredLeft, true);
    }
    t_object *client = nullptr;
};

struct Plain {
    explicit Plain(int columns)
    {
        client = static_cast<Client *>(object_alloc(world().client));
        model.client = &client->ob;
        table = std::make_unique<juce::TableListBox>("", &model);
        for (int c = 0; c < columns; ++c)
            table->getHeader().addColumn("c" + juce::String(c), c + 1, kWidth / columns);
        table->setHeaderHeight(0);
        table->setRowHeight(20);
        table->setBounds(0, 0, kWidth, kHeight);
    }
    ~Plain()
    {
        table.reset();
        object_free(client);
    }
    Client *client;
    PlainModel model;
    std::unique_ptr<juce::TableListBox> table;
};

void paint(juce::Component &c, juce::Image &image)
{
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
}

void BM_DataViewFirstPaint(benchmark::State &state)
{
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state) {
        state.PauseTiming();
        auto shown = std::make_unique<Shown>(5);
        state.ResumeTiming();
        paint(*shown->component, image);
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
}
/* Three repetitions: the first carries the process's one-time font lookups; the median is a
   view's own first paint. */
BENCHMARK(BM_DataViewFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

void BM_TableListBoxFirstPaint(benchmark::State &state)
{
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state) {
        state.PauseTiming();
        auto plain = std::make_unique<Plain>(5);
        state.ResumeTiming();
        paint(*plain->table, image);
        state.PauseTiming();
        plain.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TableListBoxFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

/* 100 page-down steps from the top, repeated: each iteration is one step and its paint. */
void pageDown(benchmark::State &state, juce::ListBox &list, juce::Component &painted, t_object *dv)
{
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    paint(painted, image);
    int steps = 0;
    long cells = 0;
    for (auto _ : state) {
        if (steps++ % 100 == 0) {
            state.PauseTiming();
            list.selectRow(0);
            paint(painted, image);
            state.ResumeTiming();
        }
        const long before = dv ? zov::toolkit::dataViewCellsPainted(dv) : 0;
        list.keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey));
        paint(painted, image);
        if (dv)
            cells += zov::toolkit::dataViewCellsPainted(dv) - before;
    }
    if (dv) {
        state.counters["cells"] = static_cast<double>(cells) / static_cast<double>(steps);
        state.counters["onscreen"] = static_cast<double>(5 * list.getNumRowsOnScreen());
    }
}

void BM_DataViewPageDown(benchmark::State &state)
{
    Shown shown(5);
    pageDown(state, *shown.component->getTable(), *shown.component, shown.dv);
}
BENCHMARK(BM_DataViewPageDown)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_TableListBoxPageDown(benchmark::State &state)
{
    Plain plain(5);
    pageDown(state, *plain.table, *plain.table, nullptr);
}
BENCHMARK(BM_TableListBoxPageDown)->Unit(benchmark::kMillisecond)->Iterations(100);

/* 100 sections of 1,000 rows, and the plain list of the same 100,000 rows. */
struct SectionsModel : zov::toolkit::HierarchicalListBoxModel {
    SectionsModel() : sections(100) {}
    int getNumSections() override { return 100; }
    void *getSectionAtIndex(int i) override { return &sections[static_cast<std::size_t>(i)]; }
    bool isSectionOpen(void *) override { return true; }
    bool sectionShowsAll(void *) override { return true; }
    bool isSectionHeaderVisible(void *) override { return true; }
    int getNumRowsForSection(void *) override { return 1000; }
    juce::String getSectionHeaderName(void *s) override
    {
        return "Section " + juce::String(static_cast<int>(static_cast<char *>(s) - sections.data()));
    }
    void getSectionItem(void *, int row, juce::Image &, juce::String &text, juce::String &detail) override
    {
        text = "item " + juce::String(row);
        detail = "detail";
    }
    std::vector<char> sections;
};

struct PlainListModel : juce::ListBoxModel {
    int getNumRows() override { return kRows; }
    void paintListBoxItem(int row, juce::Graphics &g, int w, int h, bool selected) override
    {
        g.fillAll(selected ? juce::Colours::lightblue : (row & 1) ? juce::Colours::white : juce::Colours::whitesmoke);
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font(13.0f, juce::Font::bold));
        g.drawText("item " + juce::String(row) + " detail", 36, 0, w - 36, h, juce::Justification::centredLeft, true);
    }
};

void listSteps(benchmark::State &state, juce::ListBox &list, bool arrow)
{
    list.setBounds(0, 0, kWidth, kHeight);
    list.setRowHeight(20);
    list.updateContent();
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    paint(list, image);
    list.selectRow(1);
    int position = 0;
    for (auto _ : state) {
        if (arrow) {
            list.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        } else {
            position = (position + kHeight) % (kRows * 20 - kHeight);
            list.getViewport()->setViewPosition(0, position);
        }
        paint(list, image);
    }
}

void BM_SectionedListScroll(benchmark::State &state)
{
    SectionsModel model;
    zov::toolkit::HierarchicalListBox list("", &model);
    listSteps(state, list, false);
}
BENCHMARK(BM_SectionedListScroll)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ListBoxScroll(benchmark::State &state)
{
    PlainListModel model;
    juce::ListBox list("", &model);
    listSteps(state, list, false);
}
BENCHMARK(BM_ListBoxScroll)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_SectionedListArrow(benchmark::State &state)
{
    SectionsModel model;
    zov::toolkit::HierarchicalListBox list("", &model);
    listSteps(state, list, true);
}
BENCHMARK(BM_SectionedListArrow)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ListBoxArrow(benchmark::State &state)
{
    PlainListModel model;
    juce::ListBox list("", &model);
    listSteps(state, list, true);
}
BENCHMARK(BM_ListBoxArrow)->Unit(benchmark::kMillisecond)->Iterations(100);

juce::MouseEvent moveAt(juce::Component &c, float x)
{
    const juce::Point<float> p(x, 10.0f);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 0, false);
}

/* Along a row of 10 cells and back: each iteration is one move. */
void hover(benchmark::State &state, juce::TableListBox &table)
{
    std::vector<juce::MouseEvent> moves;
    for (int i = 0; i < 80; ++i)
        moves.push_back(moveAt(table, static_cast<float>(i * 10)));
    std::size_t i = 0;
    for (auto _ : state) {
        const int step = static_cast<int>(i % moves.size());
        table.getModel()->mouseMovedInCell(3, table.getHeader().getColumnIdOfIndex(step / 8, true), moves[i % moves.size()]);
        ++i;
    }
}

void BM_DataViewHover(benchmark::State &state)
{
    Shown shown(10, 100);
    hover(state, *shown.component->getTable());
}
BENCHMARK(BM_DataViewHover)->Unit(benchmark::kMicrosecond);

void BM_TableListBoxHover(benchmark::State &state)
{
    Plain plain(10);
    hover(state, *plain.table);
}
BENCHMARK(BM_TableListBoxHover)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
