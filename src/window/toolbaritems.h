/* The toolbar controls that show and act on the window's own document: the title
   ("toolbartitle", its last word lighter), the miniature month that opens the calendar
   ("toolbarcalendar"), the search field ("toolbarsearchbar": the view's owner searches, or the
   file browser does) and the "Embed Snapshot" check box ("toolbarembedsnapshot", following the
   view's owner). Each class's object is made by the hosting item with that item and its control
   record; the components draw and take the clicks. Main thread only. */
#ifndef ZOV_WINDOW_TOOLBARITEMS_H
#define ZOV_WINDOW_TOOLBARITEMS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "kernel/types.h"
#include "toolkit/clearabletexteditor.h"
#include "window/messagebar.h"
#include "window/toolbarcontrols.h"

namespace zov::window {

/* What the calendar item asks of the layers above: the month's first weekday (0 Sunday to
   6 Saturday) and length, the calendar window of a view, and whether today is a special day
   (1 or 2, else 0). A null member keeps the default: no month (no cells), nothing shown. */
struct ToolbarCalendarCalls {
    void (*monthStart)(long year, long month, long *firstWeekday, long *length) = nullptr;
    void (*show)(t_object *view) = nullptr;
    bool (*isShowing)(t_object *view) = nullptr;
    long (*todayIsSpecial)() = nullptr;
};
void setToolbarCalendarCalls(const ToolbarCalendarCalls &calls);
const ToolbarCalendarCalls &toolbarCalendarCalls();

class ToolbarTitleComponent : public ToolbarControlComponent {
public:
    using ToolbarControlComponent::ToolbarControlComponent;
    /* The title split for drawing at a width: the bold part (through the last space), the
       light rest and where it starts (empty when there is no space or no room for it). */
    struct Layout {
        juce::String bold, light;
        float lightX = 0.0f;
    };
    Layout layoutFor(const juce::String &title, int width) const;
    juce::String currentTitle() const;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &) override {}

private:
    juce::Font boldFont() const;
    juce::Font lightFont() const;
};

class ToolbarCalendarComponent : public ToolbarControlComponent {
public:
    using ToolbarControlComponent::ToolbarControlComponent;
    struct Cell {
        int day; /* 1 to the month's length */
        juce::Rectangle<int> bounds;
    };
    /* The cells of a month whose first day falls on weekday firstWeekday (0 Sunday), in a week
       starting on the system's first weekday (1 Sunday, 2 Monday...). */
    std::vector<Cell> cellsFor(long firstWeekday, long length, long systemFirstWeekday) const;
    std::vector<Cell> currentCells() const;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
};

class ToolbarSearchBarComponent : public ToolbarControlComponent,
                                  public juce::TextEditor::Listener,
                                  public zov::toolkit::ClearableTextEditorListener {
public:
    ToolbarSearchBarComponent(PatcherToolbarItemComponent &item, t_object *object);
    ~ToolbarSearchBarComponent() override;
    zov::toolkit::ClearableTextEditor &getField() { return field_; }
    void resized() override;
    void enablementChanged() override;
    void mouseDown(const juce::MouseEvent &) override {}
    void textEditorTextChanged(juce::TextEditor &) override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void clearButtonClicked(zov::toolkit::ClearableTextEditor *) override;

private:
    void search(bool always);
    zov::toolkit::ClearableTextEditor field_{true};
};

class ToolbarEmbedsnapshotComponent : public ToolbarControlComponent {
public:
    ToolbarEmbedsnapshotComponent(PatcherToolbarItemComponent &item, t_object *object);
    CheckBoxToggleButton &getCheckBox() { return box_; }
    void resized() override;

private:
    CheckBoxToggleButton box_{"Embed Snapshot"};
};

/* Registers "toolbartitle", "toolbarcalendar", "toolbarsearchbar" and "toolbarembedsnapshot". */
void registerToolbarItemClasses();

} // namespace zov::window

#endif
