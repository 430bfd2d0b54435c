#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/pathtable.h"
#include "files/patcherload.h"
#include "kernel/memory.h"
#include "loadertest.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "randomtext.h"

namespace {

using zovtest::Cord;
using zovtest::LoaderTest;
using zovtest::patcherText;

/* Box texts: probes, abstractions of a folder whose files load each other in a cycle, names
   that are nothing, subpatcher words, and random text. */
std::string randomBoxText(std::mt19937 &rng)
{
    switch (rng() % 7) {
    case 0: return "loadprobe " + std::to_string(rng() % 100);
    case 1: return "cyc_a";
    case 2: return "cyc_b 1 2";
    case 3: return "nothing_here";
    case 4: return "p sub";
    case 5: return "";
    default: {
        std::string t = zovtest::randomText(rng, 12);
        std::string safe;
        for (char c : t)
            if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20)
                safe += c;
        return safe;
    }
    }
}

std::string randomPatcher(std::mt19937 &rng)
{
    std::vector<std::string> texts(rng() % 8);
    for (std::string &t : texts)
        t = randomBoxText(rng);
    std::vector<Cord> cords(texts.empty() ? 0 : rng() % 10);
    for (Cord &c : cords)
        c = {int(rng() % (texts.size() + 2)), int(rng() % 3) - 1, int(rng() % (texts.size() + 2)), int(rng() % 3)};
    return patcherText(texts, cords);
}

/* Truncation, flipped bytes, inserted random text, or the text as generated. */
std::string mutate(std::mt19937 &rng, std::string text)
{
    switch (rng() % 4) {
    case 0: return text.substr(0, rng() % (text.size() + 1));
    case 1:
        for (int i = 0; i < 4 && !text.empty(); ++i)
            text[rng() % text.size()] = static_cast<char>(rng() % 256);
        return text;
    case 2: return text.insert(rng() % (text.size() + 1), zovtest::randomText(rng, 16));
    default: return text;
    }
}

TEST_F(LoaderTest, RandomPatcherTextLoadsSavesAndFreesWithoutFault)
{
    // Abstractions that contain each other: every load of one reaches the recursion check.
    write("cyc_a.zovpat", patcherText({"cyc_b", "loadprobe a"}));
    write("cyc_b.zovpat", patcherText({"cyc_a #1", "loadprobe b"}));
    addFolderToSearchPath();
    std::mt19937 rng(20261214);
    bool reachedCycle = false;
    for (int round = 0; round < 400; ++round) {
        const std::string text = mutate(rng, randomPatcher(rng));
        t_object *p = lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size()));
        if (p) {
            t_handle h = sysmem_newhandle(0);
            EXPECT_EQ(jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(p), h), ZOV_ERR_NONE) << text;
            sysmem_freehandle(h);
            object_free(p);
        }
        ASSERT_EQ(g_loader_inlowload, 0) << text;
        ASSERT_EQ(g_jpatcher_loaddepth, 0) << text;
        for (const std::string &line : zovtest::consoleTexts())
            reachedCycle = reachedCycle || line.find("patcher attempting to load itself: cyc_") != std::string::npos;
        zov::ConsoleSink::instance().clear();
    }
    EXPECT_TRUE(reachedCycle); // the seeds do reach the abstractions that hold each other
}

} // namespace
