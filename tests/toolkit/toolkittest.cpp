/*
 * Backs the text field tests with a fake owner class, fake seams and a fake measurer, so that a
 * field can run without a real patcher or font layout. The suite's set-up starts the object system
 * before it registers a class, then installs the fakes; each test's set-up clears the shared
 * record and makes a fresh owner and a field built from it. Calls that reach the fakes are written
 * to g_heard, which tests read through heard(), while textchanged messages are counted on the
 * owner itself.
 */
#include "toolkittest.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "data/datastartup.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/timestartup.h"
#include "toolkit/fontmeasure.h"

using zov::asMethod;

namespace zovtest {

namespace {

t_class *g_owner = nullptr;
Heard g_heard;

void ownerTextchanged(FakeOwner *x) { ++x->textchangedCount; }

void *ownerNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<FakeOwner *>(object_alloc(g_owner));
    if (x) {
        x->textcolor[3] = 1.0;
        x->fontname = gensym("Arial");
        x->fontsize = 12.0;
    }
    return x;
}

void makeOwnerClass()
{
    g_owner = class_new("toolkit_test_owner", asMethod(&ownerNew), nullptr, sizeof(FakeOwner), nullptr, ATOM_VARLIST, 0);
    class_addmethod(g_owner, asMethod(&ownerTextchanged), "textchanged", ATOM_NOTCALLABLE, 0);
    // The attributes reach straight into the struct by offset, so each declared type must match
    // its member: float64 for a double, symbol for a t_symbol pointer.
    class_addattr(g_owner, attr_offset_new("frozen_text", gensym("object"), 0, nullptr, nullptr,
                                           offsetof(FakeOwner, frozen_text)));
    class_addattr(g_owner, attr_offset_array_new("textcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                 offsetof(FakeOwner, textcolor)));
    class_addattr(g_owner, attr_offset_new("fontname", gensym("symbol"), 0, nullptr, nullptr,
                                           offsetof(FakeOwner, fontname)));
    class_addattr(g_owner, attr_offset_new("fontsize", gensym("float64"), 0, nullptr, nullptr,
                                           offsetof(FakeOwner, fontsize)));
    class_register(gensym("nobox"), g_owner);
}

// The cast relies on ob being the first member of FakeOwner.
t_object *ownerPatcher(t_object *owner) { return owner ? reinterpret_cast<FakeOwner *>(owner)->patcher : nullptr; }
void validateRects(t_object *) { ++g_heard.validateCount; }
void boxNotify(t_object *, t_object *, t_symbol *what) { g_heard.boxNotifications.push_back(what->s_name); }
// lockedView is null after each reset, so a null view counts as locked until a test names another.
long viewLocked(t_object *view) { return view == g_heard.lockedView; }
void paintText(t_textfield *, t_object *, const char *text, const t_jrgba *color)
{
    ++g_heard.paintCount;
    g_heard.paintedText = text;
    g_heard.paintedColor = *color;
}

/* Fixed advance per character, one font size per line; wraps at the wrap width. Like a real
   layout it gives a trailing line break no line of its own. */
void measureWrapped(void *font, const char *text, long, double wrap, double *width, double *height, long *numlines)
{
    const double size = static_cast<zov::toolkit::HeadlessFont *>(font)->size;
    ++g_heard.measureCount;
    g_heard.lastWrapWidth = wrap;
    g_heard.lastMeasuredText = text;
    long lines = 0;
    double widest = 0.0;
    const char *start = text;
    for (;;) {
        const char *end = std::strpbrk(start, "\r\n");
        const size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        const double natural = static_cast<double>(length) * ADVANCE;
        // With a wrap width of 35, "abc" is 21 wide and takes one line, while ten characters are
        // 70 wide and take two. An empty line still counts as one.
        const long wrapped = natural > wrap ? static_cast<long>(std::ceil(natural / wrap)) : 1;
        lines += wrapped;
        widest = std::max(widest, std::min(natural, wrap));
        // A break at the very end stops the loop here: "ab\n" is one line, not two.
        if (!end || !end[1])
            break;
        start = end + 1;
    }
    *width = widest;
    *height = static_cast<double>(lines) * size;
    *numlines = lines;
}

} // namespace

Heard &heard() { return g_heard; }

void TextFieldTest::SetUpTestSuite()
{
    zov::data::addDataStartup();
    zov::start_object_system();
    zov::time::startScheduling();
    textfield_initclass();
    // Every suite built on this fixture runs this set-up in the same process, so the class is made
    // only the first time.
    if (!g_owner)
        makeOwnerClass();
    zov::toolkit::TextFieldSeams seams{};
    seams.ownerPatcher = &ownerPatcher;
    seams.validateRects = &validateRects;
    seams.boxNotify = &boxNotify;
    seams.viewLocked = &viewLocked;
    seams.paintText = &paintText;
    zov::toolkit::setTextFieldSeams(seams);
    zov::toolkit::FontMeasurer measurer{};
    measurer.measureWrapped = &measureWrapped;
    zov::toolkit::setFontMeasurer(measurer);
}

void TextFieldTest::SetUp()
{
    zov::ConsoleSink::instance().setEcho(false);
    zov::ConsoleSink::instance().clear();
    // Cleared before the owner and field exist, so whatever their creation reports is part of the
    // test's record.
    g_heard = Heard{};
    owner_ = newOwner();
    field_ = newField(owner_);
    ASSERT_NE(field_, nullptr);
}

void TextFieldTest::TearDown()
{
    // The field was given a pointer to the owner, so it is freed while the owner still exists.
    object_free(field_);
    object_free(owner_);
}

FakeOwner *TextFieldTest::newOwner(bool withPatcher)
{
    auto *owner = static_cast<FakeOwner *>(object_new(gensym("nobox"), gensym("toolkit_test_owner")));
    /* Any object serves as the patcher: the seams only hand it back. */
    if (owner && withPatcher)
        owner->patcher = &owner->ob;
    return owner;
}

t_object *TextFieldTest::newField(FakeOwner *owner)
{
    t_atom a;
    atom_setobj(&a, owner);
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("textfield"), 1, &a));
}

t_zov_err settext(t_object *field, const char *text)
{
    return reinterpret_cast<t_ptr_int>(object_method(field, gensym("settext"), text));
}

void runMainQueue()
{
    // The number of passes is fixed: work queued during one pass can run in a later one, but
    // nothing here waits for the queue to be empty.
    for (int i = 0; i < 4; ++i)
        sched_dequeue();
}

std::string textOf(t_object *field)
{
    char *text = nullptr;
    // The method writes its answer through the pointer's address. A pointer left null becomes an
    // empty string, so callers can't tell the two apart.
    object_method(field, gensym("gettextptr"), &text, nullptr);
    return text ? text : "";
}

} // namespace zovtest
