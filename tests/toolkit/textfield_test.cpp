/*
 * Drives a text field through its messages, attributes and C accessors, and checks what it stores
 * and whom it tells. The fixture supplies a field with its owner and a record of what reached the
 * box, the text measuring and the painting. Most tests make a change and then compare counters, so
 * the order matters: a field announces nothing until it is marked ready, and counts taken earlier
 * serve as the baseline. Text sent from another thread takes effect only when the main queue is
 * run.
 */
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "data/stringobject.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "toolkit/textfield.h"
#include "toolkittest.h"

using namespace zovtest;

namespace {

void makeReady(t_object *field) { zov::toolkit::setTextFieldReady(field, true); }

// The field writes both results through pointers. The starting -1 would show that the message went
// unanswered, and the text pointer is needed only to complete the call.
long capacityOf(t_object *field)
{
    char *text = nullptr;
    long capacity = -1;
    object_method(field, gensym("gettextptr"), &text, &capacity);
    return capacity;
}

t_zov_err call(t_object *field, const char *message, const char *text)
{
    // object_method returns a pointer-sized value, and these messages carry their error code in
    // it, so it is turned back into a number here.
    return reinterpret_cast<t_ptr_int>(object_method(field, gensym(message), text));
}

// Starts with -1 in the values that are purely results, so a field that was never written stands
// out.
struct Layout {
    double width, height;
    long lines;
    double onelinewidth, onelineheight;
};

// Width and height go both ways: the available size goes in and the measured size comes back in
// the same variables. The width passed includes the margins.
Layout measure(t_object *field, double width, double height = 0.0)
{
    Layout out{width, height, -1, -1.0, -1.0};
    object_method(field, gensym("getlayoutinfo"), reinterpret_cast<void *>(1), &out.width, &out.height, &out.lines,
                  &out.onelinewidth, &out.onelineheight);
    return out;
}

} // namespace

TEST_F(TextFieldTest, NewFieldHoldsTheDocumentedDefaults)
{
    EXPECT_EQ(textOf(field_), "");
    EXPECT_EQ(capacityOf(field_), 31);
    EXPECT_EQ(textfield_get_owner(field_), &owner_->ob);
    // The margins are stored as horizontal, vertical, horizontal, vertical. They add 4 + 4 = 8 to
    // a width and 3 + 3 = 6 to a height, the sums that the measuring test uses.
    double m[4] = {};
    EXPECT_EQ(textfield_get_textmargins(field_, m, m + 1, m + 2, m + 3), 0);
    EXPECT_EQ(std::vector<double>(m, m + 4), (std::vector<double>{4, 3, 4, 3}));
    t_jrgba color{};
    EXPECT_EQ(textfield_get_textcolor(field_, &color), 0);
    EXPECT_EQ(std::vector<double>({color.red, color.green, color.blue, color.alpha}),
              (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(textfield_get_justification(field_), 1);
    const std::vector<std::pair<const char *, char>> flags = {
        {"wordwrap", 1}, {"wantsreturn", 1}, {"editonclick", 1}, {"selectallonedit", 1}, {"visible", 1},
        {"editwhenunlocked", 0}, {"noactivate", 0}, {"readonly", 0}, {"useellipsis", 0}, {"autoscroll", 0},
        {"wantstab", 0}, {"autofixwidth", 0}, {"isediting", 0}, {"underline", 0}, {"dontsave", 0},
        {"ready", 0}, {"ownertextcolor", 0}};
    for (const auto &[name, value] : flags)
        EXPECT_EQ(object_attr_getchar(field_, gensym(name)), value) << name;
    EXPECT_EQ(textfield_get_emptytext(field_), gensym(""));
}

TEST_F(TextFieldTest, CreationWithoutAnOwnerIsRefused)
{
    // A number is an argument but not an object, so it must be refused just like an empty argument
    // list. Each refusal leaves one console text.
    t_atom number;
    atom_setlong(&number, 5);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("textfield"), 0, nullptr), nullptr);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("textfield"), 1, &number), nullptr);
    const auto texts = consoleTexts();
    // Asserted rather than expected, because the next check indexes into the list.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "textfield_new: first parameter needs to be the owner.");
}

TEST_F(TextFieldTest, CreationTakesTheTextOfADictionary)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, gensym("text"), "hello there");
    // The owner has to come first and the dictionary with the initial text second.
    t_atom args[2];
    atom_setobj(args, owner_);
    atom_setobj(args + 1, d);
    auto *field = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("textfield"), 2, args));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(textOf(field), "hello there");
    object_free(field);
    // Creation does not take over the dictionary, so the test still has to free it.
    object_free(d);
}

TEST_F(TextFieldTest, SettextKeepsTheBlockUntilTheTextOutgrowsIt)
{
    EXPECT_EQ(settext(field_, "short"), 0);
    EXPECT_EQ(capacityOf(field_), 31);
    // Forty characters exceed the initial 31, and the block grows to exactly 40. The shorter text
    // after it reuses that block instead of shrinking it.
    const std::string longer(40, 'x');
    EXPECT_EQ(settext(field_, longer.c_str()), 0);
    EXPECT_EQ(textOf(field_), longer);
    EXPECT_EQ(capacityOf(field_), 40);
    EXPECT_EQ(settext(field_, "again"), 0);
    EXPECT_EQ(capacityOf(field_), 40);
    // A null text is an error and not a request to clear, so the text from before must survive.
    EXPECT_EQ(settext(field_, nullptr), -1);
    EXPECT_EQ(textOf(field_), "again");
}

TEST_F(TextFieldTest, ChangesAreSilentUntilTheBoxIsReady)
{
    // Both changes take effect, but neither the box nor the owner hears of them yet, and nothing
    // is redrawn.
    settext(field_, "before");
    textfield_set_wordwrap(field_, 0);
    EXPECT_TRUE(heard().boxNotifications.empty());
    EXPECT_EQ(owner_->textchangedCount, 0);
    EXPECT_EQ(heard().validateCount, 0);

    makeReady(field_);
    // Once the field is ready, one change gives exactly one notice to the box, one validation and
    // one call to the owner.
    settext(field_, "after");
    EXPECT_EQ(heard().boxNotifications, std::vector<std::string>{"textchanged"});
    EXPECT_EQ(heard().validateCount, 1);
    EXPECT_EQ(owner_->textchangedCount, 1);

    settext(field_, "after");
    EXPECT_EQ(owner_->textchangedCount, 1) << "the same text again is no change";
}

TEST_F(TextFieldTest, AppendAndPrependGrowTheText)
{
    settext(field_, "middle");
    EXPECT_EQ(call(field_, "appendtext", " end"), 0);
    EXPECT_EQ(call(field_, "prependtext", "start "), 0);
    EXPECT_EQ(textOf(field_), "start middle end");
    const std::string big(100, 'b');
    EXPECT_EQ(call(field_, "appendtext", big.c_str()), 0);
    // The text is now 6 + 6 + 4 = 16 characters long, so adding 100 needs a capacity of 116.
    EXPECT_EQ(textOf(field_), "start middle end" + big);
    EXPECT_EQ(capacityOf(field_), static_cast<long>(16 + big.size()));
    // The earlier additions were made before this point and were silent, so only the last one is
    // counted.
    makeReady(field_);
    call(field_, "appendtext", "!");
    EXPECT_EQ(owner_->textchangedCount, 1);
}

TEST_F(TextFieldTest, ResizeTextBufferSetsTheCapacitySilently)
{
    makeReady(field_);
    settext(field_, "abc");
    // Setting "abc" on a ready field has already been counted, so the comparison has to be with
    // this value and not with zero.
    const long before = owner_->textchangedCount;
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(field_, gensym("resizetextbuffer"), reinterpret_cast<void *>(200))), 0);
    EXPECT_EQ(capacityOf(field_), 200);
    EXPECT_EQ(textOf(field_), "abc");
    EXPECT_EQ(owner_->textchangedCount, before);
}

TEST_F(TextFieldTest, MeasurementIsCachedUntilTheTextChanges)
{
    settext(field_, "hello");
    const Layout first = measure(field_, 100.0);
    EXPECT_EQ(heard().measureCount, 1);
    // The margins come off before wrapping, 100 - 8 = 92, and are added back to the result. The
    // width returned is that of the text, not the 100 passed in.
    EXPECT_DOUBLE_EQ(heard().lastWrapWidth, 100.0 - 8.0);
    EXPECT_DOUBLE_EQ(first.width, 5 * ADVANCE + 8.0);
    EXPECT_DOUBLE_EQ(first.height, 12.0 + 6.0);
    EXPECT_EQ(first.lines, 1);
    EXPECT_DOUBLE_EQ(first.onelinewidth, 12.0 + 8.0);
    EXPECT_DOUBLE_EQ(first.onelineheight, 12.0 + 6.0);

    // With the same text and width the count stays at 1 and the stored layout answers, margins
    // included.
    const Layout again = measure(field_, 100.0);
    EXPECT_EQ(heard().measureCount, 1);
    EXPECT_DOUBLE_EQ(again.width, first.width);
    EXPECT_EQ(again.lines, first.lines);

    measure(field_, 60.0);
    EXPECT_EQ(heard().measureCount, 2) << "another wrap width measures again";
    // The width stays at 60, so only the new text can be the reason for the third measurement.
    settext(field_, "hello world, a longer text");
    const Layout wrapped = measure(field_, 60.0);
    EXPECT_EQ(heard().measureCount, 3);
    EXPECT_EQ(wrapped.lines, 4);
}

TEST_F(TextFieldTest, LayoutAttributesEmptyTheCacheOnceReady)
{
    // Readiness matters here, since it is what makes an attribute change reach the cache and the
    // box at all.
    makeReady(field_);
    settext(field_, "hello");
    heard().boxNotifications.clear();
    struct Case {
        const char *attribute;
        bool emptiesCache;
        bool passedOn;
    };
    // Attributes that shape the layout empty the cache and are passed on. Those that change only
    // the look or behaviour are passed on alone, and the last two do neither.
    const Case cases[] = {
        {"textmargins", true, true},   {"wordwrap", true, true},   {"useellipsis", true, true},
        {"justification", true, true}, {"textcolor", false, true}, {"readonly", false, true},
        {"underline", false, true},    {"dontsave", false, false}, {"autofixwidth", false, false},
    };
    for (const Case &c : cases) {
        // Fills the cache first, so that the second measurement adds 1 only if setting the
        // attribute emptied it.
        measure(field_, 100.0);
        const long measured = heard().measureCount;
        heard().boxNotifications.clear();
        zov::OwnedAtoms values;
        // The attribute is given back the value it already has. A notice or an emptied cache
        // therefore follows from the act of setting, not from a difference in value.
        object_attr_getvalueof(field_, gensym(c.attribute), &values.count, &values.atoms);
        object_attr_setvalueof(field_, gensym(c.attribute), values.count, values.atoms);
        measure(field_, 100.0);
        EXPECT_EQ(heard().measureCount - measured, c.emptiesCache ? 1 : 0) << c.attribute;
        EXPECT_EQ(heard().boxNotifications,
                  c.passedOn ? std::vector<std::string>{c.attribute} : std::vector<std::string>{})
            << c.attribute;
    }
}

TEST_F(TextFieldTest, AReadyFieldWithoutAPatcherSaysSo)
{
    // This owner has no patcher, so the field cannot pass its notices on and writes a console
    // message instead.
    FakeOwner *loose = newOwner(false);
    t_object *field = newField(loose);
    zov::toolkit::setTextFieldReady(field, true);
    textfield_set_readonly(field, 1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"textfield_notify: no patcher."});
    settext(field, "text");
    EXPECT_EQ(loose->textchangedCount, 1) << "the owner hears of its text with or without a patcher";
    EXPECT_EQ(heard().validateCount, 0);
    object_free(field);
    object_free(loose);
}

TEST_F(TextFieldTest, MeasuringWhileEditingCountsATrailingEmptyLine)
{
    settext(field_, "one\n");
    const Layout idle = measure(field_, 100.0);
    t_object *view = &owner_->ob;
    object_method(field_, gensym("seteditview"), view);
    // Having an edit view is what makes the field count as editing; passing null at the end of the
    // test undoes it.
    EXPECT_EQ(object_attr_getchar(field_, gensym("isediting")), 1);
    // The width is the same as before, so the cached idle layout could answer again unless the
    // field is told that its text changed.
    object_method(field_, gensym("textchanged"));
    const Layout editing = measure(field_, 100.0);
    // While editing, the caret needs a place on the line after the line feed, so one more line of
    // height 12 is counted.
    EXPECT_EQ(editing.lines, idle.lines + 1);
    EXPECT_DOUBLE_EQ(editing.height, idle.height + 12.0);
    EXPECT_EQ(textOf(field_), "one\n") << "the letter measured is not kept";
    object_method(field_, gensym("seteditview"), nullptr);
    EXPECT_EQ(object_attr_getchar(field_, gensym("isediting")), 0);
}

TEST_F(TextFieldTest, WithoutWordWrapTheTextMeasuresOnOneLine)
{
    settext(field_, "a text that would wrap at a narrow width");
    // Wrapping is switched off by passing a huge wrap width to the same measurement, so the narrow
    // 40 has no influence on the line count.
    textfield_set_wordwrap(field_, 0);
    const Layout one = measure(field_, 40.0);
    EXPECT_DOUBLE_EQ(heard().lastWrapWidth, 1000000000.0);
    EXPECT_EQ(one.lines, 1);
}

TEST_F(TextFieldTest, AFrozenBoxShowsItsFrozenTextInUnlockedViews)
{
    settext(field_, "own");
    t_string *frozen = string_new("frozen text");
    // The owner only borrows the string, so the pointer is cleared below before the string is
    // freed.
    owner_->frozen_text = &frozen->s_obj;
    // The field and the owner serve here merely as two different addresses for views; only the one
    // recorded as locked counts as locked.
    t_object *unlocked = reinterpret_cast<t_object *>(owner_);
    t_object *locked = field_;
    heard().lockedView = locked;
    auto shown = [&](t_object *view) {
        return std::string(static_cast<const char *>(object_method(field_, gensym("getptr_forview"), view)));
    };
    EXPECT_EQ(shown(unlocked), "frozen text");
    EXPECT_EQ(shown(locked), "own");
    // Without a view there is no unlocked state to honour, so the field's own text is returned.
    EXPECT_EQ(shown(nullptr), "own");

    // The frozen text has 11 characters against 3 in "own", so measuring the longer one leaves
    // room for whichever is shown.
    measure(field_, 200.0);
    EXPECT_EQ(heard().lastMeasuredText, "frozen text") << "the longer frozen text is measured";
    owner_->frozen_text = nullptr;
    object_free(frozen);
}

TEST_F(TextFieldTest, PaintingChoosesTheTextAndItsColour)
{
    t_object *view = &owner_->ob;
    // The owner's red of 0.25 differs from the 0.5 expected for the empty text, so the two checks
    // can tell which colour was used.
    owner_->textcolor[0] = 0.25;
    textfield_set_emptytext(field_, gensym("type here"));
    object_method(field_, gensym("paint"), view);
    EXPECT_EQ(heard().paintedText, "type here");
    EXPECT_DOUBLE_EQ(heard().paintedColor.red, 0.5);

    settext(field_, "shown");
    object_method(field_, gensym("paint"), view);
    EXPECT_EQ(heard().paintedText, "shown");
    EXPECT_DOUBLE_EQ(heard().paintedColor.red, 0.25);

    object_method(field_, gensym("seteditview"), view);
    object_method(field_, gensym("paint"), view);
    // Two paints were counted before editing began; the third call, for the very view being
    // edited, must draw nothing.
    EXPECT_EQ(heard().paintCount, 2) << "the editor shows the text in the view it edits";
}

TEST_F(TextFieldTest, AccessorsReadAndWriteTheirAttributes)
{
    using Getter = char (*)(t_object *);
    using Setter = t_zov_err (*)(t_object *, char);
    const std::vector<std::pair<Getter, Setter>> pairs = {
        {textfield_get_editonclick, textfield_set_editonclick},   {textfield_get_selectallonedit, textfield_set_selectallonedit},
        {textfield_get_noactivate, textfield_set_noactivate},     {textfield_get_readonly, textfield_set_readonly},
        {textfield_get_wordwrap, textfield_set_wordwrap},         {textfield_get_useellipsis, textfield_set_useellipsis},
        {textfield_get_autoscroll, textfield_set_autoscroll},     {textfield_get_wantsreturn, textfield_set_wantsreturn},
        {textfield_get_wantstab, textfield_set_wantstab},         {textfield_get_underline, textfield_set_underline},
        {textfield_get_justification, textfield_set_justification}, {textfield_get_autofixwidth, textfield_set_autofixwidth},
    };
    for (size_t i = 0; i < pairs.size(); ++i) {
        // A value that is set becomes 0 and one that is 0 becomes 4, so the setter always has
        // something to change. Using 4 instead of 1 also shows that the value is stored as given
        // and not reduced to yes or no.
        const char flipped = pairs[i].first(field_) ? 0 : 4;
        EXPECT_EQ(pairs[i].second(field_, flipped), 0) << i;
        EXPECT_EQ(pairs[i].first(field_), flipped) << i;
    }
    // The four values all differ, so a mix-up of sides would show. The getter accepts null for any
    // side the caller does not want.
    EXPECT_EQ(textfield_set_textmargins(field_, 1, 2, 3, 5), 0);
    EXPECT_EQ(textfield_get_textmargins(field_, nullptr, nullptr, nullptr, nullptr), 0);
    double right = 0;
    textfield_get_textmargins(field_, nullptr, nullptr, &right, nullptr);
    EXPECT_EQ(right, 3);
    t_jrgba red = {1, 0, 0, 1};
    t_jrgba back{};
    EXPECT_EQ(textfield_set_textcolor(field_, &red), 0);
    EXPECT_EQ(textfield_get_textcolor(field_, &back), 0);
    EXPECT_EQ(back.red, 1);
    EXPECT_NE(textfield_get_bgcolor(field_, &back), 0) << "the field keeps no background colour";
    // A null field is reported as an error instead of being dereferenced.
    EXPECT_EQ(textfield_set_textmargins(nullptr, 1, 2, 3, 4), -1);
}

TEST_F(TextFieldTest, WritesItsTextIntoADictionary)
{
    settext(field_, "saved words");
    t_dictionary *d = dictionary_new();
    // The text is stored under the key "text", the same one that creation reads, so a saved field
    // can be made again from its dictionary.
    object_method(field_, gensym("appendtodictionary"), d);
    const char *text = nullptr;
    EXPECT_EQ(dictionary_getstring(d, gensym("text"), &text), 0);
    EXPECT_STREQ(text, "saved words");
    object_free(d);
}

TEST_F(TextFieldTest, TextFromAnotherThreadIsSetOnTheMainThread)
{
    makeReady(field_);
    settext(field_, "before");
    const std::string longer(300, 'z');
    // The worker is joined before anything is checked. The text still being "before" therefore
    // means the change is waiting in the main queue, not that the thread has yet to run.
    std::thread worker([&] { zov::toolkit::setTextOnMainThread(field_, longer.c_str()); });
    worker.join();
    EXPECT_EQ(textOf(field_), "before");
    // This one call comes from setting "before" on a ready field; the second follows only when the
    // queue has run.
    EXPECT_EQ(owner_->textchangedCount, 1);
    runMainQueue();
    EXPECT_EQ(textOf(field_), longer);
    EXPECT_EQ(owner_->textchangedCount, 2) << "the owner hears of it on the main thread";
}

/* The record's byte answers only while the class attribute is the one found: an attribute of
   the field's own by that name answers for it. */
TEST_F(TextFieldTest, DontSaveFollowsTheAttributeTheFieldAnswersWith)
{
    EXPECT_FALSE(zov::toolkit::dontSave(field_));
    object_attr_setlong(field_, gensym("dontsave"), 1);
    EXPECT_TRUE(zov::toolkit::dontSave(field_));
    // Puts the byte back to 0, so that the later check can show it was not touched.
    object_attr_setlong(field_, gensym("dontsave"), 0);

    t_object *own = attribute_new("dontsave", gensym("long"), 0, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    // From here on a lookup by name finds the field's own attribute before the class's, so the
    // next set goes there.
    ASSERT_EQ(object_addattr(field_, own), 0);
    object_attr_setlong(field_, gensym("dontsave"), 1);
    EXPECT_EQ(reinterpret_cast<t_textfield *>(field_)->dontsave, 0) << "the field's own attribute holds the value";
    // The answer is true although the byte is 0, so dontSave has to ask the attribute that was
    // found and not read the record blindly.
    EXPECT_TRUE(zov::toolkit::dontSave(field_));
    EXPECT_FALSE(zov::toolkit::dontSave(nullptr));
}
