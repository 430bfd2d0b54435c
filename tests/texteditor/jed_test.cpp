/* The text document "jed": text in and out, saving, syntax switches, find, selection, errors
   and closing, through its messages as owners and windows send them. */
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "jedtest.h"
#include "object/eventcontext.h"
#include "zov/objectstore.h"
#include "zov/patcher.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "app/fontpanel.h"
#include "app/zovobject.h"
#include "zov/preferences.h"
#include "graphics/jfont.h"
#include "files/messagebufferfiles.h"
#include "zov/messagebuffer.h"
#include "editing/systemclip.h"
#include "panels/texteditor/annotations.h"
#include "zov/dictionary.h"

namespace {

using namespace zovtest;
using zov::texteditor::JedTextEditor;

// Positions in these helpers are character offsets into the whole document, counted from 0, with
// the end of a range exclusive.
class Jed : public JedTest {
protected:
    static juce::Range<int> selection(t_jed *x) { return editor(x).getCodeEditor().getHighlightedRegion(); }
    static int caret(t_jed *x) { return editor(x).getCodeEditor().getCaretPos().getPosition(); }
    static void setCaret(t_jed *x, int at) { editor(x).setCaretPosition(at); }
    // Sends the document the message that the bar's next button sends, so the search runs through
    // the document's own method and starts from the current caret or selection.
    static void find(t_jed *x, const char *needle)
    {
        x->frame->getFindBar()->setFindText(needle);
        object_method(x, gensym("findnextclicked"));
    }
    // The untyped call passes pointer-sized arguments, so the short path is widened first, and the
    // error code comes back as a pointer to be narrowed. Zero means saved.
    static long saveto(t_jed *x, const char *name, short path)
    {
        return static_cast<long>(reinterpret_cast<t_atom_long>(
            object_method(x, gensym("saveto"), name, reinterpret_cast<void *>(static_cast<t_atom_long>(path)))));
    }
    // The line is a double so that tests can pass values no integer holds, such as NAN and 1e300.
    // The new dictionary belongs to the caller, which normally hands it to seterror().
    static t_dictionary *errorAt(double line, const char *msg, const char *description = nullptr)
    {
        t_dictionary *d = dictionary_new();
        dictionary_appendfloat(d, gensym("line"), line);
        dictionary_appendstring(d, gensym("msg"), msg);
        if (description)
            dictionary_appendstring(d, gensym("description"), description);
        return d;
    }
    // Takes over the dictionary and frees it after the call, so a test must not use it again.
    // Annotations read later have to hold their own copy of the texts.
    static void seterror(t_jed *x, t_dictionary *d)
    {
        t_atom a, rv;
        atom_setobj(&a, d);
        object_method_typed(x, gensym("seterror"), 1, &a, &rv);
        object_free(d);
    }
};

TEST_F(Jed, TakesTextAsUtf8OrMacRoman)
{
    t_jed *x = newJed();
    ASSERT_NE(x, nullptr);
    object_method(x, gensym("settext"), "caf\xc3\xa9", nullptr);
    EXPECT_EQ(text(x), "caf\xc3\xa9");
    // Byte 8E is an e with acute accent in Mac Roman, but in UTF-8 it can only continue a
    // character, so this text cannot be UTF-8. Both inputs end as the same two bytes, C3 A9.
    object_method(x, gensym("settext"), "caf\x8e", nullptr);
    EXPECT_EQ(text(x), "caf\xc3\xa9") << "not valid UTF-8: Mac Roman";
    // Setting the text is a load and leaves the document clean, unlike the insertion below.
    EXPECT_EQ(x->dirty, 0);
    object_method(x, gensym("inserttext"), "more ", gensym("utf-8"));
    EXPECT_EQ(text(x), "more caf\xc3\xa9");
    EXPECT_EQ(x->dirty, 1) << "an insertion is an edit";
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("settext"), nullptr, nullptr)), -1);
}

TEST_F(Jed, NormalizesLineEnds)
{
    // In "a\r\r\nz" the first CR stands alone and becomes one LF, and the CR LF pair becomes
    // another, giving two. One editor serves all the cases, so the repeated CR LF case also runs
    // on an editor that has been normalized before.
    const std::pair<const char *, const char *> cases[] = {
        {"a\r\nb", "a\nb"}, {"x", "x"}, {"a\rb\r\n", "a\nb\n"}, {"a\r\nb", "a\nb"}, {"a\r\r\nz", "a\n\nz"}};
    t_jed *x = newJed();
    for (const auto &[in, out] : cases) {
        setText(x, in);
        object_method(x, gensym("normalize"));
        EXPECT_EQ(text(x), out) << in;
        EXPECT_EQ(caret(x), 0);
    }
}

TEST_F(Jed, SavesWithLfOnlyAndIsCleanAfter)
{
    const short path = folder();
    t_jed *x = newJed();
    setText(x, "one\rtwo\r\nthree\n");
    // The insertion makes the document dirty, so that the save has something to clear, and it puts
    // "0" at the caret, at the start of the text.
    object_method(x, gensym("inserttext"), "0", gensym("utf-8"));
    ASSERT_EQ(x->dirty, 1);
    EXPECT_EQ(saveto(x, "saved.txt", path), 0);
    EXPECT_EQ(readFile("saved.txt"), "0one\ntwo\nthree\n");
    EXPECT_EQ(x->dirty, 0);
    // The dirty flag and the document's save point are separate records, and a save has to settle
    // both.
    EXPECT_FALSE(editor(x).getDocument().hasChangedSinceSavePoint());
    EXPECT_EQ(x->filename, gensym("saved.txt"));
    EXPECT_EQ(object_attr_getsym(x, gensym("title")), gensym("saved.txt"));
}

TEST_F(Jed, AFailedSaveAnswersItsErrorAndStaysDirty)
{
    /* A folder where the file would go: the replacement cannot be renamed over it. */
    const short path = folder();
    std::filesystem::create_directory(fileIn("kept.txt"));
    writeFile("kept.txt/inside", "old");
    t_jed *x = newJed();
    setText(x, "new text");
    object_method(x, gensym("inserttext"), "!", gensym("utf-8"));
    // Reading the console also empties it, so the single line expected below can only come from
    // the save.
    consoleTexts();
    EXPECT_NE(saveto(x, "kept.txt", path), 0);
    const std::vector<std::string> lines = consoleTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("kept.txt: error"), std::string::npos) << lines[0];
    EXPECT_EQ(readFile("kept.txt/inside"), "old");
    EXPECT_EQ(x->dirty, 1);
    EXPECT_EQ(x->filename, gensym("kept.txt")) << "the name is taken over all the same";
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".anchor", "kept.txt"})) << "no temporary is left behind";
}

TEST_F(Jed, AnOwnerTakingTheSaveGetsTheTextAndNoFileIsWritten)
{
    const short path = folder();
    t_object *owner = newOwner();
    // The owner answers that it has dealt with the save itself. The document then counts as saved
    // and clean although no file exists.
    ownerScript().edsave = 1;
    t_jed *x = newJed(owner);
    setText(x, "kept by the owner");
    object_method(x, gensym("inserttext"), ">", gensym("utf-8"));
    EXPECT_EQ(saveto(x, "owned.txt", path), 0);
    EXPECT_EQ(ownerScript().saved, ">kept by the owner");
    EXPECT_FALSE(std::filesystem::exists(fileIn("owned.txt")));
    EXPECT_EQ(x->dirty, 0);
    object_free(x);
    // Takes the freed editor off the fixture's list, so that teardown does not free it again.
    forget(x);
    EXPECT_EQ(ownerScript().closedWith, ">kept by the owner") << "edclose hands the text over";
    object_free(owner);
}

/* A command runs inside an event context on the owner's top patcher, whether the owner performs
   it or leaves it to the editor, and the context ends with it. */
TEST_F(Jed, AnOwnersCommandRunsInTheContextOfItsTopPatcher)
{
    t_object *owner = newOwner();
    t_jed *x = newJed(owner);
    setText(x, "all of it");
    // May be null; it is compared again after each command to show that the surrounding context is
    // back in place.
    t_eventcontext *outside = eventcontext_get();
    const auto run = [x] {
        t_atom rv;
        atom_setlong(&rv, 0);
        object_method_typed(x, gensym("selectall"), 0, nullptr, &rv);
    };
    run();
    EXPECT_EQ(ownerScript().contextAtCommand, outside ? outside->ec_object : nullptr)
        << "an owner with no patcher: no context of its own";

    // The owner's patcher is looked up under this symbol, so from here on its commands get a
    // context of their own.
    object_obex_store(owner, gensym("#P"), reinterpret_cast<t_object *>(patcher));
    // When the owner performs the command the editor must not select as well; when it declines,
    // the editor does the selecting.
    struct Case {
        long ownerPerforms;
        bool editorSelects;
    } cases[] = {{1, false}, {0, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.ownerPerforms);
        // Moves the caret without selecting, so a highlight seen afterwards comes from this run.
        editor(x).getCodeEditor().moveCaretTo(juce::CodeDocument::Position(editor(x).getDocument(), 0), false);
        ownerScript().selectall = k.ownerPerforms;
        // Cleared so that a command which never reached the owner cannot pass on the previous
        // case's value.
        ownerScript().contextAtCommand = nullptr;
        run();
        EXPECT_EQ(ownerScript().contextAtCommand, jpatcher_get_toppatcher(patcher));
        EXPECT_EQ(editor(x).getCodeEditor().isHighlightActive(), k.editorSelects);
        EXPECT_EQ(eventcontext_get(), outside) << "the context outlived the command";
    }
    object_free(x);
    forget(x);
    object_free(owner);
}

TEST_F(Jed, SavingUnderALuaNameRecoloursAndKeepsTextErrorsAndCleanState)
{
    const short path = folder();
    t_jed *x = newJed();
    // The syntax follows from the extension of the filename, so the name is set before
    // jedUpdateSyntax is called. A .txt name leaves the editor without a tokeniser.
    object_method(x, gensym("filename"), "notes.txt", reinterpret_cast<void *>(static_cast<t_atom_long>(path)));
    zov::texteditor::jedUpdateSyntax(x);
    setText(x, "local a = 1\nreturn a\n");
    seterror(x, errorAt(2, "bad return"));
    EXPECT_FALSE(editor(x).getCodeEditor().hasTokeniser());
    EXPECT_EQ(saveto(x, "notes.lua", path), 0);
    EXPECT_EQ(object_attr_getsym(x, gensym("syntax")), gensym(".lua"));
    EXPECT_TRUE(editor(x).getCodeEditor().hasTokeniser());
    EXPECT_EQ(text(x), "local a = 1\nreturn a\n");
    EXPECT_EQ(x->dirty, 0);
    ASSERT_EQ(editor(x).getAnnotationComponent().getAnnotations().size(), 1u);
    EXPECT_EQ(editor(x).getAnnotationComponent().getAnnotations()[0]->message, "bad return");
}

TEST_F(Jed, FindsCaseInsensitivelyAndWraps)
{
    t_jed *x = newJed();
    setText(x, "Alpha beta ALPHA gamma");
    // The matches lie at 0 to 5 and 11 to 16. Offset 3 is already past the start of the first, so
    // the next match is the second.
    setCaret(x, 3);
    find(x, "alpha");
    EXPECT_EQ(selection(x), juce::Range<int>(11, 16));
    find(x, "alpha");
    EXPECT_EQ(selection(x), juce::Range<int>(0, 5)) << "from the end it wraps to the first";
    setCaret(x, 7);
    find(x, "delta");
    EXPECT_EQ(caret(x), 7) << "nothing found changes nothing";
    // No match lies before offset 0, so the backward search has to go round to the last one.
    setCaret(x, 0);
    x->frame->getFindBar()->setFindText("alpha");
    object_method(x, gensym("findprevclicked"));
    EXPECT_EQ(selection(x), juce::Range<int>(11, 16)) << "from the start it wraps to the last";
}

TEST_F(Jed, SelectsLinesAndScrollRanges)
{
    t_jed *x = newJed();
    setText(x, "first line\nsecond\nthird is long enough to pass twenty");
    // Lines are numbered from 1, and 0 is taken as the first line too. The selection leaves out
    // the line's newline: 0 to 10 here, 11 to 17 for "second".
    for (t_atom_long n : {0, 1}) {
        object_method(x, gensym("selectline"), reinterpret_cast<void *>(n));
        EXPECT_EQ(selection(x), juce::Range<int>(0, 10)) << n;
    }
    object_method(x, gensym("selectline"), reinterpret_cast<void *>(static_cast<t_atom_long>(2)));
    EXPECT_EQ(selection(x), juce::Range<int>(11, 17));
    struct ScrollCase {
        t_atom_long a, b;
        juce::Range<int> selected;
    };
    // The expected ranges fit an end equal to the second number less the first, never before the
    // start: 5 and 20 give 5 to 15, while 10 and 15 give 5, raised to 10. Starts are held to the
    // text, 0 to 53. In the last case a plain subtraction of 2 from the smallest value would
    // overflow, so the numbers need limiting beforehand.
    const ScrollCase cases[] = {{5, 20, {5, 15}}, {10, 15, {10, 10}}, {-4, 3, {0, 3}}, {1L << 40, 1L << 41, {53, 53}}, {2, std::numeric_limits<t_atom_long>::min(), {2, 2}}};
    for (const ScrollCase &c : cases) {
        t_atom av[2];
        atom_setlong(av, c.a);
        atom_setlong(av + 1, c.b);
        object_method_typed(x, gensym("scroll"), 2, av, nullptr);
        EXPECT_EQ(selection(x), c.selected) << c.a << " " << c.b;
    }
}

TEST_F(Jed, ClosingAsksAsScratchAndOwnerSay)
{
    struct CloseCase {
        char scratch;
        short owner; /* -1: the owner leaves the answer */
        short expected;
    };
    // With no answer from the owner, a scratch document gives 3 and any other 0. An owner's answer
    // wins even over scratch.
    const CloseCase cases[] = {{1, -1, 3}, {0, -1, 0}, {1, 4, 4}};
    for (const CloseCase &c : cases) {
        t_object *owner = newOwner();
        ownerScript().okclose = c.owner;
        t_jed *x = newJed(owner);
        x->scratch = c.scratch;
        // None of the expected answers is 99, so a method that leaves the result untouched fails
        // the check.
        short result = 99;
        char prompt[1] = "";
        object_method(x, gensym("okclose"), prompt, &result);
        EXPECT_EQ(result, c.expected) << int(c.scratch) << " " << c.owner;
        object_free(x);
        forget(x);
        object_free(owner);
    }
}

TEST_F(Jed, ListwindowIsTheVisibleFlag)
{
    t_jed *x = newJed();
    // Shown first, so that clearing listwindow has something to change.
    object_method(x, gensym("vis"));
    EXPECT_NE(object_attr_getlong(x, gensym("visible")), 0);
    object_attr_setlong(x, gensym("listwindow"), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("visible")), 0);
}

TEST_F(Jed, OpensOnlyRegularFiles)
{
    const short path = folder();
    // Holds a Mac Roman byte and a CR LF, so opening has to both decode the text and turn the line
    // end into LF.
    writeFile("plain.txt", "caf\x8e\r\nline");
    std::filesystem::create_directory(fileIn("afolder"));
    // Opening a FIFO for reading normally waits for a writer, so the kind of file has to be
    // checked first; otherwise this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fileIn("afifo").c_str(), 0600), 0);
    EXPECT_EQ(jed_openfile("plain.txt", path), 0);
    // jed_openfile answers only an error code, so the new editor is fetched as the newest one and
    // listed for teardown.
    t_object *opened = zov::texteditor::newestEditor();
    ASSERT_NE(opened, nullptr);
    made.push_back(opened);
    EXPECT_EQ(zov::texteditor::editorText(opened), "caf\xc3\xa9\nline");
    EXPECT_EQ(object_attr_getsym(opened, gensym("filename")), gensym("plain.txt"));
    consoleTexts();
    for (const char *name : {"afolder", "afifo", "gone.txt"}) {
        EXPECT_EQ(jed_openfile(name, path), -1) << name;
        const std::vector<std::string> lines = consoleTexts();
        ASSERT_EQ(lines.size(), 1u) << name;
        EXPECT_NE(lines[0].find(std::string(name) + ": can't open, error"), std::string::npos) << lines[0];
    }
    // The refused opens must not leave an editor behind, so the newest is still the one from
    // plain.txt.
    EXPECT_EQ(zov::texteditor::newestEditor(), opened);
}

TEST_F(Jed, TextStopsAtTheFirstNul)
{
    const short path = folder();
    // The length is passed because a string built from the bare literal would end at the NUL: 6
    // characters, the NUL and 5 more make 12.
    writeFile("nul.txt", std::string("before\0after", 12));
    ASSERT_EQ(jed_openfile("nul.txt", path), 0);
    made.push_back(zov::texteditor::newestEditor());
    EXPECT_EQ(zov::texteditor::editorText(zov::texteditor::newestEditor()), "before");
}

TEST_F(Jed, ShowsAnnotationsOnlyForLinesOnScreen)
{
    t_jed *x = newJed();
    x->frame->setSize(400, 300);
    x->frame->resized();
    setText(x, "a\nb\nc\n");
    seterror(x, errorAt(2, "second", "the description"));
    seterror(x, errorAt(40, "past the end"));
    // Neither NAN nor 1e300 can be converted to an int with a defined result, so the line has to
    // be range-checked before it is converted.
    seterror(x, errorAt(NAN, "not a number"));
    seterror(x, errorAt(1e300, "too far"));
    // A reference to the live list, so the later error and the clearing show up through it. All
    // four errors are kept, though only the one on an existing line is shown.
    const auto &shown = editor(x).getAnnotationComponent().getAnnotations();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(shown[0]->marker.isVisible());
    EXPECT_EQ(shown[0]->marker.getX(), 4);
    EXPECT_EQ(shown[0]->marker.getY(), editor(x).getCodeEditor().getLineHeight());
    EXPECT_EQ(shown[0]->band.getX(), editor(x).getAnnotationComponent().getGutter().getWidth());
    EXPECT_EQ(shown[0]->description, "the description");
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_FALSE(shown[i]->marker.isVisible()) << shown[i]->message;
    // Built by hand because errorAt() always writes a line.
    t_dictionary *noLine = dictionary_new();
    dictionary_appendstring(noLine, gensym("msg"), "no line");
    seterror(x, noLine);
    EXPECT_EQ(shown.back()->line, 1) << "without a line: line 1";
    t_atom rv;
    object_method_typed(x, gensym("clearerrors"), 0, nullptr, &rv);
    EXPECT_TRUE(shown.empty());
}

TEST(CodeEditorText, ExpandsTabs)
{
    // A tab fills up to the next multiple of the size, not a fixed number of spaces. In "ab\tc" at
    // 4 it adds two; in "a\t\tb" at 2 the first adds one and the second two. Sizes of 0 and below
    // act as 1, since no column can be divided by 0.
    const std::tuple<const char *, int, const char *> cases[] = {
        {"\tx", 4, "    x"}, {"ab\tc", 4, "ab  c"}, {"a\t\tb", 2, "a   b"}, {"\t", 0, " "}, {"\t", -3, " "}};
    for (const auto &[in, size, out] : cases)
        EXPECT_EQ(zov::texteditor::convertTabs(in, size), out) << in << " " << size;
}

class CodeEditing : public JedTest {
protected:
    // The syntax is set in the owner's script before the editor is made, so the editor takes Lua
    // from its owner and needs no filename. The owner goes on the list that TearDown frees.
    t_jed *luaEditor(const char *text)
    {
        t_object *owner = newOwner();
        owners.push_back(owner);
        ownerScript().syntax = gensym(".lua");
        t_jed *x = newJed(owner);
        setText(x, text);
        return x;
    }
    // Owners are freed only after the base teardown, so they are still there while it runs.
    void TearDown() override
    {
        JedTest::TearDown();
        for (t_object *o : owners)
            object_free(o);
    }
    std::vector<t_object *> owners;
};

TEST_F(CodeEditing, IndentsNewLinesByTabsAndBraces)
{
    struct IndentCase {
        const char *text;
        int caret;
        const char *expected;
    };
    // A new line repeats the tabs of the line it leaves and adds one after an open brace: two tabs
    // and a brace give three. In the last case the caret stands before an existing newline, so the
    // indented line lands between the two old ones.
    const IndentCase cases[] = {
        {"\t\tif x {", 8, "\t\tif x {\n\t\t\t"},
        {"abcdef", 3, "abc\ndef"},
        {"f() {\nnext", 5, "f() {\n\t\nnext"},
    };
    for (const IndentCase &c : cases) {
        t_jed *x = luaEditor(c.text);
        editor(x).setCaretPosition(c.caret);
        editor(x).getCodeEditor().insertNewLine("\n");
        EXPECT_EQ(text(x), c.expected) << c.text;
    }
    // Made without an owner and so without a syntax; not even the tab already on the line is
    // carried over.
    t_jed *plain = newJed();
    setText(plain, "\t{");
    editor(plain).setCaretPosition(2);
    editor(plain).getCodeEditor().insertNewLine("\n");
    EXPECT_EQ(text(plain), "\t{\n") << "plain text never indents";
}

TEST_F(CodeEditing, SelectsNumbersAndNamesOnDoubleClick)
{
    struct TokenCase {
        const char *text;
        int at;
        const char *token;
    };
    // Offset 5 in "x = 3.14;" is the dot itself, which belongs to the number, whereas the dot in
    // "obj.name" parts two names. Underscores and digits stay inside a name.
    const TokenCase cases[] = {{"x = 3.14;", 5, "3.14"}, {"obj.name", 1, "obj"}, {"obj.name", 6, "name"},
                               {"my_var2 + 1", 3, "my_var2"}};
    for (const TokenCase &c : cases) {
        t_jed *x = luaEditor(c.text);
        juce::CodeDocument &doc = editor(x).getDocument();
        // Both positions start at the click, and detectToken moves them outward to the ends of the
        // token.
        juce::CodeDocument::Position start(doc, c.at), end(doc, c.at);
        editor(x).getCodeEditor().detectToken(start, end);
        EXPECT_EQ(doc.getTextBetween(start, end), c.token) << c.text << " at " << c.at;
    }
}

TEST_F(CodeEditing, CommandVGoesToTheOwnerWhichMayInsertNothing)
{
    ASSERT_EQ(systemclip_puttext("clipped", 7), ZOV_ERR_NONE);
    t_object *owner = newOwner();
    owners.push_back(owner);
    JedTextEditor bare(owner);
    bare.setText("kept", false, true);
    // The key counts as handled even though nothing is inserted, so it does not travel on to
    // another component.
    EXPECT_TRUE(bare.getCodeEditor().keyPressed(juce::KeyPress('v', juce::ModifierKeys::commandModifier, 'v')));
    EXPECT_EQ(bare.getDocument().getAllContent(), "kept") << "an owner without \"paste\" takes nothing";
    t_jed *x = newJed();
    setText(x, "kept");
    EXPECT_TRUE(editor(x).getCodeEditor().keyPressed(juce::KeyPress('v', juce::ModifierKeys::commandModifier, 'v')));
    EXPECT_EQ(text(x), "clippedkept") << "a text window pastes at the caret";
}

} // namespace

namespace {

using namespace zovtest;

class JedFont : public JedTest {};

TEST_F(JedFont, IsAFixedWidthFontPanelClientAndTakesItsChanges)
{
    t_jed *x = reinterpret_cast<t_jed *>(jed_new(nullptr, 1));
    // jed_new is called directly here, so the test lists the editor for teardown itself.
    made.push_back(&x->ob);
    EXPECT_EQ(object_attr_getlong(x, gensym("fontpanel_isfixedwidth")), 1);
    EXPECT_EQ(object_attr_getlong(x, gensym("fontpanel_isclientwindow")), 1);
    // The font panel only records the choice, bold at size 20; the editor takes it up on the
    // fontinfochanged message that follows.
    fontpanel_clientwindow_setfontinfo(&x->ob, gensym("DejaVu Sans Mono"), 1, 20);
    object_method(x, gensym("fontinfochanged"));
    const juce::Font font = editor(x).getCodeEditor().getFont();
    EXPECT_EQ(font.getTypefaceName(), "DejaVu Sans Mono");
    EXPECT_FLOAT_EQ(font.getHeight(), 20.0f);
    EXPECT_TRUE(font.isBold());
    // The size outlives the editor it was applied to, so any test that needs a particular font has
    // to set it before making its editor.
    t_jed *next = reinterpret_cast<t_jed *>(jed_new(nullptr, 1));
    made.push_back(&next->ob);
    EXPECT_EQ(next->fontsize, 20) << "the last font applied is the next editor's";
}

/* The two preferences on the application's object: the font of the editors made after them,
   fixed-width only, a size the toolkit can draw. */
TEST_F(JedFont, ThePreferencesSetTheFontOfTheEditorsMadeAfterThem)
{
    // The application object is shared by the process and may already exist, so it is set up only
    // when absent.
    if (!zov::app::zovObject())
        m_obj_init();
    ASSERT_NE(zov::app::zovObject(), nullptr);
    // The preferences have to be defined before they can be set or read.
    jed_definepreferences();
    const auto setName = [](const char *name) {
        t_atom a;
        atom_setsym(&a, gensym(name));
        preferences_setatoms("jed_fontname", 1, &a);
    };
    const auto setSize = [](double size) {
        t_atom a;
        atom_setfloat(&a, size);
        preferences_setatoms("jed_fontsize", 1, &a);
    };
    setName("DejaVu Sans Mono");
    setSize(15);
    EXPECT_STREQ(preferences_getsym("jed_fontname")->s_name, "DejaVu Sans Mono");
    t_jed *x = reinterpret_cast<t_jed *>(jed_new(nullptr, 1));
    made.push_back(&x->ob);
    EXPECT_EQ(editor(x).getCodeEditor().getFont().getTypefaceName(), "DejaVu Sans Mono");
    EXPECT_FLOAT_EQ(editor(x).getCodeEditor().getFont().getHeight(), 15.0f);

    setName("DejaVu Sans");
    // A proportional name is not stored as given; the default fixed-width font takes its place.
    EXPECT_STREQ(preferences_getsym("jed_fontname")->s_name, jfont_get_default_fixedwidth_name())
        << "a proportional font became the text editor's";
    // Each refused size has to leave the earlier 15 standing. NaN is the awkward one: it compares
    // false with everything, so a test for "not above zero" written as size <= 0 would let it
    // through.
    for (const double refused : {0.0, -3.0, std::nan(""), 1e300}) {
        setSize(refused);
        t_atom *value = nullptr;
        long count = 0;
        ASSERT_EQ(preferences_getatoms("jed_fontsize", &count, &value), ZOV_ERR_NONE);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(atom_getfloat(value), 15.0) << refused;
        // The atoms are allocated for the caller, which has to free them on each pass.
        sysmem_freeptr(value);
    }
}

} // namespace

namespace {

using namespace zovtest;

class JedPaint : public JedTest {};

/* A Lua file in a window-sized frame painted whole: gutter, colouring, status line. */
TEST_F(JedPaint, PaintsALongLuaTextWhole)
{
    std::string text;
    // Three thousand lines are far more than a 600-pixel window can show, and each mixes a
    // keyword, a number, a string and a comment for the colouring.
    for (int i = 0; i < 3000; ++i)
        text += "local value" + std::to_string(i) + " = compute(" + std::to_string(i) + ", \"s\") -- note\n";
    t_jed *x = reinterpret_cast<t_jed *>(jed_new(nullptr, 1));
    // The name is given only for its extension; with no path, nothing is read from disk.
    object_method(x, gensym("filename"), "big.lua", nullptr);
    zov::texteditor::jedUpdateSyntax(x);
    object_method(x, gensym("settext"), text.c_str(), gensym("utf-8"));
    x->frame->setSize(800, 600);
    juce::Image image(juce::Image::ARGB, 800, 600, true);
    {
        juce::Graphics g(image);
        x->frame->paintEntireComponent(g, false);
    }
    // Row 595 falls in the status line at the bottom of the frame and row 300 in the gutter;
    // column 2 keeps both clear of text.
    EXPECT_EQ(image.getPixelAt(2, 595), juce::Colour(210, 210, 210)) << "the status line's grey";
    EXPECT_EQ(image.getPixelAt(2, 300), juce::Colour(230, 230, 230)) << "the gutter's grey";
    // Freed here because the editor was never put on the fixture's list.
    object_free(x);
}

} // namespace

namespace {

using namespace zovtest;

class JedKeys : public JedTest {};

TEST_F(JedKeys, CtrlFShowsTheBarAndCtrlGFindsAgainBothWays)
{
    t_jed *x = reinterpret_cast<t_jed *>(jed_new(nullptr, 1));
    made.push_back(&x->ob);
    x->frame->setSize(600, 300);
    object_method(x, gensym("settext"), "one two one two", gensym("utf-8"));
    zov::texteditor::JedCodeEditorComponent &code = editor(x).getCodeEditor();
    // JUCE maps this modifier to Command on macOS and to Ctrl on other desktops.
    const auto ctrl = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE(code.keyPressed(juce::KeyPress('f', ctrl, 'f')));
    EXPECT_TRUE(x->frame->getFindBar()->isVisible());
    x->frame->getFindBar()->setFindText("two");
    // The caret starts at 0, so repeated searches reach 4 to 7 and then 12 to 15; with Shift the
    // search goes back to 4 to 7.
    code.keyPressed(juce::KeyPress('g', ctrl, 'g'));
    EXPECT_EQ(code.getHighlightedRegion(), juce::Range<int>(4, 7));
    code.keyPressed(juce::KeyPress('g', ctrl, 'g'));
    EXPECT_EQ(code.getHighlightedRegion(), juce::Range<int>(12, 15));
    code.keyPressed(juce::KeyPress('g', ctrl | juce::ModifierKeys::shiftModifier, 'G'));
    EXPECT_EQ(code.getHighlightedRegion(), juce::Range<int>(4, 7));
    code.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(x->frame->getFindBar()->isVisible()) << "Escape in the editor hides the bar";
    // The shortcuts must be used up as commands and not typed as letters.
    EXPECT_EQ(text(x), "one two one two");
}

} // namespace

namespace {

using namespace zovtest;

class JedMessageText : public JedTest {};

TEST_F(JedMessageText, CompactFilesAndBuffersOpenAsTheirText)
{
    const short path = folder();
    t_binbuf *b = binbuf_new();
    // The arguments are variadic and read by the format string, two symbols and a long, so the 5
    // has to be passed as a long.
    binbuf_vinsert(b, "ssl", gensym("#N"), gensym("toggle"), 5L);
    // The same content goes under two names, so any difference in how they open comes from the
    // extension alone.
    for (const char *name : {"compact.zovpat", "compact"})
        ASSERT_EQ(binbuf_write(b, name, path, 1), 0) << name;
    ASSERT_EQ(jed_openfile("compact.zovpat", path), 0);
    t_object *untitled = zov::texteditor::newestEditor();
    made.push_back(untitled);
    EXPECT_EQ(zov::texteditor::editorText(untitled), "#N toggle 5;\r") << "the text form ends its lines with CR";
    EXPECT_EQ(object_attr_getsym(untitled, gensym("filename")), gensym("")) << "saving must ask for a name";
    // Searching backward from position 0 can only match at the start, so this tests for a prefix
    // and lets a number follow "Untitled".
    EXPECT_EQ(std::string(object_attr_getsym(untitled, gensym("title"))->s_name).rfind("Untitled", 0), 0u);
    ASSERT_EQ(jed_openfile("compact", path), 0);
    t_object *named = zov::texteditor::newestEditor();
    made.push_back(named);
    EXPECT_EQ(object_attr_getsym(named, gensym("filename")), gensym("compact"));
    jed_binbuf(b);
    t_object *fromBuffer = zov::texteditor::newestEditor();
    made.push_back(fromBuffer);
    EXPECT_EQ(zov::texteditor::editorText(fromBuffer), "#N toggle 5;\r");
    // The buffer remains the test's to free; jed_binbuf only reads its text into the editor.
    object_free(b);
}

} // namespace
