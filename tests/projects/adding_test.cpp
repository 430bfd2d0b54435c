/*
 * Exercises how items get into a project (a new file, an existing one, a drop, a drag) and how a
 * project leaves as a device file and is read back. Replaced dialog panels answer from file-level
 * variables: a test sets a name and folder, sends the project a command or method by symbol, then
 * checks the item list, the disk or the console. An answer must be set before the call that opens
 * the dialog, and it stays in force until it is changed. Drags work in a similar way, with
 * replaced accessor functions that read a plain struct.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "files/devicefiles.h"
#include "data/dictionary.h"
#include "patcher/patcher.h"
#include "files/filedialogs.h"
#include "files/fileoperations.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/commands.h"
#include "patcher/dragobject.h"
#include "projectstest.h"
#include "testatoms.h"

namespace {

using zovtest::folderId;
using zovtest::real;

/* The save panel as the user answers it: the name typed (empty: cancelled) in the folder
   chosen (0: the folder the dialog started in). What it was offered is kept. */
std::string g_typed;
short g_typedFolder = 0;
std::string g_suggested;
short g_started = 0;
// The arguments that bring the offer also carry the answer, so the offer is recorded before name
// is overwritten, and on a cancel too. Returns 1 for cancelled, with name and path left as they
// came, and 0 for accepted.
long typeName(char *name, short *path, uint32_t *, const uint32_t *, long, short start, const char *, const char *,
              long)
{
    g_suggested = name;
    g_started = start;
    if (g_typed.empty())
        return 1;
    // The bound relies on the caller's buffer holding MAX_PATH_CHARS characters; a longer name is
    // cut and still ends in a null.
    std::snprintf(name, MAX_PATH_CHARS, "%s", g_typed.c_str());
    *path = g_typedFolder ? g_typedFolder : start;
    return 0;
}

// The open panel's answer, where an empty name means cancelled. Folder 0 is passed on as it is,
// with no fallback to the start folder as in typeName, so a test that picks a file must set the
// folder too.
std::string g_picked;
short g_pickedFolder = 0;
long pickFile(char *name, short *path, uint32_t *, const uint32_t *, long, short, const char *, const char *)
{
    if (g_picked.empty())
        return 1;
    std::snprintf(name, MAX_PATH_CHARS, "%s", g_picked.c_str());
    *path = g_pickedFolder;
    return 0;
}

class ProjectAdding : public zovtest::ProjectsTest {
protected:
    // The answers are globals that outlive a test, so they are cleared here: a name left by an
    // earlier test would turn an expected cancel into an accepted dialog.
    void SetUp() override
    {
        ProjectsTest::SetUp();
        zov::files::DialogPanels panels;
        panels.saveFile = &typeName;
        panels.openFile = &pickFile;
        zov::files::setDialogPanels(panels);
        g_typed.clear();
        g_typedFolder = 0;
        g_suggested.clear();
        g_started = 0;
        g_picked.clear();
        g_pickedFolder = 0;
    }
    // Empty panels and seams take this file's functions out again, so that a later fixture does
    // not get its answers from here. The seams are reset after each test, although only the drag
    // test sets them.
    void TearDown() override
    {
        zov::files::setDialogPanels({});
        zov::patcher::setDragSeams({});
        ProjectsTest::TearDown();
    }
    // Turns a real path into the path text that the drop methods are given: the parent folder
    // becomes a folder id, and path_topathname joins that id with the last component.
    static std::string pathName(const std::string &realPath)
    {
        std::filesystem::path p(realPath);
        char text[MAX_PATH_CHARS] = {};
        path_topathname(folderId(p.parent_path().string()), p.filename().c_str(), text);
        return text;
    }
    // An empty file name makes path_topathname give the folder itself. Tests append "/name" to the
    // result to build paths of files that do not exist.
    static std::string folderName(const std::string &realFolder)
    {
        char text[MAX_PATH_CHARS] = {};
        path_topathname(folderId(realFolder), "", text);
        return text;
    }
    // Goes through object_handlecommand with no arguments and gives back its error code. That code
    // is ZOV_ERR_NONE for a cancelled dialog and a refused name as well, so the outcome has to be
    // read from the items, the disk and the console.
    static t_zov_err command(t_project *x, const char *name)
    {
        return object_handlecommand(&x->ob, gensym(name), 0, nullptr, nullptr);
    }
};

/* A new file is offered a name nothing in the folder or the project has, lands in the folder of
   the category that takes its kind, and is a real patcher when it is one. */
TEST_F(ProjectAdding, ANewFileIsMadeInItsCategorysFolderUnderAFreeName)
{
    // New File.zovpat lies on disk but is not an item, so it is the folder alone that makes the
    // name taken and moves the suggestion on to "New File 1.zovpat".
    std::string own = zovtest::ProjectsTest::projectFolder("P", {{"patchers/New File.zovpat", "{}"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);

    g_typed = "song.zovpat";
    // The last argument chooses the action: 1 asks for a new file in the category, while 0, used
    // further down, asks for an existing one.
    object_method(x, gensym("headercontextualmenuresult"), project_getcategory(0), reinterpret_cast<void *>(1));
    EXPECT_EQ(g_suggested, "New File 1.zovpat");
    EXPECT_EQ(g_started, folderId(real(own + "/patchers")));
    std::string made = zovtest::readFile(real(own + "/patchers/song.zovpat"));
    // A new patcher gets starting content, unlike the text file below, which is made empty.
    EXPECT_NE(made.find("\"patcher\""), std::string::npos) << made;
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"patchers/song.zovpat"}));
    EXPECT_EQ(item(x, "song.zovpat")->toplevel, 1);

    // Typed straight into the project folder, a text file goes to its own category's folder,
    // and an existing file of that name is emptied.
    zovtest::writeFile(real(own + "/data/notes.txt"), "old words");
    g_typed = "notes.txt";
    EXPECT_EQ(command(x, "addnewfile"), ZOV_ERR_NONE);
    // g_typedFolder is 0, so the panel answers with this start folder. The file still has to end
    // up in data, which is why the project folder is checked for a stray notes.txt.
    EXPECT_EQ(g_started, folderId(real(own)));
    EXPECT_EQ(zovtest::readFile(real(own + "/data/notes.txt")), "");
    EXPECT_FALSE(std::filesystem::exists(real(own + "/notes.txt")));
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"patchers/song.zovpat", "data/notes.txt"}));
}

TEST_F(ProjectAdding, ANewFileUnderAnUnsafeNameOrCancelledMakesNothing)
{
    std::string own = zovtest::ProjectsTest::projectFolder("P");
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    // The empty name is a cancel and must stay silent. The other three reach the project and are
    // refused with a message, since each is more than a plain file name: a parent link, a path
    // with a folder, a leading backslash.
    for (const char *typed : {"", "..", "a/b.txt", "\\x.txt"}) {
        // Cleared for each name, so that a message from the round before cannot satisfy this one.
        zov::ConsoleSink::instance().clear();
        g_typed = typed;
        g_typedFolder = folderId(real(own));
        EXPECT_EQ(command(x, "addnewfile"), ZOV_ERR_NONE);
        EXPECT_TRUE(itemsOf(x).empty()) << typed;
        const std::vector<std::string> posted = consoleTexts();
        if (*typed)
            EXPECT_NE(std::find(posted.begin(), posted.end(), std::string("could not create file ") + typed),
                      posted.end())
                << typed;
        else
            EXPECT_TRUE(posted.empty());
    }
    // Walks the whole tree, because "a/b.txt" could have landed in a subfolder. Folders may exist,
    // files may not.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(real(own)))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

TEST_F(ProjectAdding, AnExistingFileIsAddedAtTheEndOfItsCategory)
{
    std::string own = zovtest::ProjectsTest::projectFolder("P", {{"data/a.txt", "a"}});
    std::string elsewhere = base + "/elsewhere";
    zovtest::makeFolders(real(elsewhere));
    zovtest::writeFile(real(elsewhere + "/b.txt"), "b");
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    // An index of -1 appends. The null last argument means that the new item is not wanted back;
    // the export test passes a pointer there to receive it.
    project_add_file(x, "a.txt", folderId(real(own + "/data")), -1, nullptr);
    g_picked = "b.txt";
    g_pickedFolder = folderId(real(elsewhere));
    object_method(x, gensym("headercontextualmenuresult"), project_getcategory(3), reinterpret_cast<void *>(0));
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"data/a.txt", "data/b.txt"}));
    g_picked.clear();
    EXPECT_EQ(command(x, "addexistingfile"), ZOV_ERR_NONE);
    EXPECT_EQ(itemsOf(x).size(), 2u) << "cancelled: nothing added";
}

TEST_F(ProjectAdding, DroppedFilesAndFoldersBecomeItemsOfTheCategoriesThatTakeThem)
{
    std::string own = zovtest::ProjectsTest::projectFolder("P");
    std::string drop = base + "/drop";
    // One file at the top, one a folder deeper and one hidden: dropping the single folder then
    // shows both that the walk goes down and that the dot file is left out.
    zovtest::makeFolders(real(drop + "/inner"));
    zovtest::writeFile(real(drop + "/tune.wav"), "RIFF");
    zovtest::writeFile(real(drop + "/inner/notes.txt"), "n");
    zovtest::writeFile(real(drop + "/.hidden"), "h");
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    t_projectcategory *media = project_getcategory(1);

    // Packs the paths as symbol atoms and asks candropfiles about them. The flag and the count
    // travel through object_method as pointers, and the answer comes back as one, hence the casts.
    // The atoms live until the call has returned.
    auto can = [&](t_projectcategory *category, long flag, std::vector<std::string> paths) {
        std::vector<t_atom> atoms;
        for (const std::string &p : paths)
            atoms.push_back(zovtest::symbolAtom(p.c_str()));
        return reinterpret_cast<t_ptr_int>(object_method(x, gensym("candropfiles"), category,
                                                         reinterpret_cast<void *>(flag),
                                                         reinterpret_cast<void *>(atoms.size()), atoms.data()));
    };
    const std::string wav = pathName(real(drop + "/tune.wav")), txt = pathName(real(drop + "/inner/notes.txt"));
    EXPECT_EQ(can(nullptr, 1, {txt}), 1) << "without a category the flag decides";
    EXPECT_EQ(can(nullptr, 0, {wav}), 0);
    // An empty list holds nothing that media could refuse, so the answer is yes even with the flag
    // at 0.
    EXPECT_EQ(can(media, 0, {}), 1);
    EXPECT_EQ(can(media, 0, {wav}), 1);
    // One file that does not fit refuses the whole list, though the wav alone was accepted just
    // above.
    EXPECT_EQ(can(media, 0, {wav, txt}), 0) << "media does not take a text file";
    // The extension would suit media, so it is the missing file that makes the answer no.
    EXPECT_EQ(can(media, 0, {folderName(real(drop)) + "/missing.wav"}), 0);

    t_atom folder = zovtest::symbolAtom(folderName(real(drop)).c_str());
    // Dropping a folder is more lenient than the question above: notes.txt does not fit media, yet
    // it is not refused but goes to data, the category that takes it.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, gensym("dropfiles"), media, reinterpret_cast<void *>(0),
                                                        reinterpret_cast<void *>(1), &folder)),
              1);
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"media/tune.wav", "data/notes.txt"}));
    // The folder exists but the file does not, so the call answers 0 where the drop above answered
    // 1.
    t_atom nowhere = zovtest::symbolAtom((folderName(real(drop)) + "/none.txt").c_str());
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, gensym("dropfiles"), nullptr, reinterpret_cast<void *>(0),
                                                        reinterpret_cast<void *>(1), &nowhere)),
              0);
}

/* A drag as the editing layer's drag object describes it: items of a role, a source, a name. */
struct Drag {
    std::vector<std::string> roles;
    t_object *source;
    std::string name;
};
long matchRole(t_object *drag, t_symbol *role)
{
    const auto *d = reinterpret_cast<Drag *>(drag);
    return std::find(d->roles.begin(), d->roles.end(), role->s_name) != d->roles.end();
}
// The item number is ignored here and in nameOf, so a Drag describes a single item.
t_object *sourceOf(t_object *drag, long) { return reinterpret_cast<Drag *>(drag)->source; }
// The pointer belongs to the string inside the Drag and is valid only while that struct lives
// unchanged; the tests keep each Drag on the stack across the call.
const char *nameOf(t_object *drag, long) { return reinterpret_cast<Drag *>(drag)->name.c_str(); }

/* An object dragged from another window, carrying its role. */
struct Source {
    // Has to stay the first member, since the memory from object_alloc is used both as a t_object
    // and as a Source.
    t_object ob;
    t_symbol *dragrole;
};
t_object *newSource(const char *role)
{
    // The static makes and registers the class on the first call only; later calls just allocate
    // another object of it.
    static t_class *c = [] {
        t_class *made = class_new("projects_test_dragsource", nullptr, nullptr, sizeof(Source), nullptr, 0);
        // Published by its offset, so the role can be looked up by name on an object whose struct
        // the reader does not know.
        class_addattr(made, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(Source, dragrole)));
        class_register(gensym("nobox"), made);
        return made;
    }();
    auto *s = static_cast<Source *>(object_alloc(c));
    s->dragrole = gensym(role);
    return &s->ob;
}

TEST_F(ProjectAdding, DraggedItemsMoveWithinTheViewAndComeInFromElsewhere)
{
    // From here on a plain Drag is passed where a drag object is expected. It has no object
    // header, so it may be read through these three functions only.
    zov::patcher::setDragSeams({&matchRole, &sourceOf, &nameOf});
    std::string own = zovtest::ProjectsTest::projectFolder("P", {{"data/a.txt", "a"}, {"data/b.txt", "b"}, {"data/c.txt", "c"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        project_add_file(x, name, folderId(real(own + "/data")), -1, nullptr);
    t_object *view = newSource("textfile");
    // Makes this object the project's own view, so that a drag from it is a move inside the
    // project and one from any other source comes from elsewhere.
    x->projectview = view;
    t_projectcategory *patchers = project_getcategory(0), *data = project_getcategory(3);
    auto accepts = [&](t_projectcategory *category, Drag &d) {
        return reinterpret_cast<t_ptr_int>(object_method(x, gensym("item_acceptsdrag"), category, nullptr, &d));
    };
    auto drop = [&](t_projectcategory *category, long index, Drag &d) {
        return reinterpret_cast<t_ptr_int>(
            object_method(x, gensym("item_dragdrop"), category, reinterpret_cast<void *>(index), &d));
    };

    // The case differs from c.txt on purpose: the drag must find the existing item, which keeps
    // its own spelling, and not add a fourth.
    Drag move{{"textfile"}, view, "C.TXT"};
    EXPECT_EQ(accepts(data, move), 1);
    EXPECT_EQ(accepts(patchers, move), 0) << "patchers take patchers only";
    EXPECT_EQ(accepts(nullptr, move), 1) << "some category takes it";
    // c.txt stood at index 2. Dropped at 0 it goes before the item there, so a, b, c becomes c, a,
    // b.
    EXPECT_EQ(drop(data, 0, move), 1);
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"data/c.txt", "data/a.txt", "data/b.txt"}));

    t_object *outside = newSource("patcher");
    Drag in{{"patcher"}, outside, "synth.zovpat"};
    // Neither a category nor a usable index is given: the role leads to patchers, which is still
    // empty, and index 5 past its end does no harm.
    EXPECT_EQ(drop(nullptr, 5, in), 1);
    t_dataspec *synth = item(x, "synth.zovpat");
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->kind, gensym("patcher"));
    EXPECT_EQ(synth->isexplicit, 1);
    // This test writes no synth.zovpat to disk, so the item is entered by its name and kind and is
    // not local.
    EXPECT_EQ(synth->local, 0);
    EXPECT_EQ(synth->toplevel, 1) << "the first item of patchers";

    Drag again{{"textfile"}, outside, "a.txt"};
    // The list is c, a, b. An a.txt from outside dropped at index 0 is placed after item 0, where
    // the move within the view went before it, and the old entry does not remain as a second one.
    EXPECT_EQ(drop(data, 0, again), 1);
    // synth.zovpat came in later than the data items but is listed first, because the list goes by
    // category before it goes by position.
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"patchers/synth.zovpat", "data/c.txt", "data/a.txt", "data/b.txt"}))
        << "one item of that name, after the index";

    // A dragged name has to be a single file name; a parent link, a folder in front or no name at
    // all gives 0.
    for (const char *bad : {"../a.txt", "a/b.txt", ""}) {
        Drag unsafe{{"textfile"}, outside, bad};
        EXPECT_EQ(drop(data, -1, unsafe), 0) << bad;
    }
    EXPECT_EQ(itemsOf(x).size(), 4u);

    t_symbol *name = nullptr, *kind = nullptr;
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, gensym("getdragdescription"), data,
                                                        reinterpret_cast<void *>(0), &name, &kind)),
              1);
    EXPECT_EQ(name, gensym("c.txt"));
    EXPECT_EQ(kind, gensym("textfile"));
    // data holds three items, at 0 to 2, so there is nothing at index 9 to describe.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, gensym("getdragdescription"), data,
                                                        reinterpret_cast<void *>(9), &name, &kind)),
              0);
    // Cleared before the view is freed, or the project would be left pointing at a dead object.
    x->projectview = nullptr;
    object_free(view);
    object_free(outside);
}

/* The blocks of a device file in order, as the device loader reads them. */
std::vector<std::pair<std::string, std::string>> deviceBlocks(const std::string &name, short folder)
{
    std::vector<std::pair<std::string, std::string>> blocks;
    t_filehandle fh = nullptr;
    if (path_opensysfile(name.c_str(), folder, &fh, PATH_READ_PERM) != 0)
        return blocks;
    for (;;) {
        uint32_t tag = 0, length = 0;
        t_handle data = nullptr;
        if (loader_loadazvd_nextblock_oftype(fh, &tag, &length, &data) != 0)
            break;
        // Copied by length and not as a C string, so a closing null stays in the text; the check
        // of the "anno" block counts on it. The copy must come before the handle is freed.
        blocks.push_back({zovtest::typeText(tag), std::string(*data, length)});
        sysmem_freehandle(data);
    }
    sysfile_close(fh);
    return blocks;
}

/* The export loads the top-level patcher, embeds a device project made from the project in it
   and writes it into a device file of the project's kind; loading that device file gives a
   patcher holding the project again, which it saves once more. */
TEST_F(ProjectAdding, TheDeviceExportCarriesTheProjectAndTheDeviceLoaderReadsItBack)
{
    const std::string patcher = zovtest::patcherText({"notes.txt"});
    std::string own = zovtest::ProjectsTest::projectFolder("Synth", {{"a.zovpat", patcher}, {"notes.txt", "n"}});
    t_project *x = newProject("Synth", own);
    ASSERT_NE(x, nullptr);
    t_dataspec *top = nullptr;
    project_add_file(x, "a.zovpat", folderId(real(own)), -1, &top);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->toplevel, 1);
    x->azvdtype = zovtest::code("iiii");
    x->browsertext = gensym("warm pad");
    const short out = folderId(real(base));

    // g_typed is still empty, so the panel cancels. That is no error: the answer is 0, and no file
    // appears.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, gensym("exportazvd_internal"))), 0) << "cancelled";
    EXPECT_EQ(g_suggested, "Synth.azvd");
    EXPECT_FALSE(path_exists(out, "Synth.azvd"));

    g_typed = "Synth.azvd";
    g_typedFolder = out;
    zovtest::writeFile(real(base + "/Synth.azvd"), std::string(5000, 'x')); // replaced, nothing left over
    EXPECT_EQ(object_handlecommand(&x->ob, gensym("exportazvd"), 0, nullptr, nullptr), ZOV_ERR_NONE);
    const auto blocks = deviceBlocks("Synth.azvd", out);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], (std::pair<std::string, std::string>{"ampf", "iiii"}));
    EXPECT_EQ(blocks[1], (std::pair<std::string, std::string>{"anno", std::string("warm pad") + '\0'}));
    EXPECT_EQ(blocks[2].first, "ptch");
    const std::string &text = blocks[2].second;
    // Each of the three blocks starts with a tag and a length of 4 bytes each, 24 in all. The kind
    // adds 4 and "warm pad" with its null 9, which makes 37, the same as 20 + 8 + 9. Old bytes
    // left at the end would break this sum.
    EXPECT_EQ(zovtest::readFile(real(base + "/Synth.azvd")).size(), text.size() + 20 + 8 + 9);
    EXPECT_NE(text.find("\"notes.txt\""), std::string::npos) << "the patcher itself: " << text;
    EXPECT_NE(text.find("\"project\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"browsertext\" : \"warm pad\""), std::string::npos) << text;
    // The search text has no closing quote, so it would also find a longer name that begins with
    // Synth.
    EXPECT_EQ(text.find("\"name\" : \"Synth"), std::string::npos) << "a device project is named by its device";

    // Read back: the device patcher holds a device project with the settings it was written with.
    t_object *device = zov::files::loadDeviceFile("Synth.azvd", out);
    ASSERT_NE(device, nullptr);
    auto *project = reinterpret_cast<t_project *>(object_attr_getobj(device, gensym("project")));
    ASSERT_NE(project, nullptr);
    EXPECT_NE(project, x);
    EXPECT_EQ(project_is_device(project), 1);
    EXPECT_EQ(project->browsertext, gensym("warm pad"));
    EXPECT_EQ(project->azvdtype, zovtest::code("iiii"));
    t_dictionary *again = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher *>(device), again), ZOV_ERR_NONE);
    // Both point into the dictionary again, so they are used before it is freed and are not freed
    // themselves.
    t_object *inner = nullptr, *saved = nullptr;
    ASSERT_EQ(dictionary_getdictionary(again, gensym("patcher"), &inner), ZOV_ERR_NONE);
    EXPECT_EQ(dictionary_getdictionary(reinterpret_cast<t_dictionary *>(inner), gensym("project"), &saved), ZOV_ERR_NONE)
        << "saved again with the patcher";
    object_free(again);
    object_free(device);

    // Without browser text there is no annotation; a name that is not one component is refused.
    x->browsertext = gensym("");
    x->azvdtype = zovtest::code("mmmm");
    // The panel still answers Synth.azvd, so this replaces the file with three blocks; an
    // annotation surviving from it would make the count 3.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, gensym("exportazvd_internal"))), 0);
    const auto plain = deviceBlocks("Synth.azvd", out);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0], (std::pair<std::string, std::string>{"ampf", "mmmm"}));
    EXPECT_EQ(plain[1].first, "ptch");
    zov::ConsoleSink::instance().clear();
    g_typed = "../Synth.azvd";
    // A refused name is a failure and gives -1, unlike the cancel at the start, which gave 0.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, gensym("exportazvd_internal"))), -1);
    const std::vector<std::string> posted = consoleTexts();
    ASSERT_FALSE(posted.empty());
    EXPECT_NE(posted[0].find("Could not open ../Synth.azvd for writing"), std::string::npos) << posted[0];
}

} // namespace
