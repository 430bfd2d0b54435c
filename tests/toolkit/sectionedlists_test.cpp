/* The sectioned table and the sectioned list box over one set of test sections: flat rows to
   sections and back (hidden and closed headers, truncated sections), the up and down keys
   skipping headers that cannot be selected (circular, top selectable, at most one wrap), the
   header row's component in the first visible column only, clicks on a header by x, and the
   table's forwards reaching the model in section terms. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/dataview/sectionedlist.h"
#include "toolkit/dataview/sectionedtable.h"
#include "xinput.h"
#include "xserver.h"

using namespace zov::toolkit;
using juce::KeyPress;

namespace {

// The tests fill this by position, so the order of the fields matters: {"A", true, true, 30, 20,
// false} is a section with its header shown, open, with 30 rows, a default count of 20 and not
// showing all.
struct Section {
    std::string name;
    bool header = true;
    bool open = true;
    int rows = 0;
    // Zero means no cut: 30 rows with a default count of 0 all show, and there is no offer to show
    // more or less.
    int defaultCount = 0;
    bool showsAll = false;
    bool selectable = false;
};

/* What both models answer from, and what the lists told them. */
struct Sections {
    // The models hand out addresses of these elements as section pointers. Assigning a new vector
    // can leave the lists with stale ones, so a fixture test calls reload() before it asks the
    // lists about rows.
    std::vector<Section> all;
    // ListModel answers from this flag and the next one. The table's model keeps its own
    // selectionIsCircular and topIsSelectable, so a test has to set both places.
    bool circular = false;
    bool topSelectable = false;
    int topSelected = 0;
    std::vector<std::string> heard;

    Section *at(int i) { return i >= 0 && i < static_cast<int>(all.size()) ? &all[static_cast<std::size_t>(i)] : nullptr; }
    static Section &of(void *s) { return *static_cast<Section *>(s); }
    // Names a row by its section and its place there: row 2 of A is "A2". The section is
    // dereferenced, so it must not be null.
    std::string cell(void *s, int row) { return of(s).name + std::to_string(row); }
};

/* The section answers both model interfaces share. */
template <class Interface> struct Answers : Interface {
    // In s(s) the outer name is the member and the inner one the parameter. The model keeps only a
    // reference, so the Sections must outlive it.
    explicit Answers(Sections &s) : s(s) {}
    Sections &s;

    int getNumSections() override { return static_cast<int>(s.all.size()); }
    void *getSectionAtIndex(int i) override { return s.at(i); }
    bool sectionHeaderIsSelectable(void *x) override { return Sections::of(x).selectable; }
    bool isSectionOpen(void *x) override { return Sections::of(x).open; }
    void sectionSetOpen(void *x, bool open) override { Sections::of(x).open = open; }
    bool sectionShowsAll(void *x) override { return Sections::of(x).showsAll; }
    void sectionSetShowsAll(void *x, bool all) override { Sections::of(x).showsAll = all; }
    bool isSectionHeaderVisible(void *x) override { return Sections::of(x).header; }
    void topWasSelected() override { ++s.topSelected; }
    int getNumRowsForSection(void *x) override { return Sections::of(x).rows; }
    juce::String getSectionHeaderName(void *x) override { return Sections::of(x).name; }
    int getSectionDefaultShowingItemCount(void *x) override { return Sections::of(x).defaultCount; }
};

struct TableModel : Answers<HierarchicalTableListBoxModel> {
    using Answers::Answers;

    bool sectionHeaderDrawsGradient(void *) override { return false; }
    juce::Image getSectionHeaderIcon(void *) override { return {}; }
    juce::Font getSectionHeaderFont(void *) override { return juce::Font(15.0f); }
    void paintSectionCell(juce::Graphics &, void *x, int row, int column, int, int, bool) override
    {
        s.heard.push_back("paint " + s.cell(x, row) + " c" + std::to_string(column));
    }
    void paintSectionRowBackground(juce::Graphics &, void *, int, int, int, bool) override {}
    // The existing component is handed over for reuse or deletion, as with JUCE's own table model.
    // This model has no components for its cells, so it deletes what it gets (null is harmless)
    // and returns none.
    juce::Component *refreshComponentForSectionCell(void *, int, int, bool, juce::Component *existing) override
    {
        delete existing;
        return nullptr;
    }
    void sectionCellClicked(void *x, int row, int, const juce::MouseEvent &) override
    {
        s.heard.push_back("click " + s.cell(x, row));
    }
    void sectionCellDoubleClicked(void *x, int row, int, const juce::MouseEvent &) override
    {
        s.heard.push_back("double " + s.cell(x, row));
    }
    void backgroundClicked() override { s.heard.push_back("background"); }
    void sortOrderChanged(int, bool) override {}
    juce::String getSectionCellTooltip(void *x, int row, int) override { return s.cell(x, row); }
    // A null section is allowed here and reads as "none". The row numbers follow, each after a
    // space.
    juce::String getSectionDragSourceDescription(void *x, const juce::SparseSet<int> &rows) override
    {
        juce::String out = x ? juce::String(Sections::of(x).name) : juce::String("none");
        for (int i = 0; i < rows.size(); ++i)
            out << " " << rows[i];
        return out;
    }
    void mouseEnteredSectionCell(void *, int, int, const juce::MouseEvent &) override {}
    void mouseExitedSectionCell(void *, int, int, const juce::MouseEvent &) override {}
    void mouseMovedInSectionCell(void *, int, int, const juce::MouseEvent &) override {}
    void paintBackground(juce::Graphics &, int, int, int, int) override {}
    void returnKeyPressedInSection(void *x, int row) override { s.heard.push_back("return " + s.cell(x, row)); }
    void deleteKeyPressedInSection(void *x, int row) override { s.heard.push_back("delete " + s.cell(x, row)); }
    // Records the key and returns false, so the key counts as not handled by the model.
    bool otherKeyPressedInSection(const KeyPress &key, void *x, int row) override
    {
        s.heard.push_back("key " + std::to_string(key.getKeyCode()) + " " + s.cell(x, row));
        return false;
    }
    bool keyPressedWhenNothingSelected(const KeyPress &key) override
    {
        s.heard.push_back("key " + std::to_string(key.getKeyCode()) + " nothing");
        return false;
    }
    bool ignoreAllKeyPresses() override { return false; }
    juce::Colour getSectionHeaderBackgroundColour(void *, bool) override { return juce::Colours::grey; }
    juce::Colour getSectionHeaderTextColour(void *, bool) override { return juce::Colours::black; }
    juce::Colour getSectionItemBackgroundColour(void *, int, bool) override { return juce::Colours::white; }
    void getSectionHeaderOutline(bool &top, bool &bottom) override { top = bottom = false; }
    void selectedRowsChangedInSection(void *x, int row) override { s.heard.push_back("selected " + s.cell(x, row)); }
    // The answer depends on both the section and the column, so a test can tell which section won:
    // 3 rows in column 2 give 3 * 10 + 2 = 32.
    int getColumnAutoSizeWidthForSection(void *x, int column) override { return Sections::of(x).rows * 10 + column; }
};

struct ListModel : Answers<HierarchicalListBoxModel> {
    using Answers::Answers;

    bool getSelectionIsCircular() override { return s.circular; }
    bool getTopIsSelectable() override { return s.topSelectable; }
    void sectionItemClicked(void *x, int row, const juce::MouseEvent &) override
    {
        s.heard.push_back("click " + s.cell(x, row));
    }
};

/* One mapping answer: section index (-1: none), row in section, header. */
struct Mapped {
    int section;
    int row;
    bool header;
    // Compares all three members, so one EXPECT_EQ checks a whole mapping.
    bool operator==(const Mapped &) const = default;
};

// Asks either list where a flat row lies and turns the section pointer into an index by comparing
// addresses, since the same pointers came from s.all. A pointer that matches no element gives
// index -1.
template <class List> Mapped mapped(List &list, Sections &s, int row)
{
    void *section = nullptr;
    // -1 is a real answer, the header row, so "no row" needs a value of its own.
    int inSection = -99;
    bool header = false;
    list.rowToSectionAndRow(row, &section, inSection, header);
    int index = -1;
    for (std::size_t i = 0; i < s.all.size(); ++i)
        if (section == &s.all[i])
            index = static_cast<int>(i);
    // Without a section the row is forced to -99, whatever the list wrote there, so such answers
    // compare equal.
    return {index, index < 0 ? -99 : inSection, header};
}

// Builds a mouse event with no modifiers or buttons. The component is both target and origin, so x
// and y are relative to it, and the press position equals the event position, as in a click
// without a drag.
juce::MouseEvent clickAt(juce::Component &c, int x, int y, int clicks = 1)
{
    const juce::Point<float> p(static_cast<float>(x), static_cast<float>(y));
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), clicks, false);
}

class SectionedLists : public ::testing::Test {
protected:
    // Runs once, before the first test's SetUp builds any component.
    static void SetUpTestSuite() { ASSERT_TRUE(zovtest::startOwnXServer()); }

    void SetUp() override
    {
        table = std::make_unique<HierarchicalTableListBox>("", &tableModel);
        // Two columns of 80 leave the table's 200 wider than any one column, which lets a test
        // tell a header across the table from one within a column.
        table->getHeader().addColumn("one", 1, 80);
        table->getHeader().addColumn("two", 2, 80);
        table->setBounds(0, 0, 200, 400);
        list = std::make_unique<HierarchicalListBox>("", &listModel);
        list->setBounds(0, 0, 200, 400);
    }

    // Changes to s happen behind the lists' backs. updateContent() has them ask the models again,
    // so this must follow each change before rows are counted or looked up.
    void reload()
    {
        table->updateContent();
        list->updateContent();
    }

    // Members are destroyed in reverse order: the lists go first, then the models they point to,
    // then the sections the models refer to. Keep this order.
    Sections s;
    TableModel tableModel{s};
    ListModel listModel{s};
    std::unique_ptr<HierarchicalTableListBox> table;
    std::unique_ptr<HierarchicalListBox> list;
};

} // namespace

TEST_F(SectionedLists, FlatRowsMapToSectionsAndBack)
{
    // Each pair in rows is a flat row and the mapping expected for it. In the first case A takes
    // row 0 for its header and rows 1 to 3, so B, which has no header, starts at row 4 with its
    // row 0. The count is 6, which makes row 6 the first one past the end.
    struct Case {
        const char *what;
        std::vector<Section> sections;
        int numRows;
        std::vector<std::pair<int, Mapped>> rows;
    } cases[] = {
        {"a shown header, a hidden one",
         {{"A", true, true, 3}, {"B", false, true, 2}},
         6,
         {{0, {0, -1, true}}, {1, {0, 0, false}}, {3, {0, 2, false}}, {4, {1, 0, false}}, {5, {1, 1, false}},
          {6, {-1, -99, false}}, {-1, {-1, -99, false}}}},
        {"closed sections: the header row alone, or nothing",
         {{"A", true, false, 3}, {"B", false, false, 2}, {"C", true, true, 1}},
         3,
         {{0, {0, -1, true}}, {1, {2, -1, true}}, {2, {2, 0, false}}}},
        {"cut to the default count", {{"A", true, true, 30, 20, false}}, 21, {{20, {0, 19, false}}, {21, {-1, -99, false}}}},
        {"showing all", {{"A", true, true, 30, 20, true}}, 31, {{30, {0, 29, false}}}},
        {"no sections", {}, 0, {{0, {-1, -99, false}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s.all = c.sections;
        reload();
        EXPECT_EQ(c.numRows, table->getNumRows());
        EXPECT_EQ(c.numRows, list->getNumRows());
        for (const auto &[row, expected] : c.rows) {
            SCOPED_TRACE(row);
            EXPECT_EQ(expected, mapped(*table, s, row));
            EXPECT_EQ(expected, mapped(*list, s, row));
            // Only rows that belong to a section can be mapped back. The header row goes back too,
            // with -1 as its row in the section.
            if (expected.section >= 0) {
                int back = -1;
                table->sectionAndRowToRow(&s.all[static_cast<std::size_t>(expected.section)], expected.row, back);
                EXPECT_EQ(row, back);
                list->sectionAndRowToRow(&s.all[static_cast<std::size_t>(expected.section)], expected.row, back);
                EXPECT_EQ(row, back);
            }
        }
    }
    // A section that no model knows maps to row 0; the -1 set beforehand shows that the output is
    // written.
    Section stranger;
    int row = -1;
    table->sectionAndRowToRow(&stranger, 3, row);
    EXPECT_EQ(0, row);
}

TEST_F(SectionedLists, ShowMoreTextsFollowTheDefaultCount)
{
    s.all = {{"A", true, true, 30, 20, false}, {"B", true, true, 5, 20, false}, {"C", true, true, 30, 0}};
    // 30 rows less the 20 shown by default leave 10.
    EXPECT_EQ("Show 10 More", tableModel.getSectionHeaderShowMoreText(&s.all[0]));
    EXPECT_TRUE(tableModel.sectionShowsMoreOrLess(&s.all[0]));
    // With 5 rows and a default count of 20 nothing is cut. The number stops at 0 rather than
    // going to -15, and the offer itself is withheld.
    EXPECT_EQ("Show 0 More", tableModel.getSectionHeaderShowMoreText(&s.all[1]));
    EXPECT_FALSE(tableModel.sectionShowsMoreOrLess(&s.all[1]));
    EXPECT_FALSE(tableModel.sectionShowsMoreOrLess(&s.all[2]));
    s.all[0].showsAll = true;
    EXPECT_EQ("Show First 20 Results", tableModel.getSectionHeaderShowMoreText(&s.all[0]));
    // The two models word the same offer differently: the table's gives numbers, the list's does
    // not.
    EXPECT_EQ("Show Less", listModel.getSectionHeaderShowMoreText(&s.all[0]));
    s.all[0].showsAll = false;
    EXPECT_EQ("Show More", listModel.getSectionHeaderShowMoreText(&s.all[0]));
}

/* Up and down through both lists' key handling, from a starting selection (-1: none). */
TEST_F(SectionedLists, UpAndDownSkipHeadersThatCannotBeSelected)
{
    const std::vector<Section> two = {{"A", true, true, 2}, {"B", true, true, 2}}; // 0 A 1 A0 2 A1 3 B 4 B0 5 B1
    const std::vector<Section> selectableHeaders = {{"A", true, true, 2, 0, false, true}, {"B", true, true, 2, 0, false, true}};
    const std::vector<Section> hiddenFirst = {{"A", false, true, 2}, {"B", true, true, 2}}; // 0 A0 1 A1 2 B 3 B0 4 B1
    const std::vector<Section> onlyHeaders = {{"A", true, false, 2}, {"B", true, false, 2}};
    // Every flat row here is a header that cannot be selected, so a search passes 10,000 rows
    // without a hit and has to end by itself.
    const std::vector<Section> tenThousandHeaders(10000, Section{"S", true, false, 5});
    // "from" and "selected" are flat rows, and a selected of -1 means an empty selection. When the
    // top is chosen, the selection is cleared and topWasSelected() is heard once. At the end of a
    // circular list with a selectable top, Down picks the top instead of wrapping to row 1.
    struct Case {
        const char *what;
        std::vector<Section> sections;
        bool circular, topSelectable;
        int from;
        int key;
        int selected;
        int topSelected;
    } cases[] = {
        {"down to the next row", two, false, false, 1, KeyPress::downKey, 2, 0},
        {"down over B's header", two, false, false, 2, KeyPress::downKey, 4, 0},
        {"down onto a selectable header", selectableHeaders, false, false, 2, KeyPress::downKey, 3, 0},
        {"down at the end stays", two, false, false, 5, KeyPress::downKey, 5, 0},
        {"down at the end wraps past A's header", two, true, false, 5, KeyPress::downKey, 1, 0},
        {"down at the end selects the top", two, true, true, 5, KeyPress::downKey, -1, 1},
        {"up over B's header", two, false, false, 4, KeyPress::upKey, 2, 0},
        {"up from A0 stays", two, false, false, 1, KeyPress::upKey, 1, 0},
        {"up from A0 wraps to the last row", two, true, false, 1, KeyPress::upKey, 5, 0},
        {"up from A0 selects the top", two, false, true, 1, KeyPress::upKey, -1, 1},
        {"up from row 1 reaches a first row without header", hiddenFirst, false, false, 1, KeyPress::upKey, 0, 0},
        {"up from row 0 selects the top", hiddenFirst, false, true, 0, KeyPress::upKey, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s.all = c.sections;
        s.circular = c.circular;
        s.topSelectable = c.topSelectable;
        // The same two settings again for the table, whose model does not read them from s.
        tableModel.selectionIsCircular = c.circular;
        tableModel.topIsSelectable = c.topSelectable;
        reload();
        // Both lists run through the base class, so one loop checks that they agree on every case.
        for (juce::ListBox *box : {static_cast<juce::ListBox *>(table.get()), static_cast<juce::ListBox *>(list.get())}) {
            SCOPED_TRACE(box == table.get() ? "table" : "list");
            // Both models count into the same s, so without this reset the list would start from
            // the table's count.
            s.topSelected = 0;
            box->selectRow(c.from);
            // The key counts as handled even where the selection stays put, as with Down on the
            // last row.
            EXPECT_TRUE(box->keyPressed(KeyPress(c.key)));
            EXPECT_EQ(c.selected, box->getSelectedRows().isEmpty() ? -1 : box->getSelectedRows()[0]);
            EXPECT_EQ(c.topSelected, s.topSelected);
        }
    }

    /* With nothing selected: only circular lists start, from either end; a list of headers that
       cannot be selected gives up after one wrap. */
    struct Fresh {
        // With circular off, Down still starts at row 1, past A's header at row 0, while Up
        // selects nothing. With circular on, Up starts from row 5, which is B1.
        const char *what;
        std::vector<Section> sections;
        bool circular;
        bool down;
        int selected;
    } fresh[] = {
        {"up, circular, starts from the last row", two, true, false, 5},
        {"up, not circular", two, false, false, -1},
        {"down starts at the first selectable row", two, false, true, 1},
        {"only headers, down", onlyHeaders, true, true, -1},
        {"only headers, up", onlyHeaders, true, false, -1},
        {"10,000 closed sections, down", tenThousandHeaders, true, true, -1},
        {"10,000 closed sections, up", tenThousandHeaders, true, false, -1},
    };
    for (const Fresh &f : fresh) {
        SCOPED_TRACE(f.what);
        s.all = f.sections;
        s.circular = f.circular;
        s.topSelectable = false;
        tableModel.selectionIsCircular = f.circular;
        tableModel.topIsSelectable = false;
        reload();
        // The previous case can leave a row selected, and then the move would start from there.
        table->deselectAllRows();
        list->deselectAllRows();
        if (f.down) {
            table->selectNext();
            list->selectNext();
        } else {
            table->selectPrevious();
            list->selectPrevious();
        }
        EXPECT_EQ(f.selected, table->getSelectedRows().isEmpty() ? -1 : table->getSelectedRows()[0]);
        EXPECT_EQ(f.selected, list->getSelectedRows().isEmpty() ? -1 : list->getSelectedRows()[0]);
    }
}

// Hides the first column, then takes away a header, and checks after each change which cells still
// carry a header component.
TEST_F(SectionedLists, AHeaderRowHasItsComponentInTheFirstVisibleColumnOnly)
{
    s.all = {{"A", true, true, 2}, {"B", true, true, 2}};
    reload();
    table->getHeader().setColumnVisible(1, false);
    reload();
    // Column 1 is hidden, so it has no component even for the header row; column 2 is now the
    // first visible one.
    EXPECT_EQ(nullptr, table->getCellComponent(1, 0));
    auto *header = dynamic_cast<HTLBSectionHeaderComponent *>(table->getCellComponent(2, 0));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(&s.all[0], header->section);
    EXPECT_EQ(table->getWidth(), header->getWidth()); // across the whole table, not the column
    // Row 3 is B's header: A's header is row 0 and its two rows are 1 and 2.
    EXPECT_NE(nullptr, dynamic_cast<HTLBSectionHeaderComponent *>(table->getCellComponent(2, 3)));

    /* Row 3 stops being a header once A loses its header: its header component goes. */
    s.all[0].header = false;
    reload();
    EXPECT_EQ(nullptr, dynamic_cast<HTLBSectionHeaderComponent *>(table->getCellComponent(2, 3)));
    // With A's header gone, A0 and A1 are rows 0 and 1, so B's header has moved up to row 2.
    EXPECT_NE(nullptr, dynamic_cast<HTLBSectionHeaderComponent *>(table->getCellComponent(2, 2)));
}

TEST_F(SectionedLists, ClicksOnAHeaderToggleByWhereTheyLand)
{
    /* A: 30 rows cut to 20, so its header offers more on the right. */
    s.all = {{"A", true, true, 30, 20, false}, {"B", true, true, 2}};
    reload();
    // Looked up anew each time, because opening, closing or showing all refreshes the table and an
    // older pointer may no longer be the component on row 0.
    auto header = [&] { return dynamic_cast<HTLBSectionHeaderComponent *>(table->getCellComponent(1, 0)); };
    ASSERT_NE(nullptr, header());
    juce::Image image(juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g(image);
        header()->paint(g); // places the offer
    }
    // showMoreX is set while painting, so it can be read only after the paint above.
    const int more = header()->showMoreX;
    // The offer must lie clear of the triangle on its left and inside the 200 wide table, or the x
    // values in the cases below would not separate the areas.
    ASSERT_GT(more, 40);
    ASSERT_LT(more, 200);

    // The cases build on each other: each click starts from the state the one before left. The
    // edges are exact: 17 still hits the triangle and 18 does not; the offer begins one past
    // showMoreX, so a click on showMoreX itself does nothing.
    struct Case {
        const char *what;
        int x;
        bool open;
        bool showsAll;
    } cases[] = {
        {"on the triangle closes", 17, false, false},
        {"on the triangle again opens", 5, true, false},
        {"between the triangle and the offer does nothing", 18, true, false},
        {"just left of the offer does nothing", more, true, false},
        {"on the offer shows all", more + 1, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HTLBSectionHeaderComponent *h = header();
        ASSERT_NE(nullptr, h);
        // The component may be a new one that has not been painted, so it gets the position
        // measured above.
        h->showMoreX = more;
        h->mouseDown(clickAt(*h, c.x, 10));
        EXPECT_EQ(c.open, s.all[0].open);
        EXPECT_EQ(c.showsAll, s.all[0].showsAll);
    }
    // A's header and all of its 30 rows, then B's header and its 2 rows: 34.
    EXPECT_EQ(1 + 30 + 1 + 2, table->getNumRows());

    /* The list box: the model's click handler first, then the triangle, then show-all anywhere
       right of it. */
    s.all = {{"A", true, true, 25, 20, false}};
    reload();
    // The header and the 20 rows of the default count.
    EXPECT_EQ(21, list->getNumRows());
    // At x 100 the click is right of the triangle, so it shows all: the header and 25 rows make
    // 26.
    list->listBoxItemClicked(0, clickAt(*list, 100, 10));
    EXPECT_TRUE(s.all[0].showsAll);
    EXPECT_EQ(26, list->getNumRows());
    list->listBoxItemClicked(0, clickAt(*list, 10, 10));
    EXPECT_FALSE(s.all[0].open);
    EXPECT_EQ(1, list->getNumRows());
    // A double click on the header opens the closed section although x 150 is far from the
    // triangle.
    list->listBoxItemDoubleClicked(0, clickAt(*list, 150, 10, 2));
    EXPECT_TRUE(s.all[0].open);
    // Row 3 is A2, after the header, A0 and A1. The row comes from the first argument.
    list->listBoxItemClicked(3, clickAt(*list, 150, 70));
    // Both models write to the same record, so this also shows that none of the header clicks
    // above, on the table or the list, was reported as a click on an item.
    EXPECT_EQ(std::vector<std::string>{"click A2"}, s.heard);
}

TEST_F(SectionedLists, TheTableTellsItsModelInSectionTerms)
{
    s.all = {{"A", true, true, 2}, {"B", false, true, 3}}; // 0 A 1 A0 2 A1 3 B0 4 B1 5 B2
    reload();
    juce::Image image(juce::Image::ARGB, 200, 400, true);
    juce::Graphics g(image);
    table->paintCell(g, 0, 1, 80, 20, false); // the header's component paints it
    table->paintCell(g, 4, 2, 80, 20, false);
    // Row 2 is A1 and is reported; the click on row 0 after it lands on a header and is not.
    table->cellClicked(2, 1, clickAt(*table, 5, 5));
    table->cellClicked(0, 1, clickAt(*table, 5, 5));
    table->cellDoubleClicked(5, 1, clickAt(*table, 5, 5));
    table->selectRow(3);
    table->deselectAllRows(); // an empty selection is not reported
    table->returnKeyPressed(1);
    // With no row, the delete key is not dropped: it arrives at keyPressedWhenNothingSelected() as
    // a plain key with code 63272.
    table->deleteKeyPressed(-1);
    // Row 3 is B0, so the model hears the character code of 'x', 120, together with that cell.
    table->otherKeyPressed(KeyPress('x'), 3);
    table->otherKeyPressed(KeyPress('x'), -1);
    EXPECT_EQ((std::vector<std::string>{"paint B1 c2", "click A1", "double B2", "selected B0", "return A0",
                                        "key 63272 nothing", "key 120 B0", "key 120 nothing"}),
              s.heard);
    EXPECT_EQ("B0", table->getCellTooltip(3, 1));
    EXPECT_EQ("", table->getCellTooltip(0, 1));
    // For column 2, A answers 2 * 10 + 2 = 22 and B answers 3 * 10 + 2 = 32.
    EXPECT_EQ(32, table->getColumnAutoSizeWidth(2)); // the widest section's answer

    /* A selection over both sections reads as rows of the last range's section: A0..A1 and
       B1..B2 become B's rows 0..2. */
    juce::SparseSet<int> rows;
    // Ranges leave out their end: {1, 3} is flat rows 1 and 2, and {4, 6} is 4 and 5. Counted
    // within their sections these are 0 1 and 1 2, and the shared 1 appears once in the text.
    rows.addRange({1, 3});
    rows.addRange({4, 6});
    EXPECT_EQ("B 0 1 2", table->getDragSourceDescription(rows).toString());
}

// The header and a million rows at 4096 pixels each would need about 4.1 billion pixels, past the
// largest int of 2147483647. The table therefore has to report fewer rows, at most 524287 at this
// height.
TEST_F(SectionedLists, AMillionTallRowsStayWithinTheIntLayout)
{
    s.all = {{"A", true, true, 1000000}};
    table->setRowHeight(4096);
    reload();
    EXPECT_GT(table->getNumRows(), 1000);
    // Multiplied as long long, so the check itself cannot overflow.
    EXPECT_LE(static_cast<long long>(table->getNumRows()) * 4096, static_cast<long long>(INT_MAX));
}

/* The position is the section's first row over the rows that can scroll, as a proportion of
   the scroll range: the row lands at the top, give or take the part of a row the proportion
   cannot place. */
TEST_F(SectionedLists, ScrollingToASectionBringsItsFirstRowToTheTop)
{
    s.all = {{"A", true, true, 50}, {"B", false, true, 50}, {"C", true, true, 50}};
    table->setRowHeight(20);
    reload();
    // Accepts a view position less than one row above the target and never below it: for row 51 at
    // 20 pixels a row, 1001 to 1020.
    auto nearTop = [](juce::ListBox &box, int row) {
        const int y = box.getViewport()->getViewPositionY();
        return y > (row - 1) * 20 && y <= row * 20;
    };
    table->scrollToSectionHeader(&s.all[1]);
    // A's header and 50 rows fill rows 0 to 50.
    EXPECT_TRUE(nearTop(*table, 51)); // B has no header: its row 0
    list->scrollToSectionHeader(&s.all[2]);
    // B's 50 rows end at 100, so C's header is row 101.
    EXPECT_TRUE(nearTop(*list, 101));
    table->scrollToSectionHeader(&s.all[0]);
    EXPECT_EQ(0, table->getViewport()->getViewPositionY());
}

/* A person at a sectioned table on the suite's own X server: A's triangle closes and reopens
   it, Down and Up step over B's header, a double click reaches the model with the row. */
TEST(SectionedTableOnScreen, TriangleKeysAndDoubleClickWorkThroughTheServer)
{
    // This test stands outside the fixture, so it has to start the server itself.
    ASSERT_TRUE(zovtest::startOwnXServer());
    Sections s;
    s.all = {{"A", true, true, 3}, {"B", true, true, 2}}; // 0 A 1..3 A0..A2 4 B 5..6 B0..B1
    TableModel model(s);
    HierarchicalTableListBox table("", &model);
    table.getHeader().addColumn("one", 1, 120);
    table.getHeader().addColumn("two", 2, 120);
    table.setHeaderHeight(20);
    table.setRowHeight(20);
    table.setBounds(100, 100, 260, 200);
    // Gives the table a window of its own, so that real pointer and key events can reach it.
    table.addToDesktop(0);
    table.setVisible(true);
    ASSERT_TRUE(zovtest::pumpUntil([&] { return table.isShowing() && table.getPeer(); }));
    zovtest::pumpIdle();
    /* Row r spans y 120 + 20r .. 140 + 20r on the screen. */
    auto at = [](int x, int row) {
        // 130 is the middle of row 0: the table's top at 100, the 20 of its column header and half
        // a row.
        zovtest::xinput::moveTo(100 + x, 130 + 20 * row);
        zovtest::xinput::sync();
    };
    auto click = [&](int x, int row, int times = 1) {
        at(x, row);
        // The presses follow each other with no wait between them, so that two of them count as a
        // double click.
        for (int i = 0; i < times; ++i) {
            zovtest::xinput::button(1, true);
            zovtest::xinput::button(1, false);
        }
        zovtest::xinput::sync();
    };

    click(12, 0);
    // The click travels through the server, so its effect comes later and has to be waited for.
    ASSERT_TRUE(zovtest::pumpUntil([&] { return !s.all[0].open; }));
    zovtest::pumpIdle();
    // A's header alone, then B's header and two rows.
    EXPECT_EQ(1 + 1 + 2, table.getNumRows());
    click(12, 0);
    ASSERT_TRUE(zovtest::pumpUntil([&] { return s.all[0].open; }));
    zovtest::pumpIdle();
    EXPECT_EQ(7, table.getNumRows());

    click(60, 3); // A2
    ASSERT_TRUE(zovtest::pumpUntil([&] { return table.getSelectedRow() == 3; }));
    // Keys need both: the table as JUCE's focused component, and its window as the one the server
    // sends keys to.
    table.grabKeyboardFocus();
    table.getPeer()->grabFocus();
    ASSERT_TRUE(zovtest::pumpUntil([&] { return table.hasKeyboardFocus(true); }));
    zovtest::xinput::key("Down", true);
    zovtest::xinput::key("Down", false);
    // Waits for any change rather than for row 5, so that a wrong step shows up in the next check
    // with the row it reached.
    ASSERT_TRUE(zovtest::pumpUntil([&] { return table.getSelectedRow() != 3; }));
    EXPECT_EQ(5, table.getSelectedRow()); // over B's header
    zovtest::xinput::key("Up", true);
    zovtest::xinput::key("Up", false);
    ASSERT_TRUE(zovtest::pumpUntil([&] { return table.getSelectedRow() != 5; }));
    EXPECT_EQ(3, table.getSelectedRow());

    // Drops what the clicks and selections so far have reported.
    s.heard.clear();
    click(60, 6, 2); // B1
    // Searches the whole record, because a double click can bring single clicks and selection
    // changes with it.
    ASSERT_TRUE(zovtest::pumpUntil([&] {
        return std::find(s.heard.begin(), s.heard.end(), "double B1") != s.heard.end();
    }));
    // Takes the pointer off the table and serves what is still pending while the table and its
    // model are alive.
    zovtest::xinput::moveTo(20, 20);
    zovtest::pumpIdle();
}
