/*
 * Gives loader tests a probe object and a private folder to load patchers from. A probe appends a
 * record of its creation, and later the messages it hears, to two process-wide lists; the fixture
 * empties both before a test starts, so a test reads only its own entries. Patchers opened through
 * the fixture are collected and freed at tear-down, before the folder is deleted. The layers must
 * be started and the probe class registered before a text with a loadprobe box is loaded.
 */
#include "loadertest.h"

#include <filesystem>

#include "box/jbox.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "files/devicefiles.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "messaging/classicports.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zovtest {

namespace {

struct Probe {
    t_object ob;
    t_symbol *name;
    t_outlet *out;
};

void *probeNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<Probe *>(object_alloc(class_findbyname(gensym("box"), gensym("loadprobe"))));
    if (!x)
        return nullptr;
    ProbeRecord r;
    r.object = &x->ob;
    // A first argument that is not a symbol, such as 5, leaves the name empty but is still kept in
    // args. The name is a symbol either way, so the message handlers read s_name without a null
    // check.
    x->name = argc > 0 && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : gensym("");
    r.name = x->name->s_name;
    r.args.assign(argv, argv + argc);
    r.patcher = static_cast<t_object *>(gensym("#P")->s_thing);
    if (t_dictionary *info = fileutils_get_azvd_info())
        dictionary_getlong(info, gensym("azvdtype"), &r.azvdtype);
    // The record copies the name and the atoms, but its object and patcher pointers are borrowed:
    // they must not be followed once the patcher is freed.
    probes().push_back(r);
    x->out = outlet_new(x, nullptr);
    return x;
}

void probeLoadbang(Probe *x) { probeEvents().push_back(std::string("loadbang ") + x->name->s_name); }

void probeInt(Probe *x, t_atom_long n)
{
    // Logged before the outlet fires, so a chain reads in signal order: 3 sent into a, corded to
    // b, gives "a 3" and then "b 3".
    probeEvents().push_back(std::string(x->name->s_name) + " " + std::to_string(n));
    outlet_int(x->out, n);
}

void registerProbe()
{
    t_class *c = class_new("loadprobe", zov::asMethod(&probeNew), nullptr, sizeof(Probe), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&probeLoadbang), "loadbang", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&probeInt), "int", ATOM_LONG, 0);
    class_register(gensym("box"), c);
}

} // namespace

std::vector<ProbeRecord> &probes()
{
    static std::vector<ProbeRecord> records;
    return records;
}

std::vector<std::string> &probeEvents()
{
    static std::vector<std::string> events;
    return events;
}

std::string patcherText(const std::vector<std::string> &texts, const std::vector<Cord> &cords)
{
    std::string s = R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)";
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string id = "obj-" + std::to_string(i + 1);
        // The text goes into the JSON as it stands, so a quote or backslash in it must come
        // already escaped. Box i sits at x = 20 + 30 * i: the second box is "obj-2" at 50.0.
        s += (i ? ", " : "") + std::string(R"({"box": {"id": ")") + id +
             R"(", "zovclass": "newobj", "numinlets": 1, "numoutlets": 1, "patching_rect": [)" +
             std::to_string(20 + 30 * i) + R"(.0, 20.0, 80.0, 22.0], "text": ")" + texts[i] + "\"}}";
    }
    s += R"(], "lines": [)";
    for (size_t i = 0; i < cords.size(); ++i) {
        const Cord &c = cords[i];
        // Cord {1, 0, 2, 0} becomes source ["obj-1", 0] and destination ["obj-2", 0].
        s += (i ? ", " : "") + std::string(R"({"patchline": {"source": ["obj-)") + std::to_string(c.from) + "\", " +
             std::to_string(c.outlet) + R"(], "destination": ["obj-)" + std::to_string(c.to) + "\", " +
             std::to_string(c.inlet) + "]}}";
    }
    return s + "]}}";
}

std::vector<t_object *> heldObjects(t_object *patcher)
{
    long count = 0;
    t_atom *boxes = nullptr;
    std::vector<t_object *> held;
    if (jpatcher_getboxes(reinterpret_cast<t_jpatcher *>(patcher), &count, &boxes) != ZOV_ERR_NONE)
        return held;
    for (long i = 0; i < count; ++i)
        held.push_back(jbox_get_object(static_cast<t_object *>(atom_getobj(boxes + i))));
    // Only the array of box atoms is freed here; the boxes and the objects they hold stay with the
    // patcher.
    sysmem_freeptr(boxes);
    return held;
}

void startLoaderLayers()
{
    startPatcherLayers();
    // Several suites run this set-up in one process, so the flag keeps the class from being
    // registered again.
    static bool registered = false;
    if (!registered) {
        registered = true;
        registerProbe();
    }
}

void writeCyclicAbstractions(const std::string &realFolder)
{
    writeFile(realFolder + "/cyc_a.zovpat", patcherText({"cyc_b", "loadprobe a"}));
    writeFile(realFolder + "/cyc_b.zovpat", patcherText({"cyc_a #1", "loadprobe b"}));
}

namespace {

void saveAndFree(t_object *made, const std::string &text)
{
    if (!made)
        return;
    // A file of old text may make an object of any class: it is the caller's all the same.
    if (jpatcher_is_patcher(made)) {
        // The saved bytes are thrown away: only the result of saving counts.
        t_handle h = sysmem_newhandle(0);
        EXPECT_EQ(jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(made), h), ZOV_ERR_NONE) << text;
        sysmem_freehandle(h);
    }
    object_free(made);
}

} // namespace

void loadSaveAndFree(const std::string &text)
{
    saveAndFree(static_cast<t_object *>(lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size()))),
                text);
    // Checked after the free, so a count left raised by loading, saving or freeing shows up here,
    // before the second load could blur it.
    ASSERT_EQ(g_loader_inlowload, 0) << text;
    ASSERT_EQ(g_jpatcher_loaddepth, 0) << text;
    // The same bytes as a file: the loader then tells the kind from the file, old text included.
    static const std::string folder = [] {
        const std::string made = real("/Users/someone/loadedfiles");
        makeFolders(made);
        return made;
    }();
    writeFile(folder + "/loaded.zovpat", text);
    saveAndFree(static_cast<t_object *>(fileload("loaded.zovpat", folderId(folder))), text);
    ASSERT_EQ(g_loader_inlowload, 0) << text;
    ASSERT_EQ(g_jpatcher_loaddepth, 0) << text;
}

void LoaderTest::SetUpTestSuite() { startLoaderLayers(); }

void LoaderTest::SetUp()
{
    PatcherTest::SetUp();
    probes().clear();
    probeEvents().clear();
    previousDefault = path_getdefault();
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    base = real("/Users/someone/loader/") + info->test_suite_name() + "." + info->name();
    // Clears what an interrupted earlier run of the same test may have left; the folder must exist
    // again before its id is taken.
    std::filesystem::remove_all(base);
    makeFolders(base);
    folder = folderId(base);
}

void LoaderTest::TearDown()
{
    // Frees in reverse order of opening, so a later patcher goes before those it was opened after.
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
        object_free(*it);
    opened.clear();
    if (onSearchPath)
        path_removepath(folder);
    path_setdefault(previousDefault, 0);
    std::filesystem::remove_all(base);
}

void LoaderTest::write(const std::string &name, const std::string &text) { writeFile(base + "/" + name, text); }

t_object *LoaderTest::open(const std::string &name) { return keep(fileload(name.c_str(), folder)); }

void LoaderTest::addFolderToSearchPath()
{
    path_addpath(folder, 0, 0);
    onSearchPath = true;
}

t_object *LoaderTest::keep(void *patcher)
{
    // A failed load is not stored but still returned, so the test can check for null. A kept
    // patcher must not be freed by the test as well.
    if (patcher)
        opened.push_back(static_cast<t_object *>(patcher));
    return static_cast<t_object *>(patcher);
}

} // namespace zovtest
