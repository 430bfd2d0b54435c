/* The About object: its version text carries the program's own version, a second show keeps
   the patcher it made, and a show after that patcher was freed (its window closed) builds a new
   one. Boxes of classes this program does not define are left out, never placeholders. */
#include <gtest/gtest.h>

#include <string>

#include "app/sysabout.h"
#include "kernel/classicutilities.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "zov/attributeapi.h"
#include "box/boxaccessors.h"
#include "patcher/patcher.h"

namespace {

TEST(SysAbout, VersionTextCarriesTheProgramsOwnVersion)
{
    t_symbol *text = nullptr, *prefix = nullptr;
    sysabout_getversion(&text);
    sysabout_getversionprefix(&prefix);
    ASSERT_TRUE(text && prefix);
    EXPECT_EQ(std::string(text->s_name), std::string("Version ") + zov::programVersion() + " (64-bit linux)");
    EXPECT_STREQ(prefix->s_name, "Version");
}

TEST(SysAbout, ShowKeepsItsPatcherUntilItIsFreedThenBuildsANewOne)
{
    sysabout_show();
    t_object *first = zov::app::aboutPatcher();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(object_attr_getlong(first, gensym("locked")), 1);
    sysabout_show();
    EXPECT_EQ(zov::app::aboutPatcher(), first) << "a second show keeps the window";

    // Only defined classes make boxes: none of the placeholders a missing class would leave.
    for (t_object *box = jpatcher_get_firstobject(first); box; box = jbox_get_nextobject(box))
        EXPECT_NE(jbox_get_zovclass(box), gensym("jbogus"));

    object_free(first);
    EXPECT_EQ(zov::app::aboutPatcher(), nullptr) << "the object hears its patcher go";
    sysabout_show();
    EXPECT_NE(zov::app::aboutPatcher(), nullptr) << "a show after the close builds a new patcher";
    object_free(zov::app::aboutPatcher());
}

} // namespace
