/* The subpatcher box: typed as an object box, embedded (its ports, messages, saving), cleared
   by "<none>", the old-format line, the "#BP" stack, the patcher dictionary attribute and
   extracting an embedded patcher from a loaded one. */

#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "boxtest.h"
#include "box/boxseams.h"
#include "box/bpatcher.h"
#include "files/pathtable.h"
#include "kernel/atomarray.h"
#include "kernel/linklist.h"
#include "files/searchpath.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/controllerseam.h"
#include "patcher/dragobject.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"

namespace {

using zovtest::BoxTest;

/* An embedded patcher: an inlet box into a test box that records what it hears, and an
   outlet box. */
const char *const kEmbedded = R"({"zovclass": "bpatcher", "embed": 1, "patching_rect": [20, 20, 128, 128],
    "patcher": {"boxes": [
        {"box": {"zovclass": "inlet", "id": "in", "patching_rect": [20, 20, 30, 30]}},
        {"box": {"zovclass": "testbox", "id": "inside", "patching_rect": [20, 60, 40, 20]}},
        {"box": {"zovclass": "outlet", "id": "out", "patching_rect": [20, 100, 30, 30]}}],
      "lines": [{"patchline": {"source": ["in", 0], "destination": ["inside", 0]}}]}})";

class SubpatcherBox : public BoxTest {
protected:
    // Valid only for a box of class "bpatcher", whose record is then read through the larger type.
    static t_jbpatcher *bp(t_jbox *b) { return reinterpret_cast<t_jbpatcher *>(b); }
};

// The box is typed as "newobj", and the first word of its text picks the class while the second
// becomes the name.
TEST_F(SubpatcherBox, TypedAsAnObjectBoxTakesItsNameFromTheText)
{
    t_jbox *b = make(R"({"zovclass": "newobj", "text": "bpatcher nosuchfile_zz", "patching_rect": [1, 2, 50, 22]})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), gensym("bpatcher"));
    EXPECT_EQ(object_attr_getsym(b, gensym("name")), gensym("nosuchfile_zz"));
    // Compares the whole list, so a second message about the same missing file would fail the test
    // too.
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"bpatcher: error loading patcher nosuchfile_zz"});
    EXPECT_EQ(b->b_bogus, 1);
    // With no patcher to show, the box stands for itself: asking for its object gives the box and
    // not null.
    EXPECT_EQ(jbox_getobject(b), &b->b_ob);
}

TEST_F(SubpatcherBox, AnEmbeddedPatcherGivesItsPortsAndIsSavedInTheBox)
{
    t_jbox *b = make(kEmbedded);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_bogus, 0);
    // The counts come from the inlet and outlet boxes inside. The test box between them has ports
    // of its own, but these do not show on the outside.
    EXPECT_EQ(jbox_numinlets(b), 1);
    EXPECT_EQ(jbox_numoutlets(b), 1);
    t_jbox *source = makeAt(zovtest::kPlainBox, 20, 300);
    ASSERT_EQ(jpatcher_connectobj(patcher, &source->b_ob, 0, &b->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    // The 3 travels from the source's outlet over the new line to the inner inlet box and from
    // there to the box with id "inside". The source only sends, so its id is not in the list.
    outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, 0)), 3);
    EXPECT_EQ(zovtest::heard(), std::vector<std::string>{"inside"});

    t_dictionary *d = dictionary_new();
    // Saving an embedded patcher puts its whole content in the box's own dictionary, so no file is
    // needed to load it again.
    object_method(b, gensym("jsave"), d);
    EXPECT_TRUE(dictionary_entryisdictionary(d, gensym("patcher")));
    object_free(d);
    EXPECT_EQ(object_attr_getsym(jbox_getobject(b), gensym("name")), gensym("bpatcher"));
}

TEST_F(SubpatcherBox, NoNameAndNoEmbeddingShowsNothing)
{
    t_jbox *b = make(kEmbedded);
    ASSERT_NE(b, nullptr);
    t_jbox *source = makeAt(zovtest::kPlainBox, 20, 300);
    // Connected while the inlet still exists, so that clearing the box has a line to remove.
    // Without it the count of lines at the end would be 0 anyway.
    ASSERT_EQ(jpatcher_connectobj(patcher, &source->b_ob, 0, &b->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    object_attr_setlong(b, gensym("embed"), 0);
    EXPECT_EQ(object_attr_getsym(b, gensym("name")), gensym("<none>"));
    EXPECT_EQ(b->b_bogus, 1);
    EXPECT_EQ(jbox_getobject(b), &b->b_ob);
    EXPECT_EQ(jbox_numinlets(b), 0);
    EXPECT_EQ(linklist_getsize(patcher->lines), 0);
}

TEST_F(SubpatcherBox, OldFormatLines)
{
    auto atoms = [](std::initializer_list<t_atom> list) { return std::vector<t_atom>(list); };
    auto l = [](t_atom_long v) { return zov::longAtom(v); };
    auto s = [](const char *v) { return zov::symbolAtom(gensym(v)); };
    // The first row is too short with five atoms, and the second has six but a symbol where a
    // number belongs. Only the third is taken; its last two atoms, a and 7, become the arguments.
    const struct {
        std::vector<t_atom> line;
        bool taken;
    } rows[] = {
        {atoms({l(1), l(2), l(3), l(4), l(5)}), false},
        {atoms({l(1), l(2), s("x"), l(4), l(5), l(6)}), false},
        {atoms({l(10), l(20), l(100), l(50), l(3), l(4), s("foo"), l(3), s("a"), l(7)}), true},
    };
    for (const auto &row : rows) {
        t_dictionary *d = dictionary_new();
        // A copy, because the call takes atoms it may change and the rows are constant.
        std::vector<t_atom> line = row.line;
        jbpatcher_stdargs(d, gensym("bpatcher"), static_cast<long>(line.size()), line.data());
        // The rectangle serves as the sign that the line was understood: a refused line must not
        // leave it in the dictionary.
        EXPECT_EQ(dictionary_hasentry(d, gensym("patching_rect")) != 0, row.taken);
        if (row.taken) {
            t_symbol *name = nullptr;
            dictionary_getsym(d, gensym("name"), &name);
            EXPECT_EQ(name, gensym("foo"));
            // Starting at -1 keeps an entry that was never written apart from one written as 0.
            t_atom_long border = -1, embed = -1, noscroll = -1;
            dictionary_getlong(d, gensym("border"), &border);
            dictionary_getlong(d, gensym("embed"), &embed);
            dictionary_getlong(d, gensym("noscroll"), &noscroll);
            // The 3 after the name has its two lowest bits set. Border and embed both come out as
            // 1, and noscroll as 0.
            EXPECT_EQ(std::vector<t_atom_long>({border, embed, noscroll}), (std::vector<t_atom_long>{1, 1, 0}));
            long argc = 0;
            t_atom *argv = nullptr;
            ASSERT_EQ(dictionary_getatoms(d, gensym("args"), &argc, &argv), ZOV_ERR_NONE);
            EXPECT_EQ(argc, 2);
        }
        object_free(d);
    }
}

TEST_F(SubpatcherBox, PoundBPIsTheNewestLiveEmbeddedBox)
{
    // Remembered because the symbol may already be bound; popping the last of the boxes must bring
    // exactly this value back.
    void *before = gensym("#BP")->s_thing;
    t_jbox *a = make(kEmbedded);
    t_jbox *b = make(kEmbedded);
    t_jbox *c = make(kEmbedded);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(gensym("#BP")->s_thing, c);
    // The middle box is deleted while it is not the newest, so the symbol does not change yet. It
    // must still leave the stack, or the next pop would give a freed box instead of a.
    jpatcher_deleteobj(patcher, &b->b_ob);
    EXPECT_EQ(gensym("#BP")->s_thing, c);
    object_method(c, gensym("pop"));
    EXPECT_EQ(gensym("#BP")->s_thing, a);
    object_method(c, gensym("pop")); // no longer pushed: nothing changes
    EXPECT_EQ(gensym("#BP")->s_thing, a);
    object_method(a, gensym("pop"));
    EXPECT_EQ(gensym("#BP")->s_thing, before);
}

TEST_F(SubpatcherBox, ThePatcherDictionaryTakesOnlyADictionary)
{
    t_jbox *b = make(kEmbedded);
    ASSERT_NE(b, nullptr);
    t_object *shown = jbox_getobject(b);
    t_atom wrong = zov::symbolAtom(gensym("nope"));
    // A refused value must also leave the shown patcher in place, not clear it first, which the
    // next check confirms.
    EXPECT_NE(object_attr_setvalueof(b, gensym("patcherdictionary"), 1, &wrong), ZOV_ERR_NONE);
    EXPECT_EQ(jbox_getobject(b), shown);

    long argc = 0;
    t_atom *argv = nullptr;
    ASSERT_EQ(object_attr_getvalueof(b, gensym("patcherdictionary"), &argc, &argv), ZOV_ERR_NONE);
    ASSERT_EQ(argc, 1);
    auto *d = static_cast<t_dictionary *>(atom_getobj(argv));
    EXPECT_TRUE(dictionary_entryisdictionary(d, gensym("patcher")));
    // The same patcher again, from the dictionary: a new patcher with the same ports.
    ASSERT_EQ(object_attr_setvalueof(b, gensym("patcherdictionary"), 1, argv), ZOV_ERR_NONE);
    // A different object shows that the patcher was built anew from the dictionary and the old one
    // was not simply kept.
    EXPECT_NE(jbox_getobject(b), shown);
    EXPECT_EQ(jbox_numinlets(b), 1);
    // The getter made this dictionary for its caller, and setting the attribute from it did not
    // take it over. The atom array is a separate allocation and is freed on its own.
    object_free(d);
    sysmem_freeptr(argv);
}

TEST_F(SubpatcherBox, ExtractingShowsTheFirstEmbeddedPatcherAtItsSize)
{
    t_jbox *b = make(R"({"zovclass": "bpatcher", "patching_rect": [5, 6, 128, 128], "extract": 1})");
    ASSERT_NE(b, nullptr);
    // A loaded patcher holding an embedded subpatcher box of 200 by 100.
    t_jpatcher *loaded = zovtest::newPatcher();
    // The first match is the rectangle of the subpatcher box itself, as it stands before the inner
    // boxes in the text. The 18 is the length of the text being replaced and must change along
    // with it.
    std::string inner = kEmbedded;
    inner.replace(inner.find("[20, 20, 128, 128]"), 18, "[0, 0, 200, 100]");
    ASSERT_NE(make(inner, loaded), nullptr);
    t_object *shown = jbpatcher_extract(bp(b), &loaded->ob);
    // Getting the loaded patcher itself back would mean that no embedded one was found inside it.
    ASSERT_NE(shown, &loaded->ob);
    jbpatcher_setpatcher(bp(b), shown);
    const t_rect r = b->b_patching_rect;
    // The position 5, 6 stays that of the box in the fixture's patcher, while the size 200 by 100
    // is taken from the embedded box.
    EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}), (std::vector<double>{5, 6, 200, 100}));
    EXPECT_EQ(jbox_getobject(b), shown);
    EXPECT_EQ(jbox_numinlets(b), 1);
    // Freeing the box frees the outer patcher, which no longer holds the inner one, and the
    // inner one: each once (the sanitizer build checks).
}

/* The context menu's items, asked with a count of 0. */
std::vector<std::string> menuItems(t_jbox *b)
{
    long count = 0;
    // Room for two texts, as many as the tests here expect; a longer menu needs a larger array.
    t_symbol *items[2] = {nullptr, nullptr};
    jbpatcher_contextmenu(reinterpret_cast<t_jbpatcher *>(b), &count, items);
    std::vector<std::string> texts;
    for (long i = 0; i < count; ++i)
        texts.push_back(items[i]->s_name);
    return texts;
}

/* The replacement box dictionary of "Bpatcher to Patcher", as its class and text, and whether
   it carries the patcher. */
std::string transformed(t_jbox *b)
{
    t_dictionary *d = nullptr;
    t_symbol *name = gensym("transform_topatcher");
    // The selector is passed twice, once as the message and once as its first argument. The box
    // answers by storing a new dictionary in d, which the caller then owns.
    object_method(b, name, name, &d);
    // Null means the box offered no replacement, told apart from a dictionary whose entries are
    // missing, which gives "- / - / -".
    if (!d)
        return "none";
    t_symbol *zovclass = nullptr, *boxtext = nullptr;
    dictionary_getsym(d, gensym("zovclass"), &zovclass);
    dictionary_getsym(d, gensym("text"), &boxtext);
    // Built before the free, since the last part is still read from the dictionary. An embedded
    // patcher gives "newobj / patcher / patcher".
    const std::string text = std::string(zovclass ? zovclass->s_name : "-") + " / " + (boxtext ? boxtext->s_name : "-") + " / " +
           (dictionary_entryisdictionary(d, gensym("patcher")) ? "patcher" : "-");
    object_free(d);
    return text;
}

TEST_F(SubpatcherBox, AnEmbeddedPatcherOffersACopyAndANewViewAndTransformsWithItsContents)
{
    t_jbox *b = make(kEmbedded);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(menuItems(b), (std::vector<std::string>{"New Patcher With Contents of Embedded Patcher",
                                                      "New View of Embedded Patcher"}));
    EXPECT_EQ(transformed(b), "newobj / patcher / patcher");

    object_attr_setlong(b, gensym("embed"), 0); // no name: nothing is shown
    EXPECT_TRUE(menuItems(b).empty());
    // With nothing shown the replacement is a bare "patcher" box, without a text and without
    // contents.
    EXPECT_EQ(transformed(b), "patcher / - / -");
}

// One entry for each call to the tagging service, as name, kind and tag separated by spaces.
std::vector<std::string> g_tags;

/* A folder of patcher files, made as the default folder (where a loading patcher lies) and put
   on the search path on demand. */
class SubpatcherFiles : public SubpatcherBox {
protected:
    void SetUp() override
    {
        SubpatcherBox::SetUp();
        scratch = std::make_unique<zovtest::ScratchDefaultFolder>();
        // The path id is 0 when the folder could not be made or registered, and no file test can
        // run without it.
        ASSERT_NE(scratch->id, 0);
        folder = scratch->path;
        id = scratch->id;
        scratch->write("bpfile.zovpat",
                       R"({"patcher": {"boxes": [{"box": {"zovclass": "inlet", "patching_rect": [0, 0, 30, 30]}}]}})");
        // Only the tagging service is replaced, so names are recorded here and not passed on to
        // the file database.
        saved = zov::box::boxServices();
        zov::box::BoxServices s = saved;
        s.databaseTag = [](t_symbol *file, const char *kind, t_symbol *tag) {
            g_tags.push_back(std::string(file->s_name) + " " + kind + " " + tag->s_name);
        };
        zov::box::setBoxServices(s);
        g_tags.clear();
    }
    void TearDown() override
    {
        zov::box::setBoxServices(saved);
        // Needed when a test ends early with the folder still on the search path, which would
        // otherwise affect the tests that follow.
        if (onPath)
            path_removepath(id);
        SubpatcherBox::TearDown();
        // Last on purpose: the boxes are freed with the patcher while their folder still exists,
        // and only then is it deleted and the old default folder restored.
        scratch.reset();
    }
    t_jbox *fileBox() { return make(R"({"zovclass": "bpatcher", "patching_rect": [0, 0, 128, 128]})"); }

    std::unique_ptr<zovtest::ScratchDefaultFolder> scratch;
    std::string folder;
    short id = 0;
    bool onPath = false;
    zov::box::BoxServices saved;
};

TEST_F(SubpatcherFiles, AFileFoundOnlyInTheDefaultFolderIsNotInTheSearchPath)
{
    t_jbox *b = make(R"({"zovclass": "bpatcher", "patching_rect": [0, 0, 128, 128]})");
    ASSERT_NE(b, nullptr);
    // Loading works because the scratch folder is the default one, yet the box still warns that
    // the file may not be found another time.
    object_method(b, gensym("replace"), gensym("bpfile.zovpat"));
    EXPECT_EQ(jbox_numinlets(b), 1) << "loaded";
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"bpfile.zovpat: patcher is not in the search path"});

    path_addpath(id, 0, 0);
    onPath = true;
    object_method(b, gensym("replace"), gensym("bpfile.zovpat"));
    EXPECT_EQ(jbox_numinlets(b), 1);
    // Relies on the earlier reading of the console having emptied it; otherwise the first warning
    // would still be listed here.
    EXPECT_TRUE(consoleTexts().empty()) << "on the search path";

    path_removepath(id);
    onPath = false;
    // The folder is off the search path again, so only its being the parent patcher's own folder
    // can keep the warning away.
    patcher->vol = id;
    object_method(b, gensym("replace"), gensym("bpfile.zovpat"));
    EXPECT_EQ(jbox_numinlets(b), 1);
    EXPECT_TRUE(consoleTexts().empty()) << "in the parent's own folder";
    patcher->vol = 0;
}

TEST_F(SubpatcherFiles, EachNameIsTaggedInTheFileDatabaseOnce)
{
    std::ofstream(folder + "/bptagged.zovpat") << R"({"patcher": {"boxes": []}})";
    t_jbox *a = fileBox();
    t_jbox *b = fileBox();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Cleared after both boxes exist, so that only what the three messages below cause is counted.
    g_tags.clear();
    object_method(a, gensym("replace"), gensym("bptagged.zovpat"));
    object_method(b, gensym("replace"), gensym("bptagged.zovpat"));
    // A third chance to tag the same name, after two boxes have loaded it. A single entry is still
    // expected, and the name in it has lost its file extension.
    object_method(a, gensym("pupdate"), nullptr, nullptr);
    EXPECT_EQ(g_tags, std::vector<std::string>{"bptagged patcher bpatcher"});
}

TEST_F(SubpatcherFiles, APatcherFromAFileOffersItsOriginalAndTransformsIntoAnAbstraction)
{
    t_jbox *b = fileBox();
    ASSERT_NE(b, nullptr);
    object_method(b, gensym("replace"), gensym("bpfile.zovpat"));
    EXPECT_EQ(menuItems(b), (std::vector<std::string>{"Open Original bpfile.zovpat", "New View of bpfile.zovpat"}));
    // The text names the file and no patcher is carried along, because the new object can load its
    // contents from there.
    EXPECT_EQ(transformed(b), "newobj / bpfile.zovpat / -");
}

TEST_F(SubpatcherFiles, UpdatingThePathFindsTheFileWhereItIsNow)
{
    t_jbox *b = fileBox();
    ASSERT_NE(b, nullptr);
    object_method(b, gensym("replace"), gensym("bpfile.zovpat"));
    // Confirms that loading recorded the folder; otherwise finding it again below would prove
    // nothing.
    ASSERT_EQ(bp(b)->b_path, id);
    bp(b)->b_path = 0; // as if the folder had moved since the load
    object_method(b, gensym("updatepath"));
    EXPECT_EQ(bp(b)->b_path, id);

    t_linklist *query = nullptr;
    // The box stores a new list in query, and the test frees it when done.
    object_method(b, gensym("getfilesquery"), &query);
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(linklist_getsize(query), 1);
    long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(static_cast<t_atomarray *>(linklist_getindex(query, 0)), &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getsym(av), gensym("bpatchers"));
    // The second atom is the message that gives the box a file, the same "replace" these tests
    // send.
    EXPECT_EQ(atom_getsym(av + 1), gensym("replace"));
    object_free(query);
}

} // namespace

namespace {

/* A drag as the drag seams see it: the items' roles and texts, and the actions offered. */
struct FakeDrag {
    std::vector<std::string> roles;
    std::vector<std::string> items;
    std::vector<std::string> offered; /* "selector: description" */
    t_object *owner = nullptr;
};

// The result is not a real object, only an address in that type. Only the replaced seams may look
// inside it, so they must be installed before a box is given one.
t_object *asDrag(FakeDrag &d) { return reinterpret_cast<t_object *>(&d); }
FakeDrag &fake(t_object *drag) { return *reinterpret_cast<FakeDrag *>(drag); }

zov::patcher::DragSeams fakeDragSeams()
{
    zov::patcher::DragSeams s;
    s.matchDragRole = [](t_object *drag, t_symbol *role) -> long {
        const auto &roles = fake(drag).roles;
        return std::find(roles.begin(), roles.end(), role->s_name) != roles.end();
    };
    s.itemName = [](t_object *drag, long index) -> const char * {
        const auto &items = fake(drag).items;
        // Null for an index outside the list, including any index at all when the drag has no
        // items.
        return index >= 0 && index < static_cast<long>(items.size()) ? items[index].c_str() : nullptr;
    };
    s.addAction = [](t_object *drag, t_object *owner, t_symbol *selector, const char *description, t_symbol *) {
        fake(drag).offered.push_back(std::string(selector->s_name) + ": " + description);
        // Kept so the test can check that the action is offered for the box itself and so will be
        // sent to it.
        fake(drag).owner = owner;
    };
    return s;
}

TEST_F(SubpatcherFiles, ADraggedPatcherOrHelpFileIsOfferedAndSetInOneStep)
{
    t_jbox *b = fileBox();
    ASSERT_NE(b, nullptr);
    // One matching role is enough, wherever it stands: "helpfile" counts although "audiofile"
    // comes first. A drag without roles is refused.
    struct Row {
        std::vector<std::string> roles;
        long accepted;
    } rows[] = {{{"patcher"}, 1}, {{"audiofile", "helpfile"}, 1}, {{"audiofile"}, 0}, {{}, 0}};
    zov::patcher::setDragSeams(fakeDragSeams());
    for (const Row &row : rows) {
        FakeDrag d{row.roles, {}, {}, nullptr};
        // The message's result comes back as a pointer that really carries a number, so it is
        // converted before it is compared.
        const auto answer = reinterpret_cast<t_ptr_int>(object_method(b, gensym("acceptsdrag_unlocked"), asDrag(d), nullptr));
        EXPECT_EQ(answer, row.accepted) << row.roles.size();
        EXPECT_EQ(d.offered, row.accepted ? std::vector<std::string>{"drag_replace: Set Patcher"} : std::vector<std::string>{});
        if (row.accepted) {
            EXPECT_EQ(d.owner, &b->b_ob);
        }
    }

    // The controller's calls, in order: one transaction recording the name before and after.
    static std::vector<std::string> calls;
    // The list is static so that the recording functions can reach it without a capture. It
    // therefore outlives the test and has to be emptied for a repeated run.
    calls.clear();
    const zov::patcher::ControllerSeams kept = zov::patcher::controllerSeams();
    zov::patcher::ControllerSeams recording = kept;
    recording.beginLocalized = [](t_object *, t_symbol *key) -> long {
        calls.push_back(std::string("begin ") + key->s_name);
        return 0;
    };
    recording.saveAttr = [](t_object *, long which, long count, t_atom *, t_symbol *attr) -> long {
        // A nonzero second argument marks the value after the change and 0 the one before it, so
        // the old name has to be saved first.
        calls.push_back((which ? "do " : "undo ") + std::to_string(count) + " " + attr->s_name);
        return 0;
    };
    recording.end = [](t_object *) -> long {
        calls.push_back("end");
        return 0;
    };
    zov::patcher::setControllerSeams(recording);
    FakeDrag file{{"patcher"}, {"bpfile.zovpat"}, {}, nullptr};
    object_method(b, gensym("drag_replace"), asDrag(file), nullptr);
    // Put back straight after the message, before the checks, so nothing later writes to the list.
    zov::patcher::setControllerSeams(kept);
    EXPECT_EQ(object_attr_getsym(b, gensym("name")), gensym("bpfile.zovpat"));
    EXPECT_EQ(jbox_numinlets(b), 1) << "loaded";
    // Both records lie between one begin and one end, so a single undo takes the whole drop back.
    EXPECT_EQ(calls, (std::vector<std::string>{"begin dragpatcher", "undo 1 name", "do 1 name", "end"}));

    // Empty seams mean there is no drag support at all. The box must then refuse even a role it
    // accepts, and later tests do not see the fakes.
    zov::patcher::setDragSeams({});
    FakeDrag later{{"patcher"}, {}, {}, nullptr};
    EXPECT_EQ(object_method(b, gensym("acceptsdrag_unlocked"), asDrag(later), nullptr), nullptr) << "no drag object";
}

} // namespace
