/* The completion window under an edited object box, driven as the text field drives it: the
   ranked list and the inline name with its tail selected, the list's keys, arguments and
   attributes, where it opens, and completion objects that answer badly. The completion object
   here is a small class whose answers each test sets. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "box/objectboxcompletion.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "textediting.h"
#include "view/autocompletion.h"
#include "view/textfieldcomponent.h"
#include "viewtest.h"
#include "zov/classes.h"
#include "zov/hashtab.h"
#include "zov/memory.h"

namespace {

using zov::view::AutoCompletionComponent;

/* What the test completer answers. */
enum class CompleterAnswer { normal, nullArrays, negativeCounts, nullRecords };

// The script for one test: the completer functions read it on each call, so a test may change it
// while the window exists. Everything but queriedModes is set by the test; queriedModes is written
// by completerQuery.
struct CompleterScript {
    std::vector<std::string> names;
    // Name to a number. In the first test, metro with 7 moves ahead of mtof, though mtof comes
    // first in names.
    std::map<std::string, long> recent;
    std::vector<std::string> described;
    std::vector<t_jnewobj_argumentinfo> arguments;
    std::vector<t_jnewobj_attributeinfo> attributes;
    CompleterAnswer answer = CompleterAnswer::normal;
    std::vector<long> queriedModes;
};

CompleterScript g_script;

// Copies the records byte for byte into a sysmem block, so T must be trivially copyable. The
// strings and symbols a record points to are not copied, so they must live as long as the window
// may read them. The block is not freed here.
template <typename T> T *completerBlock(const std::vector<T> &items)
{
    // An empty list gives null, which the callers pair with a count of 0.
    if (items.empty())
        return nullptr;
    auto *block = reinterpret_cast<T *>(sysmem_newptr(sizeof(T) * items.size()));
    std::memcpy(block, items.data(), sizeof(T) * items.size());
    return block;
}

// Makes an array of symbols from the texts. The extra slot keeps the allocation above zero bytes
// and is never written: three texts give four slots with three filled, so a reader must go by the
// count and not look for an end mark.
t_symbol **completerSymbols(const std::vector<std::string> &texts)
{
    auto *out = reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * (texts.size() + 1)));
    for (std::size_t i = 0; i < texts.size(); ++i)
        out[i] = gensym(texts[i].c_str());
    return out;
}

// Answers both kinds of query. Mode 0 gives the scripted names that begin with the typed text,
// ignoring case; another mode gives all of the described names, whatever was typed. The outputs
// are cleared first, so finding nothing leaves a count of 0 and null arrays. With negativeCounts
// the arrays are real but one match is reported as -1.
void completerQuery(t_object *, const char *text, long mode, long *count, t_symbol ***names, t_symbol ***roles,
                    t_hashtab **history)
{
    // Recorded before the early returns, so a query that is answered badly or finds nothing still
    // counts.
    g_script.queriedModes.push_back(mode);
    *count = 0;
    *names = nullptr;
    *roles = nullptr;
    *history = nullptr;
    // The count promises four names while the arrays stay null.
    if (g_script.answer == CompleterAnswer::nullArrays) {
        *count = 4;
        return;
    }
    std::vector<std::string> found;
    const juce::String typed = juce::String::fromUTF8(text);
    for (const std::string &n : mode == 0 ? g_script.names : g_script.described)
        if (mode != 0 || juce::String::fromUTF8(n.c_str()).startsWithIgnoreCase(typed))
            found.push_back(n);
    if (found.empty())
        return;
    *names = completerSymbols(found);
    *roles = completerSymbols(std::vector<std::string>(found.size(), "object"));
    *count = g_script.answer == CompleterAnswer::negativeCounts ? -static_cast<long>(found.size())
                                                                 : static_cast<long>(found.size());
    if (!g_script.recent.empty()) {
        *history = hashtab_new(0);
        // gensym gives one symbol per text, so the keys here are the same pointers as the entries
        // in names.
        for (const auto &[name, stamp] : g_script.recent)
            hashtab_storelong(*history, gensym(name.c_str()), stamp);
    }
}

// Token mode and text replacement go to the real jnewobj functions, with null for the object. The
// tests therefore run on the real splitting of the text, and only the lists of names and records
// are scripted.
long completerTokenMode(t_object *, const char *text, long caret, const char **start)
{
    return jnewobj_tokenmode(nullptr, text, caret, start);
}

void completerReplace(t_object *, t_symbol *name, const char *text, void *caret, char **made, long *from, long *to)
{
    jnewobj_replacenametext(nullptr, name, text, caret, made, from, to);
}

void completerDigest(t_object *, t_symbol *name, t_symbol *, char **digest, void **icon)
{
    const std::string d = std::string("digest of ") + name->s_name;
    *digest = sysmem_newptr(d.size() + 1);
    std::memcpy(*digest, d.c_str(), d.size() + 1);
    *icon = nullptr;
}

// Three shapes of answer: negativeCounts hands over a real block with a count of -2, nullRecords a
// null block with a count of 3, and the rest a block with its true size.
void completerArguments(t_object *, t_symbol *, long *count, t_jnewobj_argumentinfo **records)
{
    *records = g_script.answer == CompleterAnswer::nullRecords ? nullptr : completerBlock(g_script.arguments);
    *count = g_script.answer == CompleterAnswer::negativeCounts ? -2
             : g_script.answer == CompleterAnswer::nullRecords  ? 3
                                                                : static_cast<long>(g_script.arguments.size());
}

void completerAttributes(t_object *, t_symbol *, long *count, t_jnewobj_attributeinfo **records)
{
    *records = g_script.answer == CompleterAnswer::nullRecords ? nullptr : completerBlock(g_script.attributes);
    *count = g_script.answer == CompleterAnswer::negativeCounts ? -2
             : g_script.answer == CompleterAnswer::nullRecords  ? 3
                                                                : static_cast<long>(g_script.attributes.size());
}

// Casts by way of void (*)(), the function type GCC's -Wcast-function-type lets through. Nothing
// checks the signature afterwards, so each function's parameters must match what the caller of
// that message passes.
template <typename Fn> method completerMethod(Fn fn)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(fn));
}

// The static is initialised on the first call only, so the class is registered once per process
// and shared by all the tests.
t_class *completerClass()
{
    static t_class *c = [] {
        // The object needs no fields of its own, because its answers come from g_script. There is
        // no constructor either; SetUp makes the object with object_alloc.
        t_class *made = class_new("completiontester", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(made, completerMethod(&completerQuery), "autocompletion_query", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, completerMethod(&completerTokenMode), "tokenmode", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, completerMethod(&completerReplace), "replacenametext", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, completerMethod(&completerDigest), "getnametextandicon", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, completerMethod(&completerArguments), "getargumentinfo", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, completerMethod(&completerAttributes), "getattributeinfo", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

class Completion : public zovtest::ViewTest {
protected:
    // The script is a global and a window's size outlives the window, so both are reset before
    // each test. The window is made last, when the editor already has its bounds and is on the
    // desktop.
    void SetUp() override
    {
        ViewTest::SetUp();
        g_script = {};
        AutoCompletionComponent::resetProcessState();
        completer = static_cast<t_object *>(object_alloc(completerClass()));
        holder.setBounds(200, 200, 300, 100);
        holder.addAndMakeVisible(editor);
        editor.setBounds(10, 10, 120, 20);
        // Without wrapping: the toolkit lays a wrapped 100 KB word out again for every cut.
        editor.setMultiLine(true, false);
        holder.addToDesktop(0);
        holder.setVisible(true);
        window = std::make_unique<AutoCompletionComponent>(nullptr, &editor, completer, 2.0);
    }
    void TearDown() override
    {
        // The window goes first because it was given pointers to the editor and the completer.
        window.reset();
        holder.removeFromDesktop();
        object_free(completer);
        ViewTest::TearDown();
    }

    /* One character typed as the text field types it: the editor inserts it, the change is
       reported at once, then the window hears the key. */
    void type(const std::string &text)
    {
        // Each char is taken as one whole character, so the text must be ASCII.
        for (char ch : text) {
            const juce::KeyPress key(ch, 0, static_cast<juce::juce_wchar>(ch));
            // Inserting replaces the selection. With "m" typed and "etro" selected, typing "e"
            // leaves "me", and the window can then write a new tail.
            editor.insertTextAtCaret(juce::String::charToString(static_cast<juce::juce_wchar>(ch)));
            window->editorTextChanged();
            window->notifyKeyPressed(key);
        }
    }
    // The window hears the key before the editor, the reverse of type(). Only backspace goes on to
    // the editor, where it deletes the selected tail; the effect of other keys comes from the
    // window alone.
    void press(int code, juce::ModifierKeys mods = {})
    {
        const juce::KeyPress key(code, mods, 0);
        window->notifyKeyPressed(key);
        if (code == juce::KeyPress::backspaceKey) {
            editor.keyPressed(key);
            window->editorTextChanged();
        }
    }
    // Reads the ranked names from the query itself, not from the list box. A negative count gives
    // an empty result.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> out;
        const auto &q = window->getTextQuery();
        for (long i = 0; i < q.count; ++i)
            out.push_back(q.names[i]->s_name);
        return out;
    }
    std::string text() const { return editor.getText().toStdString(); }
    juce::Range<int> selection() const { return editor.getHighlightedRegion(); }
    // The list box as text, one string per visible row, with section headers in brackets. The rows
    // of a closed section are absent, and without a list box the result is empty.
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        auto *list = window->getListBox();
        for (int r = 0; list && r < list->getNumRows(); ++r) {
            void *section = nullptr;
            int row = 0;
            bool header = false;
            list->rowToSectionAndRow(r, &section, row, header);
            juce::Image icon;
            juce::String t, detail;
            if (header)
                t = "[" + window->getSectionHeaderName(section) + "]";
            else
                window->getSectionItem(section, row, icon, t, detail);
            out.push_back((t + (detail.isEmpty() ? "" : " " + detail)).toStdString());
        }
        return out;
    }

    t_object *completer = nullptr;
    juce::Component holder;
    juce::TextEditor editor;
    // Declared after the editor, so destruction in reverse order would also take the window first.
    // Some tests reset it and make another.
    std::unique_ptr<AutoCompletionComponent> window;
};

TEST_F(Completion, ABestNameIsWrittenInlineWithItsTailSelectedAndTypingReplacesIt)
{
    g_script.names = {"mtof", "metro", "message", "meter", "met"};
    g_script.recent = {{"metro", 7}};
    type("m");
    EXPECT_EQ(listed(), (std::vector<std::string>{"metro", "mtof", "message", "meter", "met"}));
    EXPECT_EQ(text(), "metro");
    // One letter typed, five in the name: the tail is 1 to 5. After "me" it starts at 2.
    EXPECT_EQ(selection(), juce::Range<int>(1, 5));
    ASSERT_TRUE(window->listBoxVisible());
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_EQ(window->getListBox()->getSelectedRow(), 0);

    type("e");
    EXPECT_EQ(text(), "metro");
    EXPECT_EQ(selection(), juce::Range<int>(2, 5));
    EXPECT_EQ(window->getListText(), "me");

    // Backspace takes the tail away and writes no new one.
    press(juce::KeyPress::backspaceKey);
    EXPECT_EQ(text(), "me");
    EXPECT_TRUE(selection().isEmpty());

    // The exact name leads although another was used more recently.
    type("t");
    // Three names begin with "met". The exact one leads, then metro for its entry in recent, then
    // meter.
    EXPECT_EQ(listed(), (std::vector<std::string>{"met", "metro", "meter"}));
    EXPECT_EQ(text(), "met");
    EXPECT_TRUE(selection().isEmpty());
}

TEST_F(Completion, ReturnAcceptsTheSelectedTail)
{
    g_script.names = {"metro"};
    type("me");
    ASSERT_EQ(selection(), juce::Range<int>(2, 5));
    press(juce::KeyPress::returnKey);
    EXPECT_EQ(text(), "metro");
    EXPECT_EQ(editor.getCaretPosition(), 5);
    EXPECT_TRUE(selection().isEmpty());
}

// The rows and the "nothing selected" state form a ring: down goes 0, 1, 2, -1, 0, and up from 0
// goes to -1, then to the last row. At -1 the field holds just the typed "me".
TEST_F(Completion, UpAndDownWriteRowsInAndPastTheEndsRestoreTheTypedText)
{
    g_script.names = {"metro", "meter", "message"};
    type("me");
    ASSERT_EQ(text(), "metro");
    press(juce::KeyPress::downKey);
    EXPECT_EQ(window->getListBox()->getSelectedRow(), 1);
    EXPECT_EQ(text(), "meter");
    EXPECT_EQ(selection(), juce::Range<int>(2, 5));
    press(juce::KeyPress::downKey);
    press(juce::KeyPress::downKey);  // past the last row: back to what was typed
    EXPECT_EQ(window->getListBox()->getSelectedRow(), -1);
    EXPECT_EQ(text(), "me");
    press(juce::KeyPress::downKey);
    EXPECT_EQ(window->getListBox()->getSelectedRow(), 0);
    EXPECT_EQ(text(), "metro");
    press(juce::KeyPress::upKey);  // past the first row
    EXPECT_EQ(window->getListBox()->getSelectedRow(), -1);
    EXPECT_EQ(text(), "me");
    press(juce::KeyPress::upKey);
    EXPECT_EQ(text(), "message");
    press(juce::KeyPress::escapeKey);
    EXPECT_FALSE(window->listBoxVisible());
    EXPECT_FALSE(window->isOnDesktop());
}

TEST_F(Completion, TheSecondQueryAsksByTheLengthOfTheTypedName)
{
    g_script.names = {"abcd"};
    g_script.described = {"xabc"};
    type("a");
    type("b");
    type("c");
    // Each rebuild asks for the names, then the described: one or two letters in mode 1,
    // three or more in mode 2.
    ASSERT_GE(g_script.queriedModes.size(), 2u);
    // Index 1 is the second query of the first rebuild, made when only "a" was typed; the last
    // entry belongs to "abc".
    EXPECT_EQ(g_script.queriedModes[1], 1);
    EXPECT_EQ(g_script.queriedModes.back(), 2);
    // "xabc" does not begin with "abc". It arrives because the completer applies no prefix test
    // outside mode 0.
    EXPECT_EQ(window->getDescribedQuery().count, 1);
}

TEST_F(Completion, ArgumentsThenMatchingAttributesWithTheirDetails)
{
    g_script.names = {"metro"};
    // Static because the copied record keeps the raw pointer, and the window lives until TearDown,
    // after this function's locals are gone. It is cleared in case the test runs again in the same
    // process.
    static std::string longType;
    longType.clear();
    for (int i = 0; i < 100; ++i)
        longType += "\xc3\xa9";  // two bytes each: the cut must not split one
    // The last field decides the word "required": interval has 1 and shows only its type, unit has
    // 0 and is marked required.
    g_script.arguments = {{gensym("interval"), nullptr, const_cast<char *>("float"), nullptr, nullptr, 1},
                          {gensym("unit"), nullptr, const_cast<char *>(longType.c_str()), nullptr, nullptr, 0}};
    // The last field is the number of values: 3 with type float reads "(3 floats)". An attribute
    // without type or label shows its bare name.
    g_script.attributes = {
        {gensym("interval"), const_cast<char *>("float"), const_cast<char *>("how long"), const_cast<char *>("Time"), 0, 3},
        {gensym("active"), const_cast<char *>("int"), nullptr, const_cast<char *>("TEXT_HERE"), 0, 1},
        {gensym("Inactive"), nullptr, nullptr, nullptr, 0, 1}};
    // Set without a change message, so the space typed next is the first change the window hears
    // of.
    editor.setText("metro", false);
    editor.setCaretPosition(5);
    type(" ");
    EXPECT_EQ(window->getTokenMode(), 1);
    const std::vector<std::string> args = rows();
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "[metro Arguments (2)]");
    EXPECT_EQ(args[1], "interval (float)");
    EXPECT_EQ(args[3], "[metro Attributes (3)]");  // closed
    const juce::String unitDetail = juce::String::fromUTF8(args[2].c_str()).fromFirstOccurrenceOf("(", false, false);
    EXPECT_TRUE(unitDetail.endsWith(", required)"));
    // The type is 200 bytes long. 127 is odd and each letter takes two bytes, so a cut at exactly
    // 127 would split the 64th letter; whole letters end at 126.
    EXPECT_LE(unitDetail.upToFirstOccurrenceOf(",", false, false).getNumBytesAsUTF8(), 127u);
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(args[2].c_str(), static_cast<int>(args[2].size())));

    // Matching ignores case and looks at the start of the name, so Inactive stays and active drops
    // out. The header still counts all three attributes, and the arguments section is now closed.
    type("@in");
    EXPECT_EQ(window->getTokenMode(), 2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[metro Arguments (2)]", "[metro Attributes (3)]",
                                                "@interval (3 floats) - Time", "@Inactive"}));
    type("a");
    EXPECT_EQ(rows(), (std::vector<std::string>{"[metro Arguments (2)]", "[metro Attributes (3)]", "@Inactive"}));
    // Down steps over the headers to the one attribute, which is written over the "@" word.
    press(juce::KeyPress::downKey);
    EXPECT_EQ(text(), "metro @Inactive");
    // "metro " is 6 characters and "@Inactive" 9, so the caret ends at 15.
    EXPECT_EQ(editor.getCaretPosition(), 15);
}

// "me" reaches only the name query, while "metro @i" goes on to the arguments and attributes.
// Apart from the chosen answer the script is valid, so an empty window can come only from that
// answer.
TEST_F(Completion, BadAnswersShowNothingAndCloseSafely)
{
    struct Case {
        CompleterAnswer answer;
        const char *typed;
    };
    const Case cases[] = {{CompleterAnswer::nullArrays, "me"},
                          {CompleterAnswer::negativeCounts, "me"},
                          {CompleterAnswer::negativeCounts, "metro @i"},
                          {CompleterAnswer::nullRecords, "metro @i"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The old window is closed before the script it was reading is replaced.
        window.reset();
        editor.clear();
        g_script = {};
        g_script.names = {"metro"};
        g_script.arguments = {{gensym("interval"), nullptr, nullptr, nullptr, nullptr, 1}};
        g_script.attributes = {{gensym("interval"), nullptr, nullptr, nullptr, 0, 1}};
        g_script.answer = c.answer;
        window = std::make_unique<AutoCompletionComponent>(nullptr, &editor, completer, 0.0);
        type(c.typed);
        EXPECT_FALSE(window->listBoxVisible());
        EXPECT_FALSE(window->isOnDesktop());
        EXPECT_TRUE(rows().empty());
        // Nothing is checked after this: the key only has to be survived when there is no list.
        press(juce::KeyPress::downKey);
    }
}

TEST_F(Completion, AHugeTextIsCompletedAndTheWindowGoesWithItsListOpen)
{
    // The name is 1001 characters long. The text of 102400 letters is longer than that, so it
    // can't be the start of the name and no list opens.
    g_script.names = {std::string(1000, 'a') + "b"};
    editor.setText(juce::String::repeatedString("a", 100 * 1024), false);
    editor.setCaretPosition(editor.getTotalNumChars());
    window->tryToComplete(true);
    EXPECT_FALSE(window->listBoxVisible());
    // 999 letters set and one typed make 1000, which is the whole name but its "b"; hence the
    // selection from 1000 to 1001.
    editor.setText(juce::String::repeatedString("a", 999), false);
    editor.setCaretPosition(999);
    type("a");
    ASSERT_TRUE(window->listBoxVisible());
    EXPECT_EQ(selection(), juce::Range<int>(1000, 1001));
    // 34816 copies of "ab " make 104448 characters, this time in many short words.
    editor.setText(juce::String::repeatedString("ab ", 34 * 1024), false);
    window->tryToComplete(true);
    window.reset();  // the list is open: deleting the window closes it
}

TEST_F(Completion, TheWindowStaysOnScreenAboveAnEditorWithNoRoomBelow)
{
    g_script.names = {"metro", "meter"};
    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The editor ends 30 below the top of its holder. The first position leaves plenty of room
    // beneath it; the second leaves 30 pixels above the bottom of the area, so the window has to
    // open above.
    for (int y : {area.getY() + 10, area.getBottom() - 60}) {
        SCOPED_TRACE(y);
        // Closes the list of the previous position, so the next one opens afresh and has to choose
        // its place again.
        window->removeListBox();
        // The editor starts 90 pixels from the right edge and, being 120 wide, runs past it. The
        // window must still lie fully inside the area.
        holder.setTopLeftPosition(area.getRight() - 100, y);
        editor.clear();
        type("m");
        ASSERT_TRUE(window->isOnDesktop());
        const juce::Rectangle<int> shown = window->getScreenBounds();
        const juce::Rectangle<int> field = editor.getScreenBounds();
        EXPECT_TRUE(area.contains(shown)) << shown.toString() << " in " << area.toString();
        if (y < area.getCentreY())
            EXPECT_EQ(shown.getY(), field.getBottom() + 2);
        else
            EXPECT_LE(shown.getBottom(), field.getY());
    }
}

TEST_F(Completion, ALaterListOpensAtTheSizeTheUserGaveTheLastOne)
{
    g_script.names = {"metro"};
    type("m");
    ASSERT_TRUE(window->listBoxVisible());
    // Stands in for the user dragging the window to a new size.
    window->setSize(400, 300);
    window->removeListBox();
    window.reset();
    editor.clear();
    // A new window, so the size can't have come from the old object: it is kept outside the
    // instances.
    window = std::make_unique<AutoCompletionComponent>(nullptr, &editor, completer, 0.0);
    type("m");
    ASSERT_NE(window->getContentComp(), nullptr);
    EXPECT_EQ(window->getContentComp()->getWidth(), 400);
    EXPECT_EQ(window->getContentComp()->getHeight(), 280);  // less the 20 of the bottom border
}

/* The text field's side: an object box's edit has a window, which goes with the edit. */
class CompletionInTheField : public zovtest::TextEditing {};

TEST_F(CompletionInTheField, AnObjectBoxEditHasAWindowThatGoesWithTheEdit)
{
    t_jbox *b = objectBox("", 20, 20);
    ASSERT_TRUE(component(b)->beginEdit());
    // The pointer is used again after endEdit, so the field itself must outlive the edit; only its
    // completion window goes.
    zov::view::TextfieldComponent *field = component(b)->getTextfield();
    ASSERT_NE(field->getCompletion(), nullptr);
    type(b, "typedt");
    // Entering the text would make the box (and its field) again: the edit is dropped instead.
    component(b)->endEdit(false);
    EXPECT_EQ(field->getCompletion(), nullptr);
}

} // namespace
