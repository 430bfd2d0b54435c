/* What the projects suites share: project folders in the test world, registered file kinds,
   projects made and freed per test, and the items of a project as text. */
#ifndef ZOV_TESTS_PROJECTS_PROJECTSTEST_H
#define ZOV_TESTS_PROJECTS_PROJECTSTEST_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/fileformats.h"
#include "files/filestest.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "files/relativepath.h"
#include "kernel/datetime.h"
#include "projects/project.h"
#include "projects/projectinternal.h"
#include "time/deferred.h"

namespace zovtest {

/* The kinds the projects suites use beside the built-in ones. */
inline void registerTestKinds()
{
    static bool done = [] {
        fileformat_add(gensym(".wav"), gensym("WAVE"), 0, gensym("WAVE"), gensym("audiofile"));
        fileformat_add(gensym(".js"), gensym("TEXT"), 0, gensym("JavaScript"), gensym("javascript"));
        fileformat_add(gensym(".json"), gensym("TEXT"), 0, gensym("JSON"), gensym("json"));
        fileformat_add(gensym(".zovclip"), gensym("TEXT"), 0, gensym("Clipping"), gensym("clipping"));
        return true;
    }();
    (void)done;
}

/* A patcher file whose dependency cache lists the names given. */
inline std::string patcherText(const std::vector<std::string> &dependencies = {})
{
    std::string cache;
    for (const std::string &d : dependencies)
        cache += std::string(cache.empty() ? "" : ",") + "{\"name\":\"" + d + "\",\"type\":\"TEXT\"}";
    return "{\"patcher\":{\"boxes\":[],\"lines\":[],\"dependency_cache\":[" + cache + "]}}";
}

/* Local time fixed at 5 March 2014, 09:07:02, for names made from the date. */
inline int64_t fixedNow()
{
    t_datetime d{2014, 3, 5, 9, 7, 2, 0};
    return systime_datetoseconds(&d);
}

class ProjectsTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        registerTestKinds();
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = std::string("/Users/someone/Documents/") + info->test_suite_name() + "_" + info->name();
        makeFolders(real(base));
    }
    void fixTheClock()
    {
        zov::projects::ProjectLayerSeams seams = zov::projects::defaultProjectLayerSeams();
        seams.now = &fixedNow;
        zov::projects::setProjectLayerSeams(seams);
    }
    void TearDown() override
    {
        zov::projects::setProjectLayerSeams(zov::projects::defaultProjectLayerSeams());
        for (t_project *p : made)
            object_free(p);
        made.clear();
        std::filesystem::remove_all(real(base));
    }

    /* A project folder named name with its files (paths relative to it, contents). */
    std::string projectFolder(const std::string &name,
                              const std::vector<std::pair<std::string, std::string>> &files = {})
    {
        std::string folder = base + "/" + name;
        makeFolders(real(folder));
        for (const auto &[path, contents] : files) {
            std::filesystem::path p = real(folder + "/" + path);
            makeFolders(p.parent_path().string());
            writeFile(p.string(), contents);
        }
        return folder;
    }

    t_project *newProject(const std::string &name, const std::string &folder, long flags = PROJECT_FLAG_NOAUTOSTART)
    {
        t_project *p = project_new(gensym(name.c_str()), folderId(real(folder)), flags);
        if (p)
            made.push_back(p);
        return p;
    }

    /* "category/name" of every item, categories in order. */
    static std::vector<std::string> itemsOf(t_project *x)
    {
        std::vector<std::string> out;
        for (long c = 0; c < PROJECT_NUM_CATEGORIES; ++c) {
            const long n = static_cast<long>(linklist_getsize(x->items[c]));
            for (long i = 0; i < n; ++i) {
                auto *item = static_cast<t_dataspec *>(linklist_getindex(x->items[c], i));
                out.push_back(std::string(project_getcategory(c)->name->s_name) + "/" + item->name->s_name);
            }
        }
        return out;
    }

    static t_dataspec *item(t_project *x, const char *name)
    {
        t_dataspec *found = nullptr;
        project_itemname_is_unique(x, name, &found);
        return found;
    }

    std::string base;
    std::vector<t_project *> made;
};

} // namespace zovtest

#endif
