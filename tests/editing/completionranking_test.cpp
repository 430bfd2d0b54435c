/* The order of class-name completions: exact name, recent names, winners, then the rest. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "editing/completionranking.h"
#include "editing/editingtest.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

using zov::editing::WinnerSet;

class CompletionRanking : public zovtest::EditingTest {};

// Names and roles go in as parallel arrays that rankCompletions reorders in place, so the result
// is read back from the same arrays.
std::vector<std::string> ranked(const char *typed, std::vector<std::string> names,
                                std::vector<std::pair<std::string, long>> history, std::vector<std::string> winners)
{
    std::vector<t_symbol *> syms, roles;
    for (const std::string &n : names) {
        syms.push_back(gensym(n.c_str()));
        // Each role is named after its class, which lets the check after ranking notice a role
        // that did not move with its name.
        roles.push_back(gensym(("role-" + n).c_str()));
    }
    // An empty history is passed as a null table, so those cases also cover ranking without any
    // history.
    t_hashtab *table = nullptr;
    if (!history.empty()) {
        table = hashtab_new(0);
        for (const auto &[n, stamp] : history)
            hashtab_storelong(table, gensym(n.c_str()), stamp);
    }
    WinnerSet set;
    for (const std::string &w : winners)
        set.insert(gensym(w.c_str()));
    EXPECT_EQ(zov::editing::rankCompletions(typed, syms.data(), roles.data(), static_cast<long>(syms.size()), table, set),
              0);
    if (table)
        object_free(table);
    std::vector<std::string> out;
    for (size_t i = 0; i < syms.size(); ++i) {
        EXPECT_EQ(roles[i], gensym(("role-" + std::string(syms[i]->s_name)).c_str())) << "the role follows its name";
        out.push_back(syms[i]->s_name);
    }
    return out;
}

TEST_F(CompletionRanking, OrdersByExactNameRecencyWinnersAndPrefix)
{
    struct Case {
        const char *what;
        const char *typed;
        std::vector<std::string> names;
        std::vector<std::pair<std::string, long>> history;
        std::vector<std::string> winners;
        std::vector<std::string> expected;
    };
    // In the "me" case "message" leads as the first winner among the prefix matches, then comes
    // "timer" for its recent use, then "memory" and "metro" in their given order: a second winner
    // gains nothing. In the last case one "ab" is taken as the exact name, and the other falls
    // behind "abc" because it does not count as a prefix match.
    const Case cases[] = {
        {"the full name leads even when others were used later", "metro", {"metronome", "mean", "metro"},
         {{"metronome", 9}}, {}, {"metro", "metronome", "mean"}},
        {"the exact name ignores case", "Metro", {"metronome", "metro"}, {}, {}, {"metro", "metronome"}},
        {"a recent other name ranks above never-used prefixes; a winner leads them", "me",
         {"memory", "message", "metro", "timer"}, {{"timer", 3}}, {"metro", "message"},
         {"message", "timer", "memory", "metro"}},
        {"recent prefixes lead, the most recent first", "m", {"ma", "mb", "mc"}, {{"ma", 1}, {"mc", 9}}, {},
         {"mc", "ma", "mb"}},
        {"without history or winners the order stays", "x", {"xa", "b", "xb"}, {}, {}, {"xa", "xb", "b"}},
        {"no prefix: a winner among the others leads", "q", {"alpha", "beta"}, {}, {"beta"}, {"beta", "alpha"}},
        {"the typed text alone is no prefix match of itself", "ab", {"abc", "ab", "ab"}, {}, {}, {"ab", "abc", "ab"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ranked(c.typed, c.names, c.history, c.winners), c.expected) << c.what;
}

TEST_F(CompletionRanking, WinnersComeFromEveryGroupsWinnersArray)
{
    // The odd entries test tolerance: the number 3 among the winners and the group that is just 4
    // are passed over, while the single string "v" counts like an array of one. Losers are left
    // out.
    t_dictionary *d = dictionary_fromjson(
        R"({"a": {"winners": ["x", "y"], "losers": ["z"]}, "b": {"winners": ["w", 3]}, "c": 4, "d": {"winners": "v"}})");
    ASSERT_NE(d, nullptr);
    const WinnerSet set = zov::editing::winnersFromDictionary(d);
    // The set holds symbols, not parts of the dictionary, so it remains usable after this. The
    // comparison below works by pointer because gensym gives the same symbol for the same name.
    object_free(d);
    EXPECT_EQ(set, (WinnerSet{gensym("x"), gensym("y"), gensym("w"), gensym("v")}));
    EXPECT_TRUE(zov::editing::winnersFromDictionary(nullptr).empty());
}

} // namespace
