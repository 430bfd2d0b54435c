/* The walk that fills a patcher's dependency list: declared dependencies, externals, what
   boxes report through "fileusage", subpatchers, and patcher files loaded once per refresh and
   taken over from the previous list while they have not changed. */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collectives/dependencylist.h"
#include "files/fileoperations.h"
#include "files/fileusage.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/dependencies.h"
#include "patcher/patcherrecord.h"
#include "patchertest.h"
#include "servicetest.h"

using namespace zovtest;

namespace {

/* Box classes that report files: "bshared" reports shared.txt (its flag 1) and the package
   "pkg"; "buseabs" reports the patcher file abs.zovpat; "bdeep" reports deep.txt and counts
   how often it was asked. */
int g_deepAsked = 0;

struct Reporter {
    t_object ob;
};

void registerReporters()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto make = [](const char *name, void (*usage)(Reporter *, void *)) {
        static std::vector<std::string> names;
        names.push_back(name);
        t_class *c = class_new(name, zov::asMethod(+[](t_symbol *s, long, t_atom *) {
                                   return object_alloc(class_findbyname(gensym("box"), s));
                               }),
                               nullptr, sizeof(Reporter), nullptr, ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(usage), "fileusage", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), c);
    };
    make("bshared", +[](Reporter *, void *b) {
        fileusage_addfile(b, 1, "shared.txt", 0);
        fileusage_addpackage(b, "pkg");
    });
    make("buseabs", +[](Reporter *, void *b) { fileusage_addfilename(b, 0, "abs.zovpat"); });
    make("bdeep", +[](Reporter *, void *b) {
        ++g_deepAsked;
        fileusage_addfilename(b, 0, "deep.txt");
    });
}

class DependencyWalk : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        registerServiceProbes();
        registerReporters();
        zov::patcher::installDependencyWalker();
        char pattern[] = "/tmp/gawalk-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = std::filesystem::canonical(pattern).string();
        std::filesystem::create_directories(folder_ + "/media");
        write("shared.txt", "shared");
        write("a.txt", "declared");
        write("deep.txt", "deep");
        write("media/m.txt", "m");
        write("abs.zovpat", patcherJson(objectBox("obj-1", "bdeep")));
        char name[MAX_PATH_CHARS];
        ASSERT_EQ(path_frompathname(folder_.c_str(), &path_, name), 0);
        path_addpath(path_, 1, 0);
        g_deepAsked = 0;
    }
    void TearDown() override
    {
        zov::patcher::setDependencyListSeams({});
        path_removepath(path_);
        std::filesystem::remove_all(folder_);
    }
    void write(const std::string &name, const std::string &text) const { std::ofstream(folder_ + "/" + name) << text; }

    /* "name flags sources" per item, in order of discovery. */
    static std::vector<std::string> rows(t_object *list)
    {
        std::vector<std::string> out;
        for (long i = 0; i < dependencylist_getsize(list); ++i) {
            auto *d = reinterpret_cast<t_dependency *>(dependencylist_getindex(list, i));
            std::string sources;
            for (t_symbol *s : *d->d_sources)
                sources += (sources.empty() ? "" : ",") + std::string(s->s_name);
            out.push_back(std::string(d->d_name->s_name) + " " + std::to_string(d->d_flags) + " [" + sources + "]" +
                          (d->d_path ? "" : " missing"));
        }
        return out;
    }

    std::string folder_;
    short path_ = 0;
};

TEST_F(DependencyWalk, ListsDeclaredFilesExternalsReportsAndSubpatchers)
{
    const std::string json =
        patcherJson(objectBox("obj-1", "bshared") + "," + objectBox("obj-2", "bext1") + "," +
                        subpatcherBox("obj-3", "inner", objectBox("obj-4", "bshared") + "," + objectBox("obj-5", "bext2")),
                    R"("dependencies": [{"name": "a.txt", "type": "TEXT"}, {"name": "media", "type": "fold"}])");
    t_jpatcher *p = patcherFromJson(json);
    ASSERT_NE(p, nullptr);
    gensym("#CX")->s_thing = &p->ob;
    t_object *list = dependencylist_new(&p->ob);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(gensym("#CX")->s_thing, nullptr) << "unbound once the answers are read";
    // The box list runs from the file's last box to its first. The subpatcher without a file
    // is listed by its name, and what is in it is needed by that name.
    EXPECT_EQ(rows(list), (std::vector<std::string>{
                              "a.txt 1 []",
                              "media 1 []",
                              "m.txt 2 [media]",
                              "inner 0 [] missing",
                              "bext2 0 [inner] missing",
                              "shared.txt 4 [bshared]",
                              "pkg 16 [" + std::string(reinterpret_cast<t_dependency *>(dependencylist_getindex(list, 6))
                                                           ->d_sources->front()->s_name) + "] missing",
                              "bext1 0 [] missing",
                          }));
    EXPECT_EQ(dependencylist_getfilteredsize(list, 0), 7) << "the found folder is not counted";
    object_free(list);
    object_free(p);
}

TEST_F(DependencyWalk, APatcherFileIsLoadedOncePerRefreshAndReusedWhileUnchanged)
{
    t_jpatcher *p = patcherFromJson(patcherJson(objectBox("obj-1", "buseabs") + "," + objectBox("obj-2", "buseabs")));
    ASSERT_NE(p, nullptr);
    t_object *list = dependencylist_new(&p->ob);
    EXPECT_EQ(g_deepAsked, 1) << "two boxes use it, it is scanned once";
    // What an object inside the file reports comes under its class's name.
    const std::vector<std::string> expected{"abs.zovpat 0 [buseabs]", "deep.txt 0 [bdeep]"};
    EXPECT_EQ(rows(list), expected);

    dependencylist_refresh(list);
    EXPECT_EQ(g_deepAsked, 1) << "unchanged: taken over from the previous list";
    EXPECT_EQ(rows(list), expected);

    uint64_t date = 0;
    ASSERT_EQ(path_getfilemoddate("abs.zovpat", path_, &date), 0);
    ASSERT_EQ(path_setfilemoddate("abs.zovpat", path_, date + 10), 0);
    dependencylist_refresh(list);
    EXPECT_EQ(g_deepAsked, 2) << "changed: loaded and scanned again";
    EXPECT_EQ(rows(list), expected);
    object_free(list);
    object_free(p);
}

} // namespace
