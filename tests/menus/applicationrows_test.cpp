/* The application object's menu services: what "updatecommand" answers for the commands that
   ask the scheduler, the watchpoints or the active window, the paste-from lists "updatemenu"
   builds again only after the file database changed, and the hints of commands in the clue
   window. */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/cluetable.h"
#include "app/cluewindow.h"
#include "app/zovpatchermessages.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "menus/applicationrows.h"
#include "menus/clippings.h"
#include "menus/commandclue.h"
#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menus/runcommand.h"
#include "menus/windowmenu.h"
#include "menustest.h"
#include "messaging/wiretap.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "time/scheduler.h"
#include "testatoms.h"

namespace {

using zovtest::sym;

/* An application object with an "activewindow", and a window answering "reference_enable". */
struct Application {
    // Must stay the first member: the tests turn a t_object pointer into an Application pointer
    // and back, which needs both to have the same address.
    t_object ob;
    t_object *activewindow;
    t_atom_long ar_flag;   /* a preference with a command of its name */
    t_symbol *ar_choice;   /* one whose value is not an integer */
};

struct Window {
    t_object ob;
    long answer;
    // Belongs to the test, which has to set it before the window is asked anything. A pointer is
    // used because object_alloc hands out raw memory and runs no C++ constructor for a vector.
    std::vector<std::string> *asked;
};

// Notes the name of the command it was asked about, or an empty string for none, and gives back
// the answer the test has chosen.
t_atom_long referenceEnable(Window *x, t_symbol *command)
{
    x->asked->push_back(command ? command->s_name : "");
    return x->answer;
}

/* A lister of clippings: counts the enumerations it is asked for. */
struct Lister {
    t_object ob;
    long listed;
};

void listClippings(Lister *x, t_jmenu *, t_jcommand *) { ++x->listed; }

// Builds a class without constructor or destructor functions, so the tests fill in the fields
// themselves. The members are added before the class is registered.
t_class *makeClass(const char *name, long size, void (*addMembers)(t_class *))
{
    t_class *c = class_new(name, nullptr, nullptr, size, nullptr, 0);
    addMembers(c);
    class_register(gensym("nobox"), c);
    return c;
}

t_class *applicationClass()
{
    // A static local, so the class is made and registered once, however many tests ask for it.
    static t_class *const c = makeClass("ar_application", sizeof(Application), [](t_class *c) {
        class_addattr(c, attr_offset_new("activewindow", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(Application, activewindow)));
        // The declared type is what the attribute test turns on: this one is an integer, while
        // ar_choice below is a symbol.
        class_addattr(c, attr_offset_new("ar_flag", gensym("long"), 0, nullptr, nullptr, offsetof(Application, ar_flag)));
        class_addattr(c, attr_offset_new("ar_choice", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(Application, ar_choice)));
    });
    return c;
}

t_class *windowClass()
{
    static t_class *const c = makeClass("ar_window", sizeof(Window), [](t_class *c) {
        class_addmethod(c, zov::asMethod(&referenceEnable), "reference_enable", ATOM_NOTCALLABLE, 0);
    });
    return c;
}

t_class *listerClass()
{
    static t_class *const c = makeClass("ar_lister", sizeof(Lister), [](t_class *c) {
        class_addmethod(c, zov::asMethod(&listClippings), "listclippings_box", ATOM_NOTCALLABLE, 0);
    });
    return c;
}

// The scheduler is shared with the other tests, so the restart both checks the way back to 0 and
// leaves it running for them.
TEST(ApplicationRows, ResumeIsEnabledOnlyWhileTheSchedulerIsStoppedAfterAnError)
{
    EXPECT_EQ(zov_updatecommand(nullptr, sym("resume"), nullptr), 0);
    zov::time::stopScheduler();
    EXPECT_EQ(zov_updatecommand(nullptr, sym("resume"), nullptr), 1);
    sched_restart();
    EXPECT_EQ(zov_updatecommand(nullptr, sym("resume"), nullptr), 0);
}

TEST(ApplicationRows, RemoveAllWatchpointsCountsTheWatchpoints)
{
    // Other tests may have left watchpoints, so the expected values are relative to this count.
    // The answer is the number itself and not just 0 or 1, and the change of 2 is taken back at
    // the end.
    const t_atom_long before = wiretap_count();
    EXPECT_EQ(zov_updatecommand(nullptr, sym("removeallwiretaps"), nullptr), before);
    zov::watchpointCountChanged(2);
    EXPECT_EQ(zov_updatecommand(nullptr, sym("removeallwiretaps"), nullptr), before + 2);
    zov::watchpointCountChanged(-2);
    EXPECT_EQ(zov_updatecommand(nullptr, sym("removeallwiretaps"), nullptr), before);
}

// Reference stays enabled, with 1, while there is nobody to ask: first without an application,
// then with one that has no active window. Once a window is there, its own answer is passed on.
TEST(ApplicationRows, ReferenceAsksTheActiveWindowOfTheApplication)
{
    std::vector<std::string> asked;
    auto *app = static_cast<Application *>(object_alloc(applicationClass()));
    auto *window = static_cast<Window *>(object_alloc(windowClass()));
    window->asked = &asked;
    {
        // The block ends this empty binding before the same name is bound to the real application
        // below.
        menustest::Binding zov("zov", nullptr);
        EXPECT_EQ(zov_updatecommand(nullptr, sym("reference"), nullptr), 1) << "no application";
    }
    menustest::Binding zov("zov", &app->ob);
    EXPECT_EQ(zov_updatecommand(&app->ob, sym("reference"), nullptr), 1) << "no active window";
    app->activewindow = &window->ob;
    for (long answer : {0L, 1L}) {
        window->answer = answer;
        EXPECT_EQ(zov_updatecommand(&app->ob, sym("reference"), nullptr), answer);
    }
    // Two entries for four updates: the first two calls got their 1 without asking a window.
    EXPECT_EQ(asked, (std::vector<std::string>{"reference", "reference"}));
    object_free(&window->ob);
    object_free(&app->ob);
}

// The attribute's value goes into the checked state of the command, while the answer -1 leaves
// enabling undecided. Just the integer attribute counts: a symbol attribute and a command without
// an attribute both end with state 0.
TEST(ApplicationRows, AnIntegerAttributeOfTheCommandsNameChecksItsItemsAndLeavesEnablingAlone)
{
    // Starts from empty menu tables, so that commands loaded by an earlier test cannot mix in.
    jm_shutdown();
    menustest::load(R"({"commands": [{"message": "ar_flag", "label": "Flag"}, {"message": "ar_choice", "label": "Choice"},
        {"message": "ar_unset", "label": "Unset"}],
        "menus": [{"id": "ar_prefsmenu", "commands": ["ar_flag", "ar_choice", "ar_unset"]}]})");
    auto *app = static_cast<Application *>(object_alloc(applicationClass()));
    app->ar_choice = sym("wide");
    struct Case {
        const char *command;
        t_atom_long value;
        long state; /* the command's state afterwards */
    };
    const Case cases[] = {{"ar_flag", 1, 1}, {"ar_flag", 0, 0}, {"ar_choice", 1, 0}, {"ar_unset", 1, 0}};
    for (const Case &c : cases) {
        // Set for the other commands too: with ar_flag at 1, ar_choice and ar_unset must still
        // read 0, which shows that the attribute is looked up by the command's own name.
        app->ar_flag = c.value;
        EXPECT_EQ(zov_updatecommand(&app->ob, sym(c.command), nullptr), -1) << c.command;
        long state = -1;
        EXPECT_EQ(jmenu_command_getstate(sym(c.command), &state), 0);
        EXPECT_EQ(state, c.state) << c.command << " " << c.value;
    }
    object_free(&app->ob);
    jm_shutdown();
}

// The lister's count stands for the work of building. The first update must ask it exactly once
// more than the second, and clearing the marks, as a change of the database would, must bring that
// extra enumeration back.
TEST(ApplicationRows, APasteFromListIsBuiltAgainOnlyAfterTheDatabaseChanged)
{
    jm_shutdown();
    auto *lister = static_cast<Lister *>(object_alloc(listerClass()));
    auto *app = static_cast<Application *>(object_alloc(applicationClass()));
    menustest::Binding listing("ar_lister", &lister->ob);
    menustest::Binding zov("zov", &app->ob);
    menustest::load(R"({"commands": [
        {"message": "pastefrom_box", "label": "Paste From", "enummsg": "listclippings_box", "enumtarget": "ar_lister"},
        {"message": "ar_plain", "label": "Plain"}],
        "menus": [{"id": "patchercontextmenu_box", "commands": ["pastefrom_box"]},
                  {"id": "ar_othermenu", "commands": ["ar_plain"]}]})");
    t_jm *context = jmenu_lookup(sym("patchercontextmenu_box"))->m_platform;
    t_jm *other = jmenu_lookup(sym("ar_othermenu"))->m_platform;
    // Measures one update by the growth of the lister's count, so its starting value and earlier
    // updates do not matter.
    auto listedBy = [&](t_jm *menu) {
        const long before = lister->listed;
        zov_updatemenu(&app->ob, menu);
        return lister->listed - before;
    };
    // Clears marks that earlier tests may have left, so that the first update really has to build.
    zov::menus::clearClippingsMarks();
    const long first = listedBy(context);
    const long again = listedBy(context);
    EXPECT_EQ(first, again + 1) << "built once until the database changes";
    EXPECT_EQ(listedBy(other), 0) << "other menus build no paste-from list";
    zov::menus::clearClippingsMarks();
    EXPECT_EQ(listedBy(context), first);
    // The menus go before the objects, as one of their commands names the lister as its target.
    jm_shutdown();
    object_free(&app->ob);
    object_free(&lister->ob);
}

TEST(ApplicationRows, ACommandsClueShowsItsHintUnderItsLabelOrTheGivenText)
{
    jm_shutdown();
    /* Hints as the clue file gives them: texts under class "commands" for a few keys. */
    zov::app::clearClueTable();
    t_dictionary *hints = dictionary_fromjson(R"({"class": "commands", "elements": [
        {"id": "cl_named_clue", "text": "Named hint"}, {"id": "cl_plain", "text": "Plain hint"},
        {"id": "cl_empty", "text": ""}]})");
    ASSERT_EQ(jclue_class_fromdictionary(hints), ZOV_ERR_NONE);
    // The dictionary is freed before the first clue is shown, so the hints found below have to
    // come from the clue table itself.
    object_free(hints);
    menustest::load(R"({"commands": [
        {"message": "cl_named", "label": "Named", "cluename": "cl_named_clue"},
        {"message": "cl_plain", "label": "Plain"},
        {"message": "cl_empty", "label": "Empty"},
        {"message": "cl_none", "label": "None"}],
        "menus": [{"id": "cl_menu", "commands": ["cl_named", "cl_plain", "cl_empty", "cl_none"]}]})");
    // Items stand in the order of the "commands" list above, so index 0 is cl_named and 3 is
    // cl_none. The ids are read from the loaded menu because loading assigns them.
    auto idOf = [](std::size_t index) { return (*jmenu_lookup(sym("cl_menu"))->m_items)[index]->i_id; };
    struct Case {
        t_atom_long id;
        const char *given; /* null: the menu-item form */
        const char *headline, *text;
    };
    const Case cases[] = {
        {idOf(0), nullptr, "Named", "Named hint"},   /* by its clue name */
        {idOf(1), nullptr, "Plain", "Plain hint"},   /* by its own name */
        {idOf(1), "Given", "Given", "Plain hint"},   /* the given text before the label */
        {idOf(2), nullptr, "", ""},                  /* an entry without a text clears */
        {idOf(3), nullptr, "", ""},                  /* no entry clears */
    };
    for (const Case &c : cases) {
        // Puts known text in the clue first, so that a cleared clue can be told from one that was
        // not touched.
        jclue_writetext(1, "stale", "stale");
        if (c.given)
            jcommand_showclue(jcommand_fromid(c.id), c.given);
        else
            jmenu_showcmdclue(c.id);
        const zov::app::ClueText clue = zov::app::lastClue();
        EXPECT_EQ(clue.headline, c.headline) << c.id;
        EXPECT_EQ(clue.text, c.text) << c.id;
    }
    // Comparing the number of writes also catches a write that repeats the same text, which
    // comparing headline and text would miss.
    const long writes = zov::app::lastClue().writes;
    jmenu_showcmdclue(65000);
    EXPECT_EQ(zov::app::lastClue().writes, writes) << "an id without a command shows nothing";
    zov::app::clearClueTable();
    jm_shutdown();
}

TEST(ApplicationRows, ShowClueShowsTheClueWindow)
{
    jpatcher_api_init();
    const zov::app::ZovMessageRows rows = zov::menus::applicationRows();
    // Finds the handler by its name in the table, as its position may change. The table stores it
    // under a general type, so it is cast back to the signature used for the call.
    for (std::size_t i = 0; i < rows.count; ++i)
        if (std::string(rows.rows[i].name) == "showclue")
            reinterpret_cast<t_zov_err (*)(t_object *, t_symbol *, long, t_atom *)>(
                reinterpret_cast<void (*)()>(rows.rows[i].handler))(nullptr, sym("showclue"), 0, nullptr);
    t_object *patcher = zov::app::cluePatcher();
    ASSERT_NE(patcher, nullptr) << "no clue window was made";
    EXPECT_EQ(object_attr_getlong(patcher, sym("locked")), 1);
    // Shutting down must also forget the patcher, so that the pointer asked for afterwards is null
    // and not one to a window that is gone.
    jclue_shutdown();
    EXPECT_EQ(zov::app::cluePatcher(), nullptr);
}

} // namespace
