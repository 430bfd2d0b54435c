/* The single-object inspector as a font-panel client: its window takes the font of the object it
   shows (the attributes the object names for it), follows the object's changes, and hands a
   font chosen in the font panel back to the object. */
#include "inspectortest.h"

#include <string>

#include "app/fontpanel.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "panels/inspector/singleinspector.h"
#include "zov/attributes.h"

using namespace zovtest;

namespace {

/* An object keeping its font in attributes of its own names ("textfont", "textsize",
   "textface"), or, as "inspectfontless", naming none. */
struct FontSubject {
    // Must stay first, so that the subject can be handed around as a plain object.
    t_object ob;
    t_symbol *textfont;
    double textsize;
    t_atom_long textface;
    t_atom_long other;
};

// Answers with attribute names, not values; the inspector then reads and sets the font through
// those attributes.
void fontAttributes(FontSubject *, t_symbol **name, t_symbol **size, t_symbol **face)
{
    *name = gensym("textfont");
    *size = gensym("textsize");
    *face = gensym("textface");
}

// Finds the class or makes it on first use. The flag counts only when the class is made, so a
// given name must always be paired with the same flag, as subject() does.
t_class *subjectClass(const char *name, bool namesItsFont)
{
    t_class *c = class_findbyname(gensym("nobox"), gensym(name));
    if (c)
        return c;
    c = class_new(name, nullptr, nullptr, sizeof(FontSubject), nullptr, 0);
    class_addattr(c, attr_offset_new("textfont", gensym("symbol"), 0, nullptr, nullptr, offsetof(FontSubject, textfont)));
    class_addattr(c, attr_offset_new("textsize", gensym("float64"), 0, nullptr, nullptr, offsetof(FontSubject, textsize)));
    class_addattr(c, attr_offset_new("textface", gensym("long"), 0, nullptr, nullptr, offsetof(FontSubject, textface)));
    class_addattr(c, attr_offset_new("other", gensym("long"), 0, nullptr, nullptr, offsetof(FontSubject, other)));
    // The only difference between the two classes: without this method an object has the same
    // attributes but does not say which of them are its font.
    if (namesItsFont)
        class_addmethod(c, zov::asMethod(&fontAttributes), "inspector_fontattr", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    return c;
}

struct WindowFont {
    std::string name;
    double size = 0;
    long face = 0;
};

// Reads the font held for the inspector's window, not the object's fields, so a test can tell
// whether a change has travelled from one to the other.
WindowFont fontOf(t_singleinspector *x)
{
    t_symbol *name = nullptr;
    WindowFont f;
    fontpanel_clientwindow_getfontinfo(&x->ob, &name, &f.size, &f.face);
    // The name starts out null and a string cannot be built from null, hence the test.
    f.name = name ? name->s_name : "";
    return f;
}

class SingleInspectorFont : public InspectorTest {
protected:
    FontSubject *subject(bool namesItsFont = true)
    {
        // The class has no constructor, so the fields are filled in below, before an inspector can
        // read them.
        auto *s = static_cast<FontSubject *>(
            object_alloc(subjectClass(namesItsFont ? "inspectfontsubject" : "inspectfontless", namesItsFont)));
        s->textfont = gensym("Serif Book");
        s->textsize = 17;
        s->textface = 2;
        // A fresh name for each subject keeps several of them apart in the same namespace, and
        // registration lets others attach to the object and hear its changes.
        object_register(gensym("nobox"), symbol_unique(), s);
        subjects.push_back(&s->ob);
        return s;
    }
    void TearDown() override
    {
        /* Freeing the object frees its inspector. */
        for (t_object *s : subjects)
            object_free(s);
        InspectorTest::TearDown();
    }
    std::vector<t_object *> subjects;
};

TEST_F(SingleInspectorFont, TheWindowTakesAndFollowsTheObjectsFont)
{
    FontSubject *s = subject();
    t_singleinspector *x = singleinspector_new(&s->ob);
    ASSERT_NE(x, nullptr);
    WindowFont f = fontOf(x);
    EXPECT_EQ(f.name, "Serif Book");
    EXPECT_EQ(f.size, 17);
    EXPECT_EQ(f.face, 2);

    // Set through the attribute, which notifies the inspector; writing the field directly would
    // leave the window at 17.
    object_attr_setfloat(&s->ob, gensym("textsize"), 23);
    EXPECT_EQ(fontOf(x).size, 23) << "the object's change reached the window";

    // The result tells whether to redraw, not whether the font was taken over: "textsize" moves
    // the window's font and still gives 0, while "fontname" and "fontsize" give 1.
    struct Case {
        const char *changed;
        long redraw;
    } cases[] = {{"textfont", 0}, {"textsize", 0}, {"fontname", 1}, {"fontsize", 1}, {"other", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(singleinspector_fontupdate(x, gensym(c.changed)), c.redraw) << c.changed;
}

TEST_F(SingleInspectorFont, AnAttributeThatIsNoFontLeavesTheWindowsFont)
{
    FontSubject *s = subject();
    t_singleinspector *x = singleinspector_new(&s->ob);
    ASSERT_NE(x, nullptr);
    s->textsize = 40; /* behind the attribute system's back: only a font update reads it */
    // "other" is not among the names the object gave, so the window keeps 17 although the field
    // already says 40.
    EXPECT_EQ(singleinspector_fontupdate(x, gensym("other")), 0);
    EXPECT_EQ(fontOf(x).size, 17);
    // Null stands for no particular attribute and reads the font again unconditionally, which
    // brings the 40 across.
    EXPECT_EQ(singleinspector_fontupdate(x, nullptr), 0);
    EXPECT_EQ(fontOf(x).size, 40);
}

TEST_F(SingleInspectorFont, AFontChosenInThePanelBecomesTheObjects)
{
    FontSubject *s = subject();
    t_singleinspector *x = singleinspector_new(&s->ob);
    ASSERT_NE(x, nullptr);
    // Face comes before size here, the reverse of the order in which fontOf reads them: 1 is the
    // face and 11 the size.
    fontpanel_clientwindow_setfontinfo(&x->ob, gensym("Mono Oblique"), 1, 11);
    // The call above changes only the window's font; this message makes the inspector carry it
    // over to the object's attributes.
    object_method(x, gensym("fontinfochanged"));
    EXPECT_EQ(s->textfont, gensym("Mono Oblique"));
    EXPECT_EQ(s->textsize, 11);
    EXPECT_EQ(s->textface, 1);

    /* An object that names no font attributes keeps its own. */
    FontSubject *plain = subject(false);
    t_singleinspector *y = singleinspector_new(&plain->ob);
    ASSERT_NE(y, nullptr);
    // The same steps as above, but without named attributes the inspector has nowhere to put the
    // font, so the subject keeps "Serif Book" at 17.
    fontpanel_clientwindow_setfontinfo(&y->ob, gensym("Mono Oblique"), 1, 11);
    object_method(y, gensym("fontinfochanged"));
    EXPECT_EQ(plain->textfont, gensym("Serif Book"));
    EXPECT_EQ(plain->textsize, 17);
}

} // namespace
