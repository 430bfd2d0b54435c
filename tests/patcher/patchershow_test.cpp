/* Showing a patcher with the messages that waited for it, and the patcher's small view, device
   and transform services. */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "files/pathnames.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchernames.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "patcher/patchershow.h"
#include "patcher/standins.h"
#include "patcher/patcherviews.h"
#include "servicetest.h"

using namespace zovtest;

namespace {

// One log shared by the probe classes below. Tests compare it whole, so both the entries and their
// order matter, and a new probe that writes here can break them.
std::vector<std::string> g_heard;

/* A view with a window of its own that writes down what the patcher asks of it. */
struct EditView {
    // The object header comes first, so that a pointer to the struct can be used as a t_object
    // pointer, as linkView does.
    t_object ob;
    // The patcher reads this through the attribute added in editViewClass: 1 for a view with its
    // own window, 0 for one shown inside a box.
    char viewownswindow;
};

void beginEdit(EditView *, t_object *box)
{
    g_heard.push_back(std::string("begineditbox ") + jbox_get_id(box)->s_name);
}

void highlight(EditView *, t_symbol *, long argc, t_atom *argv)
{
    // The numbers are joined behind the word, so the arguments 0 and -1 are logged as "highlight 0
    // -1".
    std::string s = "highlight";
    for (long i = 0; i < argc; ++i)
        s += " " + std::to_string(atom_getlong(argv + i));
    g_heard.push_back(s);
}

void editViewNotify(EditView *, t_symbol *, long argc, t_atom *argv)
{
    // Only "vis" is logged. Other notices are dropped, so they can't disturb the exact lists the
    // tests expect; argc is checked before the first atom is read.
    if (argc > 0 && atom_getsym(argv) == gensym("vis"))
        g_heard.push_back("shown");
}

void editViewMove(EditView *) { g_heard.push_back("moved"); }

t_class *editViewClass()
{
    // The static initialiser makes and registers the class on the first call only; later tests in
    // the same process get the same class.
    static t_class *c = [] {
        t_class *k = class_new("beditview", nullptr, nullptr, sizeof(EditView), nullptr, 0);
        class_addmethod(k, zov::asMethod(&beginEdit), "begineditbox", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&editViewNotify), "patchernotify", ATOM_VARLIST, 0);
        class_addmethod(k, zov::asMethod(&editViewMove), "moveifoffdisplay", 0);
        class_addmethod(k, zov::asMethod(&highlight), "seteditboxhighlightedregion", ATOM_VARLIST, 0);
        // The offset ties the attribute to the struct field, so its type must stay a char as long
        // as the field is one.
        class_addattr(k, attr_offset_new("viewownswindow", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(EditView, viewownswindow)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

/* An object that takes "enable", and a stand-in for a device object of a given class. */
struct Enabled {
    t_object ob;
};
// The entry is the class name and the value, such as "benabled 1", so two boxes of the same class
// log the same text.
void enableIt(Enabled *x, t_atom_long on) { g_heard.push_back(std::string(object_classname(&x->ob)->s_name) + " " + std::to_string(on)); }

// The class is looked up by the name passed in, so the constructor needs no pointer to the class
// it serves.
void *enabledNew(t_symbol *cls, long, t_atom *) { return object_alloc(class_findbyname(gensym("box"), cls)); }

void registerEnabled()
{
    // The static flag is there only to run the registration once; its value is not used.
    static bool done = [] {
        t_class *k = class_new("benabled", zov::asMethod(&enabledNew), nullptr, sizeof(Enabled), nullptr, ATOM_VARLIST, 0);
        class_addmethod(k, zov::asMethod(&enableIt), "enable", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), k);
        return true;
    }();
    (void)done;
}

/* A device object of the class named so: the class is not registered, so that no suite that
   registers one of these names meets it. */
t_object *newDevice(const char *cls)
{
    static std::map<std::string, t_class *> classes;
    // Looking up a new name inserts a null entry, and the reference lets the class made below land
    // in that entry, so each name gets one class however many devices are made.
    t_class *&c = classes[cls];
    if (!c)
        c = class_new(cls, nullptr, nullptr, sizeof(t_object), nullptr, 0);
    // The caller owns the device and has to free it.
    return static_cast<t_object *>(object_alloc(c));
}

class PatcherShow : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        // The box classes must be registered before the patcher below is loaded, because its boxes
        // name them.
        registerServiceProbes();
        registerEnabled();
        // The seams are shared by the whole process, so the old ones are kept here and put back in
        // TearDown. A test can also go back to them early.
        saved_ = zov::patcher::patcherSeams();
        zov::patcher::PatcherSeams s = saved_;
        // Stands in for a window layer: without this answer a patcher makes no view and its
        // selections go on waiting.
        s.windowsShow = [] { return true; };
        zov::patcher::setPatcherSeams(s);
        g_heard.clear();
        // Three boxes at the top: an enabled object, one that logs nothing, and a subpatcher with
        // a second enabled object. The tests count on the ids and on these numbers.
        p_ = patcherFromJson(patcherJson(objectBox("obj-1", "benabled") + "," + objectBox("obj-2", "bquiet") + "," +
                                         subpatcherBox("obj-3", "inner", objectBox("obj-4", "benabled"))));
        ASSERT_NE(p_, nullptr);
        // Drops whatever loading the patcher logged, so every test starts from an empty log.
        g_heard.clear();
    }
    void TearDown() override
    {
        // The view belongs to the fixture, so it is unlinked and freed while the patcher still
        // exists.
        if (view_)
            unlinkView();
        if (p_)
            object_free(p_);
        // Work queued by the test or by freeing the patcher runs now, while the fixture's seams
        // are still in place, and doesn't leak into the next test.
        runQueues();
        zov::patcher::setPatcherSeams(saved_);
    }
    void linkView()
    {
        view_ = static_cast<EditView *>(object_alloc(editViewClass()));
        // Set before linking, so the patcher meets a view that already has a window and need not
        // make one.
        view_->viewownswindow = 1;
        jpatcher_linkview(p_, &view_->ob);
    }
    void unlinkView()
    {
        // Unlinked before it is freed, so the patcher is not left with a pointer to a freed view.
        jpatcher_unlinkview(p_, &view_->ob);
        object_free(view_);
        view_ = nullptr;
    }
    void selectBox(const char *id)
    {
        // The box itself is passed as an object atom, not its id, so the id must name an existing
        // box.
        t_atom box = zov::objectAtom(jpatcher_getboxfromid(p_, gensym(id)));
        object_method_typed(p_, gensym("selectbox"), 1, &box, nullptr);
    }
    // The list may not exist yet, which counts as no views.
    long views() const { return p_->views ? static_cast<long>(linklist_getsize(p_->views)) : 0; }

    t_jpatcher *p_ = nullptr;
    EditView *view_ = nullptr;
    zov::patcher::PatcherSeams saved_;
};

TEST_F(PatcherShow, ASelectBoxBeforeTheFirstShowingSelectsTheWholeTextWhenShown)
{
    // No view is linked yet, so the request can't be carried out and goes into pendingvis.
    selectBox("obj-2");
    EXPECT_TRUE(g_heard.empty()) << "nothing is shown before the patcher is";
    ASSERT_NE(p_->pendingvis, nullptr);
    linkView();
    object_method(p_, gensym("vis"));
    EXPECT_EQ(g_heard, (std::vector<std::string>{"begineditbox obj-2", "highlight 0 -1", "shown", "moved"}))
        << "the waiting selection runs before the views hear they are shown; windows off the displays come back after";
    EXPECT_EQ(p_->pendingvis, nullptr);
    g_heard.clear();
    // A second showing tells the views again but finds no waiting messages, so no "begineditbox"
    // entry comes back.
    object_method(p_, gensym("vis"));
    EXPECT_EQ(g_heard, (std::vector<std::string>{"shown", "moved"})) << "the waiting messages run once";
    EXPECT_EQ(views(), 1) << "a view with a window is not made again";

    g_heard.clear();
    selectBox("obj-1");
    EXPECT_EQ(g_heard, (std::vector<std::string>{"begineditbox obj-1", "highlight 0 -1"})) << "with a view, at once";
}

TEST_F(PatcherShow, ABoxFreedBeforeTheShowingIsNotSelected)
{
    selectBox("obj-2");
    // The waiting request still names this box when it is freed. Showing must drop the request
    // rather than use the dead pointer, so only the view's own entries are expected.
    object_free(jpatcher_getboxfromid(p_, gensym("obj-2")));
    linkView();
    object_method(p_, gensym("vis"));
    EXPECT_EQ(g_heard, (std::vector<std::string>{"shown", "moved"}));
}

TEST_F(PatcherShow, WithoutAViewOfItsOwnWindowAViewIsMadeFirst)
{
    linkView();
    view_->viewownswindow = 0; // shown inside a box
    object_method(p_, gensym("dblclick"));
    // The linked view stays and a second one is added behind it, which is why the made view is
    // read at index 1.
    EXPECT_EQ(views(), 2);
    t_object *made = static_cast<t_object *>(linklist_getindex(p_->views, 1));
    // The made view is not an EditView and writes nothing to g_heard; what it heard is asked of
    // the patcher test support instead.
    const std::vector<std::string> heard = zov::patcher::viewNotifications(made);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "patchernotify vis"), heard.end()) << "the made view heard it shown";
}

TEST_F(PatcherShow, WithoutAWindowLayerNothingShowsAndTheSelectionWaits)
{
    // Takes away the windowsShow answer the fixture put in, which leaves the seams as they were
    // before SetUp.
    zov::patcher::setPatcherSeams(saved_);
    selectBox("obj-2");
    object_method(p_, gensym("vis"));
    EXPECT_EQ(views(), 0);
    ASSERT_NE(p_->pendingvis, nullptr);
    // Being told to show doesn't use up the request: it is still the one entry in the list.
    EXPECT_EQ(linklist_getsize(p_->pendingvis), 1);
}

TEST_F(PatcherShow, SetrockEnablesEveryObjectAndWithDepthTheSubpatchersToo)
{
    struct Case {
        long enable, deep;
        std::vector<std::string> heard;
    };
    // With depth 0 only obj-1 answers. With depth 1 obj-4 in the subpatcher answers as well, which
    // gives two equal entries. obj-2 never logs, as its class writes nothing to g_heard.
    const Case cases[] = {
        {0, 0, {"benabled 0"}},
        {1, 1, {"benabled 1", "benabled 1"}},
    };
    for (const Case &c : cases) {
        g_heard.clear();
        t_atom a[2] = {zov::longAtom(c.enable), zov::longAtom(c.deep)};
        object_method_typed(p_, gensym("setrock"), 2, a, nullptr);
        EXPECT_EQ(g_heard, c.heard) << "enable " << c.enable << " deep " << c.deep;
    }
}

TEST_F(PatcherShow, TheDeviceObjectsClassTellsWhereThePatcherRuns)
{
    struct Case {
        const char *device; // null: none
        long uvra, zovtilde;
    };
    // Two class names count as uvra and one as zovtilde. An unknown class must give 0 for both,
    // the same as having no device.
    const Case cases[] = {
        {nullptr, 0, 0}, {"uvraowner", 1, 0}, {"zfu_device", 1, 0}, {"zovtilde_plugdevice", 0, 1}, {"otherdevice", 0, 0},
    };
    long index = 0;
    // The questions below go to the inner patcher while the device is stored on the outer one, so
    // each answer has to come up through the parent.
    auto *inner = static_cast<t_jpatcher *>(object_subpatcher(jbox_get_object(jpatcher_getboxfromid(p_, gensym("obj-3"))),
                                                               &index, nullptr));
    ASSERT_NE(inner, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device ? c.device : "none");
        t_object *device = c.device ? newDevice(c.device) : nullptr;
        // Stored as a reference, so the patcher doesn't own the device and the test has to free
        // it.
        if (device)
            object_obex_storeflags(p_, gensym("##plugdevice##"), device, OBJ_FLAG_REF);
        // A subpatcher asks the patcher that holds the device.
        EXPECT_EQ(jpatcher_is_in_uvra(inner), c.uvra);
        EXPECT_EQ(jpatcher_is_in_zovtilde(inner), c.zovtilde);
        if (device) {
            // Taken out before it is freed, so the patcher never holds a dead device and the next
            // case starts without one.
            object_obex_chuck(p_, gensym("##plugdevice##"));
            object_free(device);
        }
    }
    EXPECT_EQ(jpatcher_holdsazvd(p_), 0) << "no project";
}

TEST_F(PatcherShow, ToBpatcherNamesAFileOrEmbedsThePatcher)
{
    // The method hands back a new dictionary through this pointer, and the test frees it.
    t_dictionary *d = nullptr;
    object_method(p_, gensym("transform_tobpatcher"), &d);
    ASSERT_NE(d, nullptr);
    t_symbol *cls = nullptr;
    t_atom_long embed = 0;
    t_dictionary *inner = nullptr;
    dictionary_getsym(d, gensym("zovclass"), &cls);
    dictionary_getlong(d, gensym("embed"), &embed);
    dictionary_getdictionary(d, gensym("patcher"), reinterpret_cast<t_object **>(&inner));
    EXPECT_EQ(cls, gensym("bpatcher"));
    EXPECT_EQ(embed, 1);
    ASSERT_NE(inner, nullptr) << "an unsaved patcher is embedded";
    t_atom *boxes = nullptr;
    long n = 0;
    dictionary_getatoms(inner, gensym("boxes"), &n, &boxes);
    // Only the top level is counted: the subpatcher's box is one of the three, and the box inside
    // it is not added.
    EXPECT_EQ(n, 3);
    object_free(d);

    // No file is written here. Having a file name is enough to make the patcher be named instead
    // of embedded.
    p_->filename = gensym("saved.zovpat");
    p_->name = gensym("saved.zovpat");
    d = nullptr;
    object_method(p_, gensym("transform_tobpatcher"), &d);
    ASSERT_NE(d, nullptr);
    t_symbol *name = nullptr;
    dictionary_getsym(d, gensym("name"), &name);
    EXPECT_EQ(name, gensym("saved.zovpat"));
    EXPECT_EQ(dictionary_hasentry(d, gensym("patcher")), 0);
    object_free(d);
}

TEST_F(PatcherShow, OpenOriginalWithoutAFileAnswersMinusOneAndLoadsTheFileItHas)
{
    // The method answers with a number in the place of a pointer, so the result is cast back
    // before it is compared.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(p_, gensym("openoriginal"))), -1);
    EXPECT_TRUE(g_heard.empty());

    // The path is made canonical first, so that the folder handed to path_frompathname is absolute
    // and free of links.
    const std::string folder = std::filesystem::canonical(fixturePath("startup.zovpat")).parent_path().string();
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    // The folder becomes a path id, which together with the file name tells the patcher where its
    // original lies.
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    p_->filename = gensym("startup.zovpat");
    p_->vol = path;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(p_, gensym("openoriginal"))), 0);
    p_->filename = gensym("");
    // Patcher ids count up: the file's patcher is among those made after this one.
    t_jpatcher *opened = nullptr;
    // The id is "pat-" and a number, and + 4 skips the prefix. With "pat-12" the loop tries 13 to
    // 75 and stops at the first patcher with the file's name.
    const long first = std::atol(p_->patcherid->s_name + 4);
    for (long id = first + 1; id < first + 64 && !opened; ++id)
        if (t_jpatcher *q = jpatcher_frompatcherid(gensym(("pat-" + std::to_string(id)).c_str())))
            if (q->filename == gensym("startup.zovpat"))
                opened = q;
    ASSERT_NE(opened, nullptr) << "the file was not opened";
    t_object *view = jpatcher_get_firstview(opened);
    ASSERT_NE(view, nullptr) << "shown without a view";
    const std::vector<std::string> heard = zov::patcher::viewNotifications(view);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "patchernotify vis"), heard.end()) << "its view never heard it shown";
    // The opened patcher is a separate one that p_ does not own, so it is freed here.
    object_free(opened);
}

/* The mixer's owner class: writes down its engine and patcher and keeps itself in the
   patcher's extra data, as the audio engine's does. */
struct MixerOwner {
    t_object ob;
};
// Holds every owner made, so the test can free them: the patcher keeps its owner only as a
// reference.
std::vector<t_object *> g_owners;

void *mixerOwnerNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<MixerOwner *>(object_alloc(class_findbyname(gensym("nobox"), gensym("mixerpatcherowner"))));
    // The patcher is read from the second argument, so nothing is logged or stored with fewer than
    // two.
    if (argc >= 2) {
        g_heard.push_back(std::string("owner of ") + jpatcher_get_title(atom_getobj(argv + 1))->s_name);
        // Once this is stored, a later request can see that the patcher already has an owner.
        object_obex_storeflags(atom_getobj(argv + 1), gensym("##mixerpatcherowner##"), &x->ob, OBJ_FLAG_REF);
    }
    g_owners.push_back(&x->ob);
    return x;
}

TEST_F(PatcherShow, TheMixerGetsOneOwnerForTheTopPatcherOnTheMainQueue)
{
    static t_class *owner = [] {
        t_class *k = class_new("mixerpatcherowner", zov::asMethod(&mixerOwnerNew), nullptr, sizeof(MixerOwner), nullptr,
                               ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    ASSERT_NE(owner, nullptr);
    long index = 0;
    auto *inner = static_cast<t_jpatcher *>(object_subpatcher(jbox_get_object(jpatcher_getboxfromid(p_, gensym("obj-3"))),
                                                               &index, nullptr));
    ASSERT_NE(inner, nullptr);
    // The title goes into the log entry, so "owner of top" proves that the request to the inner
    // patcher reached the outermost one.
    jpatcher_set_title(p_, gensym("top"));
    object_method(inner, gensym("makemixerpatcherowner"));
    runQueues();
    EXPECT_TRUE(g_heard.empty()) << "no mixer engine, no owner";

    t_object *engine = newDevice("mixerengine");
    // The engine is found through the symbol's s_thing, which is how the test switches it on and
    // off.
    gensym("##mixerengineinstance##")->s_thing = engine;
    object_method(inner, gensym("makemixerpatcherowner"));
    // Two requests are queued before either has run, and a third follows once the owner exists.
    // All three together must make one owner.
    object_method(inner, gensym("makemixerpatcherowner"));
    EXPECT_TRUE(g_heard.empty()) << "the owner is made on the main queue, not at once";
    runQueues();
    object_method(p_, gensym("makemixerpatcherowner"));
    runQueues();
    EXPECT_EQ(g_heard, std::vector<std::string>{"owner of top"}) << "one owner, for the top-level patcher";
    // The symbol lives as long as the process, so the pointer is cleared before the engine is
    // freed and later tests see no engine.
    gensym("##mixerengineinstance##")->s_thing = nullptr;
    // The reference is taken out before the owners are freed, so the patcher's TearDown doesn't
    // meet a dead object.
    object_obex_chuck(p_, gensym("##mixerpatcherowner##"));
    for (t_object *o : g_owners)
        object_free(o);
    g_owners.clear();
    object_free(engine);
}

/* The items a subpatcher offers in its box's contextual menu, and the one chosen. */
TEST_F(PatcherShow, TheContextMenuOffersTheOriginalOrANewPatcherAndView)
{
    auto items = [](t_jpatcher *p) {
        char first[512] = "", second[512] = "";
        char *texts[2] = {first, second};
        // A count of 0 with text buffers asks for the items: the method fills the buffers and sets
        // the count, which is 2 at most here as there are two buffers.
        long count = 0;
        object_method(p, gensym("contextmenu"), &count, texts);
        std::vector<std::string> out;
        for (long i = 0; i < count; ++i)
            out.push_back(texts[i]);
        return out;
    };
    EXPECT_TRUE(items(p_).empty()) << "a patcher in no box offers nothing";
    long index = 0;
    auto *inner = static_cast<t_jpatcher *>(object_subpatcher(jbox_get_object(jpatcher_getboxfromid(p_, gensym("obj-3"))),
                                                               &index, nullptr));
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(items(inner).empty()) << "an object box does not show its patcher";
    // The flag is set by hand, so the menu can be tested without loading an abstraction from a
    // file.
    inner->abstraction = 1;
    inner->name = gensym("[inner]");
    // The brackets around the name are left out of the item's text.
    EXPECT_EQ(items(inner), std::vector<std::string>{"Open Original \"inner\""});
    inner->editedabstraction = 1;
    EXPECT_TRUE(items(inner).empty()) << "an abstraction being edited is not opened again";

    // A bpatcher shows its contents, unlike the object box above, so its patcher offers the two
    // other items.
    t_jpatcher *host = patcherFromJson(patcherJson(
        R"({"box": {"zovclass": "bpatcher", "id": "obj-1", "embed": 1, "patching_rect": [20, 20, 128, 128],
            "patcher": {"boxes": [)" + objectBox("obj-9", "bquiet") + "]}}}"));
    ASSERT_NE(host, nullptr);
    index = 0;
    auto *shown = static_cast<t_jpatcher *>(object_subpatcher(jbox_get_object(jpatcher_getboxfromid(host, gensym("obj-1"))),
                                                               &index, nullptr));
    ASSERT_NE(shown, nullptr);
    shown->name = gensym("held");
    EXPECT_EQ(items(shown), (std::vector<std::string>{"New Patcher With Contents of held", "New View of held"}));

    // The first item: a new untitled patcher with the shown patcher's boxes.
    const std::vector<t_object *> before = zov::patcher::topLevelPatchers();
    // The same message with a null text array means a choice, and the count then carries the
    // item's number, starting at 1.
    long chosen = 1;
    object_method(shown, gensym("contextmenu"), &chosen, nullptr);
    std::vector<t_object *> made;
    for (t_object *p : zov::patcher::topLevelPatchers())
        if (std::find(before.begin(), before.end(), p) == before.end())
            made.push_back(p);
    ASSERT_EQ(made.size(), 1u);
    // The one box is a copy of obj-9, so the contents came along and not just an empty patcher.
    EXPECT_EQ(jpatcher_get_count(reinterpret_cast<t_jpatcher *>(made[0])), 1);
    // The new patcher is at the top level and not held by the host, so each is freed by itself.
    object_free(made[0]);
    object_free(host);
}

TEST_F(PatcherShow, PasteFromPatcherCopiesEveryBoxOfTheSource)
{
    t_jpatcher *target = patcherFromJson(patcherJson(objectBox("obj-1", "bquiet")));
    ASSERT_NE(target, nullptr);
    object_method(target, gensym("pastefrompatcher"), p_);
    // The target's own box and the source's three make 4. Both have an obj-1, and the clash must
    // not lose a box; the box inside the subpatcher is not counted.
    EXPECT_EQ(jpatcher_get_count(target), 4);
    object_free(target);
}

} // namespace
