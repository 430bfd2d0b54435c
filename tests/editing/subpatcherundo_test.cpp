/* Undo of a subpatcher box loading another patcher: the embedded patcher it showed comes back
   from the controller's record, which owns the dictionary the box handed out (the sanitizer
   build with leak checking shows nothing is left unfreed). */
#include "editing/editingtest.h"

#include <memory>

#include "box/bpatcher.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"

using namespace zovtest;

namespace {

/* An embedded patcher of one inlet, a named test box and one outlet; the file beside it has
   two inlets and nothing else. */
const char *const kEmbedded = R"({"zovclass": "bpatcher", "embed": 1, %NAME% "patching_rect": [20, 20, 128, 128],
    "patcher": {"boxes": [
        {"box": {"zovclass": "inlet", "id": "in", "patching_rect": [20, 20, 30, 30]}},
        {"box": {"zovclass": "testbox", "id": "inside", "patching_rect": [20, 60, 40, 20]}},
        {"box": {"zovclass": "outlet", "id": "out", "patching_rect": [20, 100, 30, 30]}}]}})";
const char *const kFile = R"({"patcher": {"boxes": [
    {"box": {"zovclass": "inlet", "id": "a", "patching_rect": [0, 0, 30, 30]}},
    {"box": {"zovclass": "inlet", "id": "b", "patching_rect": [60, 0, 30, 30]}}]}})";

class SubpatcherUndo : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        scratch = std::make_unique<ScratchDefaultFolder>();
        ASSERT_NE(scratch->id, 0);
        scratch->write("undofile.zovpat", kFile);
    }
    void TearDown() override
    {
        EditingTest::TearDown();
        scratch.reset();
    }

    t_jbox *embedded(const char *name)
    {
        std::string text = kEmbedded;
        const std::string entry = name ? std::string(R"("name": ")") + name + "\", " : "";
        text.replace(text.find("%NAME% "), 7, entry);
        return make(text);
    }
    /* Sets an attribute of the box through the controller: one undoable edit. */
    void set(t_jbox *b, const char *attr, t_atom value)
    {
        t_atom target = box(b);
        ASSERT_EQ(jpatchercontroller_setattr(controller(), 1, &target, gensym(attr), -1, 1, &value), 0);
    }
    /* "embedded" (the embedded content: its test box), "file" (the file's two inlets), or
       "none"; with the box's name. */
    static std::string shows(t_jbox *b)
    {
        t_object *shown = jbox_getobject(b);
        std::string what = "none";
        if (shown != &b->b_ob) {
            auto *p = reinterpret_cast<t_jpatcher *>(shown);
            what = jpatcher_getboxfromid(p, gensym("inside")) ? "embedded" : jbox_numinlets(b) == 2 ? "file" : "other";
        }
        return what + " " + object_attr_getsym(b, gensym("name"))->s_name;
    }

    std::unique_ptr<ScratchDefaultFolder> scratch;
};

TEST_F(SubpatcherUndo, LoadingAnotherPatcherIsUndoneAndRedone)
{
    struct Case {
        const char *what;
        const char *name;   // the box's name when made
        const char *attr;   // the edit
        t_atom value;
        const char *before, *after;
    } cases[] = {
        {"an embedded box named a file", nullptr, "name", zov::symbolAtom(gensym("undofile.zovpat")),
         "embedded <none>", "file undofile.zovpat"},
        {"embedding turned off", "undofile.zovpat", "embed", zov::longAtom(0), "embedded undofile.zovpat",
         "file undofile.zovpat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t_jbox *b = embedded(c.name);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(shows(b), c.before);
        set(b, c.attr, c.value);
        EXPECT_EQ(shows(b), c.after);
        ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
        EXPECT_EQ(shows(b), c.before);
        EXPECT_EQ(jbox_numinlets(b), 1) << "the embedded patcher's ports";
        ASSERT_EQ(jpatchercontroller_redo(controller()), 0);
        EXPECT_EQ(shows(b), c.after);
        // Once more, so that a record that was run is run again.
        ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
        EXPECT_EQ(shows(b), c.before);
        jpatcher_deleteobj(patcher, &b->b_ob);
    }
}

TEST_F(SubpatcherUndo, ALoadOutsideAnEditRecordsNothing)
{
    t_jbox *b = embedded(nullptr);
    ASSERT_NE(b, nullptr);
    object_attr_setsym(b, gensym("name"), gensym("undofile.zovpat"));
    EXPECT_EQ(shows(b), "file undofile.zovpat");
    EXPECT_FALSE(jpatchercontroller_canundo(controller()));
}

} // namespace
