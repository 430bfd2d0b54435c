/*
 * Checks two font tables that are kept apart: the read map, which lookups consult, and the save
 * map, which they leave alone. The tables are reached through free functions, so the tests share
 * them, and the fixture runs fontmap_init before each test. The exact entry counts below rely on
 * that call leaving both empty. A test adds entries, looks fonts up through mapping, then inspects
 * the list itself.
 */
#include "files/fontmap.h"

#include <gtest/gtest.h>

#include "kernel/symbols.h"

namespace {

class FontMap : public ::testing::Test {
protected:
    void SetUp() override { fontmap_init(); }
};

t_symbol *mapping(const char *font, char *mapped)
{
    return fontmap_getmapping(gensym(font), mapped);
}

TEST_F(FontMap, UnmappedFontComesBackAsItself)
{
    // Starts at 7, neither 0 nor 1, so the check for 0 shows that the lookup writes the flag even
    // when it finds no mapping.
    char mapped = 7;
    EXPECT_EQ(mapping("Geneva", &mapped), gensym("Geneva"));
    EXPECT_EQ(mapped, 0);
}

TEST_F(FontMap, TheReadMapKeepsOneEntryPerFontAndItsFirstGenericFlag)
{
    fontmap_add(nullptr, gensym("Geneva"), gensym("Arial"));
    // The later replacement wins, and the size check further down shows that this call added no
    // second Geneva entry.
    fontmap_add(nullptr, gensym("Geneva"), gensym("Helvetica"));
    char mapped = 0;
    EXPECT_EQ(mapping("Geneva", &mapped), gensym("Helvetica"));
    EXPECT_EQ(mapped, 1);

    // A generic mapping of a font already mapped changes the replacement only; a new one is generic.
    fontmap_addgeneric(nullptr, gensym("Geneva"), gensym("DejaVu Sans"));
    fontmap_addgeneric(nullptr, gensym("Monaco"), gensym("DejaVu Sans Mono"));
    EXPECT_EQ(mapping("Geneva", &mapped), gensym("DejaVu Sans"));
    EXPECT_EQ(mapping("Monaco", &mapped), gensym("DejaVu Sans Mono"));
    const auto entries = zov::files::fontReadMap();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].f_generic, 0);
    EXPECT_EQ(entries[1].f_generic, 1);

    // The entries themselves, through the lookup's own test.
    t_fontmapentry geneva{gensym("Geneva"), nullptr, 0};
    EXPECT_EQ(fontmap_find(&geneva, gensym("Geneva")), 1);
    EXPECT_EQ(fontmap_find(&geneva, gensym("Monaco")), 0);
}

TEST_F(FontMap, TheSaveMapKeepsEveryEntryAndNeverMapsAFont)
{
    fontmap_addsave(nullptr, gensym("Geneva"), gensym("Arial"));
    // The repeated pair becomes an entry of its own, so three calls give a size of 3.
    fontmap_addsave(nullptr, gensym("Geneva"), gensym("Arial"));
    fontmap_addsavegeneric(nullptr, gensym("Monaco"), gensym("Courier"));
    char mapped = 1;
    EXPECT_EQ(mapping("Geneva", &mapped), gensym("Geneva"));
    EXPECT_EQ(mapped, 0);
    const auto saved = zov::files::fontSaveMap();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].f_generic, 0);
    EXPECT_EQ(saved[1].f_replacement, gensym("Arial"));
    EXPECT_EQ(saved[2].f_font, gensym("Monaco"));
    EXPECT_EQ(saved[2].f_generic, 1);
}

} // namespace
