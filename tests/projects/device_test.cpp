/*
 * Checks projects that belong to a device: when a project counts as one, how its folder name and
 * development path are derived, and when freezing it is refused. A small object with a store plays
 * the device patcher, and what lies in that store under "##azvd##", "##plugdevice##" and "vol"
 * tells the project about its owner. The tests fill the store first, then make a memory project
 * and tie it to the owner. Owners are kept in a list so that they outlive their projects.
 */
#include <gtest/gtest.h>

#include "files/devicefilewriter.h"
#include "files/filehandle.h"
#include "files/fileoperations.h"
#include "files/pathtable.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objectstore.h"
#include "projectstest.h"

namespace {

using zovtest::folderId;
using zovtest::real;

/* A device patcher as far as device projects look at it: an object with a store. */
struct Holder {
    t_object ob;
    // The object store hangs on this field. holderClass registers its offset, which is how
    // object_obex_store finds it.
    void *store;
};

// Holder and host device share one layout and differ only in the class name, so a test can tell
// whether the class of a stored object matters.
t_class *holderClass(const char *name)
{
    t_class *c = class_new(name, nullptr, nullptr, sizeof(Holder), nullptr, 0);
    class_obexoffset_set(c, offsetof(Holder, store));
    class_register(gensym("nobox"), c);
    return c;
}

t_object *newHolder()
{
    static t_class *c = holderClass("projects_test_holder");
    return static_cast<t_object *>(object_alloc(c));
}

t_object *newHostDevice()
{
    // The host's device object until the host device layer registers it.
    static t_class *c = holderClass("uvraowner");
    return static_cast<t_object *>(object_alloc(c));
}

class DeviceProject : public zovtest::ProjectsTest {
protected:
    // Adds the project to the base fixture's list before it gets its owner. If project_new fails,
    // null is returned for the test to assert on.
    t_project *device(const char *name, t_object *owner)
    {
        t_project *x = project_new(gensym(name), PROJECT_MEMORY_FOLDER, PROJECT_FLAG_NOAUTOSTART);
        if (x) {
            made.push_back(x);
            project_setowner(x, owner);
        }
        return x;
    }
    // The projects go first, while the owners they were tied to still exist; only then are the
    // owners freed.
    void TearDown() override
    {
        ProjectsTest::TearDown();
        for (t_object *o : objects)
            object_free(o);
    }
    // For objects that no store holds. One that is put in a store and also kept here would be
    // freed twice.
    t_object *keep(t_object *o)
    {
        objects.push_back(o);
        return o;
    }
    std::vector<t_object *> objects;
};

TEST_F(DeviceProject, IsADeviceByItsHostObjectOrItsMark)
{
    t_object *plain = keep(newHolder());
    t_object *marked = keep(newHolder());
    object_obex_store(marked, gensym("##azvd##"), newHolder()); // the store owns what it holds
    t_object *hosted = keep(newHolder());
    object_obex_store(hosted, gensym("##plugdevice##"), newHostDevice());
    // Same key as the hosted case, but the stored object is of a plain class, and the project must
    // not count as a device. "##plugdevice##" is thus judged by the class of its object, while a
    // plain holder is enough for "##azvd##".
    t_object *other = keep(newHolder());
    object_obex_store(other, gensym("##plugdevice##"), newHolder());
    EXPECT_EQ(project_is_device(device("A.azvd", plain)), 0);
    EXPECT_EQ(project_is_device(device("B.azvd", marked)), 1);
    EXPECT_EQ(project_is_device(device("C.azvd", hosted)), 1);
    EXPECT_EQ(project_is_device(device("D.azvd", other)), 0);
}

TEST_F(DeviceProject, NamesItsFolderAndKeepsItsDevelopmentPathInTheFormOfItsType)
{
    t_object *owner = keep(newHolder());
    object_obex_store(owner, gensym("##azvd##"), newHolder());
    std::string deviceFolder = projectFolder("a");
    projectFolder("a/dev");
    t_project *x = device("Bass.azvd", owner);
    ASSERT_NE(x, nullptr);
    char name[MAX_PATH_CHARS] = "x";
    project_getprojectfoldername(x, name);
    // The extension is dropped and " Project" added: Bass.azvd gives "Bass Project".
    EXPECT_STREQ(name, "Bass Project");
    // The folder of the device, which the relative form is measured from: the dev folder inside it
    // becomes "./dev".
    x->pluginvol = folderId(real(deviceFolder));
    char absolute[MAX_PATH_CHARS] = {};
    path_topathname(folderId(real(deviceFolder + "/dev")), "", absolute);
    std::string dev = absolute;
    // A folder's path text can end in a slash. It is removed so that the path ends in "a/dev", as
    // the last checks expect.
    if (dev.back() == '/')
        dev.pop_back();
    object_attr_setsym(x, gensym("devpath"), gensym(dev.c_str()));
    // The path went in as an absolute one; changing the type to 1 is what rewrites it as relative,
    // and type 2 below turns it back.
    object_attr_setlong(x, gensym("devpathtype"), 1);
    EXPECT_EQ(x->devpath, gensym("./dev"));
    project_getprojectfoldername(x, name);
    // The buffer still held "Bass Project", so the empty text was written by the call: with a
    // development path set there is no folder name.
    EXPECT_STREQ(name, "");
    EXPECT_EQ(project_get_devpath(x), folderId(real(deviceFolder + "/dev")));
    object_attr_setlong(x, gensym("devpathtype"), 2);
    // "a/dev" has 5 characters, so finding it at size minus 5 means that the path ends with it.
    EXPECT_EQ(std::string(x->devpath->s_name).find("a/dev"), std::string(x->devpath->s_name).size() - 5)
        << x->devpath->s_name;
    EXPECT_FALSE(path_isrelativepath(x->devpath->s_name));
}

TEST_F(DeviceProject, MakesAMissingRelativeDevelopmentFolderOnlyBelowTheDevice)
{
    t_object *owner = keep(newHolder());
    object_obex_store(owner, gensym("##azvd##"), newHolder());
    std::string deviceFolder = projectFolder("b");
    t_project *x = device("Keys.azvd", owner);
    ASSERT_NE(x, nullptr);
    x->pluginvol = folderId(real(deviceFolder));
    x->devpathtype = 1;
    // Neither work nor new exists yet, so both levels have to be made.
    x->devpath = gensym("./work/new");
    short made = project_get_devpath(x);
    ASSERT_TRUE(std::filesystem::is_directory(real(deviceFolder + "/work/new")));
    EXPECT_EQ(made, folderId(real(deviceFolder + "/work/new")));
    // Cleared so that a folder id kept from the first call cannot answer for the next path.
    x->devpathfolder = 0;
    // Leads out of the device's folder, so the answer is 0 and no folder is made.
    x->devpath = gensym("../escape/here");
    EXPECT_EQ(project_get_devpath(x), 0);
    EXPECT_FALSE(std::filesystem::exists(real(base + "/escape")));
}

/* Whether the per-user temporary folder holds a file of that name. */
bool inTemporaryFolder(const char *name)
{
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path_tempfolder(), &fh, PATH_READ_PERM) != 0)
        return false;
    sysfile_close(fh);
    return true;
}

TEST_F(DeviceProject, FreezingChecksTheDeviceFileAndLeavesNoPartialFile)
{
    const std::string folder = projectFolder("dev");
    const std::string whole = zov::files::deviceFileBytes(zov::files::kDeviceAudio, "short note", "{}", 2);
    const std::string longNote(200, 'n');
    // Apart from Whole.azvd, each case breaks one thing on the way to the patcher block: no
    // volume, no file, a file cut after 12 bytes, one that ends just before "ptch", and one with a
    // note of 200 characters in front of it.
    const struct {
        const char *name;
        std::string bytes; /* the device file; empty for none */
        long vol;          /* 1: the folder's id */
    } cases[] = {
        {"Whole.azvd", whole, 1},
        {"NoVolume.azvd", whole, 0},
        {"Missing.azvd", "", 1},
        {"Cut.azvd", whole.substr(0, 12), 1},
        {"NoPatcher.azvd", whole.substr(0, whole.find("ptch")), 1},
        {"LongHeader.azvd", zov::files::deviceFileBytes(zov::files::kDeviceAudio, longNote.c_str(), "{}", 2), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty())
            zovtest::writeFile(real(folder + "/" + c.name), c.bytes);
        t_object *owner = keep(newHolder());
        object_obex_store(owner, gensym("##azvd##"), newHolder());
        // Without "vol" the owner does not say where its file lies, so NoVolume.azvd fails
        // although the file was written.
        if (c.vol)
            object_obex_storelong(owner, gensym("vol"), folderId(real(folder)));
        t_project *x = device(c.name, owner);
        ASSERT_NE(x, nullptr);
        // A file left by an earlier snapshot under the same name goes once the header is read.
        t_filehandle stale = nullptr;
        ASSERT_EQ(path_createsysfile("Snap.azvd", path_tempfolder(), zov::projects::fourcc("azvd"), &stale), 0);
        sysfile_close(stale);
        // The answer is -1 in all six cases, the whole file included, so the stale Snap.azvd shows
        // how far each got: it is gone only where the header could be read.
        EXPECT_EQ(project_freezedevice_and_ziptofile(x, "Snap.azvd", 0, "Snap.zip"), -1);
        EXPECT_EQ(inTemporaryFolder("Snap.azvd"), std::string(c.name) == "Whole.azvd" ? false : true);
        // Removes what the failing cases leave behind, so that the next round starts with the file
        // it makes itself.
        path_deletefile("Snap.azvd", path_tempfolder());
    }
    t_object *owner = keep(newHolder());
    object_obex_store(owner, gensym("##azvd##"), newHolder());
    object_obex_storelong(owner, gensym("vol"), folderId(real(folder)));
    zovtest::writeFile(real(folder + "/Named.azvd"), whole);
    t_project *x = device("Named.azvd", owner);
    // The device file is whole and its volume is set, so none of the failures from the table
    // applies here; these target names are empty or hold a folder.
    for (const char *unsafe : {"../Snap.azvd", "", "a/b.azvd"})
        EXPECT_EQ(project_freezedevice_and_ziptofile(x, unsafe, 0, "Snap.zip"), -1) << unsafe;
    EXPECT_FALSE(std::filesystem::exists(real(folder + "/Snap.azvd")));
}

TEST_F(DeviceProject, AProjectThatIsNoDeviceKeepsTheDot)
{
    t_project *x = newProject("P", projectFolder("P"));
    ASSERT_NE(x, nullptr);
    // Both setters are given values that a device project would take, yet the type stays 0 and the
    // path stays ".".
    object_attr_setlong(x, gensym("devpathtype"), 2);
    object_attr_setsym(x, gensym("devpath"), gensym("/somewhere"));
    EXPECT_EQ(x->devpathtype, 0);
    EXPECT_EQ(x->devpath, gensym("."));
    EXPECT_EQ(project_freezedevice_and_ziptofile(x, "P", 0, "P.zip"), -1);
}

} // namespace
