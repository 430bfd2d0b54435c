/*
 * Feeds 400 randomly built and then mutated patcher texts through load, save and free, looking for
 * a fault rather than a given result. One generator drives box texts, cords and mutations in turn,
 * so adding or removing a draw changes all later rounds. The console is read and cleared in each
 * round to learn whether the cyclic abstractions were reached.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "loadertest.h"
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
        // Quotes, backslashes and control characters have a special meaning inside a JSON string,
        // so they are dropped here; damage to the syntax is left to the mutation step.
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
    // Box numbers run from 0 to one past the last box: with 3 boxes, 0 to 4, where 1 to 3 exist.
    // Outlets run from -1 to 1 and inlets from 0 to 2, so many cords have an end that isn't there.
    std::vector<Cord> cords(texts.empty() ? 0 : rng() % 10);
    for (Cord &c : cords)
        c = {int(rng() % (texts.size() + 2)), int(rng() % 3) - 1, int(rng() % (texts.size() + 2)), int(rng() % 3)};
    return patcherText(texts, cords);
}

TEST_F(LoaderTest, RandomPatcherTextLoadsSavesAndFreesWithoutFault)
{
    zovtest::writeCyclicAbstractions(base);
    addFolderToSearchPath();
    // The fixed seed repeats the same sequence of draws on each run, so a failing round can be
    // reproduced.
    std::mt19937 rng(20261214);
    bool reachedCycle = false;
    for (int round = 0; round < 400; ++round) {
        zovtest::loadSaveAndFree(zovtest::mutatedText(rng, randomPatcher(rng)));
        if (HasFatalFailure())
            return;
        for (const std::string &line : zovtest::consoleTexts())
            reachedCycle = reachedCycle || line.find("patcher attempting to load itself: cyc_") != std::string::npos;
        zov::ConsoleSink::instance().clear();
    }
    EXPECT_TRUE(reachedCycle); // the seeds do reach the abstractions that hold each other
}

} // namespace
