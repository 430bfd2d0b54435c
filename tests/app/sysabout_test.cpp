/* The About object: its version text carries the program's own version, a second show keeps
   the patcher it made, and a show after that patcher was freed (its window closed) builds a new
   one. Boxes of classes this program does not define are left out, never placeholders; the
   window's own boxes stand in for the public ones no class serves, and its button reaches the
   application object through the hidden message box. */
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/aboutboxes.h"
#include "app/sysabout.h"
#include "app/zovobject.h"
#include "app/zovsupportmessages.h"
#include "editing/systemclip.h"
#include "kernel/classicutilities.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "zov/attributeapi.h"
#include "box/boxaccessors.h"
#include "kernel/dispatch.h"
#include "object/classes.h"
#include "patcher/namedboxclasses.h"
#include "patcher/patcher.h"

namespace {

TEST(SysAbout, VersionTextCarriesTheProgramsOwnVersion)
{
    t_symbol *text = nullptr, *prefix = nullptr;
    sysabout_getversion(&text);
    sysabout_getversionprefix(&prefix);
    ASSERT_TRUE(text && prefix);
    // The text is built from the prefix, the version and the platform, so a new program version
    // needs no change here.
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

    // Freeing the patcher is what closing the window amounts to. The About object does not keep a
    // stale pointer: its patcher reads as null at once, which is what lets the next show build
    // another.
    object_free(first);
    EXPECT_EQ(zov::app::aboutPatcher(), nullptr) << "the object hears its patcher go";
    sysabout_show();
    EXPECT_NE(zov::app::aboutPatcher(), nullptr) << "a show after the close builds a new patcher";
    // Leaves no patcher behind, so the next case that shows the window gets a fresh one.
    object_free(zov::app::aboutPatcher());
}

TEST(NamedBoxClasses, APublicClassComesFirstThenADefinedPrivateOne)
{
    // The first name has no class registered, the second has one; the cases below enter names
    // under the unserved one.
    t_symbol *pub = gensym("zovtest_unserved"), *defined = gensym("newobj");
    ASSERT_TRUE(class_findbyname(gensym("box"), defined));
    struct Case {
        t_symbol *entered; // null: the entry removed
        t_symbol *made;
    } cases[] = {
        {defined, defined},
        {gensym("zovtest_nowhere"), nullptr}, // a private name whose class is not registered
        {nullptr, nullptr},
    };
    for (const Case &k : cases) {
        zov::patcher::setNamedBoxClass(pub, k.entered);
        EXPECT_EQ(zov::patcher::namedBoxClass(pub), k.made) << (k.entered ? k.entered->s_name : "removed");
    }
    // The other way round: the public class exists and the entry leads nowhere. The lookup must
    // still answer with the public class, which shows that the entry is consulted only when no
    // public class is found.
    zov::patcher::setNamedBoxClass(defined, gensym("zovtest_nowhere"));
    EXPECT_EQ(zov::patcher::namedBoxClass(defined), defined) << "an entry shadows a defined public class";
    // The table outlives the case, so the entry is taken out again.
    zov::patcher::setNamedBoxClass(defined, nullptr);
}

// Collects the boxes in the patcher's own order. The pointers belong to the patcher and are no
// longer valid once it is freed.
std::vector<t_object *> aboutBoxesOf(t_object *patcher, const char *cls)
{
    std::vector<t_object *> found;
    for (t_object *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box))
        if (jbox_get_zovclass(box) == gensym(cls))
            found.push_back(box);
    return found;
}

TEST(SysAbout, TheWindowsOwnBoxesShowItsTextsAndItsButtonCopiesTheSupportInformation)
{
    /* No class serves the public names here: the window makes its own. */
    ASSERT_EQ(zov::patcher::namedBoxClass(gensym("comment")), nullptr);
    sysabout_show();
    t_object *patcher = zov::app::aboutPatcher();
    ASSERT_NE(patcher, nullptr);
    const std::vector<t_object *> comments = aboutBoxesOf(patcher, zov::app::kAboutComment);
    // The counts are asserted, not just expected, because the code below indexes the lists and an
    // empty one would be read out of bounds.
    ASSERT_EQ(comments.size(), 2u);
    t_symbol *version = nullptr;
    sysabout_getversion(&version);
    std::vector<std::string> texts;
    for (t_object *comment : comments) {
        texts.push_back(object_attr_getsym(comment, gensym("text"))->s_name);
        EXPECT_EQ(object_attr_getfloat(comment, gensym("fontsize")), 11.0);
    }
    // Sorting frees the check from the order of the boxes. The expected list is not sorted, so it
    // holds only while the credits sort after the version text, which begins with "Version".
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{version->s_name, zov::app::aboutCredits()}));
    const std::vector<t_object *> messages = aboutBoxesOf(patcher, zov::app::kAboutMessage);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(object_attr_getlong(messages[0], gensym("hidden")), 1);

    const std::vector<t_object *> buttons = aboutBoxesOf(patcher, zov::app::kAboutTextButton);
    ASSERT_EQ(buttons.size(), 1u);
    using Mouse = void (*)(t_object *, t_object *, t_pt, long);
    // zgetfn gives a method pointer of a general type. It must be cast back to the handler's real
    // signature before the call, as the point and the modifiers would otherwise not be passed
    // correctly.
    auto release = reinterpret_cast<Mouse>(reinterpret_cast<void (*)()>(zgetfn(buttons[0], gensym("mouseup"))));
    ASSERT_NE(release, nullptr);
    // Static so that the lambda below can reach it without a capture, and therefore cleared first
    // in case the case runs more than once.
    static std::vector<std::string> written;
    written.clear();
    const zov::app::ClipboardWriter previous =
        zov::app::setClipboardWriter([](const std::string &text) { written.push_back(text); });
    // A release inside the button with no view. The writer is put back straight afterwards, before
    // the assertion that could leave the case early.
    release(buttons[0], nullptr, t_pt{5, 5}, 0);
    zov::app::setClipboardWriter(previous);
    ASSERT_EQ(written.size(), 1u) << "the button's release copied nothing";
    // One entry of the support information is enough to show that the button's message travelled
    // through the hidden box to the application object.
    EXPECT_NE(written[0].find("mixerlatency"), std::string::npos) << written[0];
    object_free(patcher);
}

TEST(SysAbout, ACopyAskedFromAnotherThreadReachesTheClipboardOnTheMessageThread)
{
    juce::MessageManager::getInstance(); /* this thread is the message thread */
    // Empties the clipboard first, so text found later can only come from this copy.
    systemclip_puttext("", 0);
    std::thread asking([] { object_method(zov::app::zovObject(), gensym("copysupportinfotoclipboard")); });
    // Once the join returns the message has been sent, but this thread has dispatched nothing yet.
    // The clipboard must still be empty at this point, since a copy made directly on the asking
    // thread would already show.
    asking.join();
    EXPECT_EQ(zov::editing::systemClipboardText(), "") << "the clipboard was written off the message thread";
    // Up to 100 turns of 5 ms, about half a second, ending as soon as the text arrives. Running
    // the loop here is what lets the waiting copy happen.
    for (int i = 0; i < 100 && zov::editing::systemClipboardText().empty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_NE(zov::editing::systemClipboardText().find("mixerlatency"), std::string::npos)
        << "the copy never reached the clipboard";
}

/* A receiver that records the messages it is sent. */
struct AboutLineReceiver {
    // The object header comes first, so a pointer to the receiver also serves as a t_object
    // pointer.
    t_object ob;
};

std::vector<std::string> &aboutLinesHeard()
{
    static std::vector<std::string> heard;
    return heard;
}

// Notes the message's name and its argument count: "one 1 2" is heard as "one/2".
void aboutLineHeard(AboutLineReceiver *, t_symbol *s, long argc, t_atom *)
{
    aboutLinesHeard().push_back(std::string(s->s_name) + "/" + std::to_string(argc));
}

TEST(SysAbout, AMessageBoxSendsEachOfItsLinesToTheReceiverNamed)
{
    // The static initialiser registers the class once per process, so repeating the case does not
    // register it again.
    static t_class *c = [] {
        t_class *k = class_new("sysabout_testreceiver", nullptr, nullptr, sizeof(AboutLineReceiver), nullptr, 0);
        // "anything" takes messages of whatever name, so the receiver hears each line without a
        // method for it.
        class_addmethod(k, zov::asMethod(&aboutLineHeard), "anything", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *receiver = static_cast<t_object *>(object_alloc(c));
    ASSERT_NE(receiver, nullptr);
    // A line finds its receiver through the object bound to the symbol of that name.
    gensym("sysabout_listener")->s_thing = receiver;
    // Text before the first semicolon is dropped. Each piece after one is read as receiver,
    // message and arguments, so the second case gives two messages, and the space after its second
    // semicolon makes no difference. An unbound receiver skips only its own line.
    struct Case {
        const char *text;
        std::vector<std::string> heard;
    } cases[] = {
        {";sysabout_listener hello", {"hello/0"}},
        {"before ;sysabout_listener one 1 2; sysabout_listener two", {"one/2", "two/0"}},
        {";nobody_bound hello;sysabout_listener after", {"after/0"}},
        {";sysabout_listener", {}},       // a receiver and no message
        {";sysabout_listener 5 6", {}},   // a number where the message goes
        {"no line at all", {}},
        {";;;", {}},
    };
    for (const Case &k : cases) {
        aboutLinesHeard().clear();
        zov::app::sendAboutMessageLines(k.text);
        EXPECT_EQ(aboutLinesHeard(), k.heard) << k.text;
    }
    // Unbound before it is freed, so the symbol never points at a dead object.
    gensym("sysabout_listener")->s_thing = nullptr;
    object_free(receiver);
}

} // namespace
