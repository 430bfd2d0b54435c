/* Patcher files holding stored presets (tests/fixtures/preset): each loads, resolves its saved
   box ids in the preset loadbang phase, recalls what it stored and saves back to its own
   bytes. */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/fsref.h"
#include "files/patcherload.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "objects/presettest.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"

namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(ZOV_OBJECT_FIXTURES) / ".." / "preset";

// Read in binary so that the comparison is of raw bytes; a file that cannot be opened gives an
// empty string.
std::string fileText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PresetFixtures : public zovtest::PresetTest {
protected:
    // Loads by file name and folder through fileload. fs::canonical takes the ".." out of the
    // folder's path and throws when the folder does not exist. A null return means the folder or
    // the file could not be used, which the test asserts on.
    t_jpatcher *loadFixture(const std::string &name)
    {
        t_fsref ref;
        if (!zov::files::fsrefFromRealPath(fs::canonical(fixtures).string(), true, &ref))
            return nullptr;
        auto *p = static_cast<t_jpatcher *>(fileload(name.c_str(), path_fromfsref(&ref)));
        if (p)
            patchers_.push_back(p);
        return p;
    }
    static std::string saved(t_jpatcher *p)
    {
        t_handle h = sysmem_newhandle(0);
        std::string text;
        // The text ends at the first zero byte or at the handle's size, whichever comes first. A
        // failed save gives an empty string, which cannot match a fixture that has content.
        if (jpatcher_savetohandle(p, h) == ZOV_ERR_NONE && *h)
            text.assign(*h, strnlen(*h, static_cast<std::size_t>(sysmem_handlesize(h))));
        sysmem_freehandle(h);
        return text;
    }
};

TEST_F(PresetFixtures, StoredPresetsLoadRecallAndSaveBackByteIdentical)
{
    struct Case {
        const char *file;
        const char *preset;
        std::vector<std::pair<long, std::vector<std::string>>> recalls; /* slot, what it sends */
    };
    // Slots are recalled out of numeric order, and the expected lines fix the order of sending
    // too: d3 comes before d2 and d1.
    const std::vector<Case> cases = {
        {"dials.zovpat", "preset",
         {{3, {"d3 int 30", "d2 int 20", "d1 int 10"}},
          {1, {"d3 int 3", "d2 int 2", "d1 int 1"}},
          {7, {"d3 int 7", "d2 int 7", "d1 int 7"}}}},
        {"included.zovpat", "preset", {{2, {"n1 int 5"}}, {4, {"n1 int 6"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        t_jpatcher *p = loadFixture(c.file);
        ASSERT_NE(p, nullptr);
        t_jpreset *x = presetOf(p, c.preset);
        ASSERT_NE(x, nullptr);
        EXPECT_FALSE(x->p_idspending); /* resolved in the preset loadbang phase */
        // Compared twice: with the file, to show that loading and saving lose nothing, and again
        // after the recalls, to show that recalling leaves the saved text alone.
        const std::string before = saved(p);
        EXPECT_EQ(before, fileText(fixtures / c.file));
        log();
        for (const auto &[slot, sends] : c.recalls) {
            send(x, "int " + std::to_string(slot));
            EXPECT_EQ(log(), sends) << "slot " << slot;
        }
        EXPECT_EQ(saved(p), before);
        freePatcher(p);
    }
}

} // namespace
