/* "calendarstream": the history of opened files as a list grouped by day (today, yesterday,
   two to seven days ago, the last two weeks, the last thirty days, older). Its data model
   "calendarstream_datamodel" sorts the calendar's dated events into eleven day buckets, each
   event listed once; `CalendarStreamComponent` shows them in a tree view, one
   `CalendarStreamHeaderItem` per non-empty bucket with a `CalendarItem` per file under it. A
   double click opens the file again. The calendar itself (bound to "##calhack##") is the file
   browser's, reached through `CalendarSeams`. */
#ifndef ZOV_TOOLKIT_BOXES_CALENDARSTREAM_H
#define ZOV_TOOLKIT_BOXES_CALENDARSTREAM_H

#include <ctime>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/jbox.h"
#include "graphics/jgraphics.h"

enum { CALENDARSTREAM_BUCKETS = 11 };

namespace zov::toolkitboxes {

/* One dated event of the calendar, as the list reads it. */
struct CalendarEvent {
    t_atom_long time = 0; /* seconds */
    std::string path;
    std::string name;
    t_symbol *type = nullptr; /* a file format's name */
    t_symbol *kind = nullptr; /* a file kind's name */
};

/* The calendar's answers: how many events the bucket's dates hold, and the nth of them (the
   dates in bucket order, a date's events in the calendar's order). Until the file browser's
   calendar exists: none. */
struct CalendarSeams {
    long (*numItemsInRange)(t_object *calendar, t_symbol *bucket) = nullptr;
    bool (*nthItemInRange)(t_object *calendar, t_symbol *bucket, long n, CalendarEvent *out) = nullptr;
};
void setCalendarSeams(const CalendarSeams &seams);

/* The bucket symbols, index 0 "today" to 10 "morethan30days". */
t_symbol *calendarBucket(long index);
/* The local dates ("%d-%02d-%02d") a bucket covers, counted back from now in steps of
   86,400 seconds: one each for "today" … "7daysago", 7 for "last2weeks" (7 … 13 days back),
   16 for "last30days" (14 … 29), none for "morethan30days" or an unknown bucket. */
std::vector<std::string> calendarBucketDates(t_symbol *bucket, std::time_t now);

/* An event's type symbol as the four-character file type (blanks for missing characters). */
uint32_t fourCharType(t_symbol *type);

/* The rows' height for every calendar list (24 at start; "size" sets it). */
double calendarItemHeight();

class CalendarStreamComponent;

class CalendarStreamHeaderItem : public juce::TreeViewItem {
public:
    CalendarStreamHeaderItem(CalendarStreamComponent *c, t_symbol *bucket, int row, bool isRoot)
        : component(c), bucket(bucket), row(row), root(isRoot) {}
    bool mightContainSubItems() override { return true; }
    void itemOpennessChanged(bool) override {}
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override { return 24; }
    void paintItem(juce::Graphics &g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour background,
                              bool isMouseOver) override;
    void itemSelectionChanged(bool isNowSelected) override;
    t_symbol *getBucket() const { return bucket; }

private:
    void paintBackground(juce::Graphics &g, juce::Rectangle<float> area) const;
    CalendarStreamComponent *component;
    t_symbol *bucket;
    int row;
    bool root;
};

class CalendarItem : public juce::TreeViewItem {
public:
    CalendarItem(CalendarStreamComponent *c, t_symbol *bucket, int index) : component(c), bucket(bucket), index(index) {}
    bool mightContainSubItems() override { return false; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override;
    void paintItem(juce::Graphics &g, int width, int height) override;
    void itemClicked(const juce::MouseEvent &e) override;
    void itemDoubleClicked(const juce::MouseEvent &e) override;
    void itemSelectionChanged(bool isNowSelected) override;
    juce::String getTooltip() override;
    juce::var getDragSourceDescription() override;
    t_symbol *getBucket() const { return bucket; }
    int getIndex() const { return index; }

private:
    CalendarStreamComponent *component;
    t_symbol *bucket;
    int index;
};

class CalendarStreamComponent : public juce::Component {
public:
    CalendarStreamComponent(t_object *box, t_object *view, t_object *model);
    ~CalendarStreamComponent() override;
    void paint(juce::Graphics &) override {}
    void resized() override { tree.setBounds(getLocalBounds()); }
    /* Rebuilds the rows from the data model: a header per bucket with events, a row per event. */
    void regenerateTree();
    void showTreeView() { tree.setVisible(true); }
    juce::TreeView &getTree() { return tree; }
    CalendarStreamHeaderItem *getRoot() { return root.get(); }
    t_jrgba stripe(int which) const;

    t_object *box;
    t_object *view;
    t_object *model;

private:
    std::unique_ptr<CalendarStreamHeaderItem> root;
    juce::TreeView tree;
};

} // namespace zov::toolkitboxes

extern "C" {
void calendarstream_initclass(void);
void *calendarstream_new(t_symbol *name, long count, t_atom *atoms);
void calendarstream_free(t_object *x);
t_object *calendarstream_datamodel_new(t_object *owner);
void calendarstream_datamodel_update(t_object *x);
}

#endif
