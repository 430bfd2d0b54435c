/*
 * Throws random creation arguments and then thousands of random messages at the classic objects,
 * looking for crashes and for refusals that say nothing on the console. randomAtom draws one
 * value, randomAtoms a list of them, and one seeded generator feeds both the creation arguments
 * and the messages. Each round makes an object, sends to it, drains the deferred work and frees
 * it, in that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "object/objects.h"
#include "objects/objectstest.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;

/* Symbols the objects treat specially, and a few names the named objects share. */
const char *const kSymbols[] = {"i", "f", "l", "s", "b", "a", "get", "list", "int", "float", "bang", "symbol",
                                "set", "foo", "fuzz_a", "fuzz_b", "#1", "#9"};

t_atom randomAtom(std::mt19937 &rng)
{
    // Built once, so each draw of case 7 uses the same 10240-character name.
    static const std::string huge(10 * 1024, 'z');
    switch (rng() % 12) {
    case 0: return longAtom(static_cast<t_atom_long>(rng() % 16) - 3);
    case 1: return longAtom(std::numeric_limits<t_atom_long>::min());
    case 2: return longAtom(std::numeric_limits<t_atom_long>::max());
    case 3: return floatAtom(static_cast<double>(rng() % 1000) / 100.0 - 3.0);
    case 4: return floatAtom(std::nan(""));
    case 5: return floatAtom(rng() % 2 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity());
    case 6: return symbolAtom("");
    case 7: return symbolAtom(huge.c_str());
    case 8: return longAtom(static_cast<t_atom_long>(rng() % 200));
    default: return symbolAtom(kSymbols[rng() % (sizeof kSymbols / sizeof kSymbols[0])]);
    }
}

std::vector<t_atom> randomAtoms(std::mt19937 &rng, long most)
{
    // The + 1 makes most itself a possible length and keeps the modulus above zero; an empty list
    // can be drawn too.
    std::vector<t_atom> atoms(rng() % (most + 1));
    for (t_atom &a : atoms)
        a = randomAtom(rng);
    return atoms;
}

// bang, int and list stand twice among the 16 entries, so each is drawn twice as often as the
// others.
const char *const kSelectors[] = {"bang", "int", "float", "list", "symbol", "set", "nth", "send", "in1",
                                  "preset", "foo", "bang", "dblclick", "i", "list", "int"};

class Fuzz : public zovtest::ObjectsTest {};

TEST_F(Fuzz, RandomCreationListsAndMessagesNeverCrash)
{
    const char *const classes[] = {"t", "unpack", "pack", "route", "routepass", "messfilt", "sel", "switch",
                                   "s", "r", "v", "gate", "grab", "int"};
    constexpr int kRounds = 4;
    constexpr int kMessagesPerRound = 2500;
    // The fixed seed repeats the same draws on each run. All classes share this generator, so
    // adding or moving one changes what the later ones get.
    std::mt19937 rng(20261214);
    for (const char *name : classes) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            // About one round in four draws up to 5000 arguments, the rest up to 6.
            std::vector<t_atom> args = randomAtoms(rng, rng() % 4 == 0 ? 5000 : 6);
            zovtest::consoleLines();
            auto *x = static_cast<t_object *>(newinstance(gensym(name), static_cast<long>(args.size()), args.data()));
            if (!x) {
                EXPECT_FALSE(zovtest::consoleLines().empty()) << "a refused creation says why";
                continue;
            }
            long inlets = inlet_count(x);
            for (int m = 0; m < kMessagesPerRound; ++m) {
                std::vector<t_atom> atoms = randomAtoms(rng, 8);
                t_symbol *s = gensym(kSelectors[rng() % (sizeof kSelectors / sizeof kSelectors[0])]);
                // An object without inlets gets its messages at 0; a modulus by a count of 0 would
                // be undefined.
                long inlet = inlets > 0 ? static_cast<long>(rng() % inlets) : 0;
                sendAtoms(x, inlet, s, static_cast<long>(atoms.size()), atoms.data());
            }
            // Work that the messages put off must run while x still exists.
            pumpToIdle();
            object_free(x);
        }
    }
    zovtest::consoleLines();
}

} // namespace
