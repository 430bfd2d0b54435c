/*
 * Drives the calendar grid box against a scripted model and checks its month arithmetic, cell
 * contents, clicks and drawing. Two seams replace the outside world: a fixed date serves as today,
 * and a function returning a preset answer serves as the popup menu. The grid asks the model for
 * day states and a menu, then reports the choice; the model logs each message as text, so tests
 * compare whole conversations in order. The fixture installs the seams before it makes the box,
 * because the box takes its opening month from that date.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/calendargrid.h"
#include "toolkit/boxes/calendargridseams.h"
#include "toolkitboxestest.h"
#include "view/patcherview.h"

namespace zovtest {
namespace {

using namespace std::chrono;

// Takes std::chrono as the reference. Weekdays count from Sunday as 0, and the third output is the
// length of the preceding month; for January that is December of the year before, since
// subtracting months{1} carries into the year.
TEST(CalendarMonths, EveryMonthFrom2009To2040LaysOutAsTheGregorianCalendar)
{
    for (int y = 2009; y <= 2040; ++y)
        for (unsigned m = 1; m <= 12; ++m) {
            const year_month ym{year{y}, month{m}};
            // -1 is no valid value for any of the three, so an output left unwritten fails the
            // comparison.
            t_atom_long first = -1, before = -1, length = -1;
            calendargrid_firstdayofmonth(y, m, &first, &before, &length);
            EXPECT_EQ(first, weekday{sys_days{ym / 1}}.c_encoding()) << y << "-" << m;
            EXPECT_EQ(length, static_cast<unsigned>((ym / last).day())) << y << "-" << m;
            EXPECT_EQ(before, static_cast<unsigned>(((ym - months{1}) / last).day())) << y << "-" << m;
        }
}

/* The model: days of the displayed month answer the state the test put in, any long at all;
   "calendarmenu" hands out a menu (or none) and may free the grid; "menuresult" is recorded. */
struct Model {
    // Must stay the first member: the tests cast between Model and t_object pointers. The lists
    // are held by pointer because object_alloc runs no C++ constructors.
    t_object ob;
    std::vector<t_atom_long> *states;
    std::vector<std::string> *heard;
    bool offerMenu;
    t_object *freeOnMenu;
    t_object *freeOnResult;
};

void modelDayState(Model *m, t_atom_long year, t_atom_long month, t_atom_long day, t_atom_long *state)
{
    m->heard->push_back("state " + std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day));
    // Day 1 reads states[0]. A day beyond the list leaves *state as the caller set it: with states
    // {0, 1}, day 3 gets no answer.
    if (m->states && day >= 1 && day <= static_cast<t_atom_long>(m->states->size()))
        *state = (*m->states)[day - 1];
}

void modelMenu(Model *m, t_calendardate *date, void **menu)
{
    m->heard->push_back("menu " + std::to_string(date->year) + "-" + std::to_string(date->month) + "-" +
                        std::to_string(date->day));
    if (m->offerMenu) {
        // Handed over through *menu; the model keeps no pointer to it and does not delete it.
        auto *p = new juce::PopupMenu();
        p->addItem(7, "seven");
        *menu = p;
    }
    // Runs after the menu has been handed out, so the grid dies while its caller is holding a menu
    // to show. The field is cleared first so that a later click cannot free the same grid twice.
    if (t_object *grid = m->freeOnMenu) {
        m->freeOnMenu = nullptr;
        object_free(grid);
    }
}

void modelResult(Model *m, t_atom_long id)
{
    m->heard->push_back("result " + std::to_string(id));
    if (t_object *grid = m->freeOnResult) {
        m->freeOnResult = nullptr;
        object_free(grid);
    }
}

t_class *modelClass()
{
    // The static makes registration happen once per process, however many tests ask for the class.
    static t_class *c = [] {
        t_class *k = class_new("calendartestmodel", nullptr, nullptr, sizeof(Model), nullptr, 0);
        class_addmethod(k, zov::asMethod(&modelDayState), "getdaystate", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&modelMenu), "calendarmenu", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&modelResult), "menuresult", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_datetime g_today{2015, 3, 2, 12, 0, 0, 0};
void fixedToday(t_datetime *d) { *d = g_today; }
int g_menuAnswer = 0;
std::vector<juce::Rectangle<int>> g_menusShown;
// Returns at once instead of waiting for a user. 0 is what a dismissed juce::PopupMenu returns; 7
// matches the item modelMenu adds.
int answerMenu(juce::PopupMenu &, juce::Rectangle<int> below)
{
    g_menusShown.push_back(below);
    return g_menuAnswer;
}

class CalendarGrid : public ToolkitBoxTest {
protected:
    void SetUp() override
    {
        // The globals outlive each test, so the date, the answer and the recorded menus are reset
        // here, before the box is made.
        ToolkitBoxTest::SetUp();
        zov::toolkitboxes::CalendarGridSeams seams;
        seams.today = &fixedToday;
        seams.showMenu = &answerMenu;
        zov::toolkitboxes::setCalendarGridSeams(seams);
        g_today = {2015, 3, 2, 12, 0, 0, 0};
        g_menuAnswer = 0;
        g_menusShown.clear();
        grid = reinterpret_cast<t_calendargrid *>(makeBox("calendargrid"));
        ASSERT_NE(grid, nullptr);
        model = static_cast<Model *>(object_alloc(modelClass()));
        model->states = &states;
        model->heard = &heard;
        model->offerMenu = true;
        model->freeOnMenu = model->freeOnResult = nullptr;
    }
    void TearDown() override
    {
        object_free(model);
        ToolkitBoxTest::TearDown();
    }
    // Writes the fields directly. A first weekday of 1 means Sunday and 2 means Monday, as the
    // cell table below shows.
    void show(t_atom_long year, t_atom_long month, char firstWeekday)
    {
        grid->c_year = year;
        grid->c_month = month;
        grid->c_firstweekday = firstWeekday;
    }
    // Separate from SetUp so that a test can also look at a grid without a model, whose days all
    // have state 0.
    void useModel() { object_attr_setobj(grid, gensym("model"), &model->ob); }
    struct Cell {
        t_atom_long day, state, today, in;
    };
    Cell cell(t_atom_long i)
    {
        // Zeroed first, so an output the grid does not write reads as 0.
        Cell c{};
        calendargrid_getstate(grid, i, &c.day, &c.state, &c.today, &c.in);
        return c;
    }

    t_calendargrid *grid = nullptr;
    Model *model = nullptr;
    std::vector<t_atom_long> states;
    std::vector<std::string> heard;
};

// The first weekday is compared with the system's own setting, so the test holds under any locale.
// A c_pressed of -1 means no cell is pressed.
TEST_F(CalendarGrid, OpensOnTheMonthItWasMadeInWithTheFirstWeekdayOfTheUsersCalendar)
{
    EXPECT_EQ(grid->c_year, 2015);
    EXPECT_EQ(grid->c_month, 3);
    EXPECT_EQ(grid->c_limityear, 2015);
    EXPECT_EQ(grid->c_limitmonth, 3);
    EXPECT_EQ(grid->c_firstweekday, sysdateformat_getfirstweekday());
    EXPECT_EQ(grid->c_pressed, -1);
}

// The grid is 42 cells, six weeks of seven. With Monday first, February 2015 starts at cell 6, so
// cell 0 is 31 - 6 + 1 = 26 January, and cell 34 is one past the 28 days: 1 March. With Sunday
// first it starts at cell 0, and cell 41 is 42 - 28 = 14 March. February 2016 covers the leap day.
TEST_F(CalendarGrid, CellsHoldTheDaysOfTheMonthBetweenItsNeighbours)
{
    struct Row {
        t_atom_long year, month;
        char firstWeekday;
        t_atom_long cell;
        Cell expected;
    };
    /* February 2015 begins on a Sunday; December 2040 on a Saturday; March 2015 on a Sunday,
       and today (2 March) shows among the days after February too. */
    const Row rows[] = {
        {2015, 2, 1, 0, {1, 0, 0, 1}},    {2015, 2, 1, 27, {28, 0, 0, 1}}, {2015, 2, 1, 28, {1, 0, 0, 0}},
        {2015, 2, 1, 29, {2, 0, 1, 0}},   {2015, 2, 1, 41, {14, 0, 0, 0}}, {2015, 2, 2, 0, {26, 0, 0, 0}},
        {2015, 2, 2, 5, {31, 0, 0, 0}},   {2015, 2, 2, 6, {1, 0, 0, 1}},   {2015, 2, 2, 34, {1, 0, 0, 0}},
        {2040, 12, 1, 5, {30, 0, 0, 0}},  {2040, 12, 1, 6, {1, 0, 0, 1}},  {2040, 12, 1, 36, {31, 0, 0, 1}},
        {2040, 12, 1, 37, {1, 0, 0, 0}},  {2040, 12, 2, 5, {1, 0, 0, 1}},  {2016, 2, 1, 29, {29, 0, 0, 1}},
        {2015, 3, 1, 1, {2, 0, 1, 1}},
    };
    for (const Row &r : rows) {
        show(r.year, r.month, r.firstWeekday);
        const Cell c = cell(r.cell);
        EXPECT_EQ(c.day, r.expected.day) << r.year << "-" << r.month << " first " << int(r.firstWeekday) << " cell "
                                         << r.cell;
        EXPECT_EQ(c.in, r.expected.in) << r.year << "-" << r.month << " cell " << r.cell;
        EXPECT_EQ(c.today, r.expected.today) << r.year << "-" << r.month << " cell " << r.cell;
        EXPECT_EQ(c.state, 0);
    }
}

TEST_F(CalendarGrid, TheModelSaysTheStateOfDaysOfTheDisplayedMonthOnly)
{
    useModel();
    show(2015, 2, 1);
    // The last value does not fit in 32 bits, so a state narrowed on its way through the grid
    // would show.
    states = {1, 2, -9, 1L << 40};
    EXPECT_EQ(cell(0).state, 1);
    EXPECT_EQ(cell(1).state, 2);
    EXPECT_EQ(cell(2).state, -9);
    EXPECT_EQ(cell(3).state, 1L << 40);
    // Drops the four questions above, so that an empty log proves cell 29 asked nothing. The model
    // ignores the month, so a question about 2 March would have brought back 2.
    heard.clear();
    EXPECT_EQ(cell(29).state, 0); /* 2 March, shown with February */
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(cell(0).day, 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"state 2015-2-1"}));
}

/* A press in the box: the default box is 200 by 200, its cells 200/7 wide. */
void press(t_calendargrid *grid, double x, double y) { ToolkitBoxTest::mouse(&grid->c_box.b_ob, "mousedown", x, y); }

// Rows are one cell width high here and the title takes the first. A press at (1.5, 5.5) widths is
// column 1 of week row 4, so cell 4 * 7 + 1 = 29, which is 2 March. Only mousedown is sent: menu
// and result are both over, and c_pressed is back at -1, when it returns.
TEST_F(CalendarGrid, AMarkedDayOpensTheModelsMenuAndOnlyAChoiceReachesIt)
{
    useModel();
    show(2015, 2, 1);
    states = {0, 1};
    const double cw = 200.0 / 7;
    struct Case {
        double x, y;
        int answer;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {cw * 1.5, cw * 1.5, 7, {"state 2015-2-2", "menu 2015-2-2", "result 7"}},
        {cw * 1.5, cw * 1.5, 0, {"state 2015-2-2", "menu 2015-2-2"}},
        {cw * 0.5, cw * 1.5, 7, {"state 2015-2-1"}},  /* a plain day */
        {cw * 1.5, cw * 0.5, 7, {}},                  /* the title row */
        {cw * 1.5, cw * 5.5, 7, {}},                  /* 2 March: a day of the month after */
    };
    for (const Case &c : cases) {
        heard.clear();
        g_menuAnswer = c.answer;
        press(grid, c.x, c.y);
        EXPECT_EQ(heard, c.heard) << c.x << "," << c.y << " answer " << c.answer;
        EXPECT_EQ(grid->c_pressed, -1);
    }
}

// Frees the grid at the two points where it waits on the model: while it fetches the menu, and
// while it reports the choice. In the first case the menu already handed out must not be shown.
TEST_F(CalendarGrid, AModelThatFreesTheGridFromItsAnswerEndsTheClick)
{
    useModel();
    show(2015, 2, 1);
    states = {1};
    const double cw = 200.0 / 7;
    model->freeOnMenu = &grid->c_box.b_ob;
    press(grid, cw * 0.5, cw * 1.5);
    EXPECT_TRUE(g_menusShown.empty());
    // The old pointer is dead, so a new box is needed, with model and month set again. modelMenu
    // has already cleared freeOnMenu, so this click gets as far as the result.
    grid = reinterpret_cast<t_calendargrid *>(makeBox("calendargrid"));
    useModel();
    show(2015, 2, 1);
    g_menuAnswer = 7;
    model->freeOnResult = &grid->c_box.b_ob;
    heard.clear();
    // Leaves grid pointing at a freed box; nothing after this line, TearDown included, may read
    // it.
    press(grid, cw * 0.5, cw * 1.5);
    EXPECT_EQ(heard, (std::vector<std::string>{"state 2015-2-1", "menu 2015-2-1", "result 7"}));
}

} // namespace
} // namespace zovtest

namespace zovtest {
namespace {

TEST_F(CalendarGrid, MarkedDaysFillASquareAtTheTopOfTheirCellsAndOtherStatesDrawAsMarked)
{
    /* 140 by 280: cells of 20 by 40, each day's marks in the square of 20 at its top. */
    object_free(grid);
    // Seven columns of 140 / 7 = 20 and seven rows, title included, of 280 / 7 = 40. The box sits
    // at the origin, so box and snapshot coordinates agree.
    t_jbox *tall = make(R"({"zovclass": "calendargrid", "patching_rect": [0, 0, 140, 280],
                            "bgcolor": [0, 0, 1, 1], "color": [1, 0, 0, 1], "elementcolor": [0, 1, 0, 1]})");
    ASSERT_NE(tall, nullptr);
    grid = reinterpret_cast<t_calendargrid *>(tall);
    useModel();
    show(2015, 2, 1); /* 1 February 2015 is a Sunday: days 1 to 4 in cells 0 to 3 */
    // State 5 is neither of the two event states: it counts as marked but sets no colour, so it
    // takes the green that state 2 left. Changing the order of these values changes the expected
    // colours.
    states = {1, 2, 5, 0};
    t_object *view = newView();
    patcherview_set_locked(view, 1);
    zov::view::PatcherComponent *c = canvas(view);
    c->setSize(300, 400);
    const t_rect area{0, 0, 140, 280};
    const juce::Image shot = c->createPatcherSnapshot(&area, false, true);
    ASSERT_TRUE(shot.isValid());
    const juce::Colour red(0xffff0000), green(0xff00ff00), blue(0xff0000ff);
    struct Look {
        int x, y;
        juce::Colour colour;
        const char *what;
    };
    // The first week starts at y 40, so y 43 lies inside the square that ends at 60, and y 70 lies
    // below it but still in the same cell. Colours are compared exactly, so points must keep clear
    // of edges and digits.
    const Look looks[] = {
        {3, 43, red, "state 1 fills with the event 1 colour"},
        {23, 43, green, "state 2 fills with the event 2 colour"},
        {43, 43, green, "state 5 is marked, in the fill the cell before left"},
        {63, 43, blue, "a plain day shows the background"},
        {3, 70, blue, "below the square of a marked day"},
        {23, 70, blue, "below the square of a marked day"},
    };
    for (const Look &l : looks)
        EXPECT_EQ(shot.getPixelAt(l.x, l.y), l.colour) << l.what << " at " << l.x << "," << l.y;
}

} // namespace
} // namespace zovtest
