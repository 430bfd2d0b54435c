#include <gtest/gtest.h>

#include <vector>

#include "app/appswitches.h"
#include "app/consolewindow.h"
#include "app/preferences.h"
#include "app/zovobject.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "objects/objectsseams.h"
#include "testatoms.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;

void setoption(std::vector<t_atom> atoms)
{
    typedmess(zov::app::zovObject(), gensym("setoption"), static_cast<short>(atoms.size()),
              atoms.empty() ? nullptr : atoms.data());
}

/* "setoption" keeps every option by name for the layers that read it, whether or not this
   program knows the name. */
TEST(ZovOptions, SetoptionKeepsEachOptionByNameForItsReaders)
{
    t_symbol *noClose = gensym("cantclosetoplevelpatchers");
    setoption({symbolAtom("cantclosetoplevelpatchers"), longAtom(1)});
    EXPECT_EQ(zov::app::applicationOption(noClose), 1);
    setoption({symbolAtom("zovoptions_test_unknown"), floatAtom(3.7)});
    EXPECT_EQ(zov::app::applicationOption(gensym("zovoptions_test_unknown")), 3);

    // Forms without a name and a value change nothing.
    setoption({symbolAtom("cantclosetoplevelpatchers")});
    setoption({longAtom(0), longAtom(0)});
    setoption({});
    EXPECT_EQ(zov::app::applicationOption(noClose), 1);
    setoption({symbolAtom("cantclosetoplevelpatchers"), longAtom(0)});
    EXPECT_EQ(zov::app::applicationOption(noClose), 0);
}

/* The loadbang object reads its switch from the option, as a one-byte flag. */
TEST(ZovOptions, NoLoadbangDisableReachesTheLoadbangObjects)
{
    struct Case {
        t_atom_long value;
        long flag;
    };
    for (Case c : {Case{1, 1}, Case{0, 0}, Case{256, 0}, Case{257, 1}}) {
        setoption({symbolAtom("noloadbangdisable"), longAtom(c.value)});
        EXPECT_EQ(zov::objects::objectsSeams().noLoadbangDisable(), c.flag) << c.value;
    }
    setoption({symbolAtom("noloadbangdisable"), longAtom(0)});
}

/* The flag keeps the low byte of what it is set to, through its address and its getter. */
TEST(ZovOptions, NoLoadbangDisableKeepsTheLowByte)
{
    struct Case {
        t_atom_long value;
        long flag;
    };
    for (Case c : {Case{1, 1}, Case{256, 0}, Case{255, -1}, Case{0x17F, 127}, Case{0, 0}}) {
        char *flag = noloadbangdisable_set(c.value);
        ASSERT_NE(nullptr, flag);
        EXPECT_EQ(c.flag, noloadbangdisable_get()) << c.value;
        EXPECT_EQ(c.flag, static_cast<long>(static_cast<signed char>(*flag))) << c.value;
    }
}

/* "searchformissingfiles" is the inverse of the collective-exclusive flag. */
TEST(ZovOptions, SearchForMissingFilesInvertsCollectiveExclusive)
{
    t_symbol *exclusive = gensym("collectiveexclusive");
    setoption({symbolAtom("searchformissingfiles"), longAtom(0)});
    EXPECT_EQ(1, zov::app::applicationOption(exclusive));
    setoption({symbolAtom("searchformissingfiles"), longAtom(1)});
    EXPECT_EQ(0, zov::app::applicationOption(exclusive));
}

/* Headless, "zovwindowvisible" sets the start-up preference and makes no console window. */
TEST(ZovOptions, ZovWindowVisibleSetsTheStartupPreferenceOnly)
{
    for (long on : {0, 1}) {
        setoption({symbolAtom("zovwindowvisible"), longAtom(on)});
        EXPECT_EQ(on, preferences_getchar("zovatstartup"));
    }
    EXPECT_EQ(nullptr, zov::app::consoleObject());
}

/* "shortcut" keeps its key atom and the text of the rest, in order. */
TEST(ZovOptions, ShortcutKeepsTheKeyAndTheMessageText)
{
    const std::size_t before = zov::app::shortcutEntries().size();
    std::vector<t_atom> atoms = {longAtom(65), symbolAtom("open"), longAtom(3), symbolAtom("now")};
    typedmess(zov::app::zovObject(), gensym("shortcut"), static_cast<short>(atoms.size()), atoms.data());
    typedmess(zov::app::zovObject(), gensym("shortcut"), 1, atoms.data());  // a key alone is no shortcut
    const auto entries = zov::app::shortcutEntries();
    ASSERT_EQ(before + 1, entries.size());
    EXPECT_EQ(65, atom_getlong(&entries.back().key));
    EXPECT_STREQ("open 3 now", entries.back().message->s_name);
}

/* No "zovdebug" class is registered: the hook answers at once without effect. */
TEST(ZovOptions, DiagnosticHookAnswersWithoutAClass)
{
    t_atom a = longAtom(3);
    EXPECT_EQ(0, zovdebug_isenabled());
    EXPECT_EQ(-1, zovdebug_setatoms(gensym("boxes"), 1, &a));
    EXPECT_EQ(0, zovdebug_setformat(gensym("boxes"), "l", 3L));
}

} // namespace
