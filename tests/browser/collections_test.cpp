/* Collections: the objects and their files, the sources in order, writing, renaming and
   deleting, and hostile collection files. */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/collections.h"
#include "browser/searchseams.h"
#include "data/jsonreader.h"
#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/registration.h"
#include "object/classes.h"
#include "object/atomformats.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "searchtest.h"

namespace {

using zovtest::SearchTest;

class Collections : public SearchTest {
protected:
    // The base class prepares its part before the collections are installed, and the user's folder
    // is asked for last, so each test starts with the installed files and the current path.
    void SetUp() override
    {
        SearchTest::SetUp();
        installCollections();
        user = userCollections();
    }
    bool exists(const std::string &name) const { return std::filesystem::exists(user + "/" + name); }
    std::string user;
};

// A null array gives an empty list, so a failed query can be passed in directly.
std::vector<std::string> symbols(t_atomarray *array)
{
    std::vector<std::string> out;
    long ac = 0;
    t_atom *av = nullptr;
    if (array && atomarray_getatoms(array, &ac, &av) == 0)
        for (long i = 0; i < ac; ++i)
            out.push_back(atom_getsym(av + i)->s_name);
    return out;
}

// Reads the items through the collection's getcontents method. The array it returns belongs to the
// caller and is freed here, while the collection stays with whoever passed it in.
std::vector<std::string> contentsOf(t_collection *c)
{
    auto *items = static_cast<t_atomarray *>(object_method(c, gensym("getcontents")));
    std::vector<std::string> out;
    long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(items, &ac, &av);
    for (long i = 0; i < ac; ++i) {
        char *text = nullptr;
        long size = 0;
        // Each atom is turned into text by itself, so a file name with a space stays one entry.
        // Null and 0 going in let the call allocate the buffer, which is freed after the copy.
        atom_gettext(1, av + i, &size, &text, 2);
        // An item without text still takes a place in the result, so the sizes stay equal.
        out.push_back(text ? text : "");
        sysmem_freeptr(text);
    }
    object_free(items);
    return out;
}

/* A client that keeps the manager's notifications as "message name". */
std::vector<std::string> g_notes;
t_class *clientClass()
{
    // Made on the first call and kept, because the class is registered for the whole process while
    // the fixture is built anew for each test.
    static t_class *c = [] {
        t_class *made = class_new("collectiontestclient", nullptr, nullptr, sizeof(t_object), nullptr, ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(+[](t_object *, t_symbol *, t_symbol *message, void *, void *data) {
                            // The data is read as a symbol without a check, so this client may be
                            // attached only to a sender whose notifications carry one.
                            g_notes.push_back(std::string(message->s_name) + " " + static_cast<t_symbol *>(data)->s_name);
                            return 0L;
                        }),
                        "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

// A container counts as an entry of the list but not as a name. The list has three entries, and
// the one at index 2 is a container, yet getnames gives four names: containers are left out and
// the collections inside them are listed in their place. getnamed follows the same rule, so it
// finds "B" but not "Box".
TEST_F(Collections, FactoryListNamesAndContainers)
{
    t_collectionlist *list = nullptr;
    ASSERT_EQ(collectionlist_read("factory_content.json", zov::browser::factoryCollectionsFolder(), &list), 0);
    EXPECT_EQ(reinterpret_cast<long>(object_method(list, gensym("getsize"))), 3);
    // Index 3 is one past the last of three entries and gives null.
    EXPECT_EQ(object_method(list, gensym("getindex"), reinterpret_cast<void *>(3)), nullptr);
    long count = 0;
    t_symbol **names = nullptr;
    object_method(list, gensym("getnames"), &count, &names);
    std::vector<std::string> listed;
    for (long i = 0; i < count; ++i)
        listed.push_back(names[i]->s_name);
    // The array of names is the caller's to free; the symbols in it are not.
    sysmem_freeptr(names);
    EXPECT_EQ(listed, (std::vector<std::string>{"Factory Drums", "Drums", "A", "B"}));
    EXPECT_EQ(object_method(list, gensym("getnamed"), gensym("Box")), nullptr) << "a container is never found";
    EXPECT_EQ(object_method(list, gensym("getnamed"), gensym("Inner")), nullptr);
    auto *b = static_cast<t_collection *>(object_method(list, gensym("getnamed"), gensym("B")));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_method(b, gensym("gettype")), gensym("query"));
    auto *box = static_cast<t_collection *>(object_method(list, gensym("getindex"), reinterpret_cast<void *>(2)));
    EXPECT_EQ(object_clone(box), nullptr) << "a container has no copy";
    // The null argument is index 0, passed in the pointer-sized form that these untyped calls use.
    // The copy is a separate object and is freed on its own, before the list.
    auto *drums = static_cast<t_collection *>(object_clone(object_method(list, gensym("getindex"), nullptr)));
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(contentsOf(drums), (std::vector<std::string>{"kick.wav", "snare.wav"}));
    object_free(drums);

    t_dictionary *d = static_cast<t_dictionary *>(object_method(list, gensym("todictionary")));
    t_collectionlist *again = nullptr;
    // The method is called without a typed signature, so the short folder id is first widened to
    // pointer size and then passed as a pointer.
    ASSERT_EQ(reinterpret_cast<long>(object_method(list, gensym("write"), const_cast<char *>("copy.json"),
                                                   reinterpret_cast<void *>(static_cast<t_ptr_int>(
                                                       zov::browser::userCollectionsFolder(false))))),
              0);
    ASSERT_EQ(collectionlist_read("copy.json", zov::browser::userCollectionsFolder(false), &again), 0);
    t_dictionary *d2 = static_cast<t_dictionary *>(object_method(again, gensym("todictionary")));
    EXPECT_EQ(zovtest::readAll(user + "/copy.json").size() > 0, true);
    // A round trip through the file is compared by the number of top-level entries, not by their
    // content.
    EXPECT_EQ(dictionary_getentrycount(d), dictionary_getentrycount(d2));
    object_free(d);
    object_free(d2);
    object_free(again);
    object_free(list);

    // At this point list still holds the pointer freed above, so the null on the next line shows
    // that a failed read clears its result.
    EXPECT_NE(collectionlist_read("missing.json", zov::browser::factoryCollectionsFolder(), &list), 0);
    EXPECT_EQ(list, nullptr);
}

TEST_F(Collections, NamesComeFromFilesAndSourcesInOrder)
{
    // The lookup goes by the file's name, while getname gives the name written inside the file;
    // here the two differ.
    t_collection *foo = collection_getnamedinvol(nullptr, 0, gensym("Foo"));
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(object_method(foo, gensym("getname")), gensym("Bar")) << "listed as Foo, read as Bar";
    object_free(foo);

    t_atomarray *all = nullptr;
    ASSERT_EQ(collection_getallnames(&all, COLLECTION_SOURCE_USER | COLLECTION_SOURCE_FACTORY |
                                               COLLECTION_SOURCE_PACKAGES),
              0);
    const std::vector<std::string> names = symbols(all);
    object_free(all);
    // A position in the list, or the size of the list when the name is missing. Because of that,
    // the last of the three comparisons below also proves that "Pads" was found, and with it the
    // two names that come before it.
    const auto at = [&](const char *n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("Foo"), at("Factory Drums"));
    EXPECT_LT(at("Factory Drums"), at("Pads"));
    EXPECT_LT(at("Pads"), static_cast<long>(names.size()));
    EXPECT_EQ(at("Bar"), static_cast<long>(names.size())) << "the user's names come from the files";

    // The same name in several sources: the first chosen source wins.
    struct Case {
        long sources;
        const char *file;
    };
    // The sources are bits: 7 has all three, 6 drops the lowest and 4 leaves just the highest.
    // Each collection named "Drums" has a different first file, which shows the source that
    // answered.
    for (const Case &c : {Case{7, "a.wav"}, Case{6, "factory.wav"}, Case{4, "package.wav"}}) {
        t_collection *drums = collection_findnamed(gensym("Drums"), c.sources);
        ASSERT_NE(drums, nullptr);
        EXPECT_EQ(contentsOf(drums).front(), c.file);
        object_free(drums);
    }
    EXPECT_EQ(collection_findnamed(gensym("Nothing"), 7), nullptr);

    // From here on no source has a collection: the user's folder is emptied and the other two are
    // replaced by ones that give nothing.
    std::filesystem::remove_all(user);
    std::filesystem::create_directories(user);
    zov::browser::SearchSeams none{};
    none.factoryFolder = [] { return short(0); };
    none.packageSubpaths = [](const char *) { return linklist_new(); };
    zov::browser::setSearchSeams(none);
    // Non-null at first, so the null afterwards shows that the call writes its result even when it
    // answers -1.
    all = reinterpret_cast<t_atomarray *>(1);
    EXPECT_EQ(collection_getallnames(&all, 7), -1);
    EXPECT_EQ(all, nullptr);
}

TEST_F(Collections, DictionariesOfAllSources)
{
    t_atomarray *all = nullptr;
    ASSERT_EQ(collection_getall(&all, COLLECTION_SOURCE_FACTORY | COLLECTION_SOURCE_PACKAGES), 0);
    // Three entries from the factory list and two from the package, in one flat array. The listing
    // below has one container for the package instead.
    EXPECT_EQ(atomarray_getsize(all), 3 + 2);
    object_free(all);

    t_dictionary *listing = dictionary_new();
    // The -1 is not a failure here: the checks that follow expect all three arrays to be in the
    // dictionary.
    EXPECT_EQ(unibrowser_search_collection_getall(listing), -1);
    t_object *factory = nullptr, *mine = nullptr, *packages = nullptr;
    EXPECT_EQ(dictionary_getatomarray(listing, gensym("factory"), &factory), 0);
    EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray *>(factory)), 3);
    EXPECT_EQ(dictionary_getatomarray(listing, gensym("collections"), &mine), 0);
    EXPECT_GE(atomarray_getsize(reinterpret_cast<t_atomarray *>(mine)), 10);
    ASSERT_EQ(dictionary_getatomarray(listing, gensym("packages"), &packages), 0);
    ASSERT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray *>(packages)), 1);
    t_atom entry;
    atomarray_getindex(reinterpret_cast<t_atomarray *>(packages), 0, &entry);
    auto *package = reinterpret_cast<t_dictionary *>(atom_getobj(&entry));
    t_symbol *name = nullptr, *type = nullptr;
    dictionary_getsym(package, gensym("name"), &name);
    dictionary_getsym(package, gensym("type"), &type);
    EXPECT_EQ(name, gensym("Good Package"));
    EXPECT_EQ(type, gensym("container"));
    // The arrays read from the listing still belong to it, so this one call frees them as well.
    object_free(listing);
}

TEST_F(Collections, WritingRenamingAndDeleting)
{
    t_object *client = static_cast<t_object *>(object_alloc(clientClass()));
    // The client stands for any listener: attached to the manager, it records the notifications in
    // the order they arrive, and g_notes is cleared before each step so that a step is checked by
    // itself.
    t_object *manager = static_cast<t_object *>(gensym("##collectionmanager##")->s_thing);
    ASSERT_NE(manager, nullptr);
    object_attach_byptr(client, manager);
    g_notes.clear();

    t_atom file;
    atom_setsym(&file, gensym("new.wav"));
    t_collection *list = collection_new(gensym("Fresh"), COLLECTION_TYPE_FILELIST, 1, &file);
    t_collection *box = collection_new(gensym("Crate"), COLLECTION_TYPE_CONTAINER, 0, &file);
    const short folder = zov::browser::userCollectionsFolder(false);
    EXPECT_EQ(collection_write(list, folder), 0);
    EXPECT_TRUE(exists("Fresh.zovcoll"));
    EXPECT_EQ(collection_write(box, folder), 0);
    EXPECT_FALSE(exists("Crate.zovcoll")) << "a container is never written";
    // One note for two writes: writing the container answers 0 but makes neither a file nor a
    // notification.
    EXPECT_EQ(g_notes, std::vector<std::string>{"modified Fresh"});
    object_free(box);

    g_notes.clear();
    EXPECT_EQ(collection_renamenamed(gensym("Fresh"), gensym("Renamed")), 0);
    EXPECT_FALSE(exists("Fresh.zovcoll"));
    EXPECT_TRUE(exists("Renamed.zovcoll"));
    // The new name is announced before the old one is deleted, so a listener knows of "Renamed" by
    // the time it is told to drop "Fresh".
    EXPECT_EQ(g_notes, (std::vector<std::string>{"modified Renamed", "delete Fresh"}));
    t_collection *renamed = collection_getnamedinvol(nullptr, 0, gensym("Renamed"));
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(contentsOf(renamed), std::vector<std::string>{"new.wav"});
    object_free(renamed);

    // Refusals keep every file.
    struct Refusal {
        const char *from, *to;
    };
    // The refused names include one that differs only by case, the same name again, names with a
    // slash or backslash, and one with a leading dot. "Missing" has no file, and "Broken" has one
    // that does not read as a collection. Each must answer -1 and leave the files as they were.
    for (const Refusal &r : {Refusal{"Renamed", "renamed"}, Refusal{"Renamed", "Renamed"}, Refusal{"Box", "Crate"},
                             Refusal{"Missing", "X"}, Refusal{"Renamed", "../x"}, Refusal{"Renamed", "a/b"},
                             Refusal{"Renamed", ".hidden"}, Refusal{"Renamed", "a\\b"}, Refusal{"Broken", "Fixed"}}) {
        EXPECT_EQ(collection_renamenamed(gensym(r.from), gensym(r.to)), -1) << r.from << " -> " << r.to;
    }
    EXPECT_TRUE(exists("Renamed.zovcoll"));
    EXPECT_TRUE(exists("Box.zovcoll"));
    EXPECT_FALSE(exists("Crate.zovcoll"));

    g_notes.clear();
    EXPECT_EQ(collection_deletenamed(gensym("Renamed")), 0);
    EXPECT_FALSE(exists("Renamed.zovcoll"));
    EXPECT_EQ(g_notes, std::vector<std::string>{"delete Renamed"});
    // The first name was deleted just above, so a second delete fails. The others hold path parts
    // or are a bare extension, and the check below makes sure that "Drums" has not been removed by
    // way of them.
    for (const char *name : {"Renamed", "../collections/Drums", "Drums/..", ".zovcoll"})
        EXPECT_EQ(collection_deletenamed(gensym(name)), -1) << name;
    EXPECT_TRUE(exists("Drums.zovcoll"));

    t_collection *outside = collection_new(gensym("../escape"), COLLECTION_TYPE_FILELIST, 1, &file);
    EXPECT_EQ(outside, nullptr) << "a name that reaches another folder is no collection";

    // Detached while both objects are still alive, so the manager keeps no pointer to a freed
    // client.
    object_detach_byptr(client, manager);
    object_free(client);
    // The object lives apart from its file: it is still valid, and still has to be freed, after
    // the file was renamed and deleted.
    object_free(list);
}

TEST_F(Collections, UpdateFromADictionary)
{
    // Null and a dictionary without a "collections" entry are both refused with -1.
    EXPECT_EQ(collection_updatefromdictionary(nullptr), -1);
    t_dictionary *empty = dictionary_new();
    EXPECT_EQ(collection_updatefromdictionary(empty), -1);
    t_dictionary *d = dictionary_fromjson(
        "{\"collections\": [{\"name\": \"One\", \"type\": \"filelist\", \"contents\": [\"1.wav\"]}, 5, "
        "{\"name\": \"Two\", \"type\": \"query\", \"contents\": [\"kind:audio\"]}, "
        "{\"name\": \"Three\", \"type\": \"container\", \"contents\": []}, {\"name\": \"/etc/x\", \"type\": "
        "\"filelist\", \"contents\": [\"x\"]}]}");
    ASSERT_NE(d, nullptr);
    // Entries are judged one by one, and the answer is 0 even when some are passed over. The
    // number 5 is no collection, but "Two" after it is still written; "Three" is a container and
    // gets no file.
    EXPECT_EQ(collection_updatefromdictionary(d), 0);
    EXPECT_TRUE(exists("One.zovcoll"));
    EXPECT_TRUE(exists("Two.zovcoll"));
    EXPECT_FALSE(exists("Three.zovcoll"));
    object_free(d);
    object_free(empty);
}

TEST_F(Collections, HostileFilesGiveNothingAndNoCrash)
{
    // Both files are in the user's folder but cannot be read as a collection, which gives null and
    // not a half-filled object.
    for (const char *name : {"Broken", "Types"})
        EXPECT_EQ(collection_getnamedinvol(nullptr, 0, gensym(name)), nullptr) << name;
    t_collection *quotes = collection_getnamedinvol(nullptr, 0, gensym("Quotes"));
    ASSERT_NE(quotes, nullptr);
    EXPECT_STREQ(static_cast<t_symbol *>(object_method(quotes, gensym("getname")))->s_name, "it's \"q\"");
    object_free(quotes);

    // One flat list of 100000 files, "f0.wav" to "f99999.wav"; the comma goes before each item but
    // the first.
    std::string many = "{\"name\": \"Many\", \"type\": \"filelist\", \"contents\": [";
    for (int i = 0; i < 100000; ++i)
        many += (i ? ",\"f" : "\"f") + std::to_string(i) + ".wav\"";
    writeText(user + "/Many.zovcoll", many + "]}");
    std::string deep = "{\"name\": \"Deep\", \"type\": \"container\", \"contents\": [";
    std::string close = "]}";
    // Each turn opens one more container and adds its closing to the other string, so the joined
    // text is balanced. With the outermost that makes 2001 containers, and as each is an object
    // with an array in it, 4002 levels of JSON.
    for (int i = 0; i < 2000; ++i) {
        deep += "{\"name\": \"d\", \"type\": \"container\", \"contents\": [";
        close += "]}";
    }
    writeText(user + "/Deep.zovcoll", deep + close);
    t_collection *m = collection_getnamedinvol(nullptr, 0, gensym("Many"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(contentsOf(m).size(), 100000u);
    object_free(m);
    t_collection *d = collection_getnamedinvol(nullptr, 0, gensym("Deep"));
    // The deep file must load and not be refused, so both the reading and the freeing are tried at
    // that depth.
    ASSERT_NE(d, nullptr);
    object_free(d);
    t_atomarray *all = nullptr;
    // Reads the whole user's folder with the unreadable, the huge and the deep file in it: a bad
    // file must not make the call fail for the others.
    EXPECT_EQ(collection_getall(&all, COLLECTION_SOURCE_USER), 0);
    object_free(all);
}

} // namespace
