/*
 * Drives a colour well and its popup through a real patcher window and checks colours, notices,
 * window geometry and painted pixels. The ColourWell fixture makes the well from JSON, shows it,
 * and only then attaches a Client that records the notices the well sends. Tests open the popup
 * with "showpopup" or a click, act on its parts, then read the well's attributes and the recorded
 * notices. The last tests snapshot the well's component and compare single pixels instead. Well,
 * client and popup are tied to each other, so they must be detached and freed in the order
 * TearDown keeps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstddef>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/boxaccessors.h"
#include "colourtest.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "data/dictionaryattributes.h"
#include "view/patcherview.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "toolkit/boxes/colorpalette.h"
#include "toolkit/boxes/filldemo.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "toolkit/colourboxes/colourpopupparts.h"
#include "toolkit/colourboxes/colourwell.h"
#include "windowtest.h"

namespace {

/* A client of the well, as the data view's colour cells are: it keeps the notices it hears. */
struct Client {
    t_object ob;
    std::vector<std::string> *heard;
};

void clientNotify(Client *x, t_symbol *, t_symbol *msg, void *, void *)
{
    // Attribute changes are left out so that tests can rely on the order of the rest, for instance
    // that the first notice of a drag is "colorwell_begintransaction".
    if (msg != gensym("attr_modified"))
        x->heard->push_back(msg->s_name);
}

t_class *clientClass()
{
    // The static local registers the class on the first call and hands back the same class
    // afterwards, so the name is registered only once per run. The first call must come after the
    // object layer has started, which holds because the tests make clients only once the suite is
    // set up.
    static t_class *c = [] {
        t_class *k = class_new("colourwelltest_client", nullptr, nullptr, sizeof(Client), nullptr, 0, 0);
        class_addmethod(k, zov::asMethod(&clientNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

/* This suite does not register the toolkit's "svgcolor"; this stands in for it so that the
   popup's toolbar pictures exist and can be clicked (they tell their clients "mouseup"). */
struct Picture {
    t_jbox b;
    t_symbol *filename;
    char draggable, togglemode;
};

void *pictureNew(t_symbol *, long argc, t_atom *argv);
t_class *g_pictureClass = nullptr;

void *pictureNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = object_dictionaryarg(argc, argv);
    // Without a dictionary there is nothing to build a box from, so creation fails with null
    // before anything is allocated.
    if (!d)
        return nullptr;
    auto *x = static_cast<Picture *>(object_alloc(g_pictureClass));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    // The attributes are read from the dictionary after the box part is set up and before the box
    // is declared ready. This is where filename gets the value that pictureNamed looks for.
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void pictureFree(Picture *x) { jbox_free(&x->b); }
void pictureAny(Picture *, t_symbol *, long, t_atom *) {}

void registerPictures()
{
    // The class pointer doubles as the "already registered" mark, so setting the suite up again in
    // the same process does not register "svgcolor" twice.
    if (g_pictureClass)
        return;
    t_class *c = class_new("svgcolor", zov::asMethod(&pictureNew), zov::asMethod(&pictureFree), sizeof(Picture),
                           nullptr, ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_new("filename", gensym("symbol"), 0, nullptr, nullptr, offsetof(Picture, filename)));
    class_addattr(c, attr_offset_new("draggable", gensym("char"), 0, nullptr, nullptr, offsetof(Picture, draggable)));
    class_addattr(c, attr_offset_new("togglemode", gensym("char"), 0, nullptr, nullptr, offsetof(Picture, togglemode)));
    for (const char *m : {"clear", "remap_on", "remap_off"})
        class_addmethod(c, zov::asMethod(&pictureAny), m, ATOM_VARLIST, 0);
    class_register(gensym("box"), c);
    g_pictureClass = c;
}

using Part = zov::toolkitboxes::PopupPart;
constexpr auto part = &zov::toolkitboxes::popupPart;

using ClickMethod = void (*)(t_object *, t_object *, t_pt, long);

/* A press and release on a clickscreen at a point in its own coordinates, as its view sends them. */
void clickOn(t_object *screen, t_object *view, t_pt down, t_pt up)
{
    // The looked-up method goes through a plain function pointer type and back to the real
    // signature. It must be called with exactly that signature: screen, view, point by value,
    // modifiers.
    auto press = reinterpret_cast<ClickMethod>(reinterpret_cast<void (*)()>(zgetfn(screen, gensym("mousedown"))));
    auto release = reinterpret_cast<ClickMethod>(reinterpret_cast<void (*)()>(zgetfn(screen, gensym("mouseup"))));
    // A failed assertion leaves only this helper, not the calling test, which goes on to its own
    // checks.
    ASSERT_TRUE(press && release);
    press(screen, view, down, 0);
    release(screen, view, up, 0);
}

std::vector<double> colourOf(t_object *o, const char *attr)
{
    // Minus one lies outside the range of a colour channel, so if the read writes nothing the
    // comparison fails instead of matching a plausible black.
    double c[4] = {-1, -1, -1, -1};
    object_attr_getdouble_array(o, gensym(attr), 4, c);
    return {c[0], c[1], c[2], c[3]};
}

void expectColour(const std::vector<double> &got, double r, double g, double b, double a, const char *what)
{
    // The size is asserted first because the lines below index four elements. The tolerance of
    // 1e-6 is far finer than one 8-bit step (1/255, about 0.004), so a value such as 0.5 that had
    // been rounded to 8 bits on the way would be noticed.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0], r, 1e-6) << what;
    EXPECT_NEAR(got[1], g, 1e-6) << what;
    EXPECT_NEAR(got[2], b, 1e-6) << what;
    EXPECT_NEAR(got[3], a, 1e-6) << what;
}

t_object *pictureNamed(t_object *patcher, const char *file)
{
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (object_class(b) == g_pictureClass && reinterpret_cast<Picture *>(b)->filename == gensym(file))
            return b;
    return nullptr;
}

// Holds the well under test, its client and the notices heard. A test that frees the well or the
// client itself must set the member to null, or TearDown would use the dead pointer.
class ColourWell : public zovtest::WindowTest {
protected:
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        registerPictures();
        filldemo_initclass();
        colorpanel_initclass();
        colorwell_initclass();
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        // A palette read by one test would otherwise stay in the menu of the next and shift its
        // indices, as "Greys" does by sorting before "Standard".
        zov::toolkitboxes::forgetColourPalettes();
        colorpalette_makefallback();
    }

    void TearDown() override
    {
        // The client is detached while the well still exists, then freed, and only then is a popup
        // left open closed. The messages this leaves behind are pumped before the base class takes
        // its own things down.
        if (client) {
            object_detach_byptr(client, well);
            object_free(client);
        }
        if (t_object *open = zov::toolkitboxes::openColourPopup())
            object_free(open);
        pump(20);
        WindowTest::TearDown();
    }

    /* A well of the test's patcher, shown in a window, heard by a client. */
    t_object *showWell(const std::string &attrs = "", int side = 24)
    {
        const std::string size = std::to_string(side);
        t_jbox *b =
            make(R"({"zovclass": "colorwell", "patching_rect": [100, 100, )" + size + ", " + size + "]" + attrs + "}");
        if (!b)
            return nullptr;
        well = &b->b_ob;
        object_method(patcher, gensym("vis"));
        // Showing the window is partly queued work. It has to run before the tests ask for the
        // well's view or component.
        zovtest::runQueues();
        pump(50);
        client = static_cast<t_object *>(object_alloc(clientClass()));
        // Attached only now, the client hears nothing of the well's creation, so the list starts
        // with what the test itself causes.
        reinterpret_cast<Client *>(client)->heard = &heard;
        object_attach_byptr_register(client, well, gensym("box"));
        return well;
    }

    t_object *openPopup()
    {
        // The message toggles: with a popup already open it closes it, and this returns null.
        object_method(well, gensym("showpopup"));
        pump(20);
        return zov::toolkitboxes::openColourPopup();
    }

    /* A 60 by 60 well shown with these attributes, and its component's picture (empty without
       a component). */
    juce::Image paintedWell(const std::string &attrs, zov::toolkitboxes::ColorWellComponent **shown)
    {
        *shown = nullptr;
        if (!showWell(attrs, 60))
            return {};
        auto *x = reinterpret_cast<t_colorwell *>(well);
        *shown = x->w_component ? x->w_component->getComponent() : nullptr;
        // At scale 1 a pixel of the image is a point of the component, so tests can use the well's
        // own coordinates.
        return *shown ? (*shown)->createComponentSnapshot((*shown)->getLocalBounds(), true, 1.0f) : juce::Image();
    }

    // Exactly one: a repeated notice fails as well as a missing one. Notices from before the step
    // count too unless the test clears the list first.
    bool heardOnce(const char *what) const { return std::count(heard.begin(), heard.end(), what) == 1; }

    t_object *well = nullptr;
    t_object *client = nullptr;
    std::vector<std::string> heard;
};

TEST_F(ColourWell, ThePopupRectangleIsCentredBelowTheWellAndKeptOnItsDisplay)
{
    const juce::Rectangle<int> display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    struct Row {
        t_rect well;
        long offset, title, gradient;
        t_rect popup;
    } rows[] = {
        {{300, 200, 24, 24}, 4, 0, 0, {207, 228, 210, 141}},
        {{300, 200, 24, 24}, 4, 1, 0, {207, 228, 210, 161}},
        {{300, 200, 24, 24}, 10, 1, 1, {207, 234, 210, 187}},
        {{0, 50, 20, 20}, 4, 1, 0, {double(display.getX()), 74, 210, 161}},
        {{double(display.getRight() - 30), 50, 20, 20}, 4, 0, 1, {double(display.getRight() - 210), 74, 210, 167}},
    };
    for (Row &row : rows) {
        t_rect got{};
        colorpopup_makeviewrect(&row.well, row.offset, row.title, row.gradient, &got);
        EXPECT_DOUBLE_EQ(got.x, row.popup.x) << "well at " << row.well.x;
        EXPECT_DOUBLE_EQ(got.y, row.popup.y) << "well at " << row.well.x;
        EXPECT_DOUBLE_EQ(got.width, row.popup.width);
        EXPECT_DOUBLE_EQ(got.height, row.popup.height) << "title " << row.title << ", gradient " << row.gradient;
    }
}

TEST_F(ColourWell, ShowPopupOpensThePaletteBelowTheWellAndASecondOneClosesIt)
{
    ASSERT_NE(showWell(), nullptr);
    t_object *popup = openPopup();
    ASSERT_NE(popup, nullptr) << "no popup open after \"showpopup\"";
    EXPECT_EQ(object_attr_getobj(well, gensym("popup")), popup);
    EXPECT_TRUE(heardOnce("popupshowing"));

    /* Standard's first colour and its last, in the first cell and the thirtieth. */
    expectColour(colourOf(zov::toolkitboxes::popupCell(popup, 0), "bgcolor"), 179 / 255.0, 106 / 255.0, 226 / 255.0,
                 1, "cell 1");
    expectColour(colourOf(zov::toolkitboxes::popupCell(popup, 29), "bgcolor"), 0, 0, 0, 1, "cell 30");

    /* Its window is the popup's rectangle: centred under the well on the screen. */
    t_object *wellView = jpatcher_get_firstview(patcher);
    t_rect inView{};
    ASSERT_EQ(jbox_get_rect_for_view(well, wellView, &inView), ZOV_ERR_NONE);
    long sx = 0, sy = 0;
    patcherview_canvas_to_screen(wellView, inView.x, inView.y, &sx, &sy);
    t_rect shown{};
    ASSERT_EQ(patcherview_get_rect(part(popup, Part::view), &shown), ZOV_ERR_NONE);
    // Half of the well's 24 is added and half of the popup's 210 taken away. The height of 161 is
    // the base 141 plus 20 for the title.
    EXPECT_DOUBLE_EQ(shown.x, sx + 12 - 105);
    EXPECT_DOUBLE_EQ(shown.y, sy + 24 + 4);
    EXPECT_DOUBLE_EQ(shown.height, 161);

    // Read while the popup is still open, so that the close below has to store a later time.
    const double before = object_attr_getfloat(well, gensym("popupclosetime"));
    object_method(well, gensym("showpopup"));
    pump(20);
    EXPECT_EQ(zov::toolkitboxes::openColourPopup(), nullptr) << "a second \"showpopup\" left the popup open";
    EXPECT_EQ(object_attr_getobj(well, gensym("popup")), nullptr);
    EXPECT_TRUE(heardOnce("popuphiding"));
    EXPECT_GT(object_attr_getfloat(well, gensym("popupclosetime")), before);
}

TEST_F(ColourWell, AClickOnTheWellClosesItsOpenPopupAndAClickRightAfterOpensNothing)
{
    ASSERT_NE(showWell(), nullptr);
    juce::Component *component = nullptr;
    object_method(jpatcher_get_firstview(patcher), gensym("getcontainedcomponent"), well, &component);
    ASSERT_NE(component, nullptr) << "the well handed its view no component";
    // The three clicks follow each other with no pumping between them, so the third comes right
    // after the close, which is the case tested. The single "popupshowing" at the end also rules
    // out a popup that opened and shut again unseen.
    zovtest::clickComponent(*component);
    t_object *popup = zov::toolkitboxes::openColourPopup();
    ASSERT_NE(popup, nullptr) << "a click on the well opened no popup";
    zovtest::clickComponent(*component);
    EXPECT_EQ(zov::toolkitboxes::openColourPopup(), nullptr) << "a click on the well left its popup open";
    zovtest::clickComponent(*component);
    EXPECT_EQ(zov::toolkitboxes::openColourPopup(), nullptr) << "the click right after the closing one reopened it";
    EXPECT_TRUE(heardOnce("popupshowing"));
}

TEST_F(ColourWell, APaletteCellKeepsTheOpacityShownAndAPressMovedToAnotherCellPicksNothing)
{
    ASSERT_NE(showWell(R"(, "color": [0.2, 0.4, 0.6, 0.5])"), nullptr);
    t_object *popup = openPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_STREQ(zov::toolkitboxes::popupCommentText(part(popup, Part::opacityValue)), "50%");
    t_object *screen = part(popup, Part::paletteScreen);
    t_object *view = part(popup, Part::view);

    /* Pressed on cell 9 (second row, third column), released on cell 10. */
    clickOn(screen, view, {75, 25}, {110, 25});
    expectColour(colourOf(well, "color"), 0.2, 0.4, 0.6, 0.5, "after a press moved to another cell");
    EXPECT_TRUE(std::find(heard.begin(), heard.end(), "colorchange") == heard.end());

    // The release is 13 lower than the press but still on cell 9, so the pick counts. Only red,
    // green and blue come from the cell; the alpha stays at the 0.5 the well had.
    clickOn(screen, view, {75, 25}, {76, 38});
    expectColour(colourOf(well, "color"), 222 / 255.0, 106 / 255.0, 16 / 255.0, 0.5, "cell 9 at the opacity shown");
    EXPECT_TRUE(heardOnce("colorchange"));
    EXPECT_EQ(zov::toolkitboxes::openColourPopup(), popup) << "picking a cell closed the popup";
}

TEST_F(ColourWell, TheOpacitySliderSetsTheAlphaInOneTransaction)
{
    ASSERT_NE(showWell(R"(, "color": [1, 0, 0, 1])"), nullptr);
    t_object *popup = openPopup();
    ASSERT_NE(popup, nullptr);
    t_object *slider = part(popup, Part::slider);
    t_object *view = part(popup, Part::view);
    ASSERT_TRUE(slider && view);
    // Drops the "popupshowing" notice, so that the first entry checked below belongs to the drag.
    heard.clear();
    auto press = reinterpret_cast<ClickMethod>(reinterpret_cast<void (*)()>(zgetfn(slider, gensym("mousedown"))));
    auto drag = reinterpret_cast<ClickMethod>(reinterpret_cast<void (*)()>(zgetfn(slider, gensym("mousedrag"))));
    auto release = reinterpret_cast<ClickMethod>(reinterpret_cast<void (*)()>(zgetfn(slider, gensym("mouseup"))));
    ASSERT_TRUE(press && drag && release);
    /* The track is the slider's width less its knob: the middle is 50. */
    press(slider, view, {58, 9}, 0);
    // The drag stays where the press was, so it must add no second "colorchange". Begin, one
    // change and end are the three notices needed at least.
    drag(slider, view, {58, 9}, 0);
    release(slider, view, {58, 9}, 0);
    expectColour(colourOf(well, "color"), 1, 0, 0, 0.5, "after the slider's middle");
    EXPECT_STREQ(zov::toolkitboxes::popupCommentText(part(popup, Part::opacityValue)), "50%");
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), "colorwell_begintransaction");
    EXPECT_EQ(heard.back(), "colorwell_endtransaction");
    EXPECT_TRUE(heardOnce("colorchange")) << "one step along the slider is one change";
}

TEST_F(ColourWell, AFillWellHasTheToolbarAndItsGearShowsOnlyTheGradientEditor)
{
    ASSERT_NE(showWell(R"(, "isfillattr": 1, "color1": [1, 0, 0, 1], "color2": [0, 0, 1, 1])"), nullptr);
    t_object *popup = openPopup();
    ASSERT_NE(popup, nullptr);
    t_rect shown{};
    ASSERT_EQ(patcherview_get_rect(part(popup, Part::view), &shown), ZOV_ERR_NONE);
    // A well without a fill has a popup 161 high; the toolbar's 26 make it 187.
    EXPECT_DOUBLE_EQ(shown.height, 161 + 26) << "a fill's popup is not 26 taller";
    t_object *p = part(popup, Part::patcher);
    t_object *gear = pictureNamed(p, "gear.svg");
    ASSERT_NE(gear, nullptr) << "no gear in the toolbar";

    /* Switched to a gradient by the fill-type area, then the gear: the palette, slider and
       legend hide, the gradient editor shows. */
    t_object *fillType = nullptr;
    for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b)) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        // The popup has more than one clickscreen, so the fill-type area is told apart by its
        // width of 93. A change to that width in the popup's layout has to be repeated here.
        if (object_classname(b) == gensym("clickscreen") && r.width == 93)
            fillType = b;
    }
    ASSERT_NE(fillType, nullptr);
    clickOn(fillType, part(popup, Part::view), {10, 10}, {10, 10});
    EXPECT_EQ(object_attr_getchar(well, gensym("filltype")), 1);
    object_notify(gear, gensym("mouseup"), nullptr);
    t_object *editor = nullptr;
    for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
        if (object_classname(b) == gensym("filldemo"))
            editor = b;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(jbox_get_hidden(editor), 0) << "the gear did not show the gradient editor";
    EXPECT_EQ(jbox_get_hidden(zov::toolkitboxes::popupCell(popup, 0)), 1);
    EXPECT_EQ(jbox_get_hidden(part(popup, Part::slider)), 1);
    EXPECT_EQ(jbox_get_hidden(part(popup, Part::paletteScreen)), 1);
}

TEST_F(ColourWell, AColourFromTheSystemPanelReachesTheWellAsOneTransaction)
{
    ASSERT_NE(showWell(R"(, "color": [0, 0, 0, 1])"), nullptr);
    ASSERT_NE(openPopup(), nullptr);
    heard.clear();
    t_jrgba panelColour{0.25, 0.5, 0.75, 1};
    object_method(zov::toolkitboxes::colourPanel(), gensym("colorchanged"), &panelColour);
    // The tick is run by hand instead of waiting for one. The closing "colorwell_endtransaction"
    // is checked only after it.
    zov::toolkitboxes::tickColourPanelMouseTracking();
    expectColour(colourOf(well, "pickercolor"), 0.25, 0.5, 0.75, 1, "pickercolor");
    expectColour(colourOf(well, "color"), 0.25, 0.5, 0.75, 1, "the panel's colour did not become the well's");
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "colorwell_begintransaction");
    EXPECT_EQ(heard.back(), "colorwell_endtransaction");

    /* Someone else takes the panel: the well stops. */
    t_jrgba other{1, 1, 1, 1};
    t_object *rival = static_cast<t_object *>(object_alloc(clientClass()));
    // The rival keeps its own list, so what it hears cannot mix with the notices of the well's
    // client.
    std::vector<std::string> rivalHeard;
    reinterpret_cast<Client *>(rival)->heard = &rivalHeard;
    colorpanel_enable(rival, &other, 0);
    EXPECT_TRUE(heardOnce("colorwell_stop"));
    // The panel is given up before the rival is freed, so that it does not keep a target that no
    // longer exists.
    colorpanel_enable(rival, nullptr, 0);
    object_free(rival);
}

TEST_F(ColourWell, APaletteChosenFromTheMenuFillsTheCellsAndNamesItself)
{
    short folder = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &folder), 0);
    char place[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(folder, "", place), 0);
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the palette is read. The first box carries only the label; the two colours after
    // it fill cells 0 and 1, and cell 2 onwards has no colour of its own.
    std::ofstream(std::string(place) + "/greys.zovpat")
        << R"({"patcher": {"boxes": [{"box": {"varname": "label", "text": "Greys"}},
              {"box": {"bgcolor": [0.5, 0.5, 0.5, 1]}}, {"box": {"bgcolor": [0.25, 0.25, 0.25, 1]}}]}})";
    ASSERT_NE(zov::toolkitboxes::readColourPalette("greys.zovpat", folder), nullptr);
    ASSERT_NE(showWell(), nullptr);
    t_object *popup = openPopup();
    ASSERT_NE(popup, nullptr);
    /* Sorted by label: "Greys" comes before "Standard". */
    zov::toolkitboxes::choosePopupPalette(popup, 0);
    expectColour(colourOf(zov::toolkitboxes::popupCell(popup, 1), "bgcolor"), 0.25, 0.25, 0.25, 1, "cell 2");
    expectColour(colourOf(zov::toolkitboxes::popupCell(popup, 2), "bgcolor"), 1, 1, 1, 1, "past the palette's end");
    bool named = false;
    for (t_object *b = jpatcher_get_firstobject(part(popup, Part::patcher)); b; b = jbox_get_nextobject(b))
        named |= std::string(zov::toolkitboxes::popupCommentText(b)) == "Greys  \xE2\x96\xBE";
    EXPECT_TRUE(named) << "the palette's name does not show its label";
    // Only two palettes exist, at 0 and 1, so 5 is out of range and must leave the cells as they
    // were.
    zov::toolkitboxes::choosePopupPalette(popup, 5);
    expectColour(colourOf(zov::toolkitboxes::popupCell(popup, 1), "bgcolor"), 0.25, 0.25, 0.25, 1, "after a choice past the list");
}

TEST_F(ColourWell, AWellFreedWithItsPopupOpenTakesThePopupAlong)
{
    ASSERT_NE(showWell(), nullptr);
    ASSERT_NE(openPopup(), nullptr);
    // The client goes first, while the well it is attached to is still there. Both members are
    // then null, so TearDown does not touch them again.
    object_detach_byptr(client, well);
    object_free(client);
    client = nullptr;
    jpatcher_deleteobj(patcher, well);
    well = nullptr;
    pump(30);
    EXPECT_EQ(zov::toolkitboxes::openColourPopup(), nullptr);
    EXPECT_EQ(zov::toolkitboxes::colourPanelTarget(), nullptr) << "the freed well's proxy still holds the panel";
}

} // namespace

namespace {

/* The program's own pictures, copied into a folder of the search path. */
struct WellPictures {
    WellPictures()
    {
        for (const auto &entry : std::filesystem::directory_iterator(ZOV_TEST_IMAGES))
            if (entry.path().extension() == ".svg")
                std::filesystem::copy_file(entry.path(), folder.path + "/" + entry.path().filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
    }
    zovtest::ScratchDefaultFolder folder;
};

zov::toolkitboxes::ColorWellComponent *wellComponent(t_object *well)
{
    // Null until the well has a component, or once that component is gone.
    auto *x = reinterpret_cast<t_colorwell *>(well);
    return x->w_component ? x->w_component->getComponent() : nullptr;
}

// Compares each channel, alpha included, in units of 1/255. The channels widen to int before the
// subtraction, so a negative difference does not wrap round.
bool near(juce::Colour got, juce::Colour want, int within = 2)
{
    return std::abs(got.getRed() - want.getRed()) <= within && std::abs(got.getGreen() - want.getGreen()) <= within &&
           std::abs(got.getBlue() - want.getBlue()) <= within && std::abs(got.getAlpha() - want.getAlpha()) <= within;
}

std::string hex(juce::Colour c) { return c.toDisplayString(true).toStdString(); }

} // namespace

/* A 60 by 60 well draws its picture in the square 3 ... 57, so a point p of the 100 by 100
   picture lands on pixel 3 + 0.54 p. */
TEST_F(ColourWell, EachPreviewPictureTakesTheColourWhereItFillsAndTheLightenedBackgroundOnItsFrame)
{
    WellPictures pictures;
    const juce::Colour colour = juce::Colour::fromFloatRGBA(0.9f, 0.2f, 0.1f, 1.0f);
    // Brightening by 0.8 divides the distance to white by 1.8: red 0.2 is 51, and 255 - 204 / 1.8
    // gives about 141. The frame is thus well apart from both the fill and the plain background.
    const juce::Colour frame = juce::Colour::fromFloatRGBA(0.2f, 0.3f, 0.4f, 1.0f).brighter(0.8f);
    struct Row {
        const char *name;
        juce::Point<int> fill, edge;
    } rows[] = {
        {"default", {30, 30}, {30, 6}},      {"rect_fill", {30, 30}, {7, 30}},
        {"rect_fill_frame", {30, 30}, {9, 30}}, {"triangle_fill_270", {30, 26}, {30, 8}},
        {"text_letter", {30, 37}, {7, 30}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(showWell(R"(, "color": [0.9, 0.2, 0.1, 1], "bgcolor": [0.2, 0.3, 0.4, 1])", 60), nullptr);
        /* Named after the well is shown: its picture is looked for again. */
        object_attr_setsym(well, gensym("preview"), gensym(row.name));
        auto *c = wellComponent(well);
        ASSERT_NE(c, nullptr);
        const juce::Image shot = c->createComponentSnapshot(c->getLocalBounds(), true, 1.0f);
        EXPECT_TRUE(c->hasPreview());
        const juce::Colour filled = shot.getPixelAt(row.fill.x, row.fill.y);
        const juce::Colour edge = shot.getPixelAt(row.edge.x, row.edge.y);
        EXPECT_TRUE(near(filled, colour)) << hex(filled);
        EXPECT_TRUE(near(edge, frame)) << hex(edge);
        EXPECT_EQ(shot.getPixelAt(1, 1).getAlpha(), 0) << "only the picture's square is drawn";
        /* Edited, the well's square darkens behind the picture. */
        c->setActive(true);
        const juce::Image active = c->createComponentSnapshot(c->getLocalBounds(), true, 1.0f);
        // Pixel (1, 1) lies outside the picture's square, which starts at 3, so it shows the
        // well's own background: clear before, and the darkened colour while the well is active.
        EXPECT_TRUE(near(active.getPixelAt(1, 1), juce::Colour::fromFloatRGBA(0.2f, 0.3f, 0.4f, 1.0f).darker(0.4f)))
            << hex(active.getPixelAt(1, 1));
        EXPECT_TRUE(near(active.getPixelAt(row.fill.x, row.fill.y), colour));
        // Each row needs a fresh well, so this round's is taken down in TearDown's order. If an
        // assertion stops the loop earlier, the members are still set and TearDown does the work.
        object_detach_byptr(client, well);
        object_free(client);
        client = nullptr;
        object_free(well);
        well = nullptr;
        pump(10);
    }
}

TEST_F(ColourWell, ATranslucentColourShowsOverBlackInOneHalfOfThePictureAndOverWhiteInTheOther)
{
    WellPictures pictures;
    zov::toolkitboxes::ColorWellComponent *c = nullptr;
    const juce::Image shot = paintedWell(R"(, "color": [1, 0, 0, 0.5], "preview": "rect_fill")", &c);
    ASSERT_NE(c, nullptr);
    // At alpha 0.5 red keeps half its value over black, giving (0.5, 0, 0), while over white half
    // of the white shows through, giving (1, 0.5, 0.5).
    const juce::Colour overBlack = juce::Colour::fromFloatRGBA(0.5f, 0, 0, 1);
    const juce::Colour overWhite = juce::Colour::fromFloatRGBA(1, 0.5f, 0.5f, 1);
    /* The gradient's colours are written with two decimals: a channel may be 1.3 units off. */
    const juce::Colour top = shot.getPixelAt(30, 14), bottom = shot.getPixelAt(30, 46);
    // Which half is dark is left open; only that the halves differ in this way is required. Two
    // decimals mean an error of up to 0.005, and 0.005 * 255 is about 1.3, so the tolerance is
    // raised to 4.
    EXPECT_TRUE((near(top, overBlack, 4) && near(bottom, overWhite, 4)) ||
                (near(top, overWhite, 4) && near(bottom, overBlack, 4)))
        << "top " << hex(top) << ", bottom " << hex(bottom);
}

TEST_F(ColourWell, AWellWhosePictureIsMissingDrawsTheCircle)
{
    WellPictures pictures;
    zov::toolkitboxes::ColorWellComponent *c = nullptr;
    const juce::Image shot = paintedWell(R"(, "color": [0, 0.5, 1, 1], "preview": "nosuchpicture")", &c);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->hasPreview());
    const juce::Colour centre = shot.getPixelAt(30, 30);
    EXPECT_TRUE(near(centre, juce::Colour::fromFloatRGBA(0, 0.5f, 1, 1))) << hex(centre);
    // The circle's radius is at most 27, half of the square 3 ... 57. Pixel (6, 6) is 24 from the
    // centre both ways, about 34 along the diagonal, so it must stay clear.
    EXPECT_EQ(shot.getPixelAt(6, 6).getAlpha(), 0) << "outside the circle, inside its square";
}

TEST_F(ColourWell, AFillWellsPictureTakesItsFill)
{
    WellPictures pictures;
    zov::toolkitboxes::ColorWellComponent *c = nullptr;
    // With fill type 0 the fill is one plain colour, so the picture's middle must show "color"
    // itself.
    const juce::Image shot =
        paintedWell(R"(, "isfillattr": 1, "filltype": 0, "color": [0, 0.8, 0.2, 1], "preview": "rect_fill")", &c);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->hasPreview());
    const juce::Colour centre = shot.getPixelAt(30, 30);
    EXPECT_TRUE(near(centre, juce::Colour::fromFloatRGBA(0, 0.8f, 0.2f, 1))) << hex(centre);
}
