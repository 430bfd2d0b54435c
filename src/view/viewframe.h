/* The window content around a windowed view's canvas (toolbars, bars, tabs, drawer) as the
   view sees it. The view sits below the window layer, which builds the frame: it fills the
   maker at start-up, and a view made while there is none has no frame (its rows answer as
   without one). Main thread only. */
#ifndef ZOV_VIEW_VIEWFRAME_H
#define ZOV_VIEW_VIEWFRAME_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "kernel/types.h"
#include "zov/geometry.h"

namespace zov::view {

/* The window's find bar as a view drives it: the toolkit's bar, adapted by the layer that
   makes it (the view layer sits below the toolkit's boxes). */
class ViewFindBar {
public:
    virtual ~ViewFindBar() = default;
    /* Who hears the bar's clicks and typing. */
    virtual void setFindMaster(t_object *master) = 0;
    virtual std::string findText() const = 0;
    virtual void setFindText(const std::string &text) = 0;
    virtual unsigned findFlags() const = 0;
    virtual void setFindFlags(unsigned flags) = 0;
    virtual void setFindResult1Text(const std::string &text) = 0;
    virtual void setFindResult2Text(const std::string &text) = 0;
    virtual void setFindEnablement(bool enabled) = 0;
    virtual void setSelectAllVisible(bool shown) = 0;
    /* True: the search text selected and the keyboard in the field. */
    virtual void activateFind(bool activate) = 0;
};

class ViewFrame {
public:
    virtual ~ViewFrame() = default;
    /* The component the window shows. */
    virtual juce::Component &frameComponent() = 0;
    /* The frame rectangle (screen) that holds the canvas at r with the bars shown now. */
    virtual juce::Rectangle<int> boundsForCanvasBounds(juce::Rectangle<int> r) = 0;
    /* Grows r upward by the top bars that take canvas space (what a saved rectangle leaves out). */
    virtual void adjustRectForSave(t_rect &r) = 0;
    virtual void updateTabs() = 0;
    /* May be called on any thread: the frame reads the records on the main thread. */
    virtual void updateObtrusiveErrors() = 0;
    virtual void openDrawer(juce::Component *content) = 0;
    virtual bool isDrawerOpen() const = 0;
    virtual int getDrawerWidth() const = 0;
    virtual void addClickScreen(t_object *target, long left, long top, long right, long bottom) = 0;
    virtual void removeClickScreen() = 0;
    /* The view of the current tab, or null without tabs. */
    virtual t_object *currentTabView() = 0;
    /* The tab component while there are tabs, else null. */
    virtual juce::Component *tabsComponent() = 0;
    /* 0 hidden, 1 shown, 2 dynamic. */
    virtual void setToolbarMode(int mode, bool animate) = 0;
    virtual void toolbarChanged() = 0;
    virtual void invalidateToolbar() = 0;
    virtual void updateToolbarTimers() = 0;
    /* The find bar slides in (with or without "Select All") or out; null bar: none made. */
    virtual void setFindVisible(bool show, bool selectAll) = 0;
    virtual bool isFindVisible() const = 0;
    virtual ViewFindBar *findBar() = 0;
    /* Makes the view's tab current; false when the frame shows no tab of it. */
    virtual bool showTabOf(t_object *view) = 0;
    /* The first toolbar item running the command (bottom, top, left, right bar in turn) and
       its bar's position; null when no bar has one. */
    virtual juce::Component *toolbarItemFor(t_symbol *command, int &position) = 0;
};

using FrameMaker = ViewFrame *(*)(t_object *view);
void setFrameMaker(FrameMaker maker);
FrameMaker frameMaker();

/* The frame of a view, or null (no frame, or not a view). */
ViewFrame *frameOf(t_object *view);

} // namespace zov::view

#endif
