/* Drops on a patcher: the actions offered for each role (by name space and lock), asking a
   locked patcher what it could accept, and the boxes a drop makes at the drop point, one
   undoable edit each, with dropped names kept as one atom. */
#include "editing/editingtest.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "box/boxassist.h"
#include "editing/dropboxes.h"
#include "editing/editingstartup.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/prototypes.h"
#include "zov/fileoperations.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "toolkit/dragobject.h"
#include "toolkit/textfield.h"
#include "messaging/outlets.h"
#include "zov/atomformats.h"
#include "zov/atomtext.h"
#include "zov/attributeapi.h"
#include "zov/attributes.h"
#include "zov/classes.h"
#include "zov/memory.h"
#include "zov/objects.h"

using namespace zovtest;

namespace {

/* A dragged thing with a role and a name. */
struct Item {
    // Kept as the first member so that a pointer to the item is also a pointer to its object
    // header.
    t_object ob;
    // Read by the drop code as an attribute, which the fixture registers by this field's offset.
    t_symbol *dragrole;
    t_symbol *name;
};
// Null until the first suite setup registers the class; the null check there keeps it from being
// registered twice.
t_class *g_itemClass = nullptr;
// Hands the symbol back as the return value, unlike the attribute item below, which writes it
// through a pointer. The drop code has to cope with both forms of "getname".
t_symbol *itemName(Item *x) { return x->name; }

// What the replaced viewPatcher seam answers for whichever view it is asked about. SetUp points it
// at the current test's patcher.
t_object *g_shownPatcher = nullptr;

/* An attribute row being dragged, answering as the inspector's rows do: every answer through
   an out argument, "getname" too. */
struct AttributeItem {
    t_object ob;
    t_symbol *dragrole;
    t_symbol *name;
    t_symbol *msgname;
    // Non-zero when the message is meant for the box itself; the resulting text then starts with
    // "sendbox".
    long toBox;
    long dollars;              // the argument pattern's length
    // Room for four; valueCount says how many are set, and a test must not fill in more than that.
    long values[4];            // the current value
    long valueCount;
};
t_class *g_attributeItemClass = nullptr;
void attributeItemName(AttributeItem *x, t_symbol **out) { *out = x->name; }
void attributeItemMsgName(AttributeItem *x, t_symbol **out) { *out = x->msgname; }
void attributeItemToBox(AttributeItem *x, long *flag) { *flag = x->toBox; }
// Builds the placeholders $1 to $n as atoms: with dollars at 2 the loop writes 1 and 2, which
// reads "$1 $2" in the message.
void attributeItemFormat(AttributeItem *x, long *ac, t_atom **av)
{
    atom_alloc_array(x->dollars, ac, av, nullptr);
    for (long i = 0; i < *ac; ++i) {
        (*av)[i].a_type = ATOM_DOLLAR;
        (*av)[i].a_w.w_long = i + 1;
    }
}
void attributeItemValue(AttributeItem *x, long *ac, t_atom **av)
{
    *ac = 0;
    *av = nullptr;
    // With no values the answer stays a zero count and a null pointer, which is how the test
    // reaches the case where a drop makes no box.
    if (x->valueCount < 1)
        return;
    atom_alloc_array(x->valueCount, ac, av, nullptr);
    for (long i = 0; i < *ac; ++i)
        atom_setlong(*av + i, x->values[i]);
}

/* The message box class, where the layers below the objects lack it: a box whose text is its
   dictionary's. */
struct MessageBox {
    // The box must stay the first member, since the class is allocated and handled through t_jbox
    // pointers.
    t_jbox box;
};
// Allocates the box, initializes its box part and wires it up. A failed allocation falls through
// both conditions and returns null; a failed initialization frees the object first.
void *messageBoxNew(t_symbol *s, long argc, t_atom *argv)
{
    // The class is found by the name the constructor was called with, so no global class pointer
    // is needed here.
    auto *x = static_cast<MessageBox *>(object_alloc(class_findbyname(gensym("box"), s)));
    if (x && jbox_new(&x->box, JBOX_TEXTFIELD | JBOX_BINBUF, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    if (x) {
        // The box is its own first inlet object: messages and cords go to it directly, as it wraps
        // no other object.
        x->box.b_firstin = &x->box.b_ob;
        // One outlet, so that a made message can be connected to a target.
        outlet_append(&x->box.b_ob, nullptr, nullptr);
        // Called last, once the inlet object and the outlet are in place.
        jbox_ready(&x->box);
    }
    return x;
}
void messageBoxFree(MessageBox *x) { jbox_free(&x->box); }

// Fixture that stands in for the sources of a drag. drag() wraps items in a drag object, offered()
// asks the patcher which actions it would take, and the tests then run a drop and look at the
// newest box. Views and items are kept in items_ until TearDown.
class Drops : public EditingTest {
protected:
    // Runs once for the suite and registers the test classes. Each registration is guarded, so
    // running it again in the same process adds nothing.
    static void SetUpTestSuite()
    {
        EditingTest::SetUpTestSuite();
        zov::editing::start();
        if (!g_itemClass) {
            t_class *c = class_new("droptestitem", nullptr, nullptr, sizeof(Item), nullptr, 0, 0);
            // Exposing the role as an attribute lets the drop code read it without knowing the
            // struct.
            class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(Item, dragrole)));
            class_addmethod(c, zov::asMethod(&itemName), "getname", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), c);
            g_itemClass = c;
        }
        if (!g_attributeItemClass) {
            t_class *c = class_new("droptestattribute", nullptr, nullptr, sizeof(AttributeItem), nullptr, 0, 0);
            class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                             offsetof(AttributeItem, dragrole)));
            class_addmethod(c, zov::asMethod(&attributeItemName), "getname", ATOM_NOTCALLABLE, 0);
            class_addmethod(c, zov::asMethod(&attributeItemMsgName), "getmsgname", ATOM_NOTCALLABLE, 0);
            class_addmethod(c, zov::asMethod(&attributeItemToBox), "sendboxattr", ATOM_NOTCALLABLE, 0);
            class_addmethod(c, zov::asMethod(&attributeItemFormat), "getformat", ATOM_NOTCALLABLE, 0);
            class_addmethod(c, zov::asMethod(&attributeItemValue), "getcurrentvalue", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), c);
            g_attributeItemClass = c;
        }
        // Registered only if no message class exists yet, so a real one takes precedence over this
        // one.
        if (!class_findbyname(gensym("box"), gensym("message"))) {
            t_class *c = class_new("message", zov::asMethod(&messageBoxNew), zov::asMethod(&messageBoxFree),
                                   sizeof(MessageBox), nullptr, ATOM_VARLIST, 0);
            c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
            jbox_initclass(c, JBOX_TEXTFIELD | JBOX_BINBUF);
            class_register(gensym("box"), c);
        }
        // The current seams are copied, one is replaced and the set is written back, which leaves
        // the others as they were.
        zov::patcher::PatcherSeams s = zov::patcher::patcherSeams();
        // The lambda captures nothing, so it reaches the patcher through the global.
        s.viewPatcher = [](t_object *) { return g_shownPatcher; };
        zov::patcher::setPatcherSeams(s);
    }
    void SetUp() override
    {
        EditingTest::SetUp();
        // Only after the base setup, which provides the patcher this points to.
        g_shownPatcher = &patcher->ob;
    }
    void TearDown() override
    {
        // Freed before the base teardown. The list needs no clearing, because the test framework
        // makes a new fixture object for each test.
        for (t_object *o : items_)
            object_free(o);
        EditingTest::TearDown();
    }
    /* A new drag of items (role, name). */
    t_jdrag *drag(std::vector<std::pair<const char *, std::string>> of)
    {
        t_jdrag *d = jdrag_new();
        for (auto &[role, name] : of) {
            auto *i = static_cast<Item *>(object_alloc(g_itemClass));
            i->dragrole = gensym(role);
            i->name = gensym(name.c_str());
            // The fixture owns the item, so it outlives the drop that the test runs on it.
            items_.push_back(&i->ob);
            jdrag_addsource(&d->ob, i, nullptr);
        }
        return d;
    }
    /* The selectors the patcher offers, after "acceptsdrag" answered. */
    std::vector<std::string> offered(t_jdrag *d, t_object *v, long *answer = nullptr)
    {
        // Actions are appended to the drag, so those of an earlier question must go or they would
        // show up in this answer too.
        jdrag_clearactions(&d->ob);
        // The method's result is a number carried in a pointer-sized return value.
        const long a = reinterpret_cast<t_ptr_int>(object_method(patcher, gensym("acceptsdrag"), d, v));
        if (answer)
            *answer = a;
        std::vector<std::string> out;
        for (long i = 0; i < jdrag_actioncount(&d->ob); ++i)
            out.push_back(zov::toolkit::dragAction(&d->ob, i)->message->s_name);
        return out;
    }
    static std::string textOf(t_object *box)
    {
        char *text = nullptr;
        // Fills in a pointer to the field's own text, which is copied into a string before
        // anything can change it. A null pointer becomes an empty string.
        object_method(reinterpret_cast<t_jbox *>(box)->b_textfield, gensym("gettextptr"), &text, nullptr);
        return text ? text : "";
    }
    /* A view freed with the fixture. */
    t_object *keptView(long locked, long presentation)
    {
        t_object *v = view(locked, presentation);
        items_.push_back(v);
        return v;
    }
    std::vector<t_object *> items_;
};

TEST_F(Drops, EachRoleOffersItsSpecInOrder)
{
    t_object *v = keptView(0, 0);
    // One drag per row, asked in the given name space. The same role can differ by name space:
    // audiofile brings three audio actions in "box" and none in "dsp.ulk". In the mixed row the
    // audio actions come before the general file message although the text file was dragged first.
    struct Row {
        const char *ns;
        std::vector<std::pair<const char *, std::string>> items;
        std::vector<std::string> selectors;
    } rows[] = {
        {"", {{"patcher", "a.zovpat"}},
         {"drag_patcher_abstraction", "drag_patcher_subpatcher", "drag_patcher_insert", "drag_patcher_bpatcher",
          "drag_patcher_open"}},
        {"box", {{"textfile", "t.txt"}, {"audiofile", "b.wav"}},
         {"drag_audiofile_sound", "drag_audiofile_sfplay", "drag_audiofile_buffer", "drag_file_message"}},
        {"box", {{"snippetfile", "s.zovsnip"}}, {}},
        {"box", {{"color", "x"}}, {"drag_color_bg", "drag_color_editingbg"}},
        {"box", {{"unknownrole", "x"}}, {}},
        {"box", {{"prototype", "p"}}, {"drag_prototype"}},
        {"box", {{"clipping", "c.zovpat"}}, {"drag_clipping_patcher"}},
        {"dsp.ulk", {{"audiofile", "b.wav"}}, {}},
        {"dsp.ulk", {{"ulkdsp", "u.ulk"}}, {"drag_ulkdsp"}},
        {"dsp.ulk", {{"ulkvor", "u.ulk"}}, {}},
        {"dsp.ulk", {{"object", "nosuchclass"}}, {}},
    };
    for (const Row &r : rows) {
        object_attr_setsym(patcher, gensym("classnamespace"), gensym(r.ns));
        // Starts at a value that is neither of the two valid answers. The answer must be 1 exactly
        // when at least one action was offered.
        long answer = -1;
        EXPECT_EQ(offered(drag(r.items), v, &answer), r.selectors) << r.ns << " " << r.items[0].first;
        EXPECT_EQ(answer, r.selectors.empty() ? 0 : 1);
    }
    // Back to the name space of the first row, where this same item got five actions, so the empty
    // list can only be due to the locked view.
    object_attr_setsym(patcher, gensym("classnamespace"), gensym(""));
    EXPECT_TRUE(offered(drag({{"patcher", "a.zovpat"}}), keptView(1, 0)).empty()) << "a locked view offers nothing";
}

TEST_F(Drops, AnAttributeDroppedBecomesTheMessageOfEachHandler)
{
    t_object *v = keptView(0, 0);
    struct Row {
        const char *handler;
        long toBox;
        std::vector<long> values;
        const char *text; // nullptr: no box
    } rows[] = {
        {"drag_attr_dollarargs", 0, {}, "size $1 $2"},
        {"drag_attr_dollarargs", 1, {}, "sendbox size $1 $2"},
        {"drag_attr_values", 0, {3, 4}, "patching_size 3 4"},
        {"drag_attr_values", 1, {3, 4}, "sendbox patching_size 3 4"},
        {"drag_attr_values", 0, {}, nullptr},
        {"drag_attr_noargs", 0, {}, "size"},
        {"drag_attr_noargs", 1, {}, "sendbox size"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.handler) + (r.toBox ? " to the box" : ""));
        t_jdrag *d = jdrag_new();
        auto *item = static_cast<AttributeItem *>(object_alloc(g_attributeItemClass));
        item->dragrole = gensym("attribute");
        // The two names differ on purpose, to show which one a handler writes: drag_attr_values
        // uses the attribute's name, patching_size, while the other two use the message name,
        // size.
        item->name = gensym("patching_size");
        item->msgname = gensym("size");
        item->toBox = r.toBox;
        item->dollars = 2;
        item->valueCount = static_cast<long>(r.values.size());
        std::copy(r.values.begin(), r.values.end(), item->values);
        items_.push_back(&item->ob);
        jdrag_addsource(&d->ob, item, nullptr);
        // The name alone is offered for a reference page's attribute (no argument pattern).
        const std::vector<std::string> offers = offered(d, v);
        if (std::string(r.handler) != "drag_attr_noargs") {
            ASSERT_NE(std::find(offers.begin(), offers.end(), r.handler), offers.end());
        }
        // Counted just before the handler runs, so that a row expecting no box can be told from
        // one that adds a box to those of earlier rows.
        const size_t before = order().size();
        // The handler is called by its selector and not through a drop, so each one is tested even
        // where it would not be the first action offered.
        object_method(patcher, gensym(r.handler), d, nullptr, v, nullptr);
        if (!r.text) {
            EXPECT_EQ(order().size(), before);
            continue;
        }
        ASSERT_EQ(order().size(), before + 1);
        t_object *box = jpatcher_getboxfromid(patcher, gensym(order().back().c_str()));
        EXPECT_EQ(object_classname(box), gensym("message"));
        std::string text = textOf(box);
        // Trailing spaces are dropped, as the test is about the words of the message only.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        EXPECT_EQ(text, r.text);
    }
}

TEST_F(Drops, AClippingEmbeddingASubpatcherIsExtractedAndAnyOtherIsPastedIn)
{
    t_object *v = keptView(0, 0);
    char pattern[] = "/tmp/zovclippings.XXXXXX";
    const std::filesystem::path folder = std::filesystem::canonical(mkdtemp(pattern));
    // The first file holds a plain box and an embedded bpatcher, and dropping it must make the
    // bpatcher alone. The second holds one plain box and no subpatcher, so its content is pasted
    // and gives that box.
    const std::string embeds = (folder / "embeds.zovpat").string(), plain = (folder / "plain.zovpat").string();
    std::ofstream(embeds) << R"({"patcher": {"boxes": [
        {"box": {"zovclass": "testbox", "id": "first", "patching_rect": [0, 0, 20, 20]}},
        {"box": {"zovclass": "bpatcher", "embed": 1, "id": "sub", "patching_rect": [40, 0, 128, 128],
                 "patcher": {"boxes": []}}}]}})";
    std::ofstream(plain) << R"({"patcher": {"boxes": [
        {"box": {"zovclass": "testbox", "id": "one", "patching_rect": [0, 0, 20, 20]}}]}})";
    // Nothing ever writes to this pipe, so opening it for reading in the usual way would block. A
    // drop that tried to read it would hang the test.
    const std::string pipe = (folder / "pipe.zovpat").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    struct Row {
        std::string file;
        const char *madeClass; // nullptr: nothing made
    } rows[] = {{embeds, "bpatcher"}, {plain, kPlainBox}, {pipe, nullptr}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file);
        t_jdrag *d = drag({{"clipping", r.file}});
        // The offer is the same for all three files, the pipe included: the role decides it, and
        // the file matters only when the drop is carried out.
        ASSERT_EQ(offered(d, v), std::vector<std::string>{"drag_clipping_patcher"});
        const size_t before = order().size();
        jdrag_process_drop(&d->ob, &patcher->ob, v, nullptr, nullptr, 30, 40);
        if (!r.madeClass) {
            EXPECT_EQ(order().size(), before) << "a pipe is neither read nor pasted";
            continue;
        }
        ASSERT_EQ(order().size(), before + 1);
        t_object *box = jpatcher_getboxfromid(patcher, gensym(order().back().c_str()));
        EXPECT_EQ(object_classname(box), gensym(r.madeClass));
    }
    std::filesystem::remove_all(folder);
}

TEST_F(Drops, APrototypeDroppedBecomesANewInstanceNamedAfterIt)
{
    t_object *v = keptView(0, 0);
    // Starts from an empty set, so prototypes loaded earlier in the process cannot answer for the
    // one written below.
    zov::files::forgetPrototypes();
    short created = 0;
    ASSERT_EQ(path_createfolder(path_getsupportpath(), "object-prototypes", &created), 0);
    char real[MAX_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(created, "", real), 0);
    // Prototypes lie in a folder named after their box class, and the file's name without its
    // extension is the name a drag carries.
    const std::filesystem::path folder = std::filesystem::path(real) / kPlainBox;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "wide.zovproto") << R"({"boxes": [{"box": {"zovclass": ")" << kPlainBox
                                             << R"(", "patching_rect": [0, 0, 77, 20]}}]})";
    // Has to come after the file is written, or the new prototype would not be found.
    prototype_init5();

    struct Row {
        const char *name;
        bool made;
    } rows[] = {{"wide", true}, {"absent", false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // "absent" is offered like "wide", since the name is not checked at that point; the drop
        // then makes nothing.
        t_jdrag *d = drag({{"prototype", r.name}});
        ASSERT_EQ(offered(d, v), std::vector<std::string>{"drag_prototype"});
        const size_t before = order().size();
        jdrag_process_drop(&d->ob, &patcher->ob, v, nullptr, nullptr, 50, 60);
        ASSERT_EQ(order().size(), before + (r.made ? 1 : 0));
        if (!r.made)
            continue;
        auto *box = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, gensym(order().back().c_str())));
        EXPECT_EQ(object_classname(&box->b_ob), gensym(kPlainBox));
        EXPECT_EQ(rect(box).width, 77) << "the prototype's box, not a default one";
        EXPECT_EQ(object_attr_getsym(&box->b_ob, gensym("prototypename")), gensym("wide"));
    }
    std::filesystem::remove_all(real);
    // The file is gone, so its entry must go too, or later tests could still find "wide".
    zov::files::forgetPrototypes();
}

TEST_F(Drops, ALockedPatcherTellsWhatItCouldAcceptAndStaysLocked)
{
    t_jdrag *d = drag({{"patcher", "a.zovpat"}});
    // Asks the locked patcher afresh on each call, so the checks below see the effect of the
    // attribute set just before.
    auto could = [&] { return reinterpret_cast<t_ptr_int>(object_method(patcher, gensym("couldacceptdrag"), d, nullptr)); };
    object_attr_setlong(patcher, gensym("locked"), 0);
    EXPECT_EQ(could(), 0) << "unlocked";
    object_attr_setlong(patcher, gensym("locked"), 1);
    EXPECT_EQ(could(), 1);
    // The question must leave no trace: the patcher stays locked and the drag has no actions
    // stored in it.
    EXPECT_EQ(object_attr_getlong(patcher, gensym("locked")), 1);
    EXPECT_EQ(jdrag_actioncount(&d->ob), 0) << "nothing recorded";
    // Still locked here, so the refusal comes from noedit alone.
    object_attr_setlong(patcher, gensym("noedit"), 1);
    EXPECT_EQ(could(), 0);
}

TEST_F(Drops, ADroppedPatcherBecomesAnAbstractionAtTheDropPointAndUndoes)
{
    t_object *v = keptView(0, 0);
    t_jdrag *d = drag({{"patcher", "my patch.zovpat"}});
    // Asked before the drop, because this is what stores the actions in the drag.
    ASSERT_FALSE(offered(d, v).empty());
    // The drop point 120, 80 is passed as pointer-sized values, as the untyped method call
    // expects.
    object_method(patcher, gensym("dragdrop"), d, v, nullptr, reinterpret_cast<void *>(120), reinterpret_cast<void *>(80));
    ASSERT_EQ(order().size(), 1u);
    t_object *box = jpatcher_getboxfromid(patcher, gensym(order()[0].c_str()));
    EXPECT_EQ(rect(reinterpret_cast<t_jbox *>(box)).x, 120);
    EXPECT_EQ(rect(reinterpret_cast<t_jbox *>(box)).y, 80);
    // The file name has a space, so the box text quotes it; unquoted it would be read as two
    // atoms.
    EXPECT_EQ(textOf(box), "\"my patch.zovpat\"");
    EXPECT_EQ(object_method(patcher, gensym("isindrop"), nullptr), nullptr) << "only while dropping";
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_TRUE(order().empty());
}

TEST_F(Drops, AnObjectDroppedMakesABoxOfItsClass)
{
    t_object *v = keptView(0, 0);
    struct Row {
        const char *name;
        bool made;
    } rows[] = {{kPlainBox, true}, {"nosuchclassanywhere", false}};
    for (const Row &r : rows) {
        t_jdrag *d = drag({{"object", r.name}});
        // Both names get the offer in this name space, even the one with no class. The missing
        // class shows only when the drop makes no box.
        ASSERT_EQ(offered(d, v), std::vector<std::string>{"drag_object_new"});
        const size_t before = order().size();
        jdrag_process_drop(&d->ob, &patcher->ob, v, nullptr, nullptr, 10, 10);
        ASSERT_EQ(order().size(), before + (r.made ? 1 : 0)) << r.name;
        if (r.made) {
            EXPECT_EQ(object_classname(jpatcher_getboxfromid(patcher, gensym(order().back().c_str()))), gensym(r.name));
        }
    }
}

TEST_F(Drops, BoxesOfADropAreOffsetAndPlacedAboveADropBox)
{
    t_object *v = keptView(0, 0);
    t_jdrag *d = drag({{"file", "a"}});
    d->dropX = 10;
    d->dropY = 20;
    t_dictionary *dict = dictionary_sprintf("@zovclass %s", kPlainBox);
    // The last argument is the box's index in the drop. Index 2 moves it by 30 both ways, 15 for
    // each step: from 10, 20 to 40, 50.
    t_object *third = jdrag_createobject(&d->ob, v, dict, 2);
    object_free(dict);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(rect(reinterpret_cast<t_jbox *>(third)).x, 40);
    EXPECT_EQ(rect(reinterpret_cast<t_jbox *>(third)).y, 50);

    t_jbox *target = makeAt(kPlainBox, 300, 200);
    // From here the position comes from the target box and not from the drop point. The new box is
    // expected at 190, 10 above the target's top at 200.
    jdrag_setboxlocation(&d->ob, &target->b_ob);
    dict = dictionary_sprintf("@zovclass %s", kPlainBox);
    t_object *above = jdrag_createobject(&d->ob, v, dict, 2);
    object_free(dict);
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(rect(reinterpret_cast<t_jbox *>(above)).y, 190);
    EXPECT_GE(rect(reinterpret_cast<t_jbox *>(above)).x, 330) << "moved right past what it covers";
    // Making a box uses up the drop box, so the next one is not placed by the target again.
    EXPECT_EQ(d->dropBox, nullptr);

    // With index 1 the drop point would have given 25, 35; the template's own rectangle wins.
    dict = dictionary_sprintf("@zovclass %s @patching_rect 5 6 30 20", kPlainBox);
    t_object *own = jdrag_createobject(&d->ob, v, dict, 1);
    object_free(dict);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(rect(reinterpret_cast<t_jbox *>(own)).x, 5) << "its own rectangle is kept";
}

TEST_F(Drops, ADroppedNameIsOneAtomOfBoxText)
{
    // Each name holds something the atom parser or the template would otherwise treat as syntax:
    // separators, quotes, a backslash, a dollar argument or an @ key.
    for (const std::string name : {"plain", "a; b", "x @embed 1", "@embed", "$1 two", "quote\" in", "back\\slash",
                                   "comma, here", "tab\tand\nline"}) {
        const std::string text = "read " + zov::editing::quotedDropName(name);
        long ac = 0;
        t_atom *av = nullptr;
        ASSERT_EQ(atom_setparse(&ac, &av, text.c_str()), 0) << name;
        // Exactly two atoms, the word read and the name; a name split at a space or a comma would
        // give more.
        ASSERT_EQ(ac, 2) << name << " -> " << text;
        EXPECT_EQ(atom_getsym(av + 1), gensym(name.c_str())) << text;
        sysmem_freeptr(av);
        // The name stands between two keys, so an "@embed" inside it could turn into a key of its
        // own. The check below that the dictionary has no embed entry rules that out.
        t_dictionary *d = zov::editing::dropTemplate("@zovclass fpic @pic %s @autofit 1", name.c_str());
        ASSERT_NE(d, nullptr);
        t_symbol *pic = nullptr;
        dictionary_getsym(d, gensym("pic"), &pic);
        EXPECT_EQ(pic, gensym(name.c_str())) << "template";
        EXPECT_EQ(dictionary_hasentry(d, gensym("embed")), 0) << name;
        object_free(d);
    }
}

TEST_F(Drops, AQuickControlIsAMessageAboveTheInletConnectedInOneUndoableStep)
{
    t_jbox *target = makeAt(kPlainBox, 100, 200, 40, 20, 2, 1);
    ASSERT_NE(target, nullptr);
    // Boxes and cords together, so that comparing with it after the undo shows a leftover cord as
    // well as a leftover box.
    const std::vector<std::string> before = state();
    // A name the object has no message for takes one placeholder.
    ASSERT_EQ(jbox_quickref_makeobject(target, nullptr, 0, gensym("list")), 0);
    t_jbox *made = nullptr;
    // The call returns only a status, so the new box is found by its class; the target is of
    // another class.
    for (const std::string &id : order())
        if (t_object *b = jpatcher_getboxfromid(patcher, gensym(id.c_str())); object_classname(b) == gensym("message"))
            made = reinterpret_cast<t_jbox *>(b);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(rect(made).x, 100);
    EXPECT_EQ(rect(made).y, 170) << "30 above the box";
    EXPECT_STREQ(zov::toolkit::textForReading(made->b_textfield), "list $1");
    // A cord is written as source id and outlet, then target id and inlet: here outlet 0 of the
    // message to inlet 0 of the target.
    const std::string cord = std::string(made->b_id->s_name) + ":0>" + target->b_id->s_name + ":0";
    const std::vector<std::string> after = state();
    EXPECT_NE(std::find(after.begin(), after.end(), cord), after.end()) << cord;
    jpatchercontroller_undo(controller());
    EXPECT_EQ(state(), before) << "box and cord go in one undo";

    // "bang" for the second inlet: a button (a placeholder here, where no button class is
    // loaded) over that inlet, connected to it; no transaction stays open.
    ASSERT_EQ(jbox_quickref_makeobject(target, nullptr, 1, gensym("bang")), 0);
    const std::vector<std::string> withButton = state();
    // The undo left only the target, so three entries are the target, the new box and its cord,
    // with the cord last.
    ASSERT_EQ(withButton.size(), 3u);
    EXPECT_NE(withButton.back().find(std::string(">") + target->b_id->s_name + ":1"), std::string::npos)
        << withButton.back();
    // An open transaction would swallow later edits into the same undo step.
    EXPECT_EQ(jpatchercontroller_insidetransaction(controller()), 0);
}

} // namespace
