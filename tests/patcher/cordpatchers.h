/* Patcher files made by code for the cord suites and the cord benchmark: boxes of one class
   laid out on a grid, each with the given number of inlets and outlets (the test box classes
   read "test_inlets" and "test_outlets"), and cords between them, never two with the same
   ends. */
#ifndef ZOV_TESTS_PATCHER_CORDPATCHERS_H
#define ZOV_TESTS_PATCHER_CORDPATCHERS_H

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "box/jbox.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/objects.h"

namespace zovtest {

/* The head of a box of class c made from its box dictionary, its own object; the caller adds
   ports and calls jbox_ready. Null when it cannot be made. */
inline t_jbox *newBoxHead(t_class *c, long argc, t_atom *argv)
{
    auto *b = c ? static_cast<t_jbox *>(object_alloc(c)) : nullptr;
    if (!b)
        return nullptr;
    if (jbox_new(b, JBOX_DRAWFIRSTIN, argc, argv) != ZOV_ERR_NONE) {
        object_free(b);
        return nullptr;
    }
    b->b_firstin = &b->b_ob;
    return b;
}

/* A ready box of class c with one inlet and the given number of outlets: the benchmarks'
   box. */
inline t_jbox *newReadyBox(t_class *c, long argc, t_atom *argv, int outlets)
{
    t_jbox *b = newBoxHead(c, argc, argv);
    if (!b)
        return nullptr;
    inlet_append(&b->b_ob, &b->b_ob, nullptr, nullptr);
    for (int i = 0; i < outlets; ++i)
        outlet_append(&b->b_ob, nullptr, nullptr);
    jbox_ready(b);
    return b;
}

struct GeneratedPatcher {
    const char *boxClass = "testbarebox";
    long boxes = 10;
    long cords = 15;
    long ports = 2;          // inlets and outlets of every box
    unsigned seed = 0;       // 0: each box feeds the next one or two; else random ends
    bool decorate = false;   // midpoints, colours, hidden and disabled cords
};

inline std::string generatedPatcherText(const GeneratedPatcher &g)
{
    std::string text = "{\"patcher\": {\"fileversion\": 1, \"boxes\": [";
    char item[512];
    for (long i = 0; i < g.boxes; ++i) {
        std::snprintf(item, sizeof item,
                      "%s{\"box\": {\"zovclass\": \"%s\", \"id\": \"obj-%ld\", \"patching_rect\": [%ld.0, %ld.0, "
                      "40.0, 20.0], \"test_inlets\": %ld, \"test_outlets\": %ld}}",
                      i ? ", " : "", g.boxClass, i + 1, (i % 100) * 50, (i / 100) * 30, g.ports, g.ports);
        text += item;
    }
    text += "], \"lines\": [";
    std::mt19937 random(g.seed);
    std::set<std::tuple<long, long, long, long>> made;
    for (long c = 0; c < g.cords && g.boxes > 1; ++c) {
        long src = c % g.boxes, dst = (src + 1 + c / g.boxes) % g.boxes, out = (c / g.boxes) % g.ports, in = 0;
        if (g.seed) {
            src = static_cast<long>(random() % g.boxes);
            dst = static_cast<long>(random() % g.boxes);
            out = static_cast<long>(random() % g.ports);
            in = static_cast<long>(random() % g.ports);
        }
        if (src == dst || !made.insert({src, out, dst, in}).second)
            continue;
        std::string extra;
        if (g.decorate && c % 3 == 0)
            extra = ", \"midpoints\": [12.5, 40.0, 12.5, 80.0], \"color\": [0.2, 0.4, 0.6, 1.0]";
        std::snprintf(item, sizeof item,
                      "%s{\"patchline\": {\"source\": [\"obj-%ld\", %ld], \"destination\": [\"obj-%ld\", %ld], "
                      "\"hidden\": %d%s, \"disabled\": %d}}",
                      made.size() > 1 ? ", " : "", src + 1, out, dst + 1, in, g.decorate && c % 5 == 0,
                      extra.c_str(), g.decorate && c % 7 == 0);
        text += item;
    }
    return text + "]}}";
}

} // namespace zovtest

#endif
