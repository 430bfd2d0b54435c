/* The data view benchmarks' client and view: the client answers each cell with its column's
   name and its row (each row is its index), the view holds the component it is given; a
   window's table shown and painted as its view would. */
#ifndef ZOV_BENCH_DATAVIEWCLIENT_H
#define ZOV_BENCH_DATAVIEWCLIENT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"

namespace zovbench {

struct DataViewClient {
    t_object ob;
};

struct DataViewHolder {
    t_object ob;
    juce::Component *holder;
};

inline void dataViewCellText(DataViewClient *, t_symbol *column, void *row, char *buffer, long size)
{
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s %ld", column->s_name,
                  static_cast<long>(reinterpret_cast<std::intptr_t>(row)));
}

inline void holdContained(DataViewHolder *x, t_object *, juce::Component *c) { x->holder->addAndMakeVisible(c); }

/* A view class of that name in "nobox" whose objects hold what they are given. */
inline t_class *dataViewHolderClass(const char *name)
{
    t_class *c = class_new(name, nullptr, nullptr, sizeof(DataViewHolder), nullptr, 0);
    class_addmethod(c, zov::asMethod(&holdContained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    return c;
}

/* A data view's table shown in a holder of a window's size, as the window's view shows it;
   viewClass answers "setcontainedcomponent" with holdContained. The window's own objects stay
   the caller's. */
class ShownDataView {
public:
    ShownDataView(t_object *dv, t_class *viewClass, int width, int height) : dv_(dv)
    {
        holder_.setSize(width, height);
        view_ = static_cast<DataViewHolder *>(object_alloc(viewClass));
        view_->holder = &holder_;
        if (dv_) {
            jdataview_patchervis(dv_, &view_->ob, nullptr);
            component_ = zov::toolkit::dataViewComponent(dv_, &view_->ob);
        }
        if (component_)
            component_->setBounds(0, 0, width, height);
    }
    ~ShownDataView()
    {
        if (dv_)
            jdataview_patcherinvis(dv_, &view_->ob);
        object_free(view_);
    }
    ShownDataView(const ShownDataView &) = delete;
    ShownDataView &operator=(const ShownDataView &) = delete;
    zov::toolkit::DataViewComponent *component() const { return component_; }
    t_object *dataView() const { return dv_; }

private:
    t_object *dv_;
    DataViewHolder *view_ = nullptr;
    juce::Component holder_;
    zov::toolkit::DataViewComponent *component_ = nullptr;
};

inline void paintInto(juce::Component &c, juce::Image &image)
{
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
}

/* Each iteration makes a Window (whose table() is a ShownDataView) and paints its table once;
   freeing it is not timed. The counter "rows" is the rows the table had. */
template <typename Window> void firstPaints(benchmark::State &state, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    long rows = 0;
    for (auto _ : state) {
        auto shown = std::make_unique<Window>();
        if (!shown->table().component()) {
            state.SkipWithError("the window shows no table");
            break;
        }
        paintInto(*shown->table().component(), image);
        state.PauseTiming();
        rows = jdataview_getnumrows(shown->table().dataView());
        shown.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

/* The same for a peer made of toolkit parts alone, whose component() is what is painted. */
template <typename Peer> void peerFirstPaints(benchmark::State &state, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    for (auto _ : state) {
        auto peer = std::make_unique<Peer>();
        paintInto(peer->component(), image);
        state.PauseTiming();
        peer.reset();
        state.ResumeTiming();
    }
}

} // namespace zovbench

#endif
