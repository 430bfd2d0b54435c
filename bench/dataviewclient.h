/* The data view benchmarks' client and view: the client answers each cell with its column's
   name and its row (each row is its index), the view holds the component it is given. */
#ifndef ZOV_BENCH_DATAVIEWCLIENT_H
#define ZOV_BENCH_DATAVIEWCLIENT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>

#include "kernel/symbols.h"
#include "object/objects.h"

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

} // namespace zovbench

#endif
