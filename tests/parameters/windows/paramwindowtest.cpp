/*
 * Turns short lists of tester settings into live patchers and walks from such a patcher to its
 * parameters, hub, window, table and cell texts. The layers are installed once per process, ahead
 * of the object system. A loaded patcher is remembered in loaded_ and freed at the end of its
 * test, so a test that frees one itself must take it out of that list first. The lookups chain:
 * the table comes from the window, the window from the hub, and a missing link gives null.
 */
#include "paramwindowtest.h"

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "objects/zovpcre.h"
#include "parameters/parameters.h"
#include "parameters/windows/parameterwindows.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "toolkit/dataview/dataview.h"

namespace zovtest {

void ParamWindowTest::SetUpTestSuite()
{
    // Each suite derived from this one comes through here, so the static flag keeps the two
    // installs to one per process, while the calls below the block run for each suite.
    static bool started = false;
    if (!started) {
        started = true;
        zov::parameters::install(); /* before the object system starts */
        zov::paramwindows::installLayer();
    }
    EditingTest::SetUpTestSuite();
    zovpcre_init();
    param_hub_window_initclass();
}

void ParamWindowTest::TearDown()
{
    // Patchers go first, then the queues run, so that work still queued by the test or by the
    // freeing is done before the base class takes its world down.
    for (t_jpatcher *p : loaded_)
        object_free(p);
    loaded_.clear();
    runQueues();
    EditingTest::TearDown();
}

t_jpatcher *ParamWindowTest::load(const std::vector<Tester> &testers)
{
    std::string boxes;
    for (size_t i = 0; i < testers.size(); ++i) {
        const Tester &t = testers[i];
        // The comma goes before each box but the first, and ids count from 1. Rows lie 30 apart:
        // the third box gets "obj-3" at height 60.0.
        boxes += std::string(i ? "," : "") + R"({"box": {"zovclass": "newobj", "text": "param_tester", "id": "obj-)" +
                 std::to_string(i + 1) + R"(", "varname": ")" + t.varname + R"(", "patching_rect": [20.0, )" +
                 std::to_string(30 * i) + R"(.0, 100.0, 22.0], "numinlets": 1, "numoutlets": 0,
                 "saved_object_attributes": {"parameter_enable": 1},
                 "saved_attribute_attributes": {"valueof": {"parameter_longname": ")" + t.varname + "\"" +
                 (t.settings.empty() ? "" : ", " + t.settings) + "}}}}";
    }
    t_jpatcher *p = patcherFromJson(R"({"patcher": {"fileversion": 1, "rect": [40.0, 80.0, 640.0, 480.0], "boxes": [)" +
                                    boxes + R"(], "lines": []}})");
    // A patcher that could not be made is not remembered, so TearDown has no null to free.
    if (!p)
        return nullptr;
    loaded_.push_back(p);
    jpatcher_loadbang(p);
    runQueues();
    return p;
}

t_object *ParamWindowTest::tester(t_jpatcher *p, const char *varname)
{
    t_object *box = jpatcher_getnamedbox(p, gensym(varname));
    return box ? jbox_get_object(box) : nullptr;
}

t_param_object *ParamWindowTest::paramOf(t_jpatcher *p, const char *varname)
{
    // Stays null when the box is missing or the lookup finds no parameter, and is then returned as
    // null.
    t_object *found = nullptr;
    if (t_object *o = tester(p, varname))
        object_obex_lookup(o, gensym("_parameter"), &found);
    return reinterpret_cast<t_param_object *>(found);
}

t_param_hub *ParamWindowTest::hubOf(t_jpatcher *p)
{
    return reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(reinterpret_cast<t_object *>(p), 0));
}

t_param_hub_window *ParamWindowTest::show(t_jpatcher *p)
{
    t_param_hub *hub = hubOf(p);
    if (!hub)
        return nullptr;
    object_method(hub, gensym("show_window"));
    return reinterpret_cast<t_param_hub_window *>(zov::parameters::hubWindow(hub));
}

t_object *ParamWindowTest::tableOf(t_jpatcher *p)
{
    t_param_hub_window *w = show(p);
    return w && w->viewer ? w->viewer->dv : nullptr;
}

std::string ParamWindowTest::text(t_object *dv, const char *column, t_param_object *row)
{
    // A cell the table does not write at all reads "unset", which differs from one written as
    // empty text.
    char buffer[512] = "unset";
    jdataview_getcelltext(dv, gensym(column), reinterpret_cast<t_rowref>(row), buffer, sizeof buffer);
    return buffer;
}

std::vector<t_param_object *> ParamWindowTest::rows(t_object *dv)
{
    long count = 0;
    t_rowref *all = nullptr;
    jdataview_getallrows(dv, &count, &all);
    std::vector<t_param_object *> out;
    for (long i = 0; i < count; ++i)
        out.push_back(static_cast<t_param_object *>(all[i]));
    // The row array belongs to the caller; the parameters it points to do not.
    sysmem_freeptr(all);
    return out;
}

} // namespace zovtest
