/* Classes that are not registered load from externals found on the search path; patcher
   files of the same name are left to the patcher loader. */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/nametable.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "searchpathtest.h"

namespace {

namespace fs = std::filesystem;

class ClassLoading : public zovtest::SearchPathTest {
protected:
    /* A unique class name per test, so that a class loaded by one test is not found by the
       next one already registered. */
    std::string className(const std::string &stem) const
    {
        static int serial = 0;
        return "zovload" + stem + std::to_string(++serial);
    }

    void layBundle(const std::string &folder, const std::string &name)
    {
        const std::string executable = at(folder + "/" + name + ".zvo/Contents/Linux");
        fs::create_directories(executable);
        fs::copy_file(std::string(ZOV_TEST_EXTERNALS) + "/extmain.so", executable + "/" + name + ".so");
    }
};

TEST_F(ClassLoading, AnExternalOnTheSearchPathRegistersTheClassItIsAskedFor)
{
    const std::string name = className("found");
    layBundle("externals", name);
    addToSearchPath(folderWith("externals"));
    t_class *c = class_findbyname(gensym("box"), gensym(name.c_str()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(class_getifloaded(gensym("box"), gensym(name.c_str())), c);
    const std::vector<std::string> lines = consoleTexts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("ext_main: " + name + ", bundle given", 0), 0u) << lines.front();
}

/* When the object-name table says which file defines a class, that file is loaded, and its
   class is known by the table's first object name for the file. */
TEST_F(ClassLoading, TheObjectNameTableNamesTheFileToLoad)
{
    const std::string name = className("named");
    const std::string file = className("file");
    ASSERT_GE(nametab_add(gensym(name.c_str()), gensym(file.c_str()), gensym("")), 0);
    layBundle("externals", file);
    addToSearchPath(folderWith("externals"));
    t_class *c = class_findbyname(gensym("box"), gensym(name.c_str()));
    zov::files::clearNameTable();
    ASSERT_NE(c, nullptr);
    const std::vector<std::string> lines = consoleTexts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("ext_main: " + name + ", bundle given", 0), 0u) << lines.front();
}

TEST_F(ClassLoading, NamesNotFoundOrFoundOnlyAsPatchersLoadNothing)
{
    const std::string patcherName = className("patcher");
    addToSearchPath(folderWith("patchers", {patcherName + ".zovpat"}));
    for (const std::string &name : {className("missing"), patcherName}) {
        EXPECT_EQ(class_findbyname(gensym("box"), gensym(name.c_str())), nullptr) << name;
        EXPECT_EQ(class_getifloaded(gensym("box"), gensym(name.c_str())), nullptr) << name;
    }
    // A patcher file is never offered to the external loader, which would report it.
    EXPECT_TRUE(consoleTexts().empty());
}

} // namespace
