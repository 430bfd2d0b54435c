/* Flat rows of a sectioned list, read afresh from its model on every call: a section takes a
   header row when its header shows, then its rows unless it is closed, cut to the model's
   default count unless it shows all. A header row is row -1 of its section. The table and the
   plain list box share this; their models answer the same questions under the same names.

   Keyboard stepping skips header rows whose section says they cannot be selected, wraps at
   most once, and hands "past the top" to the model when it wants to hear of it. */
#ifndef ZOV_TOOLKIT_DATAVIEW_SECTIONROWS_H
#define ZOV_TOOLKIT_DATAVIEW_SECTIONROWS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace zov::toolkit::sections {

template <class Model> int rowCount(Model &m, void *section)
{
    const int header = m.isSectionHeaderVisible(section) ? 1 : 0;
    if (!m.isSectionOpen(section))
        return header;
    int n = std::max(0, m.getNumRowsForSection(section));
    const int d = m.getSectionDefaultShowingItemCount(section);
    if (d != 0 && !m.sectionShowsAll(section))
        n = std::min(n, std::max(0, d));
    return n > INT_MAX - header ? INT_MAX : header + n;
}

/* The sum over all sections, kept within an int. */
template <class Model> long long totalRows(Model &m)
{
    long long total = 0;
    const int count = m.getNumSections();
    for (int i = 0; i < count; ++i)
        total += rowCount(m, m.getSectionAtIndex(i));
    return std::min<long long>(total, INT_MAX);
}

template <class Model> void rowToSectionAndRow(Model &m, int row, void **section, int &rowInSection, bool &isHeader)
{
    *section = nullptr;
    isHeader = false;
    const int count = m.getNumSections();
    long long start = 0;
    for (int i = 0; i < count && row >= 0; ++i) {
        void *s = m.getSectionAtIndex(i);
        const int rows = rowCount(m, s);
        if (row < start + rows) {
            const bool header = m.isSectionHeaderVisible(s);
            *section = s;
            rowInSection = static_cast<int>(row - start) - (header ? 1 : 0);
            isHeader = header && row == start;
            return;
        }
        start += rows;
    }
}

template <class Model> void sectionAndRowToRow(Model &m, void *section, int rowInSection, int &row)
{
    const int count = m.getNumSections();
    long long before = 0;
    for (int i = 0; i < count; ++i) {
        void *s = m.getSectionAtIndex(i);
        if (s == section) {
            const long long r = before + rowInSection + (m.isSectionHeaderVisible(s) ? 1 : 0);
            row = static_cast<int>(std::clamp<long long>(r, INT_MIN, INT_MAX));
            return;
        }
        before += rowCount(m, s);
    }
    row = 0;
}

/* The selection in the rows of the last range's section; ranges of other sections are read as
   if they were that section's (callers that need each row's own section map rows one by one). */
template <class Model> juce::SparseSet<int> transformRows(Model &m, const juce::SparseSet<int> &rows, void **section)
{
    juce::SparseSet<int> out;
    *section = nullptr;
    for (int i = 0; i < rows.getNumRanges(); ++i) {
        const juce::Range<int> range = rows.getRange(i);
        int rowInSection = 0;
        bool header = false;
        rowToSectionAndRow(m, range.getStart(), section, rowInSection, header);
        if (range.getLength() > 0)
            out.addRange({rowInSection, rowInSection + range.getLength()});
    }
    return out;
}

/* Position of the section's first flat row among the rows that can scroll. */
template <class Model> double headerScrollProportion(Model &m, void *section, int numRows, int rowsOnScreen)
{
    const int scrollable = numRows - rowsOnScreen;
    if (scrollable <= 0)
        return 0.0;
    int row = 0;
    sectionAndRowToRow(m, section, m.isSectionHeaderVisible(section) ? -1 : 0, row);
    return static_cast<double>(row) / scrollable;
}

/* What the stepping needs besides the mapping: the list's selection and the model's rules. */
struct Stepping {
    bool circular;
    bool topSelectable;
};

/* Where each section starts, read once for one step (a step may visit every row: mapping each
   afresh would ask every section again for every row). */
struct Starts {
    std::vector<long long> start;
    std::vector<char> header;
    std::vector<char> headerSelectable;

    template <class Model> explicit Starts(Model &m)
    {
        const int count = m.getNumSections();
        long long at = 0;
        for (int i = 0; i < count; ++i) {
            void *s = m.getSectionAtIndex(i);
            start.push_back(at);
            header.push_back(m.isSectionHeaderVisible(s) ? 1 : 0);
            headerSelectable.push_back(m.sectionHeaderIsSelectable(s) ? 1 : 0);
            at += rowCount(m, s);
        }
    }

    /* A row that is not a header, or the header of a section whose header can be selected. */
    bool selectable(int row) const
    {
        auto it = std::upper_bound(start.begin(), start.end(), static_cast<long long>(row));
        if (it == start.begin())
            return true;
        const auto i = static_cast<std::size_t>(it - start.begin() - 1);
        const bool isHeader = header[i] && start[i] == row;
        return !isHeader || headerSelectable[i];
    }
};

inline int firstSelected(const juce::ListBox &list)
{
    const juce::SparseSet<int> rows = list.getSelectedRows();
    return rows.isEmpty() ? -1 : rows[0];
}

template <class Model> void topSelected(Model &m, juce::ListBox &list)
{
    list.deselectAllRows();
    m.topWasSelected();
}

template <class Model> void selectNext(Model &m, juce::ListBox &list, int n, Stepping rules)
{
    if (n <= 0)
        return;
    const int cur = firstSelected(list);
    const Starts layout(m);
    int r = cur;
    bool wrapped = false;
    for (;;) {
        ++r;
        if (r >= n) {
            if (!rules.circular)
                return;
            if (rules.topSelectable) {
                topSelected(m, list);
                return;
            }
            if (wrapped)
                return;
            r = 0;
            wrapped = true;
        }
        if (layout.selectable(r)) {
            list.selectRow(r, false, true);
            return;
        }
        if (r == cur)
            return;
    }
}

template <class Model> void selectPrevious(Model &m, juce::ListBox &list, int n, Stepping rules)
{
    if (n <= 0)
        return;
    const int cur = firstSelected(list);
    const int last = n - 1;
    const Starts layout(m);
    int r = cur;
    bool wrapped = false;
    auto firstHeaderBlocks = [&layout] { return !layout.header.empty() && layout.header[0] && !layout.headerSelectable[0]; };
    for (;;) {
        bool pastTop = false;
        if (r < 0) {
            if (!rules.circular)
                return;
            r = last;
        } else if (r == 0) {
            pastTop = true;
        } else {
            --r;
            pastTop = r == 0 && firstHeaderBlocks();
        }
        if (pastTop) {
            if (rules.topSelectable) {
                topSelected(m, list);
                return;
            }
            if (!rules.circular || wrapped)
                return;
            wrapped = true;
            r = last;
        }
        if (layout.selectable(r)) {
            list.selectRow(r, false, true);
            return;
        }
        if (r == cur)
            return;
    }
}

/* Where a flat row lies: its section (null: none), its row there (-1 for the header). */
struct Place {
    void *section = nullptr;
    int row = 0;
    bool header = false;
    bool isItem() const { return section && !header; }
};

/* The mapping members both list boxes offer, over their model (null only while constructing). */
template <class Model> class Mapping {
public:
    explicit Mapping(Model *m) : sectionModel(m) {}

    Model *getSectionModel() const { return sectionModel; }

    int sectionRowCount(void *section) { return sectionModel ? rowCount(*sectionModel, section) : 0; }

    void rowToSectionAndRow(int row, void **section, int &rowInSection, bool &isHeader)
    {
        *section = nullptr;
        isHeader = false;
        if (sectionModel)
            sections::rowToSectionAndRow(*sectionModel, row, section, rowInSection, isHeader);
    }

    void sectionAndRowToRow(void *section, int rowInSection, int &row)
    {
        row = 0;
        if (sectionModel)
            sections::sectionAndRowToRow(*sectionModel, section, rowInSection, row);
    }

    juce::SparseSet<int> transformRows(const juce::SparseSet<int> &rows, void **section)
    {
        *section = nullptr;
        return sectionModel ? sections::transformRows(*sectionModel, rows, section) : juce::SparseSet<int>{};
    }

protected:
    Place place(int row)
    {
        Place p;
        rowToSectionAndRow(row, &p.section, p.row, p.header);
        return p;
    }

    int flatRow(void *section, int rowInSection)
    {
        int row = 0;
        sectionAndRowToRow(section, rowInSection, row);
        return row;
    }

    /* The rows a list lays out in ints: the content stays under 2^31 pixels. */
    int layoutRows(int rowHeight)
    {
        if (!sectionModel)
            return 0;
        return static_cast<int>(std::min(totalRows(*sectionModel), static_cast<long long>(INT_MAX / std::max(1, rowHeight))));
    }

    template <class List> void scrollListToSection(List &list, void *section)
    {
        if (sectionModel)
            list.setVerticalPosition(
                headerScrollProportion(*sectionModel, section, list.getNumRows(), list.getNumRowsOnScreen()));
    }

    juce::var dragDescription(const juce::SparseSet<int> &rows)
    {
        if (!sectionModel)
            return {};
        void *section = nullptr;
        const juce::SparseSet<int> inSection = transformRows(rows, &section);
        return sectionModel->getSectionDragSourceDescription(section, inSection);
    }

    Model *sectionModel;
};

} // namespace zov::toolkit::sections

#endif
