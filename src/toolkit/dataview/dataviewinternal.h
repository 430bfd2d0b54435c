/* What the data view's files share: the records of the table, its columns, and the list
   component each patcher view shows it in. */
#ifndef ZOV_TOOLKIT_DATAVIEWINTERNAL_H
#define ZOV_TOOLKIT_DATAVIEWINTERNAL_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/dataview/dataview.h"

namespace zov::toolkit {

class DataViewList;

struct DataView;

struct Column {
    t_object ob;
    DataView *owner;
    t_symbol *name;
    t_symbol *label;
    long width;
    long minWidth;
    long maxWidth;
    bool hideable;
    bool visible;
    t_symbol *clueMsg;
    t_symbol *paintMsg;
    t_symbol *enterMsg;
    t_symbol *movedMsg;
    t_symbol *exitMsg;
};

struct Shown {
    t_object *view;
    juce::Component::SafePointer<DataViewList> list;
};

struct DataView {
    t_object *self = nullptr;
    t_object *client = nullptr;
    std::vector<Column *> columns;
    std::vector<t_rowref> rows;
    std::vector<Shown> shown;

    t_symbol *fontName = nullptr;
    double fontSize = 12.0;
    double rowHeight = 17.0;
    t_jrgba selectColor{0.2, 0.4, 0.8, 1.0};
    t_jrgba rowColor1{1.0, 1.0, 1.0, 1.0};
    t_jrgba rowColor2{0.95, 0.95, 0.95, 1.0};
    bool dragEnabled = false;
    bool multiSelect = false;
    bool keyFocusable = true;
    bool deleteKey = false;
    double headerHeight = 0.0;
    t_symbol *headerClueMsg = nullptr;
    bool vscroll = true;
    bool hscroll = false;
    bool autosizeRight = false;

    long cellsPainted = 0;
};

DataView *dataViewOf(t_object *dv);

/* The x and width of each visible column for a list of the given width. */
struct ColumnSpan {
    Column *column;
    int x;
    int width;
};
std::vector<ColumnSpan> columnSpans(const DataView &d, int totalWidth);

/* One cell's text, read whole (the buffer grows until the client's text fits). */
std::string cellText(DataView &d, t_symbol *column, t_rowref row);

/* The list a patcher view shows the table in. Selection is by row index; the table keeps
   each list's selection in step when rows go or are reordered. */
class DataViewList : public juce::ListBox, private juce::ListBoxModel, public juce::FileDragAndDropTarget {
public:
    DataViewList(DataView &owner, t_object *view);
    ~DataViewList() override;

    void applySettings();
    void rowsChanged();
    void repaintCell(t_symbol *column, int row);

    t_object *getView() const { return view; }
    DataView &getOwner() { return owner; }

    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int x, int y) override;

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;

private:
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent &e) override;
    void deleteKeyPressed(int lastRowSelected) override;
    void backgroundClicked(const juce::MouseEvent &) override;

    void paintCell(juce::Graphics &g, const ColumnSpan &span, int row, int height, bool selected,
                   const t_jrgba &text);
    void trackHover(juce::Point<int> position);
    void leaveHover();

    DataView &owner;
    t_object *view;
    t_symbol *hoverColumn = nullptr;
    t_rowref hoverRow = nullptr;
};

} // namespace zov::toolkit

#endif
