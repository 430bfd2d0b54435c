#include "viewexercise.h"

#include <gtest/gtest.h>

#include "box/boxaccessors.h"
#include "files/patcherload.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"

namespace zovtest {

void viewSnapshotAndFree(const std::string &text)
{
    const long viewsBefore = zov::view::viewCount();
    t_object *p = lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size()));
    ASSERT_EQ(g_loader_inlowload, 0) << text;
    ASSERT_EQ(g_jpatcher_loaddepth, 0) << text;
    if (!p)
        return;
    t_atom a;
    atom_setobj(&a, p);
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
    ASSERT_NE(view, nullptr) << text;
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    ASSERT_NE(canvas, nullptr) << text;
    size_t boxes = 0;
    for (t_object *b = jpatcher_get_firstobject(reinterpret_cast<t_jpatcher *>(p)); b; b = jbox_get_nextobject(b))
        ++boxes;
    EXPECT_EQ(canvas->getBoxComponents().size(), boxes) << text;
    canvas->setSize(320, 240);
    const t_rect shown = canvas->visibleCanvasRect();
    const juce::Image shot = canvas->createPatcherSnapshot(&shown, false, true);
    // What the viewport shows, whatever the boxes hold: never larger than the canvas itself.
    if (shot.isValid()) {
        EXPECT_LE(shot.getWidth(), canvas->getWidth() + 1) << text;
        EXPECT_LE(shot.getHeight(), canvas->getHeight() + 1) << text;
    }
    object_free(p);
    EXPECT_EQ(zov::view::viewCount(), viewsBefore) << "the patcher's free takes its view along\n" << text;
}

} // namespace zovtest
