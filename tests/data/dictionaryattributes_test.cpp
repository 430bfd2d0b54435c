/* Dictionaries meeting attributes: "@" arguments collected, box dictionaries applied and
   checked, attribute values stored and restored, class prototypes and classes made from a
   dictionary. */
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "data/dictionaryattributes.h"
#include "data/stringobject.h"
#include "datatest.h"
#include "kernel/memory.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/obextester.h"

namespace {

using namespace zovtest;

// Moves values between dictionaries and the attributes of a small test object. Widget holds plain
// fields which newWidgetClass describes to the attribute system by offset, so the two have to be
// changed together. Each test gets a newly named class, one object of it and an empty dictionary;
// it then goes from arguments or text to entries, from entries to fields and back, or fills
// missing keys from the class defaults. The class "dictmade" is the exception: it is registered
// under a fixed name and built through its own constructor.
struct Widget {
    // Has to stay first, since Widget pointers are used as object pointers and cast back from
    // them.
    t_object ob;
    t_atom_long level;
    t_symbol *label;
    // How many elements of size are in use, from 0 to 8; the array attribute reads and writes it
    // together with size.
    long sizecount;
    t_atom_long size[8];
    t_atom_long hidden;
    t_atom_long locked;
};

// Numbers the names across the whole process, so that no two fixtures share a class name:
// "dictwidget_1", then "dictwidget_2".
std::string uniqueName(const char *stem)
{
    static int counter = 0;
    return std::string(stem) + "_" + std::to_string(++counter);
}

// Returns the class unregistered: the caller either registers it or frees it. The defaults suit
// objects made with object_alloc; a class to be made by name passes its constructor and argument
// type.
t_class *newWidgetClass(const std::string &name, method constructor = nullptr, short type = 0)
{
    t_class *c = class_new(name.c_str(), constructor, nullptr, sizeof(Widget), nullptr, type, 0);
    class_addattr(c, attr_offset_new("level", sym("long"), 0, nullptr, nullptr, offsetof(Widget, level)));
    class_addattr(c, attr_offset_new("label", sym("symbol"), 0, nullptr, nullptr, offsetof(Widget, label)));
    // The 8 must match the length of Widget::size, or a long list would be written past the array.
    // The first offset is the count's, the second that of the elements.
    class_addattr(c, attr_offset_array_new("size", sym("long"), 8, 0, nullptr, nullptr, offsetof(Widget, sizecount),
                                           offsetof(Widget, size)));
    // Marked as not restored, so applying a dictionary leaves it alone and checking one reports
    // its key.
    class_addattr(c, attr_offset_new("hidden", sym("long"), ATTR_NOT_RESTORED, nullptr, nullptr,
                                     offsetof(Widget, hidden)));
    class_addattr(c, attr_offset_new("locked", sym("long"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(Widget, locked)));
    return c;
}

// Copies only the elements in use, so leftovers behind sizecount do not disturb a comparison.
std::vector<t_atom_long> sizeOf(Widget *w) { return std::vector<t_atom_long>(w->size, w->size + w->sizecount); }

// Holds one object and one dictionary that nothing connects until a test does so.
class DictionaryAttributes : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        cls = newWidgetClass(uniqueName("dictwidget"));
        // The class has no constructor and is not registered, so the object is allocated directly.
        // Tests count on its fields starting at zero.
        w = static_cast<Widget *>(object_alloc(cls));
        d = dictionary_new();
    }
    void TearDown() override
    {
        object_free(d);
        object_free(w);
        // Comes last, because freeing w still needs its class.
        class_free(cls);
    }

    t_class *cls = nullptr;
    Widget *w = nullptr;
    t_dictionary *d = nullptr;
};

TEST_F(DictionaryAttributes, AttributeArgumentsBecomeEntries)
{
    // The two numbers before the first "@" belong to no attribute and are dropped. "@none" is
    // followed at once by another name and "@last" by nothing, so neither makes an entry.
    t_atom args[] = {longAtom(1),        longAtom(2),         symbolAtom("@size"), longAtom(10),
                     longAtom(20),       symbolAtom("@color"), symbolAtom("red"),   symbolAtom("@none"),
                     symbolAtom("@last")};
    attr_args_dictionary(d, 9, args);
    EXPECT_EQ(orderedKeys(d), (std::vector<std::string>{"size", "color"}));
    // Two values make an atom array, while the single value of "@color" is stored as a plain
    // symbol.
    EXPECT_EQ(dictionary_entryisatomarray(d, sym("size")), 1);
    std::vector<t_atom> size = atomsOf(d, "size");
    ASSERT_EQ(size.size(), 2u);
    EXPECT_EQ(size[1].a_w.w_long, 20);
    t_symbol *color = nullptr;
    EXPECT_EQ(dictionary_getsym(d, sym("color"), &color), 0);
    EXPECT_EQ(color, sym("red"));
}

TEST_F(DictionaryAttributes, ProcessSetsRestorableAttributesAndLeavesThemClean)
{
    dictionary_appendlong(d, sym("level"), 5);
    // Stored as a string object although the attribute is a symbol; the value is converted on its
    // way to the object.
    dictionary_appendstring(d, sym("label"), "from text");
    t_atom size[] = {longAtom(1), longAtom(2), longAtom(3)};
    dictionary_appendatoms(d, sym("size"), 3, size);
    dictionary_appendlong(d, sym("hidden"), 9);
    dictionary_appendlong(d, sym("unknown"), 1);
    attr_dictionary_process(w, d);
    EXPECT_EQ(w->level, 5);
    EXPECT_EQ(w->label, sym("from text"));
    EXPECT_EQ(sizeOf(w), (std::vector<t_atom_long>{1, 2, 3}));
    EXPECT_EQ(w->hidden, 0) << "an attribute marked not restored keeps its value";
    // Values that came from a dictionary must not count as changes made to the object afterwards.
    for (const char *name : {"level", "label", "size"})
        EXPECT_EQ(object_attr_getdirty(&w->ob, sym(name)), 0) << name;
    EXPECT_EQ(dictionary_entryisstring(d, sym("label")), 1) << "the entry itself is not converted";
    // The key "unknown" is passed over without a message here; reporting such keys is left to
    // attr_dictionary_check.
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(DictionaryAttributes, CheckReportsKeysThatNameNoRestorableAttribute)
{
    dictionary_appendlong(d, sym("level"), 5);
    dictionary_appendlong(d, sym("unknown"), 1);
    dictionary_appendlong(d, sym("hidden"), 1);
    dictionary_appendlong(d, sym("#P"), 0);
    // Answers 0 although two keys are bad: the findings go to the console only. "level" is valid
    // and "#P" is passed over, so four keys give two lines.
    EXPECT_EQ(attr_dictionary_check(w, d), 0);
    std::vector<Line> lines = consoleLines();
    // Fatal, because both lines are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].text.find("invalid attribute unknown"), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[1].text.find("invalid attribute hidden"), std::string::npos) << lines[1].text;
    EXPECT_EQ(lines[0].kind, 1);
}

TEST_F(DictionaryAttributes, AttributeValuesAreStoredAndSetBack)
{
    // Written straight into the fields, which the attributes then read through their offsets.
    w->level = 12;
    w->sizecount = 1;
    w->size[0] = 4;
    // The key and the attribute are named separately, so the value of "level" can be stored under
    // "lvl".
    EXPECT_EQ(dictionary_appendattribute(d, sym("lvl"), sym("level"), &w->ob), 0);
    EXPECT_EQ(dictionary_appendattribute(d, sym("size"), sym("size"), &w->ob), 0);
    EXPECT_EQ(dictionary_entryisatomarray(d, sym("size")), 1) << "array attributes are stored as atom arrays";
    EXPECT_EQ(dictionary_appendattribute(d, sym("none"), sym("nosuch"), &w->ob), -1);
    t_atom_long l = 0;
    dictionary_getlong(d, sym("lvl"), &l);
    EXPECT_EQ(l, 12);

    // A second object of the same class, so the values checked on it can only have come from the
    // dictionary.
    Widget *other = static_cast<Widget *>(object_alloc(cls));
    EXPECT_EQ(dictionary_getattribute(d, sym("lvl"), sym("level"), &other->ob), 0);
    EXPECT_EQ(other->level, 12);
    EXPECT_EQ(dictionary_getattribute(d, sym("size"), sym("size"), &other->ob), 0);
    EXPECT_EQ(sizeOf(other), (std::vector<t_atom_long>{4}));
    // This class has no default for "absent", so nothing can stand in for the missing key.
    EXPECT_EQ(dictionary_getattribute(d, sym("absent"), sym("level"), &other->ob), -1);
    object_free(other);
}

TEST_F(DictionaryAttributes, ApplyAttributesFindsTheNamedKeyOrAFittingOne)
{
    dictionary_appendlong(d, sym("level"), 8);
    EXPECT_EQ(dictionary_applyattributes(d, &w->ob, sym("level")), 0);
    EXPECT_EQ(w->level, 8);

    t_dictionary *other = dictionary_new();
    dictionary_appendsym(other, sym("text"), sym("word"));
    dictionary_appendfloat(other, sym("amount"), 3.0);
    // There is no key "level", so an entry that fits is looked for: "text" holds a symbol and is
    // passed over, and "amount" supplies 3.0, which becomes 3.
    EXPECT_EQ(dictionary_applyattributes(other, &w->ob, sym("level")), 0) << "a float fits a long";
    EXPECT_EQ(w->level, 3);
    EXPECT_EQ(dictionary_applyattributes(other, &w->ob, sym("size")), -1) << "no key has as many atoms";
    object_free(other);
}

TEST_F(DictionaryAttributes, TextAndBoxTextMakeDictionaries)
{
    // The text is read like typed arguments, so "@size 1 2" becomes one entry of two atoms. Each
    // dictionary made in this test belongs to the caller and is freed after use.
    t_dictionary *fromText = dictionary_fromtext("@level 4 @size 1 2");
    t_atom_long l = 0;
    dictionary_getlong(fromText, sym("level"), &l);
    EXPECT_EQ(l, 4);
    EXPECT_EQ(atomsOf(fromText, "size").size(), 2u);
    object_free(fromText);

    // Box text is not split into entries: the whole line goes under "text", and "zovclass" names
    // the box class.
    t_dictionary *box = dictionary_fromboxtext("metro 100");
    t_symbol *s = nullptr;
    EXPECT_EQ(dictionary_getsym(box, sym("zovclass"), &s), 0);
    EXPECT_EQ(s, sym("newobj"));
    EXPECT_EQ(dictionary_getsym(box, sym("text"), &s), 0);
    EXPECT_EQ(s, sym("metro 100"));
    object_free(box);

    t_dictionary *quoted = dictionary_fromboxtext("print \"a b\"");
    EXPECT_EQ(dictionary_getsym(quoted, sym("text"), &s), 0);
    // The quotes and the space between them have to survive, or the text would later be read as
    // more arguments than it had.
    EXPECT_EQ(s, sym("print \"a b\""));
    object_free(quoted);

    // Formats first and parses the result, here "@level 6 @label six".
    t_dictionary *formatted = dictionary_sprintf("@level %d @label %s", 6, "six");
    dictionary_getlong(formatted, sym("level"), &l);
    EXPECT_EQ(l, 6);
    object_free(formatted);
}

TEST_F(DictionaryAttributes, ReplaceArgsChangesTheStoredValueAndHandsBackTheOld)
{
    t_atom value[] = {symbolAtom("#1"), symbolAtom("foo")};
    dictionary_appendatoms(d, sym("args"), 2, value);
    /* Argument vectors hold the "#0" value first, then the arguments. */
    t_atom five[] = {longAtom(0), longAtom(5)};
    long outc = 0;
    t_atom *outv = nullptr;
    // The 1 says that something was replaced: "#1" takes the atom at index 1, which is 5. The old
    // atoms come back in an array of their own that the caller has to free.
    EXPECT_EQ(dictionary_replaceargs(d, sym("args"), 2, five, '#', 0, &outc, &outv), 1);
    ASSERT_EQ(outc, 2);
    EXPECT_EQ(outv[0].a_w.w_sym, sym("#1"));
    EXPECT_EQ(outv[1].a_w.w_sym, sym("foo"));
    sysmem_freeptr(outv);
    std::vector<t_atom> now = atomsOf(d, "args");
    ASSERT_EQ(now.size(), 2u);
    // A placeholder that makes up the whole symbol takes the argument's type too, so the entry
    // holds a number and not the symbol "5".
    EXPECT_EQ(now[0].a_type, ATOM_LONG);
    EXPECT_EQ(now[0].a_w.w_long, 5);

    dictionary_appendsym(d, sym("plain"), sym("nothing"));
    // Without a placeholder the answer is 0 and there is nothing to free. outv still held the
    // pointer freed above, so the null shows that the call resets it.
    EXPECT_EQ(dictionary_replaceargs(d, sym("plain"), 2, five, '#', 0, &outc, &outv), 0);
    EXPECT_EQ(outc, 0);
    EXPECT_EQ(outv, nullptr);

    // A stored string is handled as well: its old value is handed back as a symbol, and the entry
    // then reads as the number 5.
    dictionary_appendstring(d, sym("text"), "#1");
    EXPECT_EQ(dictionary_replaceargs(d, sym("text"), 2, five, '#', 0, &outc, &outv), 1);
    ASSERT_EQ(outc, 1);
    EXPECT_EQ(outv[0].a_w.w_sym, sym("#1"));
    sysmem_freeptr(outv);
    t_atom_long l = 0;
    dictionary_getlong(d, sym("text"), &l);
    EXPECT_EQ(l, 5);
}

/* A class made from a dictionary: its constructor receives the dictionary and applies it. */
t_object *newFromDictionary(t_object *dictionaryObject)
{
    auto *dict = reinterpret_cast<t_dictionary *>(dictionaryObject);
    // Looked up by name, so the class has to be registered before any object is made through this
    // constructor.
    t_class *c = class_findbyname(sym("nobox"), sym("dictmade"));
    auto *x = static_cast<Widget *>(object_alloc(c));
    if (x)
        attr_dictionary_process(x, dict);
    return &x->ob;
}

TEST_F(DictionaryAttributes, ClassesMadeFromADictionaryGetPrototypeAndArguments)
{
    // The class stays registered after the test, so a repeated run in the same process has to
    // reuse it.
    t_class *c = class_findbyname(sym("nobox"), sym("dictmade"));
    if (!c) {
        // ATOM_OBJECT declares the constructor's one argument, the dictionary's object.
        c = newWidgetClass("dictmade", zov::asMethod(&newFromDictionary), ATOM_OBJECT);
        // Makes object creation gather the arguments into a dictionary and pass that to the
        // constructor.
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        ASSERT_EQ(class_attr_addattr_parse(c, "level", "default", sym("long"), 0, "7"), 0);
        ASSERT_EQ(class_attr_addattr_parse(c, "label", "default", sym("symbol"), 0, "plain"), 0);
        ASSERT_EQ(class_register(sym("nobox"), c), 0);
    }
    t_dictionary *prototype = dictionary_prototypefromclass(c);
    // Only "level" and "label" were given defaults; the other attributes have no entry in the
    // prototype.
    EXPECT_EQ(orderedKeys(prototype).size(), 2u);
    t_dictionary *clone = class_cloneprototype(c);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, prototype);
    t_atom_long l = 0;
    EXPECT_EQ(dictionary_getlong(clone, sym("level"), &l), 0);
    EXPECT_EQ(l, 7);
    // The clone belongs to the caller; the prototype stays with the class and is not freed here.
    object_free(clone);

    /* Without a dictionary, or without the key in it, the class prototype answers. */
    auto *plain = static_cast<Widget *>(object_alloc(c));
    EXPECT_EQ(dictionary_getattribute(nullptr, sym("level"), sym("level"), &plain->ob), 0);
    EXPECT_EQ(plain->level, 7);
    // Cleared so that the value checked below can only come from the call.
    plain->label = nullptr;
    EXPECT_EQ(dictionary_getattribute(d, sym("label"), sym("label"), &plain->ob), 0);
    EXPECT_EQ(plain->label, sym("plain"));
    // The fallback looks for the key, not the attribute: the prototype has "label" but no
    // "nowhere", so the read fails.
    EXPECT_EQ(dictionary_getattribute(d, sym("nowhere"), sym("label"), &plain->ob), -1);
    object_free(plain);

    t_atom args[] = {symbolAtom("@level"), longAtom(3)};
    auto *x = static_cast<Widget *>(object_new_typed(sym("nobox"), sym("dictmade"), 2, args));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->level, 3) << "arguments win over the prototype";
    EXPECT_EQ(x->label, sym("plain")) << "the prototype fills the rest";
    object_free(x);

    /* A dictionary passed as the first argument is used, with the class defaults it lacks. */
    t_dictionary *given = dictionary_new();
    dictionary_appendsym(given, sym("label"), sym("given"));
    t_atom first = objectAtom(given);
    x = static_cast<Widget *>(object_new_typed(sym("nobox"), sym("dictmade"), 1, &first));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->label, sym("given"));
    EXPECT_EQ(x->level, 7);
    // The missing default was added to the very dictionary passed in, not to a copy. It is not
    // taken over either, so the caller frees it after the object.
    EXPECT_EQ(dictionary_hasentry(given, sym("level")), 1);
    object_free(x);
    object_free(given);
}

/* The defaults the copying tests give their class: a number, a symbol and a list. */
bool giveThreeDefaults(t_class *c)
{
    // Stops at the first failure. The prototype is built last because it is made from the defaults
    // set before it; "1 2" is parsed into a list of two numbers.
    return class_attr_addattr_parse(c, "level", "default", sym("long"), 0, "7") == 0 &&
           class_attr_addattr_parse(c, "label", "default", sym("symbol"), 0, "plain") == 0 &&
           class_attr_addattr_parse(c, "size", "default", sym("long"), 0, "1 2") == 0 && class_buildprototype(c) == 0;
}

/* The class defaults a dictionary lacks are appended in the prototype's order and those it
   holds keep their own values, however many keys it holds and wherever they stand. */
TEST_F(DictionaryAttributes, CopyingDefaultsFillsOnlyTheMissingKeys)
{
    ASSERT_TRUE(giveThreeDefaults(cls));
    struct Case {
        // How many unrelated keys stand before and after the dictionary's own "label" and "size".
        int othersBefore, othersAfter;
        bool ownLabel, ownSize;
    };
    const Case cases[] = {{0, 0, false, false}, {0, 0, true, false}, {0, 0, true, true},   {3, 2, false, true},
                          {47, 0, true, false}, {0, 47, false, true}, {30, 30, true, true}, {60, 0, false, false}};
    for (const Case &c : cases) {
        t_dictionary *box = dictionary_new();
        std::vector<std::string> expected;
        // Appends to the dictionary and to the expected order together, so the two cannot drift
        // apart.
        auto other = [&](int i) {
            const std::string key = "other" + std::to_string(i);
            dictionary_appendlong(box, sym(key.c_str()), i);
            expected.push_back(key);
        };
        for (int i = 0; i < c.othersBefore; ++i)
            other(i);
        if (c.ownLabel) {
            dictionary_appendsym(box, sym("label"), sym("mine"));
            expected.push_back("label");
        }
        if (c.ownSize) {
            // One number where the default is a list of two, so the atom count below already tells
            // whose value is in place.
            dictionary_appendlong(box, sym("size"), 9);
            expected.push_back("size");
        }
        for (int i = 0; i < c.othersAfter; ++i)
            other(100 + i);
        for (const char *key : {"level", "label", "size"})
            if (std::find(expected.begin(), expected.end(), key) == expected.end())
                expected.push_back(key);
        const std::string label = std::to_string(c.othersBefore) + "/" + std::to_string(c.othersAfter) +
                                  (c.ownLabel ? " label" : "") + (c.ownSize ? " size" : "");

        EXPECT_EQ(dictionary_copyunique_defaults(box, cls), 0) << label;
        EXPECT_EQ(orderedKeys(box), expected) << label;
        t_atom_long level = 0;
        EXPECT_EQ(dictionary_getlong(box, sym("level"), &level), 0) << label;
        EXPECT_EQ(level, 7) << label;
        t_symbol *name = nullptr;
        EXPECT_EQ(dictionary_getsym(box, sym("label"), &name), 0) << label;
        EXPECT_EQ(name, sym(c.ownLabel ? "mine" : "plain")) << label;
        long argc = 0;
        t_atom *argv = nullptr;
        ASSERT_EQ(dictionary_getatoms(box, sym("size"), &argc, &argv), 0) << label;
        ASSERT_EQ(argc, c.ownSize ? 1 : 2) << label;
        EXPECT_EQ(argv[0].a_w.w_long, c.ownSize ? 9 : 1) << label;
        object_free(box);
    }
}

/* A dictionary that holds every class default already, in any order and among any number of
   other keys, keeps its keys, their order and its own values. */
TEST_F(DictionaryAttributes, CopyingDefaultsLeavesADictionaryHoldingThemAllAsItIs)
{
    ASSERT_TRUE(giveThreeDefaults(cls));
    struct Case {
        std::vector<std::string> keys; // "level", "label" and "size" hold values of their own
    };
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i)
        many.push_back("other" + std::to_string(i));
    many.insert(many.begin() + 10, {"size", "level"});
    many.push_back("label");
    const Case cases[] = {{{"level", "label", "size"}},
                          {{"size", "label", "level"}},
                          {{"other1", "label", "other2", "size", "level", "other3"}},
                          {many}};
    for (const Case &c : cases) {
        t_dictionary *box = dictionary_new();
        for (const std::string &key : c.keys)
            dictionary_appendlong(box, sym(key.c_str()), 40);
        EXPECT_EQ(dictionary_copyunique_defaults(box, cls), 0);
        EXPECT_EQ(orderedKeys(box), c.keys);
        for (const char *key : {"level", "label", "size"}) {
            t_atom_long value = 0;
            EXPECT_EQ(dictionary_getlong(box, sym(key), &value), 0) << key;
            EXPECT_EQ(value, 40) << key;
        }
        object_free(box);
    }
}

/* The object system's test class is made from a dictionary: its values become attributes,
   and the class's own dictionary-made subclass builds through it. */
TEST_F(DictionaryAttributes, TesterClassIsMadeFromADictionary)
{
    t_dictionary *given = dictionary_new();
    dictionary_appendlong(given, sym("attrint"), 42);
    dictionary_appendsym(given, sym("attrsym"), sym("hello"));
    t_atom first = objectAtom(given);
    auto *x = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("obex_tester"), 1, &first));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getlong(x, sym("attrint")), 42);
    EXPECT_EQ(object_attr_getsym(x, sym("attrsym")), sym("hello"));
    object_free(x);

    /* Made by name, the class's prototype becomes its dictionary; the constructor itself
       makes nothing from other arguments. */
    t_atom plain = longAtom(5);
    x = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("obex_tester"), 1, &plain));
    ASSERT_NE(x, nullptr);
    object_free(x);
    EXPECT_EQ(obex_tester_new(sym("obex_tester"), 1, &plain), nullptr);
    object_free(given);
}

} // namespace
