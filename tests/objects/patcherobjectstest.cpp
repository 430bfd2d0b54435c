/*
 * Builds and clears away the patchers, helper objects and files used by the suites of
 * patcher-facing objects. Patchers come either from box texts turned into JSON or from files
 * written to a temporary folder and loaded by name. What the fixture makes is recorded in its
 * lists, and TearDown frees it in a fixed order, so a test that frees a patcher early must do so
 * through freePatcher.
 */
#include "patcherobjectstest.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "files/patcherload.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/operators.h"
#include "objects/patcherobjects.h"
#include "patcher/patcherrecord.h"

namespace zovtest {

namespace {

struct Freer {
    t_object ob;
    t_object *target;
};

void freerBang(Freer *x)
{
    // The target is cleared before it is freed, so a second bang, even one arriving during the
    // free, finds nothing to free again.
    if (t_object *target = x->target) {
        x->target = nullptr;
        object_free(target);
    }
}

} // namespace

t_object *PatcherObjectsTest::freer(t_object *target)
{
    static t_class *const c = [] {
        t_class *k = class_new("patcherobjects_freer", nullptr, nullptr, sizeof(Freer), nullptr, 0);
        class_addmethod(k, zov::asMethod(&freerBang), "bang", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<Freer *>(object_alloc(c));
    x->target = target;
    freers_.push_back(&x->ob);
    return &x->ob;
}

void PatcherObjectsTest::SetUpTestSuite()
{
    ObjectsTest::SetUpTestSuite();
    startPatcherLayers();
    obj2_init();
    eventreporter_init(); /* start-up registers it at its end */
}

// Patchers go first, the newest before the oldest. The queue is then run empty while the freers
// still exist, because waiting work may yet reach them. The folder is removed after the patchers
// loaded from it.
void PatcherObjectsTest::TearDown()
{
    for (auto it = loaded_.rbegin(); it != loaded_.rend(); ++it)
        object_free(*it);
    loaded_.clear();
    for (auto it = patchers_.rbegin(); it != patchers_.rend(); ++it)
        object_free(*it);
    patchers_.clear();
    pumpToIdle();
    for (t_object *f : freers_)
        object_free(f);
    freers_.clear();
    if (!folder_.empty())
        std::filesystem::remove_all(folder_);
    folder_.clear();
    ObjectsTest::TearDown();
}

void PatcherObjectsTest::writeFile(const std::string &name, const std::string &text)
{
    if (folder_.empty()) {
        // mkdtemp replaces the X's in place, so the pattern must be a writable string; afterwards
        // it holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "zov-patcherobjects-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    std::ofstream(std::filesystem::path(folder_) / name, std::ios::binary) << text;
}

// Gives 0 until writeFile has made the folder. The path is made canonical first, since the
// temporary directory may be reached through a symbolic link.
short PatcherObjectsTest::folder()
{
    t_fsref ref;
    if (folder_.empty() || !zov::files::fsrefFromRealPath(std::filesystem::canonical(folder_).string(), true, &ref))
        return 0;
    return path_fromfsref(&ref);
}

t_object *PatcherObjectsTest::load(const std::string &name)
{
    auto *p = static_cast<t_object *>(fileload(name.c_str(), folder()));
    if (p)
        loaded_.push_back(p);
    return p;
}

t_jpatcher *PatcherObjectsTest::patcher(const std::vector<BoxText> &boxes)
{
    std::string list;
    for (const BoxText &b : boxes) {
        // The text goes into the JSON as it stands, so quotes or backslashes in it must already be
        // escaped by the caller.
        list += std::string(list.empty() ? "" : ",") +
                R"({"box": {"zovclass": "newobj", "patching_rect": [0, 0, 60, 22], "text": ")" + b.text + "\"";
        if (!b.varname.empty())
            list += R"(, "varname": ")" + b.varname + "\"";
        list += "}}";
    }
    t_jpatcher *p = patcherFromJson(R"({"boxes": [)" + list + "]}");
    if (p)
        patchers_.push_back(p);
    return p;
}

void PatcherObjectsTest::freePatcher(t_jpatcher *p)
{
    // Forgetting the patcher before freeing it keeps TearDown from freeing it a second time.
    patchers_.erase(std::remove(patchers_.begin(), patchers_.end(), p), patchers_.end());
    object_free(p);
}

t_object *PatcherObjectsTest::boxAt(t_jpatcher *p, long i)
{
    // The list holds the boxes in reverse file order: of three boxes, file position 0 is at index
    // 2.
    return static_cast<t_object *>(linklist_getindex(p->boxes, linklist_getsize(p->boxes) - 1 - i));
}

t_object *PatcherObjectsTest::objectAt(t_jpatcher *p, long i) { return jbox_get_object(boxAt(p, i)); }

void PatcherObjectsTest::hear(t_object *x, long outlet, const std::string &label)
{
    outlet_add(outlet_nth(x, outlet), probe(label));
}

} // namespace zovtest
