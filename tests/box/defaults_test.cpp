/*
 * Checks the defaults object, which keeps one entry for each attribute that names a default,
 * called after class and attribute as in defaultstintbox_tint, and the default tables that
 * patchers keep beside it. Tests change an entry on the global object, then look at patchers,
 * boxes, saved text or files to see what followed. The global object is shared by all of them, so
 * tear-down resets it after each test. Tests that read or write files first redirect the folders
 * through DefaultsFolderScope. The last two read defaults on a second thread while the main thread
 * writes or registers them.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "boxtest.h"
#include "box/objectdefaults.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "zov/dictionaryfiles.h"
#include "zov/pathnames.h"

namespace {

using zovtest::BoxTest;

/* A box class with one colour that has a named default ("tint") and one plain attribute. */
struct TintBox {
    // Must stay the first member, because box and object calls treat a pointer to the whole struct
    // as a pointer to a t_jbox.
    t_jbox box;
    // Reached by its offset as a float64 array of length 4, so a change of type or size here needs
    // the same change in registerTintBoxes.
    double tint[4];
    t_atom_long plain;
};

// The two classes share their code and their starting colour. Only the first gives tint a
// defaultname, which is what makes an entry in the defaults object; the second uses an ordinary
// default and must not get one.
const char *const kTintBox = "defaultstintbox";
const char *const kUntintedBox = "defaultsplainbox";

void *tintBoxNew(t_symbol *s, long argc, t_atom *argv)
{
    // The class is looked up by the name passed in, so one constructor serves both classes.
    auto *x = static_cast<TintBox *>(object_alloc(class_findbyname(gensym("box"), s)));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, 0, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // The order matters: jbox_new has set up the box, the dictionary then lays its own values over
    // it, and only after that is the box declared ready. A tint from the file is thus in place by
    // then.
    attr_dictionary_process(x, static_cast<t_dictionary *>(atom_getobj(argv)));
    jbox_ready(&x->box);
    return x;
}

void tintBoxFree(TintBox *x) { jbox_free(&x->box); }

void registerTintBoxes()
{
    // Set-up runs before each test while registered classes last for the whole process, so the
    // flag keeps the classes from being registered twice.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char *name : {kTintBox, kUntintedBox}) {
        t_class *c = class_new(name, zov::asMethod(&tintBoxNew), zov::asMethod(&tintBoxFree), sizeof(TintBox),
                               nullptr, ATOM_VARLIST, 0);
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        class_addattr(c, attr_offset_array_new("tint", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(TintBox, tint)));
        class_attr_addattr_parse(c, "tint", "save", gensym("long"), 0, "1");
        class_attr_addattr_parse(c, "tint", "label", gensym("symbol"), 0, "Tint");
        // Compares pointers and not text. That is enough here, since name is a copy of one of the
        // two constants. Both branches give the same colour, so the classes differ only in where
        // their default lives.
        if (name == kTintBox)
            class_attr_addattr_parse(c, "tint", "defaultname", gensym("float64"), 0, "0.25 0.5 0.75 1.");
        else
            class_attr_addattr_parse(c, "tint", "default", gensym("float64"), 0, "0.25 0.5 0.75 1.");
        class_register(gensym("box"), c);
    }
}

// An attribute that cannot be read gives an empty vector, which equals none of the expected
// values, so callers need no separate error check. The pointer starts as null, so the array is
// allocated by the call and freed here.
std::vector<double> valueOf(t_object *o, const char *attr)
{
    long ac = 0;
    t_atom *av = nullptr;
    std::vector<double> out;
    if (object_attr_getvalueof(o, gensym(attr), &ac, &av) == ZOV_ERR_NONE)
        for (long i = 0; i < ac; ++i)
            out.push_back(atom_getfloat(av + i));
    if (av)
        sysmem_freeptr(av);
    return out;
}

// A failed ASSERT leaves only this helper: the failure is recorded with the attribute's name, but
// the calling test goes on.
void setValue(t_object *o, const char *attr, std::vector<double> values)
{
    std::vector<t_atom> atoms;
    for (double v : values)
        atoms.push_back(zov::floatAtom(v));
    ASSERT_EQ(object_attr_setvalueof(o, gensym(attr), static_cast<long>(atoms.size()), atoms.data()), ZOV_ERR_NONE)
        << attr;
}

// A file that cannot be opened gives an empty string, so callers that look for text in it fail on
// their own check.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/* Scratch folders the defaults read and write while a test runs. */
struct DefaultsFolderScope {
    // Declared first, so the scratch folder exists before the constructor body makes its
    // subfolders, and it is destroyed last.
    zovtest::ScratchDefaultFolder folder;
    short definitions = 0, settings = 0;
    std::string dir(const char *sub) const { return folder.path + "/" + sub; }

    DefaultsFolderScope()
    {
        for (const char *sub : {"defs", "skins"})
            std::filesystem::create_directories(dir(sub));
        char file[4096] = {};
        EXPECT_EQ(path_frompathname(dir("defs").c_str(), &definitions, file), 0);
        EXPECT_EQ(path_frompathname(dir("skins").c_str(), &settings, file), 0);
        // The lambdas below capture nothing and find the scope through current(), so it must be
        // set before they are installed. For the same reason only one scope may be in use at a
        // time.
        current() = this;
        zov::box::DefaultsFolders f = zov::box::defaultDefaultsFolders();
        f.definitionsFolder = [](short *p) -> short { return *p = current()->definitions, 0; };
        f.settingsFolder = [](short *p) -> short { return *p = current()->settings, 0; };
        f.preferencesFolder = [](short *p) -> short { return *p = current()->folder.id, 0; };
        // Stands in for asking the user. An empty skinName returns 1, as if no name had been
        // given; otherwise the name is copied, cut to size if need be, and 0 is returned.
        f.askSkinName = [](char *name, long size) -> long {
            std::snprintf(name, static_cast<size_t>(size), "%s", current()->skinName.c_str());
            return current()->skinName.empty() ? 1 : 0;
        };
        zov::box::setDefaultsFolders(f);
    }
    // The installed callbacks read members of this scope, so they must be replaced before it goes
    // away.
    ~DefaultsFolderScope() { zov::box::setDefaultsFolders(zov::box::defaultDefaultsFolders()); }
    static DefaultsFolderScope *&current()
    {
        static DefaultsFolderScope *scope = nullptr;
        return scope;
    }
    // Read at the moment a skin is saved, so a test can set it after the scope was made and change
    // it between saves.
    std::string skinName;
};

class ObjectDefaultsTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        registerTintBoxes();
        defs = defaults_getinstance();
        ASSERT_NE(defs, nullptr);
    }
    void TearDown() override
    {
        // The defaults object outlives the test, so values changed by one test would otherwise be
        // the starting values of the next.
        defaults_defaultdefaults(defs);
        BoxTest::TearDown();
    }
    t_object *defs = nullptr;
};

TEST_F(ObjectDefaultsTest, TheGlobalObjectIsBoundAndHoldsOneEntryPerNamedAttribute)
{
    EXPECT_EQ(gensym("defs")->s_thing, reinterpret_cast<t_object *>(defs));
    EXPECT_EQ(object_classname(defs), gensym("defaults"));
    // The patcher's named colours are entries, in the category shown first.
    EXPECT_EQ(valueOf(defs, "jpatcher_locked_bgcolor"), (std::vector<double>{0.88, 0.88, 0.86, 1}));
    t_atom_long first = object_attr_attr_getlong(defs, gensym("jpatcher_locked_bgcolor"), gensym("category_first"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(valueOf(defs, "defaultstintbox_tint"), (std::vector<double>{0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(object_attr_get(defs, gensym("defaultsplainbox_tint")), nullptr) << "a plain default is no entry";
    // A second registration of the attribute keeps one entry with its value.
    setValue(defs, "defaultstintbox_tint", {1, 0, 0, 1});
    defaults_register(class_findbyname(gensym("box"), gensym(kTintBox)), gensym("tint"));
    EXPECT_EQ(valueOf(defs, "defaultstintbox_tint"), (std::vector<double>{1, 0, 0, 1}));
}

TEST_F(ObjectDefaultsTest, ADefinitionReadFirstGivesItsLabelAndRegistrationFillsOnlyWhatIsEmpty)
{
    // No class called laterclass exists yet, so the entry is built from this dictionary alone,
    // with a value and a label but no style. The class is registered further down and then meets
    // an entry that is already there.
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("class"), gensym("laterclass"));
    dictionary_appendsym(d, gensym("attr"), gensym("shade"));
    dictionary_appendsym(d, gensym("label"), gensym("Shade From File"));
    t_atom two[2] = {zov::longAtom(3), zov::longAtom(4)};
    dictionary_appendatoms(d, gensym("default"), 2, two);
    defaults_fromdictionary(defs, d);
    object_free(d);
    t_symbol *entry = gensym("laterclass_shade");
    EXPECT_EQ(valueOf(defs, "laterclass_shade"), (std::vector<double>{3, 4}));

    t_class *c = class_new("laterclass", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
    class_addattr(c, attribute_new("shade", gensym("atom"), 0, nullptr, nullptr));
    class_attr_addattr_parse(c, "shade", "label", gensym("symbol"), 0, "Shade");
    class_attr_addattr_parse(c, "shade", "style", gensym("symbol"), 0, "rgba");
    // Two values, like the 3 4 from the file. Registering may add the style that the entry lacks,
    // but must replace neither its label nor its value.
    class_attr_addattr_parse(c, "shade", "defaultname", gensym("long"), 0, "7 8");
    class_register(gensym("nobox"), c);
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_attr_getvalueof(defs, entry, gensym("label"), &ac, &av), ZOV_ERR_NONE);
    EXPECT_EQ(atom_getsym(av), gensym("Shade From File"));
    sysmem_freeptr(av);
    // Set back to null, so that the next call allocates a new array and does not write into the
    // one just freed.
    av = nullptr;
    ASSERT_EQ(object_attr_attr_getvalueof(defs, entry, gensym("style"), &ac, &av), ZOV_ERR_NONE);
    EXPECT_EQ(atom_getsym(av), gensym("rgba"));
    sysmem_freeptr(av);
    // Same size: the file's value stays.
    EXPECT_EQ(valueOf(defs, "laterclass_shade"), (std::vector<double>{3, 4}));
}

TEST_F(ObjectDefaultsTest, AChangedDefaultMovesOnlyThePatchersStillAtTheOldValue)
{
    t_jpatcher *atDefault = zovtest::newPatcher();
    t_jpatcher *own = zovtest::newPatcher();
    setValue(&own->ob, "locked_bgcolor", {0.1, 0.2, 0.3, 1});
    // Patchers are told apart by their value at this moment. The fixture's patcher and atDefault
    // still have the old 0.88 0.88 0.86 1 and move to 0.5, while own has its own colour and keeps
    // it.
    setValue(defs, "jpatcher_locked_bgcolor", {0.5, 0.5, 0.5, 1});
    EXPECT_EQ(valueOf(&atDefault->ob, "locked_bgcolor"), (std::vector<double>{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(valueOf(&own->ob, "locked_bgcolor"), (std::vector<double>{0.1, 0.2, 0.3, 1}));
    EXPECT_EQ(valueOf(&patcher->ob, "locked_bgcolor"), (std::vector<double>{0.5, 0.5, 0.5, 1}));
    // A patcher made now starts at the new default, and a file does not keep it.
    t_jpatcher *later = zovtest::newPatcher();
    EXPECT_EQ(valueOf(&later->ob, "locked_bgcolor"), (std::vector<double>{0.5, 0.5, 0.5, 1}));
    // The saved text calls this colour bgcolor. The quotes in the search keep longer keys that
    // merely end in bgcolor from matching.
    EXPECT_EQ(zovtest::savedText(later).find("\"bgcolor\""), std::string::npos);
    EXPECT_NE(zovtest::savedText(own).find("\"bgcolor\""), std::string::npos);
    for (t_jpatcher *p : {atDefault, own, later})
        object_free(p);
}

TEST_F(ObjectDefaultsTest, BoxesAtTheirObjectDefaultLeaveItOutOfTheFileAndFollowIt)
{
    t_jbox *b = make(R"({"box":{"zovclass":"defaultstintbox","patching_rect":[0,0,20,20]}})");
    t_jbox *own = make(R"({"box":{"zovclass":"defaultstintbox","patching_rect":[0,40,20,20],"tint":[0,1,0,1]}})");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(valueOf(&b->b_ob, "tint"), (std::vector<double>{0.25, 0.5, 0.75, 1}));
    std::string saved = zovtest::savedText(patcher);
    // The first and last position are equal when the text occurs once, but also when it does not
    // occur at all, so the next line rules that out.
    EXPECT_EQ(saved.find("\"tint\""), saved.rfind("\"tint\"")) << "only the box with its own tint saves it";
    EXPECT_NE(saved.find("\"tint\""), std::string::npos);

    // The new default is the very colour that own was given. Box b moves to it, and own does not
    // change but now equals the default, so neither has anything left to save.
    setValue(defs, "defaultstintbox_tint", {0, 1, 0, 1});
    EXPECT_EQ(valueOf(&b->b_ob, "tint"), (std::vector<double>{0, 1, 0, 1})) << "followed the default";
    EXPECT_EQ(zovtest::savedText(patcher).find("\"tint\""), std::string::npos)
        << "both boxes are at the new default now";
    EXPECT_EQ(defaults_comparevalue(&own->b_ob, gensym("tint")), 1);
    t_jrgba green = {0, 1, 0, 1}, red = {1, 0, 0, 1};
    // This form judges the colour handed in and not the box's value. The box is green in both
    // calls, yet red gives 0.
    EXPECT_EQ(defaults_comparecolor(&own->b_ob, gensym("tint"), &green), 1);
    EXPECT_EQ(defaults_comparecolor(&own->b_ob, gensym("tint"), &red), 0);
}

TEST_F(ObjectDefaultsTest, APatchersOwnDefaultsObjectSpeaksForItsBoxes)
{
    t_object *local = static_cast<t_object *>(object_new(gensym("nobox"), gensym("defaults")));
    ASSERT_NE(local, nullptr);
    // The new object gets its own entry first, by the full entry name, and that entry is then
    // given a value that differs from the global one.
    defaults_initnameddefault(local, gensym("defaultstintbox_tint"));
    setValue(local, "defaultstintbox_tint", {0.9, 0.9, 0.9, 1});
    object_obex_store(patcher, gensym("defaults"), local);
    t_jbox *b = make(R"({"box":{"zovclass":"defaultstintbox","patching_rect":[0,0,20,20],"tint":[0.9,0.9,0.9,1]}})");
    ASSERT_NE(b, nullptr);
    // The box's 0.9 0.9 0.9 1 equals the local entry but not the global 0.25 0.5 0.75 1, so the
    // answer 1 shows which of the two was asked.
    EXPECT_EQ(defaults_comparevalue(&b->b_ob, gensym("tint")), 1);
    // The global entry is untouched by the copy.
    EXPECT_EQ(valueOf(defs, "defaultstintbox_tint"), (std::vector<double>{0.25, 0.5, 0.75, 1}));
    // The prototype uses the plain attribute name tint as its key and not the entry name, and the
    // caller has to free it.
    t_dictionary *proto = defaults_createoverridenprototype(local, class_findbyname(gensym("box"), gensym(kTintBox)));
    ASSERT_NE(proto, nullptr);
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(proto, gensym("tint"), &ac, &av), ZOV_ERR_NONE);
    ASSERT_EQ(ac, 4);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 0.9);
    object_free(proto);
}

TEST_F(ObjectDefaultsTest, ValuesAreBoundedAndPlain)
{
    // One atom more than the limit, followed below by a single object atom. Both must be refused,
    // and the last check shows that a refused value leaves the entry as it was.
    std::vector<t_atom> many(DEFAULTS_MAX_ATOMS + 1, zov::longAtom(1));
    EXPECT_NE(object_attr_setvalueof(defs, gensym("defaultstintbox_tint"), static_cast<long>(many.size()), many.data()),
              ZOV_ERR_NONE);
    t_atom obj = zov::objectAtom(defs);
    EXPECT_NE(object_attr_setvalueof(defs, gensym("defaultstintbox_tint"), 1, &obj), ZOV_ERR_NONE);
    EXPECT_EQ(valueOf(defs, "defaultstintbox_tint"), (std::vector<double>{0.25, 0.5, 0.75, 1}));
}

TEST_F(ObjectDefaultsTest, ShutdownWritesOnlyChangedValuesAndASkinWritesThemAll)
{
    DefaultsFolderScope scope;
    const std::string prefsFile = scope.folder.path + "/defaults.zovdefaults";
    // Three kinds of entry: one that belongs to no class, one that a class defines, and one
    // holding a dictionary where atoms are expected. The first two are taken over at start-up, and
    // the last is ignored, so that colour keeps its defined value.
    std::ofstream(prefsFile) << R"({"defaults":{"someoneelses_entry":[1,2],"defaultstintbox_tint":[0,0,1,1],)"
                                R"("jpatcher_boguscolor":{"not":"atoms"}}})";
    defaults_startup();
    EXPECT_EQ(valueOf(defs, "defaultstintbox_tint"), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(valueOf(defs, "someoneelses_entry"), (std::vector<double>{1, 2}));
    EXPECT_EQ(valueOf(defs, "jpatcher_boguscolor"), (std::vector<double>{0.73, 0.62, 0.52, 0.35}));

    setValue(defs, "defaultstintbox_tint", {0.25, 0.5, 0.75, 1}); // back to its definition
    setValue(defs, "jpatcher_locked_iocolor", {0, 0, 0, 1});
    // Shutdown compares with the definitions and not with the file it read. The tint was in that
    // file but is back at its defined value, so it drops out, while the changed iocolor goes in.
    defaults_shutdown();
    const std::string written = readFile(prefsFile);
    EXPECT_NE(written.find("jpatcher_locked_iocolor"), std::string::npos) << written;
    EXPECT_NE(written.find("someoneelses_entry"), std::string::npos) << "unknown entries are kept";
    EXPECT_EQ(written.find("defaultstintbox_tint"), std::string::npos) << written;
    // A file under this name may exist during the write at most; afterwards only the finished one
    // may remain.
    EXPECT_FALSE(std::filesystem::exists(prefsFile + ".writing"));

    scope.skinName = "dark";
    // The name comes from askSkinName and the folder from settingsFolder, so the file lands in
    // skins as dark.zovdefaults. Entries still at their defined value are written too, unlike at
    // shutdown.
    defaults_saveskin(defs);
    const std::string skin = readFile(scope.dir("skins") + "/dark.zovdefaults");
    EXPECT_NE(skin.find("defaultstintbox_tint"), std::string::npos) << "a skin holds every entry";
    setValue(defs, "jpatcher_locked_iocolor", {1, 1, 1, 1});
    defaults_loadskin(defs, gensym("dark"));
    EXPECT_EQ(valueOf(defs, "jpatcher_locked_iocolor"), (std::vector<double>{0, 0, 0, 1}));
    setValue(defs, "jpatcher_locked_iocolor", {0.45, 0.45, 0.45, 1});
}

TEST_F(ObjectDefaultsTest, NamesThatAreNotOneFileNameReadAndWriteNothing)
{
    DefaultsFolderScope scope;
    // The file lies one level above skins, exactly where ../x would lead. Its tint of all ones
    // differs from the default, so following the path would show in the entry.
    std::ofstream(scope.folder.path + "/x.zovdefaults") << R"({"defaults":{"defaultstintbox_tint":[1,1,1,1]}})";
    defaults_loadskin(defs, gensym("../x"));
    EXPECT_EQ(valueOf(defs, "defaultstintbox_tint"), (std::vector<double>{0.25, 0.5, 0.75, 1}));
    scope.skinName = "../escaped";
    defaults_saveskin(defs);
    EXPECT_FALSE(std::filesystem::exists(scope.folder.path + "/escaped.zovdefaults"));
    // Both kinds of slash are refused whatever the platform, so a name cannot reach into another
    // folder. A space is allowed, as the next check shows.
    for (const char *bad : {"", "..", "a/b", "a\\b"})
        EXPECT_FALSE(zov::box::isPlainFileComponent(bad)) << bad;
    EXPECT_TRUE(zov::box::isPlainFileComponent("dark skin"));
}

TEST_F(ObjectDefaultsTest, DumpClassWritesTheNamedDefaultsOfAClassOnly)
{
    DefaultsFolderScope scope;
    // This class has tint, but no named default for it. With nothing to write, no file is made at
    // all.
    defaults_dumpclass(defs, gensym(kUntintedBox), nullptr);
    EXPECT_FALSE(std::filesystem::exists(scope.dir("defs") + "/defaultsplainbox.zovdefines"));
    defaults_dumpclass(defs, gensym(kTintBox), gensym(""));
    const std::string dumped = readFile(scope.dir("defs") + "/defaultstintbox.zovdefines");
    ASSERT_FALSE(dumped.empty());
    t_dictionary *d = nullptr;
    // Reading the file back as a dictionary checks its form and not only its text. It must hold
    // one definition, under the attribute name tint and with the label that the class gave.
    ASSERT_EQ(dictionary_read("defaultstintbox.zovdefines", scope.definitions, &d), ZOV_ERR_NONE);
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("definitions"), &ac, &av), ZOV_ERR_NONE);
    ASSERT_EQ(ac, 1);
    auto *def = static_cast<t_dictionary *>(atom_getobj(av));
    t_symbol *attr = nullptr, *label = nullptr;
    dictionary_getsym(def, gensym("attr"), &attr);
    dictionary_getsym(def, gensym("label"), &label);
    EXPECT_EQ(attr, gensym("tint"));
    EXPECT_EQ(label, gensym("Tint"));
    // Read back at start-up, the definition stands in for a class not registered yet.
    object_free(d);
    defaults_dumpclass(defs, gensym("no such class"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(scope.dir("defs") + "/no such class.zovdefines"));
}

TEST_F(ObjectDefaultsTest, PatcherTableClimbsToTheParentThenTheGlobalValue)
{
    // The inner patcher comes from a box in the outer one, which gives it a real parent. The
    // search from inner to top depends on that link.
    t_jpatcher *top = zovtest::patcherFromJson(
        R"({"patcher":{"boxes":[{"box":{"zovclass":"newobj","text":"p inner","id":"obj-1",)"
        R"("patching_rect":[0,0,50,20],"patcher":{"boxes":[]}}}]}})");
    ASSERT_NE(top, nullptr);
    auto *box = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(top, gensym("obj-1")));
    ASSERT_NE(box, nullptr);
    long index = 0;
    // The subpatcher hangs on the object inside the box and not on the box itself, hence the call
    // to jbox_get_object.
    auto *inner = static_cast<t_object *>(object_subpatcher(jbox_get_object(&box->b_ob), &index, nullptr));
    ASSERT_NE(inner, nullptr);
    t_symbol *key = gensym("defaults_test_key");
    long ac = 0;
    t_atom *av = nullptr;
    // Not set on inner, on its parent or globally, so the climb ends with -1.
    EXPECT_EQ(patcher_getdefault(inner, key, &ac, &av), -1);

    t_atom global = zov::longAtom(1), parent = zov::longAtom(2);
    // A null patcher means the global table, the last place searched.
    EXPECT_EQ(patcher_setdefault(nullptr, key, 1, &global), 0);
    EXPECT_EQ(patcher_getdefault(inner, key, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 1);
    sysmem_freeptr(av);

    EXPECT_EQ(patcher_setdefault(&top->ob, key, 1, &parent), 0);
    t_atom room[DEFAULTS_MAX_ATOMS];
    // With a pointer that is not null the call fills the caller's array and allocates nothing. The
    // room is therefore as large as the most atoms a default may have, and it is not freed.
    t_atom *mine = room;
    EXPECT_EQ(patcher_getdefault(inner, key, &ac, &mine), 0);
    EXPECT_EQ(mine, room) << "the caller's array is used";
    EXPECT_EQ(atom_getlong(room), 2);

    std::vector<t_atom> many(DEFAULTS_MAX_ATOMS + 1, zov::longAtom(3));
    EXPECT_EQ(patcher_setdefault(inner, key, static_cast<long>(many.size()), many.data()), -1);
    // The oversized set before this one left nothing on inner, and removal does not climb: it
    // gives -1 although the parent still has the key.
    EXPECT_EQ(patcher_removedefault(inner, key), -1);
    EXPECT_EQ(patcher_removedefault(&top->ob, key), 0);
    // The global value is removed as well. It would otherwise be found by the last lookup below,
    // and by later tests that use the same key.
    EXPECT_EQ(patcher_removedefault(nullptr, key), 0);
    EXPECT_EQ(patcher_getdefault(inner, key, &ac, &mine), -1);
    object_free(top);
}

TEST_F(ObjectDefaultsTest, ReadersOnOtherThreadsSeeWholeValuesWhileTheyChange)
{
    t_jbox *b = make(R"({"box":{"zovclass":"defaultstintbox","patching_rect":[0,0,20,20]}})");
    ASSERT_NE(b, nullptr);
    // Done before the reader starts, because the first and last components of the defined value,
    // 0.25 and 1, differ and would be counted as torn.
    setValue(defs, "defaultstintbox_tint", {0, 0, 0, 0});
    std::atomic<bool> stop{false};
    // The reader only counts; the result is checked on the main thread once the reader has been
    // joined.
    std::atomic<long> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            long ac = 0;
            t_atom *av = nullptr;
            // Tells after each call whether the array has to be freed by the caller, so the reader
            // frees it only when asked to.
            char mustfree = 0;
            if (defaults_attr_getvalueof(&b->b_ob, gensym("tint"), &ac, &av, &mustfree) == 0) {
                // Every value written below has four equal components.
                if (ac != 4 || atom_getfloat(av) != atom_getfloat(av + 3))
                    torn.fetch_add(1);
                if (mustfree)
                    sysmem_freeptr(av);
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // Runs through 0.0 to 0.9, so each write after the first differs from the one before it: i
        // = 17 gives 0.7 after 0.6. Each is a real change and not a repeat.
        const double v = (i % 10) / 10.0;
        setValue(defs, "defaultstintbox_tint", {v, v, v, v});
        // Every hundredth round, 20 times in all, the attribute is registered again, so that the
        // reader also meets this way of touching an entry.
        if (i % 100 == 0)
            defaults_register(class_findbyname(gensym("box"), gensym(kTintBox)), gensym("tint"));
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(ObjectDefaultsTest, BoxesSavedOnALoadingThreadReadTheDefaultsWhileTheMainThreadPaints)
{
    t_jpatcher *loaded = zovtest::patcherFromJson(
        R"({"patcher": {"boxes": [{"box": {"zovclass": "defaultstintbox", "patching_rect": [0, 0, 20, 20]}},)"
        R"({"box": {"zovclass": "defaultstintbox", "patching_rect": [0, 30, 20, 20], "tint": [1, 0, 0, 1]}}]}})");
    ASSERT_NE(loaded, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<long> saves{0}, wrong{0};
    // The loaded patcher is used by this thread alone until the join, while the main thread works
    // on the fixture's patcher. What the two have in common is the defaults.
    std::thread loader([&] {
        // Both loops wait for each other: this one runs until it is told to stop and has saved 20
        // times, the main one for at least 500 rounds and until it sees those 20 saves. A slow
        // thread thus cannot turn the test into one without overlap.
        while (!stop.load() || saves.load() < 20) {
            const std::string text = zovtest::savedText(loaded);
            // Only the box away from the default writes its tint.
            if (text.find("\"tint\"") == std::string::npos || text.find("\"tint\"") != text.rfind("\"tint\""))
                wrong.fetch_add(1);
            saves.fetch_add(1);
        }
    });
    t_class *c = class_findbyname(gensym("box"), gensym(kTintBox));
    for (int i = 0; i < 500 || saves.load() < 20; ++i) {
        t_jrgba colour{};
        jpatcher_getdefaultcolor(patcher, gensym("locked_bgcolor"), &colour);
        // Nothing in this test changes this colour, so any other red would mean that a lookup went
        // wrong while the other thread was saving.
        EXPECT_DOUBLE_EQ(colour.red, 0.88);
        if (i % 50 == 0)
            defaults_register(c, gensym("tint"));
    }
    stop = true;
    loader.join();
    EXPECT_EQ(wrong.load(), 0);
    // Freed only after the join, when the loader no longer saves from it.
    object_free(loaded);
}

} // namespace
