/*
 * Checks that a click screen box passes mouse presses and releases, with position and modifiers,
 * to the object set as its listener. The listener writes each message as a line of text, and the
 * test compares the lines in order.
 */
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/clickscreen.h"
#include "toolkitboxestest.h"

namespace zovtest {
namespace {

// The list belongs to the test and must be set before the first message, since heard() follows the
// pointer unchecked.
struct Hearer {
    t_object ob;
    std::vector<std::string> *heard;
};

void heard(Hearer *h, const char *what, t_clickscreen *from, t_pt pt, long modifiers)
{
    // Coordinates are cut to whole numbers, so a press at 12, 7 without modifiers reads "down 12,7
    // 0". A null sender adds a suffix that fails the comparison.
    h->heard->push_back(std::string(what) + " " + std::to_string(static_cast<int>(pt.x)) + "," +
                        std::to_string(static_cast<int>(pt.y)) + " " + std::to_string(modifiers) +
                        (from ? "" : " (no box)"));
}
void hearDown(Hearer *h, t_clickscreen *from, t_object *, t_pt pt, long modifiers)
{
    heard(h, "down", from, pt, modifiers);
}
void hearUp(Hearer *h, t_clickscreen *from, t_object *, t_pt pt, long modifiers) { heard(h, "up", from, pt, modifiers); }

class ClickScreen : public ToolkitBoxTest {};

TEST_F(ClickScreen, HandsPressesAndReleasesToItsListenerOnly)
{
    static t_class *hearer = [] {
        t_class *c = class_new("clickscreentesthearer", nullptr, nullptr, sizeof(Hearer), nullptr, 0);
        class_addmethod(c, zov::asMethod(&hearDown), "clickscreen_mousedown", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&hearUp), "clickscreen_mouseup", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    t_object *box = makeBox("clickscreen");
    ASSERT_NE(box, nullptr);
    mouse(box, "mousedown", 3, 4); /* no listener: nothing, and no crash */
    std::vector<std::string> got;
    auto *h = static_cast<Hearer *>(object_alloc(hearer));
    h->heard = &got;
    object_attr_setobj(box, gensym("listener"), &h->ob);
    mouse(box, "mousedown", 12, 7);
    mouse(box, "mouseup", 14, 9);
    EXPECT_EQ(got, (std::vector<std::string>{"down 12,7 0", "up 14,9 0"}));
    // Detached before it is freed, so the box is not left with a dead listener.
    object_attr_setobj(box, gensym("listener"), nullptr);
    object_free(h);
}

} // namespace
} // namespace zovtest
