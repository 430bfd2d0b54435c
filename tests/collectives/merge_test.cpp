/* Merge actions: each entry against its disk copy on the default path, the conflict counts,
   and the user's choice surviving until the disk file changes again. */
#include "collectivetest.h"

#include "files/fileoperations.h"
#include "files/pathtable.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

using zovtest::code;

struct DiskFile {
    const char *name;
    const char *contents;
    uint64_t date; /* 0: no disk copy */
};

// Numbers travel in pointer-sized slots here: both casts carry plain integers, never addresses.
t_atom_long message(t_xpcoll *x, const char *name, t_atom_long argument = 0)
{
    return reinterpret_cast<t_atom_long>(object_method(x, gensym(name), reinterpret_cast<void *>(argument)));
}

TEST(Merge, ActionsFollowTheDiskCopies)
{
    const std::string folder = zovtest::real("/merge/disk");
    zovtest::makeFolders(folder);
    const short disk = zovtest::folderId(folder);
    // Merging looks for the disk copies on the default path, so the test folder takes its place
    // and the old one is put back at the end for the tests that follow.
    const short previous = path_getdefault();
    path_setdefault(disk, 0);
    const DiskFile files[] = {
        {"same.txt", "same", 1000},      {"newer.txt", "newer!", 2000}, {"low.txt", "changed", 3000},
        {"ext.zvo", "different size", 4000}, {"main.json", "{}", 5000},
    };
    // The date is set after the contents, since writing a file gives it the current time.
    for (const DiskFile &f : files) {
        zovtest::writeFile(folder + "/" + f.name, f.contents);
        ASSERT_EQ(path_setfilemoddate(f.name, disk, f.date), 0);
    }
    zovtest::MemoryCollective m(zovtest::writtenCollective({
        {"same.txt", "same", code("TEXT"), 0, 1000},
        {"newer.txt", "older", code("TEXT"), 0, 1500},
        {"low.txt", "original", code("TEXT"), XPCENTRY_FLAG_LOWPRIORITY, 2500},
        {"missing.txt", "x", code("TEXT"), 0, 10},
        {"ext.zvo", "", code("iLaX"), 0, 4000},
        {"main.json", "{ }", code("JSON"), XPCENTRY_FLAG_MAIN, 10},
    }));
    ASSERT_NE(m.x, nullptr);
    const auto entries = zovtest::entriesOf(m.x);
    for (t_xpcentry *e : entries)
        EXPECT_EQ(xpcentry_mergeaction(e), MERGEACTION_USECOLLECTIVE) << "a new entry's action is 2";

    EXPECT_EQ(message(m.x, "initmerge", 0), 1) << "a low-priority entry, with its disk copy";
    // An equal copy needs no action. The newer.txt pair differs, and the collective is the
    // default. The low-priority entry gives way to its disk copy, a missing file can only come
    // from the collective, the external counts as equal by its date of 4000 although the sizes
    // differ, and the main patcher is left out with argument 0.
    const t_atom_long expected[] = {MERGEACTION_NONE, MERGEACTION_USECOLLECTIVE, MERGEACTION_NONE,
                                    MERGEACTION_USECOLLECTIVE, MERGEACTION_NONE, MERGEACTION_NONE};
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(xpcentry_mergeaction(entries[i]), expected[i]) << entries[i]->e_filename->s_name;
    EXPECT_EQ(message(m.x, "numconflicts"), 2) << "newer.txt and low.txt; an external with equal dates never";
    EXPECT_EQ(message(m.x, "numunresolvedconflicts"), 0);
    // These are newer.txt and missing.txt; the second counts although it is no conflict.
    EXPECT_EQ(message(m.x, "nummergeactionusecollective"), 2);
    EXPECT_EQ(message(m.x, "haslowpriority"), 1);

    // The user keeps the disk copy; a second look keeps that choice.
    xpcentry_setmergeaction(entries[1], MERGEACTION_USEDISK);
    message(m.x, "initmerge", 0);
    EXPECT_EQ(xpcentry_mergeaction(entries[1]), MERGEACTION_USEDISK);
    EXPECT_EQ(message(m.x, "nummergeactionusedisk"), 1);
    // Until the disk file changes again.
    ASSERT_EQ(path_setfilemoddate("newer.txt", disk, 2100), 0);
    // The disk date went from 2000 to 2100, so the choice made for the older file is dropped and
    // the default returns.
    message(m.x, "initmerge", 0);
    EXPECT_EQ(xpcentry_mergeaction(entries[1]), MERGEACTION_USECOLLECTIVE);

    // An unknown action on a conflicting entry is what makes the conflict unresolved.
    xpcentry_setmergeaction(entries[1], MERGEACTION_UNKNOWN);
    EXPECT_EQ(message(m.x, "numunresolvedconflicts"), 1) << "a changed action marks the counts stale";
    EXPECT_EQ(message(m.x, "initmerge", 1), 1);
    // The contents are "{ }" and "{}", three bytes against two, and the dates are 10 and 5000.
    EXPECT_EQ(xpcentry_mergeaction(entries[5]), MERGEACTION_USECOLLECTIVE)
        << "with flag 1 the main patcher takes part; its disk copy differs";
    path_setdefault(previous, 0);
}

} // namespace
