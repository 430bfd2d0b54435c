/*
 * Feeds a caller's text, parsed as JSON, to the undo manager of a small fixed patcher and checks
 * that the history still holds together. The layers have to be started before the first replay.
 * Each replay builds its own patcher and frees it at the end, then runs the queues and clears the
 * console, so that repeated calls do not pile up messages.
 */
#include "logreplay.h"

#include <gtest/gtest.h>

#include "data/jsonreader.h"
#include "editing/controller.h"
#include "editing/editinglog.h"
#include "editing/editingstartup.h"
#include "editing/undointernal.h"
#include "kernel/consolesink.h"
#include "object/objects.h"
#include "patcher/patchertest.h"
#include "patcher/standins.h"

namespace zovtest {

namespace {

const char *const kPatcher = R"({"patcher": {"boxes": [
    {"box": {"zovclass": "newobj", "id": "obj-1", "patching_rect": [10, 10, 60, 22], "text": "p one"}},
    {"box": {"zovclass": "newobj", "id": "obj-2", "patching_rect": [10, 60, 60, 22], "text": "p two"}}],
  "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}})";

} // namespace

void startEditingLayers()
{
    startPatcherLayers();
    zov::editing::start();
}

void replayLogText(const std::string &text)
{
    t_jpatcher *p = patcherFromJson(kPatcher);
    ASSERT_NE(p, nullptr);
    t_object *c = jpatcher_get_controller(p);
    t_undomanager *m = jpatchercontroller_getundomanager(c);
    zov::patcher::setSavedSerial(p, 5);
    t_dictionary *d = dictionary_fromjson(text.c_str());
    // The dictionary may be null here, so a text that does not parse still goes through
    // replayHistory; just the free below is skipped.
    zov::editing::replayHistory(m, d);
    if (d)
        object_free(d);
    EXPECT_FALSE(undomanager_inside_loadfromlogfile(m));
    EXPECT_FALSE(undomanager_inside_undo_or_redo(m));
    // Whatever the log held, the history answers consistently and can be walked both ways.
    for (int i = 0; i < 3 && jpatchercontroller_undo(c) == 0; ++i)
        EXPECT_TRUE(jpatchercontroller_canredo(c));
    for (int i = 0; i < 3 && jpatchercontroller_redo(c) == 0; ++i)
        EXPECT_TRUE(jpatchercontroller_canundo(c));
    EXPECT_FALSE(savedText(p).empty());
    object_free(p);
    runQueues();
    zov::ConsoleSink::instance().clear();
}

} // namespace zovtest
