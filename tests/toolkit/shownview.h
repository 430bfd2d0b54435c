/* A data view shown in a test's patcher view: the view holds the component it is given (as a
   box component would) and a listener attached to the data view records what the components
   pass on, on the main thread (anything heard off it is only counted). */
#ifndef ZOV_TESTS_TOOLKIT_SHOWNVIEW_H
#define ZOV_TESTS_TOOLKIT_SHOWNVIEW_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "kernel/types.h"
#include "toolkit/dataview/dataviewcomponent.h"

namespace zovtest {

/* Starts the object system and registers the view and listener classes (once). */
void registerShownViewClasses();

class ShownView {
public:
    ShownView(t_object *dv, int width, int height);
    ~ShownView();
    ShownView(const ShownView &) = delete;
    ShownView &operator=(const ShownView &) = delete;

    zov::toolkit::DataViewComponent *component() const;
    /* What was heard since the last take, in order. */
    std::vector<std::string> take();
    long count(const char *name) const;
    int heardOffMainThread() const { return offMain.load(); }

    std::vector<std::string> heard;

private:
    t_object *dv;
    struct View *view = nullptr;
    struct Listener *listener = nullptr;
    std::unique_ptr<juce::Component> holder;
    std::atomic<int> offMain{0};
};

} // namespace zovtest

#endif
