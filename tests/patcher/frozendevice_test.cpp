/* A frozen device: a device file whose patcher block is a collective holding the patcher and
   the files it uses. */
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/deviceblock.h"
#include "collectives/collective.h"
#include "collectives/collectivesstartup.h"
#include "files/fileoperations.h"
#include "files/loaderstate.h"
#include "files/pathnames.h"
#include "files/patcherload.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "box/jbox.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patchertest.h"
#include "servicetest.h"

using namespace zovtest;

namespace {

// Packs four letters into one number, first letter highest: "JSON" gives 0x4A534F4E. The parameter
// type admits only arrays of five chars, four letters and the terminator, and the uint8_t casts
// keep a negative char from spreading its sign bits.
uint32_t code(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

/* The bytes of a collective of these (name, text) files, all of type 'JSON'. */
std::string collectiveOf(const std::vector<std::pair<std::string, std::string>> &files)
{
    // Starts empty and grows as the collective is written, so it is dereferenced only after the
    // write has ended, when its address and size are final.
    t_handle memory = sysmem_newhandle(0);
    t_filehandle fh = nullptr;
    t_xpcoll *x = nullptr;
    if (sysfile_openhandle(memory, FILEHANDLE_GROWABLE | FILEHANDLE_WRITABLE, &fh) ||
        xpcoll_beginwritetofilehandle("device.zvc", 0, fh, &x) || !x)
        return {};
    for (const auto &[name, text] : files) {
        t_handle data = sysmem_newhandle(static_cast<t_ptr_uint>(text.size()));
        std::memcpy(*data, text.data(), text.size());
        xpcoll_addhandle(x, data, name.c_str(), code("JSON"), 0, 0, XPCENTRY_FLAG_MAIN, 0);
        // Freed right after each add, so the code counts on the entry no longer needing this
        // handle.
        sysmem_freehandle(data);
    }
    xpcoll_endwrite(x);
    object_free(x);
    std::string bytes(*memory, sysmem_handlesize(memory));
    sysmem_freehandle(memory);
    return bytes;
}


class FrozenDevice : public PatcherTest {
protected:
    static void SetUpTestSuite()
    {
        PatcherTest::SetUpTestSuite();
        xpcoll_init();
    }
    static void TearDownTestSuite() { zov::collectives::removeTempFolder(); }
    void SetUp() override
    {
        PatcherTest::SetUp();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/gafrozen-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Resolves symbolic links, so the folder is known by its real path even where /tmp is a
        // link.
        folder_ = std::filesystem::canonical(pattern).string();
        char name[MAX_PATH_CHARS];
        ASSERT_EQ(path_frompathname(folder_.c_str(), &path_, name), 0);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
    short path_ = 0;
};

TEST_F(FrozenDevice, ItsPatcherComesFromTheCollectiveAndKeepsIt)
{
    const std::string device = patcherJson(objectBox("obj-1", "frozenabs"));
    const std::string abstraction = patcherJson(objectBox("obj-1", "+ 1"));
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before fileload reads it.
    std::ofstream(folder_ + "/Song.azvd", std::ios::binary)
        << zovtest::deviceBlock("ampf", "aaaa") << zovtest::deviceBlock("ptch", collectiveOf({{"Song.zovpat", device}, {"frozenabs.zovpat", abstraction}}));
    auto *p = static_cast<t_jpatcher *>(fileload("Song.azvd", path_));
    ASSERT_NE(p, nullptr);
    auto *collective = reinterpret_cast<t_xpcoll *>(jpatcher_get_collective(p));
    ASSERT_NE(collective, nullptr) << "the patcher holds its collective";
    // Stored as "frozenabs.zovpat" and asked for in capitals: names are matched without regard to
    // case.
    EXPECT_NE(xpcoll_getnamedentry(collective, "FROZENABS.zovpat"), nullptr);
    // The abstraction is found inside the collective: the box holds a patcher.
    t_object *box = jpatcher_get_firstobject(&p->ob);
    ASSERT_NE(box, nullptr);
    long index = 0;
    // The test writes frozenabs only into the collective and not into the folder, so a subpatcher
    // here shows that the lookup went through the collective.
    EXPECT_NE(object_subpatcher(jbox_get_object(box), &index, nullptr), nullptr);
    object_free(p);

    // A collective that does not open, or holds nothing, gives no patcher.
    for (const std::string &bytes : {std::string("zv@c") + std::string(20, '\0'), collectiveOf({})}) {
        // Both rounds reuse one file name; opening the stream truncates the earlier content. The
        // first round has four letters and 20 zero bytes, the second a collective written without
        // entries.
        std::ofstream(folder_ + "/Broken.azvd", std::ios::binary) << zovtest::deviceBlock("ampf", "aaaa") << zovtest::deviceBlock("ptch", bytes);
        EXPECT_EQ(fileload("Broken.azvd", path_), nullptr);
    }
}

} // namespace
