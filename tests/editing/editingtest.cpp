/*
 * Carries out the helpers that the editing suites use to drive a patcher through its controller
 * and to read the result back. Suite setup redirects the log folder before it starts the editing
 * layer, and each test then begins with a patcher that has a controller. Changes go from edit()
 * through move() to the controller, while state(), order() and historyJson() turn boxes, cords and
 * history into text that can be compared directly.
 */
#include "editing/editingtest.h"

#include <algorithm>
#include <cstdlib>

#include "box/boxaccessors.h"
#include "editing/editingstartup.h"
#include "data/jsonwriter.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "object/atomaccessors.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"

namespace zovtest {

std::string jsonOf(t_dictionary *d)
{
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle text = nullptr;
    jsonwriter_getoutput(w, &text);
    std::string s = text && *text ? *text : "";
    object_free(w);
    return s;
}

std::string EditingTest::historyJson(bool whole) const
{
    t_dictionary *d = dictionary_new();
    std::string s;
    // A nonzero answer means there is no history to give, and the string stays empty.
    if (undomanager_appendtodictionary(jpatchercontroller_getundomanager(controller()), d, whole) == 0)
        s = jsonOf(d);
    object_free(d);
    return s;
}

std::vector<t_object *> items(t_linklist *list)
{
    std::vector<t_object *> v;
    // A null list counts as empty. The result is a snapshot, so callers may change the list while
    // looping over it.
    const t_atom_long n = list ? linklist_getsize(list) : 0;
    for (t_atom_long i = 0; i < n; ++i)
        v.push_back(static_cast<t_object *>(linklist_getindex(list, i)));
    return v;
}

void EditingTest::SetUpTestSuite()
{
    // Editing logs go to a preferences folder of the tests' own, never the user's.
    static std::string home;
    if (home.empty()) {
        char folder[] = "/tmp/zov-editing-XXXXXX";
        if (mkdtemp(folder))
            home = folder;
        // Must precede the start of the editing layer, so that no log path is taken from the
        // user's settings.
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    BoxTest::SetUpTestSuite();
    zov::editing::start();
}

void EditingTest::SetUp()
{
    BoxTest::SetUp();
    ASSERT_NE(controller(), nullptr);
}

std::vector<std::string> EditingTest::order() const
{
    std::vector<std::string> ids;
    for (t_object *b : items(patcher->boxes))
        ids.push_back(reinterpret_cast<t_jbox *>(b)->b_id->s_name);
    return ids;
}

std::vector<std::string> EditingTest::state() const
{
    std::vector<std::string> s;
    for (t_object *b : items(patcher->boxes)) {
        const t_rect r = rect(reinterpret_cast<t_jbox *>(b));
        char text[256];
        std::snprintf(text, sizeof text, "%s %g %g %g %g", reinterpret_cast<t_jbox *>(b)->b_id->s_name, r.x, r.y,
                      r.width, r.height);
        s.push_back(text);
    }
    for (t_object *l : items(patcher->lines)) {
        auto *line = reinterpret_cast<t_jpatchline *>(l);
        s.push_back(std::string(line->box1->b_id->s_name) + ":" + std::to_string(line->outletnum) + ">" +
                    line->box2->b_id->s_name + ":" + std::to_string(line->inletnum));
    }
    // Sorting makes the result independent of stacking order, which order() reports instead, and
    // lets callers use set algorithms.
    std::sort(s.begin(), s.end());
    return s;
}

t_rect EditingTest::rect(t_jbox *b)
{
    t_rect r = {0, 0, 0, 0};
    jbox_get_rect_for_sym(&b->b_ob, gensym("patching_rect"), &r);
    return r;
}

t_atom EditingTest::box(t_jbox *b) { return zov::objectAtom(b); }

void EditingTest::move(t_jbox *b, double x, double y)
{
    t_rect r = rect(b);
    r.x = x;
    r.y = y;
    t_atom a = box(b);
    // Flag 1 matches the single box passed in a; width and height are kept from the current
    // rectangle.
    jpatchercontroller_setboxrect(jpatcher_get_controller(b->b_patcher), 1, &a, gensym("patching_rect"), &r);
}

void EditingTest::edit(t_jbox *b, double x, double y)
{
    t_object *c = jpatcher_get_controller(b->b_patcher);
    jpatchercontroller_begintransaction(c, "move");
    move(b, x, y);
    jpatchercontroller_endtransaction(c);
}

} // namespace zovtest
