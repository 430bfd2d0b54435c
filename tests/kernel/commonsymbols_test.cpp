/*
 * Checks the table of shared symbols that is addressed by fixed slot numbers. Word 0 carries a
 * version number, and the slots after it hold interned symbols, so a slot can be compared by
 * pointer with the result of gensym.
 */
#include <gtest/gtest.h>

#include "kernel/commonsymbols.h"
#include "kernel/symbols.h"

namespace {

// mess_init runs once, before the first test asks for the table.
class CommonSymbols : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mess_init(); }
};

TEST_F(CommonSymbols, WordZeroIsTheVersion)
{
    t_symbol **table = common_symbols_gettable();
    ASSERT_NE(table, nullptr);
    // The version is a plain number stored in a pointer-sized slot; it must never be followed as a
    // symbol.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(table[0]), 500);
}

// Samples slots across the table, so an entry added or lost in between would shift later ones and
// show up here. Slots 269 and 270 hold the same symbol on purpose.
TEST_F(CommonSymbols, SlotsHoldTheSymbolsOfTheirNames)
{
    t_symbol **table = common_symbols_gettable();
    ASSERT_NE(table, nullptr);
    const struct {
        int slot;
        const char *name;
    } cases[] = {
        {1, "_preset"},        {108, "box"},           {125, "<default>"},
        {161, ","},            {164, " "},             {269, "delete"},
        {270, "delete"},       {500, "getcontainedcomponent"}, {700, "javascript"},
        {781, "lines"},        {812, "zov"},           {900, "nfilters"},
        {901, "No"},           {921, ""},              {1010, "patcher"},
        {1100, "rectangular"}, {1281, "state"},        {1300, "t"},
        {1451, "zoomfactor"},  {1454, "Sans Serif"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(table[c.slot], gensym(c.name)) << "slot " << c.slot;
    EXPECT_EQ(table[921], sym_empty);
}

TEST_F(CommonSymbols, EverySlotIsTheInternedRecordOfItsText)
{
    t_symbol **table = common_symbols_gettable();
    ASSERT_NE(table, nullptr);
    // Starts after the version word and includes the last slot, so the table has
    // COMMON_SYMBOLS_SLOTS + 1 words.
    for (int slot = 1; slot <= COMMON_SYMBOLS_SLOTS; ++slot) {
        ASSERT_NE(table[slot], nullptr) << "slot " << slot;
        EXPECT_EQ(gensym(table[slot]->s_name), table[slot]) << "slot " << slot;
    }
}

// A second initialisation must keep the table's address, since callers may hold on to it.
TEST_F(CommonSymbols, TableIsBuiltOnce)
{
    t_symbol **first = common_symbols_gettable();
    common_symbols_init();
    EXPECT_EQ(common_symbols_gettable(), first);
}

} // namespace
