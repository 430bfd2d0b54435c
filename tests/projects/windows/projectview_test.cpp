/* The project view: the tree a model's answers make (empty and null categories left out, the
   test model when none is given), rows drawn by their flags, clicks, menus, the delete key,
   the item height of every view, the "model" attribute's refusals, drags matched against the
   live drag object, file drops, the selection, and a model freed under the box. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/fileformats.h"
#include "graphics/jpopupmenu.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "projects/windows/projectview.h"
#include "projects/windows/projectwindows.h"
#include "toolkit/dragobject.h"
#include "toolkit/interfacecolours.h"
#include "projectwindowstest.h"

namespace zovtest {
namespace {

using zov::projectwindows::ItemState;
using zov::projectwindows::ProjectCategoryHeaderItem;
using zov::projectwindows::ProjectItem;
using zov::projectwindows::ProjectViewComponent;

/* ---- a model that records what it is told ---- */

struct ModelCategory {
    // Serves as the key by which the view names a category when it calls back. Nothing here reads
    // through it, so a test may hand in any distinct address, or null to try that case.
    void *reference;
    long count;
    std::string header;
    std::vector<long> flags; /* per item; 2 when missing */
};

// The t_object comes first so that a pointer to the struct can be handed on as an object. The
// lists are held by pointer because object_alloc supplies the memory and runs no C++ constructors;
// newModel makes them and freeModel deletes them.
struct RecordingModel {
    t_object ob;
    std::vector<ModelCategory> *categories;
    std::vector<std::string> *heard;
    std::vector<std::string> *menu;
};

// The menu shower is a plain function with no context argument, so what it saw is kept in this one
// static list. SetUp clears it, and so does each shown menu, so it holds the latest menu at most.
std::vector<std::string> &lastMenuShown()
{
    static std::vector<std::string> shown;
    return shown;
}

// Finds a category by comparing addresses and returns the first match, or null for an unknown or
// null reference. The pointer leads into the model's vector and holds only while that vector is
// unchanged.
ModelCategory *modelCategory(RecordingModel *x, void *reference)
{
    for (ModelCategory &c : *x->categories)
        if (c.reference == reference)
            return &c;
    return nullptr;
}

void modelHeard(RecordingModel *x, const std::string &what) { x->heard->push_back(what); }

long modelNumCategories(RecordingModel *x) { return static_cast<long>(x->categories->size()); }
// The index is used unchecked, so it must lie between 0 and one less than what modelNumCategories
// answers.
void *modelReference(RecordingModel *x, long i) { return (*x->categories)[static_cast<std::size_t>(i)].reference; }
long modelCount(RecordingModel *x, void *reference)
{
    ModelCategory *c = modelCategory(x, reference);
    return c ? c->count : 0;
}
// Builds the row's name from the header and the index, so a test can predict it: item 1 of
// "Patchers" is called "Patchers 1". The reference must belong to one of the model's categories,
// since the lookup result is used directly. An index past the end of the flags list gets 2.
void modelItem(RecordingModel *x, void *reference, long index, t_symbol **name, t_symbol **kind, long *flags)
{
    ModelCategory *c = modelCategory(x, reference);
    *name = gensym((c->header + " " + std::to_string(index)).c_str());
    *kind = gensym("patcher");
    *flags = index < static_cast<long>(c->flags.size()) ? c->flags[static_cast<std::size_t>(index)] : 2;
}
void modelHeader(RecordingModel *x, void *reference, char *text)
{
    ModelCategory *c = modelCategory(x, reference);
    // The caller's buffer must have room for 256 bytes. A longer header is cut to 255 characters
    // and still terminated, and an unknown reference gives an empty text.
    std::snprintf(text, 256, "%s", c ? c->header.c_str() : "");
}
// Names a row the way the expectations spell it. A reference that matches no category reads as
// "null", which is how a cleared selection appears in the log as "selected null 0".
std::string modelRow(RecordingModel *x, void *reference, long index)
{
    ModelCategory *c = modelCategory(x, reference);
    return (c ? c->header : std::string("null")) + " " + std::to_string(index);
}
void modelClicked(RecordingModel *x, void *r, long i) { modelHeard(x, "clicked " + modelRow(x, r, i)); }
void modelDoubleClicked(RecordingModel *x, void *r, long i) { modelHeard(x, "doubleclicked " + modelRow(x, r, i)); }
void modelSelected(RecordingModel *x, void *r, long i) { modelHeard(x, "selected " + modelRow(x, r, i)); }
void modelDelete(RecordingModel *x, void *r, long i) { modelHeard(x, "deleteitem " + modelRow(x, r, i)); }
// Hands over the menu texts as a freshly allocated array of symbols. The model keeps no pointer to
// it, so releasing it falls to the caller. With an empty menu the count is 0 and the array stays
// null, with nothing allocated.
void modelMenu(RecordingModel *x, void *, long, long *count, t_symbol ***texts)
{
    *count = static_cast<long>(x->menu->size());
    *texts = nullptr;
    if (x->menu->empty())
        return;
    *texts = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(x->menu->size() * sizeof(t_symbol *))));
    for (std::size_t i = 0; i < x->menu->size(); ++i)
        (*texts)[i] = gensym((*x->menu)[i].c_str());
}
void modelMenuResult(RecordingModel *x, void *r, long i, long chosen)
{
    modelHeard(x, "menuresult " + modelRow(x, r, i) + " " + std::to_string(chosen));
}
// Says yes to any drag but logs the question first, so a test can tell a drag the model accepted
// from one the view turned down without asking.
long modelAcceptsDrag(RecordingModel *x, void *, long, t_object *) { modelHeard(x, "acceptsdrag"); return 1; }

t_class *recordingModelClass()
{
    // The lambda runs on the first call only, so the class is registered once per process and
    // later calls return the same pointer. The size passed to class_new has to be that of
    // RecordingModel, or object_alloc would not leave room for the three lists.
    static t_class *c = [] {
        t_class *k = class_new("projectwindows_test_model", nullptr, nullptr, sizeof(RecordingModel), nullptr, 0);
        const std::pair<const char *, method> direct[] = {
            {"getnumcategories", zov::asMethod(&modelNumCategories)},
            {"getcategoryreference", zov::asMethod(&modelReference)},
            {"getnumitemsforcategory", zov::asMethod(&modelCount)},
            {"getitemincategory", zov::asMethod(&modelItem)},
            {"getcategoryheadername", zov::asMethod(&modelHeader)},
            {"categoryitemclicked", zov::asMethod(&modelClicked)},
            {"categoryitemdoubleclicked", zov::asMethod(&modelDoubleClicked)},
            {"categoryitemselected", zov::asMethod(&modelSelected)},
            {"deleteitem", zov::asMethod(&modelDelete)},
            {"getcontextualmenu", zov::asMethod(&modelMenu)},
            {"contextualmenuresult", zov::asMethod(&modelMenuResult)},
            {"item_acceptsdrag", zov::asMethod(&modelAcceptsDrag)},
        };
        // The handlers take plain C arguments such as references and out pointers, not atoms, and
        // are therefore added as ATOM_NOTCALLABLE.
        for (const auto &[name, fn] : direct)
            class_addmethod(k, fn, name, ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

/* What the menu shower was handed, and the id it answers. */
int g_pvMenuAnswer = 0;
// Stands in for showing the menu: it writes down the entries and returns the prepared id at once,
// so no test waits for a user. In JUCE an id of 0 means the menu was dismissed.
int pvAnswerMenu(juce::PopupMenu &menu, const juce::PopupMenu::Options &)
{
    std::vector<std::string> &shown = lastMenuShown();
    shown.clear();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        // Uses the notation of the model's own texts, "-" for a separator and a leading "(" for a
        // disabled entry, so the two lists can be compared directly. An empty model text that
        // became a separator also reads as "-".
        shown.push_back(item.isSeparator ? std::string("-")
                                         : (item.isEnabled ? "" : "(") + item.text.toStdString());
    }
    return g_pvMenuAnswer;
}

// Makes a single click at (40, 5) that was pressed and released on the same spot without dragging.
// The component is both the receiver and the origin of the event, and the modifiers decide whether
// it counts as a plain or a menu click.
juce::MouseEvent pvClickAt(juce::Component &c, juce::ModifierKeys mods = {})
{
    const juce::Point<float> p(40.0f, 5.0f);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

class ProjectView : public ProjectWindowsTest {
protected:
    void SetUp() override
    {
        ProjectWindowsTest::SetUp();
        g_pvMenuAnswer = 0;
        lastMenuShown().clear();
        zov::graphics::setMenuShower(&pvAnswerMenu);
    }
    void TearDown() override
    {
        // The shower and the recorded lists are global, so they are reset around each test. Models
        // still in the list are freed here; a test that frees one itself has to take it out of the
        // list first, or it would be freed twice.
        zov::graphics::setMenuShower(nullptr);
        for (RecordingModel *m : models)
            freeModel(m);
        ProjectWindowsTest::TearDown();
    }

    static void freeModel(RecordingModel *m)
    {
        // The list pointers are copied out because the struct may not be read after object_free.
        // The lists themselves are deleted afterwards, so a call that reaches the model while it
        // is being freed still finds them.
        auto *categories = m->categories;
        auto *heard = m->heard;
        auto *menu = m->menu;
        object_free(m);
        delete categories;
        delete heard;
        delete menu;
    }

    // The fixture owns the returned model through the models list and frees it in TearDown. All
    // three lists are set before the pointer leaves this method, since every handler uses them
    // unchecked.
    RecordingModel *newModel(std::vector<ModelCategory> categories)
    {
        auto *m = static_cast<RecordingModel *>(object_alloc(recordingModelClass()));
        m->categories = new std::vector<ModelCategory>(std::move(categories));
        m->heard = new std::vector<std::string>();
        m->menu = new std::vector<std::string>();
        models.push_back(m);
        return m;
    }

    /* A project view box shown in a view of the test's patcher, with the model when given. */
    t_projectview *newBox(RecordingModel *model = nullptr)
    {
        t_jbox *b = make(R"({"zovclass": "projectview", "patching_rect": [0, 0, 300, 400]})");
        EXPECT_NE(b, nullptr);
        auto *box = reinterpret_cast<t_projectview *>(b);
        if (model) {
            EXPECT_EQ(object_attr_setobj(box, gensym("model"), &model->ob), ZOV_ERR_NONE);
        }
        // One view serves all boxes of a test, so a second call to newBox reuses it. It must exist
        // before the component is fetched below, as the boxes are shown in it.
        if (!view_)
            view_ = newView();
        ProjectViewComponent *c = box->pv_component.getComponent();
        EXPECT_NE(c, nullptr);
        // The bounds are given by hand so that the tree has a size to lay itself out in.
        if (c)
            c->setBounds(0, 0, 300, 400);
        return box;
    }

    // Gives null when the box has no component. The helpers below use the result unchecked, so
    // they need a box that came from newBox.
    static ProjectViewComponent *component(t_projectview *box) { return box->pv_component.getComponent(); }

    /* The tree as lines: a header's name, then its items indented by two blanks. */
    static std::vector<std::string> outline(t_projectview *box)
    {
        std::vector<std::string> lines;
        ProjectCategoryHeaderItem *root = component(box)->root();
        for (int h = 0; h < root->getNumSubItems(); ++h) {
            // The casts are used unchecked and rely on a tree of exactly two levels: headers under
            // the root and project items under the headers.
            auto *header = dynamic_cast<ProjectCategoryHeaderItem *>(root->getSubItem(h));
            lines.push_back(header->headerName().toStdString());
            for (int i = 0; i < header->getNumSubItems(); ++i)
                lines.push_back("  " + ProjectItem::shownName(dynamic_cast<ProjectItem *>(header->getSubItem(i))->state())
                                           .toStdString());
        }
        return lines;
    }

    // Both numbers count the rows shown, not the model's categories, so a category that was left
    // out takes no number. The header must exist.
    static ProjectItem *item(t_projectview *box, int header, int index)
    {
        return dynamic_cast<ProjectItem *>(component(box)->root()->getSubItem(header)->getSubItem(index));
    }

    std::vector<RecordingModel *> models;
    t_object *view_ = nullptr;
};

// Only the addresses matter: each element gives one category a distinct reference, and the values
// are never read.
int g_refs[4];

/* Categories without items and categories whose reference is null make no rows; negative
   counts are none. */
TEST_F(ProjectView, OnlyCategoriesWithItemsAndAReferenceGetAHeader)
{
    RecordingModel *m = newModel({{&g_refs[0], 2, "Patchers", {2, 2}},
                                  {&g_refs[1], 0, "Empty", {}},
                                  {&g_refs[2], -5, "Negative", {}},
                                  {nullptr, 3, "Null", {}},
                                  {&g_refs[3], 1, "Media", {2}}});
    t_projectview *box = newBox(m);
    EXPECT_EQ(outline(box),
              (std::vector<std::string>{"Patchers", "  Patchers 0", "  Patchers 1", "Media", "  Media 0"}));
}

TEST_F(ProjectView, ABoxWithoutAModelShowsTheFourTestCategories)
{
    t_projectview *box = newBox();
    const std::vector<std::string> lines = outline(box);
    std::vector<std::string> headers;
    // A line that does not start with two blanks is a header, following the format outline writes.
    for (const std::string &l : lines)
        if (l.rfind("  ", 0) != 0)
            headers.push_back(l);
    EXPECT_EQ(headers, (std::vector<std::string>{"PATCHERS", "MEDIA", "CODE", "SETTINGS"}));
    EXPECT_EQ(lines.size(), 4u + 3u + 4u + 5u + 3u);
    /* The explicit one shows as it is; the others are marked. */
    EXPECT_EQ(lines[1], "  toplevel.zovpat (implicit)");
    EXPECT_EQ(lines[3], "  utility.zovpat");
}

// Returns false for a name outside the table and leaves the output untouched, so the caller's own
// default stays in force.
bool pvTestColours(const char *name, juce::Colour &out)
{
    const std::pair<const char *, juce::uint32> table[] = {
        {"inspector_background", 0xff203040},
        {"refbar_stripe2", 0xff405060},
        {"zovwindow_errortext", 0xffe01010},
        {"zovwindow_warningtext", 0xffe0c020},
    };
    for (const auto &[n, argb] : table)
        if (std::string(n) == name) {
            out = juce::Colour(argb);
            return true;
        }
    return false;
}

/* The row drawn for each flag: the frame, the dimming of implicit items and the text colour,
   with the interface colours of the names the rows use. */
TEST_F(ProjectView, RowsAreDrawnByTheirFlags)
{
    zov::toolkit::setInterfaceColourLookup(&pvTestColours);
    struct Case {
        long flags;
        bool framed;
        bool dimmed;
        const char *textColour; /* the colour some text pixel has, or null for the plain one */
    };
    // Taken together the cases show what each bit does: without 2 the row is dimmed, 32 adds the
    // frame, 8 and 16 choose the text colour, and 1 with 4 changes nothing that is drawn. A
    // failure is traced by the sum, for example 34 for the framed row.
    const Case cases[] = {
        {2, false, false, nullptr},
        {0, false, true, nullptr},
        {2 | 32, true, false, nullptr},
        {2 | 8, false, false, "zovwindow_errortext"},
        {2 | 16, false, false, "zovwindow_warningtext"},
        {2 | 1 | 4, false, false, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.flags);
        RecordingModel *m = newModel({{&g_refs[0], 1, "A long item name to draw WWWWWWWW", {k.flags}}});
        t_projectview *box = newBox(m);
        // The image starts out fully transparent, so the alpha left in a pixel shows the opacity
        // the row was painted with.
        juce::Image image(juce::Image::ARGB, 300, 24, true);
        {
            // The inner block ends the Graphics before any pixel is read, so that the drawing is
            // complete in the image.
            juce::Graphics g(image);
            item(box, 0, 0)->paintItem(g, 300, 24);
        }
        const juce::Colour background(0xff203040);
        // The leftmost pixel at half height lies on the frame when there is one. Otherwise it is
        // plain background, whose alpha is 255, or 178 for a dimmed row, as 0.7 of 255 is 178.5.
        const juce::Colour edge = image.getPixelAt(0, 12);
        if (k.framed)
            EXPECT_EQ(edge, juce::Colours::darkred);
        else
            EXPECT_EQ(edge.getAlpha(), k.dimmed ? 178 : 255);
        const float opacity = k.dimmed ? 0.7f : 1.0f;
        // The expected colour goes through the same blending onto transparent black as the painted
        // row. The small tolerance below allows for rounding in the red and blue channels.
        const juce::Colour row = juce::Colours::transparentBlack.overlaidWith(background.withMultipliedAlpha(opacity));
        const juce::Colour clear = image.getPixelAt(250, 3); /* inside any frame, above the text */
        EXPECT_EQ(clear.getAlpha(), row.getAlpha());
        EXPECT_LE(std::abs(clear.getRed() - row.getRed()) + std::abs(clear.getBlue() - row.getBlue()), 2);
        juce::Colour text(233, 233, 233);
        if (k.textColour)
            pvTestColours(k.textColour, text);
        const juce::Colour full = row.overlaidWith(text.withMultipliedAlpha(opacity));
        /* The pixel of the text that differs most from the row lies between the row's colour and
           the text's (glyph edges are blends of the two), at least halfway to the text's. */
        juce::Colour inked = row;
        auto distance = [](juce::Colour a, juce::Colour b) {
            return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
                   std::abs(a.getBlue() - b.getBlue());
        };
        // Searches inside the row's borders only, so that a frame pixel is not taken for text.
        for (int x = 32; x < 290; ++x)
            for (int y = 4; y < 20; ++y)
                if (distance(image.getPixelAt(x, y), row) > distance(inked, row))
                    inked = image.getPixelAt(x, y);
        const float span = static_cast<float>(distance(full, row));
        ASSERT_GT(span, 0.0f);
        // The share of the way from the row colour to the text colour. For plain text, row (32,
        // 48, 64) and text (233, 233, 233) are 201 + 185 + 169 = 555 apart, so a pixel 500 away
        // gives about 0.9. The check that follows compares the colour itself, since a wrong hue
        // could lie at a fitting distance.
        const float a = static_cast<float>(distance(inked, row)) / span;
        EXPECT_GE(a, 0.5f);
        EXPECT_LE(distance(inked, row.interpolatedWith(full, a)), 9)
            << "text " << inked.toString() << ", expected toward " << full.toString() << " from " << row.toString();
    }
    zov::toolkit::setInterfaceColourLookup(nullptr);
}

TEST_F(ProjectView, ClicksReachTheModelAndARightClickWithoutAMenuDoesNothing)
{
    RecordingModel *m = newModel({{&g_refs[0], 2, "P", {2, 2}}});
    t_projectview *box = newBox(m);
    ProjectItem *row = item(box, 0, 1);
    row->itemClicked(pvClickAt(*component(box)));
    row->itemDoubleClicked(pvClickAt(*component(box)));
    // The model's menu list is empty here, so no menu is shown. The log also shows that a right
    // click is not reported as "clicked".
    row->itemClicked(pvClickAt(*component(box), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(*m->heard, (std::vector<std::string>{"clicked P 1", "doubleclicked P 1"}));
    EXPECT_TRUE(lastMenuShown().empty());
}

/* The model's texts become the menu: "(" disables an entry, "-" and an empty text separate;
   the result names the chosen position, separators counted. */
TEST_F(ProjectView, TheContextualMenuShowsTheModelsTextsAndSendsTheChosenPosition)
{
    RecordingModel *m = newModel({{&g_refs[0], 1, "P", {2}}});
    *m->menu = {"Open", "-", "(Reveal", "", "Remove"};
    t_projectview *box = newBox(m);
    // Menu ids start at 1 while the model is told positions from 0, so id 5 arrives as 4: "Open"
    // is 0, "-" is 1, "(Reveal" is 2, the empty text is 3 and "Remove" is 4.
    g_pvMenuAnswer = 5; /* "Remove" */
    item(box, 0, 0)->itemClicked(pvClickAt(*component(box), juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(lastMenuShown(), (std::vector<std::string>{"Open", "-", "(Reveal", "-", "Remove"}));
    EXPECT_EQ(*m->heard, (std::vector<std::string>{"menuresult P 0 4"}));

    m->heard->clear();
    g_pvMenuAnswer = 0; /* dismissed */
    item(box, 0, 0)->itemClicked(pvClickAt(*component(box), juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE(m->heard->empty());
}

TEST_F(ProjectView, DeleteOnASelectedItemDeselectsItAndTellsTheModelButNotOnAHeader)
{
    RecordingModel *m = newModel({{&g_refs[0], 2, "P", {2, 2}}});
    t_projectview *box = newBox(m);
    for (int key : {juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey}) {
        m->heard->clear();
        item(box, 0, 1)->setSelected(true, true);
        EXPECT_TRUE(component(box)->keyPressed(juce::KeyPress(key)));
        // The order matters: the selection is cleared before the model is told to delete, so the
        // view no longer has the item selected when the model acts. Clearing it is reported as a
        // null reference with index 0.
        EXPECT_EQ(*m->heard, (std::vector<std::string>{"selected P 1", "selected null 0", "deleteitem P 1"}));
        EXPECT_EQ(component(box)->tree().getNumSelectedItems(), 0);
    }
    m->heard->clear();
    component(box)->root()->getSubItem(0)->setSelected(true, true);
    // A header cannot be deleted, so the key is reported as unused and JUCE may offer it to other
    // components. Selecting the header sends the model nothing either.
    EXPECT_FALSE(component(box)->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_TRUE(m->heard->empty());
}

TEST_F(ProjectView, SizeSetsTheItemHeightOfEveryProjectView)
{
    t_projectview *first = newBox();
    t_projectview *second = newBox();
    t_atom a;
    atom_setfloat(&a, 30.4);
    // Only the first box gets the message, yet both are checked, because the height is shared by
    // all project views. The 30.4 becomes 30 whole pixels, while headers stay at 24.
    object_method_typed(first, gensym("size"), 1, &a, nullptr);
    for (t_projectview *box : {first, second}) {
        EXPECT_EQ(item(box, 0, 0)->getItemHeight(), 30);
        EXPECT_EQ(component(box)->root()->getSubItem(0)->getItemHeight(), 24);
        /* The tree laid out again: four headers and fifteen items of 30 pixels. */
        juce::Component *content = component(box)->tree().getViewport()->getViewedComponent();
        // The tree lays itself out later, from the message loop, so the loop is run in steps of 5
        // ms, at most 200 times or about a second. The height awaited is 96 for the headers plus
        // 450 for the items, 546 in all.
        for (int i = 0; i < 200 && content->getHeight() != 4 * 24 + 15 * 30; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        EXPECT_EQ(content->getHeight(), 4 * 24 + 15 * 30);
    }
    // The shared height outlives these boxes, so it is set to 24 again for the tests that follow.
    atom_setfloat(&a, 24);
    object_method_typed(first, gensym("size"), 1, &a, nullptr);
}

/* An integer is an object's address only when a live object is there; other atoms are refused
   and leave the model as it was. */
TEST_F(ProjectView, TheModelAttributeTakesOnlyLiveObjects)
{
    RecordingModel *m = newModel({{&g_refs[0], 1, "P", {2}}});
    t_projectview *box = newBox();
    // A box without a given model already has one, the test model. Each refusal below must leave
    // exactly this pointer in place.
    t_object *fake = box->pv_model;
    t_atom a;
    struct Refused {
        const char *what;
        t_atom atom;
    };
    int local = 0;
    Refused refused[3];
    // The address of a local int is readable memory but no registered object, so the attribute has
    // to check for a live object and cannot just accept any address that is not null.
    atom_setlong(&refused[0].atom, reinterpret_cast<t_ptr_int>(&local));
    refused[0].what = "an address of no object";
    atom_setsym(&refused[1].atom, gensym("project"));
    refused[1].what = "a symbol";
    atom_setfloat(&refused[2].atom, 1.5);
    refused[2].what = "a float";
    for (Refused &r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_NE(object_attr_setvalueof(box, gensym("model"), 1, &r.atom), ZOV_ERR_NONE);
        EXPECT_EQ(box->pv_model, fake);
    }
    atom_setlong(&a, reinterpret_cast<t_ptr_int>(m));
    EXPECT_EQ(object_attr_setvalueof(box, gensym("model"), 1, &a), ZOV_ERR_NONE);
    EXPECT_EQ(outline(box), (std::vector<std::string>{"P", "  P 0"}));
}

/* A drag names the live drag object; text naming any other address is never followed and the
   model is not asked. */
TEST_F(ProjectView, DragsAreMatchedAgainstTheLiveDragObject)
{
    RecordingModel *m = newModel({{&g_refs[0], 1, "P", {2}}});
    t_projectview *box = newBox(m);
    t_jdrag *drag = jdrag_new();
    juce::DragAndDropTarget::SourceDetails live(juce::var(jdrag_tostring(&drag->ob)), nullptr, {});
    juce::DragAndDropTarget::SourceDetails other(juce::var("0x1234"), nullptr, {});
    // Begins with the right address but has one character too many. Refusing it shows that the
    // whole text must match, not just its beginning.
    juce::DragAndDropTarget::SourceDetails trailing(juce::var(juce::String(jdrag_tostring(&drag->ob)) + "x"),
                                                    nullptr, {});
    ProjectCategoryHeaderItem *header = dynamic_cast<ProjectCategoryHeaderItem *>(component(box)->root()->getSubItem(0));
    EXPECT_FALSE(header->isInterestedInDragSource(other));
    EXPECT_FALSE(header->isInterestedInDragSource(trailing));
    EXPECT_TRUE(m->heard->empty());
    EXPECT_TRUE(header->isInterestedInDragSource(live));
    EXPECT_EQ(*m->heard, (std::vector<std::string>{"acceptsdrag"}));
}

/* Dragging a test item within its category moves it; the box names the dragged item. */
TEST_F(ProjectView, AnItemDraggedWithinItsCategoryMoves)
{
    t_projectview *box = newBox();
    // Asking for the description also fills pv_name and pv_dragrole of the box, which the next
    // checks read, so this call has to come first.
    const juce::var description = item(box, 0, 0)->getDragSourceDescription(); /* toplevel.zovpat */
    ASSERT_TRUE(description.isString());
    EXPECT_EQ(std::string(box->pv_name->s_name), "toplevel.zovpat");
    EXPECT_EQ(std::string(box->pv_dragrole->s_name), "patcher");
    juce::DragAndDropTarget::SourceDetails details(description, nullptr, {});
    auto *header = dynamic_cast<ProjectCategoryHeaderItem *>(component(box)->root()->getSubItem(0));
    ASSERT_TRUE(header->isInterestedInDragSource(details));
    // The index is an insertion point among the three present items, so 3 means after the last
    // one. The item leaves position 0 and the other two move up. The tree is read right after the
    // drop, without running the message loop.
    header->itemDropped(details, 3);
    const std::vector<std::string> lines = outline(box);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4),
              (std::vector<std::string>{"  subpatcher1.zovpat (implicit)", "  utility.zovpat",
                                        "  toplevel.zovpat (implicit)"}));
    /* The settings take no drags: nothing is described. */
    EXPECT_TRUE(item(box, 3, 0)->getDragSourceDescription().isVoid());
}

/* Files dropped on a header: the test model takes those of its kind, after the index. */
TEST_F(ProjectView, FilesOfTheCategorysKindAreDroppedOnItsHeader)
{
    /* The audio formats come with the sound layer, which this suite does not start. */
    fileformat_add(gensym(".wav"), gensym("WAVE"), 0, gensym("WAVE audio"), gensym("audiofile"));
    fileformat_add(gensym(".aiff"), gensym("AIFF"), 0, gensym("AIFF audio"), gensym("audiofile"));
    t_projectview *box = newBox();
    auto *media = dynamic_cast<ProjectCategoryHeaderItem *>(component(box)->root()->getSubItem(1));
    // A single file of another kind makes the header refuse the whole drag, although the .wav
    // alone would do.
    EXPECT_FALSE(media->isInterestedInFileDrag({"/tmp/one.wav", "/tmp/picture.png"}));
    ASSERT_TRUE(media->isInterestedInFileDrag({"/tmp/one.wav", "/tmp/two.aiff"}));
    media->filesDropped({"/tmp/one.wav", "/tmp/two.aiff"}, 0);
    const std::vector<std::string> lines = outline(box);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.begin() + 8),
              (std::vector<std::string>{"  scream.aiff", "  one.wav", "  two.aiff"}));
}

TEST_F(ProjectView, TheSelectionIsReadRestoredAndCleared)
{
    RecordingModel *m = newModel({{&g_refs[0], 1, "P", {2}}, {&g_refs[1], 3, "Q", {2, 2, 2}}});
    t_projectview *box = newBox(m);
    void *reference = nullptr;
    // A value no real selection has, so an untouched output can be told from a selection of item
    // 0.
    long index = -7;
    object_method(box, gensym("getselection"), &reference, &index);
    EXPECT_EQ(index, -7) << "nothing selected: nothing given";
    // The index is passed in the form of a pointer, as object_method takes its untyped arguments
    // at pointer size.
    object_method(box, gensym("restoreselection"), &g_refs[1], reinterpret_cast<void *>(2));
    object_method(box, gensym("getselection"), &reference, &index);
    EXPECT_EQ(reference, &g_refs[1]);
    EXPECT_EQ(index, 2);
    // Three requests that match no row: a null reference, a negative index, and index 9 in a
    // category with one item. Each must leave item 2 of "Q" selected and not clear it.
    for (std::pair<void *, long> ignored : {std::pair<void *, long>{nullptr, 0}, {&g_refs[0], -1}, {&g_refs[0], 9}}) {
        object_method(box, gensym("restoreselection"), ignored.first, reinterpret_cast<void *>(ignored.second));
        object_method(box, gensym("getselection"), &reference, &index);
        EXPECT_EQ(index, 2);
    }
    object_method(box, gensym("deselect"));
    EXPECT_EQ(component(box)->tree().getNumSelectedItems(), 0);
}

/* The test model's "Remove From Project" removes the item; the rebuild waits for the click to
   end. */
TEST_F(ProjectView, RemovingATestItemFromItsMenuRebuildsTheTreeAfterTheClick)
{
    t_projectview *box = newBox();
    g_pvMenuAnswer = 3; /* "Remove From Project" */
    item(box, 2, 0)->itemClicked(pvClickAt(*component(box), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(lastMenuShown(), (std::vector<std::string>{"Open", "-", "Remove From Project", "Create Local Revision"}));
    // The click is still running inside the very item that a rebuild would delete, so the tree
    // changes only once the message loop runs. "CODE" starts with five items, and the wait ends
    // when four are left or after about a second.
    for (int i = 0; i < 200 && component(box)->root()->getSubItem(2)->getNumSubItems() != 4; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    const std::vector<std::string> lines = outline(box);
    EXPECT_EQ(lines[9], "CODE");
    EXPECT_EQ(lines[10], "  celery.js (implicit)");
}

TEST_F(ProjectView, AModelFreedUnderTheBoxLeavesAnEmptyTree)
{
    RecordingModel *m = newModel({{&g_refs[0], 2, "P", {2, 2}}});
    t_projectview *box = newBox(m);
    // Emptied first so that TearDown does not free the model again; it is the only one this test
    // makes.
    models.clear();
    freeModel(m);
    EXPECT_EQ(box->pv_model, nullptr);
    EXPECT_TRUE(outline(box).empty());
    // The box has to notice the free by itself and drop its pointer. A refresh with no model must
    // then do no harm, and it must not bring back the test model's rows.
    object_method(box, gensym("refresh"));
    EXPECT_TRUE(outline(box).empty());
}

} // namespace
} // namespace zovtest
