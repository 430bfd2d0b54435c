/*
 * Loads whole patcher files with probe boxes in them and compares the log of what the probes
 * received, in order. patcherText builds a file from box texts and cords; a cord names its boxes
 * counting from 1, so {1, 0, 2, 0} joins outlet 0 of the first box to inlet 0 of the second. The
 * log is shared by all probes, so a test clears it before the part it wants to compare. The last
 * test compares saved text instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/patcherload.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "loadertest.h"
#include "object/objects.h"
#include "patcher/patcher.h"

namespace {

using zovtest::Cord;
using zovtest::heldObjects;
using zovtest::LoaderTest;
using zovtest::patcherText;
using zovtest::probeEvents;
using zovtest::probes;
using zovtest::savedText;

TEST_F(LoaderTest, ALoadedFileRunsThroughItsCords)
{
    // a -> b and a -> c; c sits right of b, so it hears first.
    write("wired.zovpat", patcherText({"loadprobe a", "loadprobe b", "loadprobe c"}, {{1, 0, 2, 0}, {1, 0, 3, 0}}));
    t_object *p = open("wired.zovpat");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(probes().size(), 3u);
    t_object *a = probes()[0].object;
    ASSERT_EQ(probes()[0].name, "a");
    // Drops what the load itself logged, such as loadbang lines, so that the comparison sees just
    // the path of the int.
    probeEvents().clear();
    t_atom five;
    atom_setlong(&five, 5);
    typedmess(a, gensym("int"), 1, &five);
    ASSERT_NE(a, nullptr);
    const std::vector<std::string> expected = {"a 5", "c 5", "b 5"};
    EXPECT_EQ(probeEvents(), expected);
}

TEST_F(LoaderTest, LoadbangReachesAbstractionsBeforeTheirHolderOnceAfterTheLoad)
{
    write("inner.zovpat", patcherText({"loadprobe inner"}));
    write("holder.zovpat", patcherText({"loadprobe holder", "inner"}));
    ASSERT_NE(open("holder.zovpat"), nullptr);
    // The holder's probe stands before the abstraction box in the file, so plain file order would
    // give the opposite list.
    const std::vector<std::string> expected = {"loadbang inner", "loadbang holder"};
    EXPECT_EQ(probeEvents(), expected);
    // A second outermost load sends its own, again after the load only.
    probeEvents().clear();
    ASSERT_NE(open("holder.zovpat"), nullptr);
    EXPECT_EQ(probeEvents(), expected);
}

TEST_F(LoaderTest, SuspendedLoadbangComesAtTheResume)
{
    write("held.zovpat", patcherText({"loadprobe held"}));
    loadbang_suspend();
    ASSERT_NE(open("held.zovpat"), nullptr);
    EXPECT_TRUE(probeEvents().empty());
    loadbang_resume();
    const std::vector<std::string> expected = {"loadbang held"};
    EXPECT_EQ(probeEvents(), expected);
}

TEST_F(LoaderTest, AFileThisProgramWroteSavesBackByteIdentical)
{
    std::vector<std::string> texts;
    std::vector<Cord> cords;
    // Boxes n1 to n12 form a chain, and every third box also gets a cord from two boxes back. For
    // i = 6 that gives 5 to 6 and 4 to 6.
    for (int i = 1; i <= 12; ++i) {
        texts.push_back("loadprobe n" + std::to_string(i));
        if (i > 1)
            cords.push_back({i - 1, 0, i, 0});
        if (i > 2 && i % 3 == 0)
            cords.push_back({i - 2, 0, i, 0});
    }
    // A box whose object can't be made must still keep its text and its cord through a save.
    texts.push_back("nothing_of_this_name 1 2");
    cords.push_back({12, 0, 13, 0});
    const std::string source = patcherText(texts, cords);
    t_object *first = keep(lowload_jpatcher_frombuffer(source.c_str(), static_cast<t_ptr_int>(source.size())));
    ASSERT_NE(first, nullptr);
    // The comparison starts from text the saver wrote, not from source, so differences in layout
    // between the two don't count.
    const std::string written = savedText(reinterpret_cast<t_jpatcher *>(first));
    // Without this, two texts that had both lost their cords would still compare equal.
    ASSERT_NE(written.find("\"lines\""), std::string::npos);
    write("saved.zovpat", written);
    t_object *reopened = open("saved.zovpat");
    ASSERT_NE(reopened, nullptr);
    // The file identity is not part of a patcher's text; the rest is the same bytes.
    EXPECT_EQ(savedText(reinterpret_cast<t_jpatcher *>(reopened)), written);
}

} // namespace
