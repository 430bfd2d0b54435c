/* "results": a one-column list whose rows belong to a controller object, asked for everything
   (count, texts, colours, previews) and told of selection, clicks, menus and drags through
   messages named "<prefix>_<suffix>". One `ResultsComponent` per patcher view. Main thread. */
#ifndef ZOV_TOOLKIT_BOXES_RESULTS_H
#define ZOV_TOOLKIT_BOXES_RESULTS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

#include "box/jbox.h"
#include "kernel/types.h"
#include "toolkit/previewcomponent.h"

namespace zov::toolkitboxes {
class ResultsComponent;
}

typedef struct _results {
    t_jbox r_box;
    zov::toolkitboxes::ResultsComponent *r_component;
    t_object *r_controller;
    t_symbol *r_controllername;
    t_symbol *r_prefix;
    t_symbol *r_kind;
    char r_multiselect;
} t_results;

extern "C" void results_initclass(void);

namespace zov::toolkitboxes {

/* The most rows a list takes from its controller: their height stays within the toolkit's
   pixel range. */
constexpr int maxResultsRows = 1 << 20;

class Results : public juce::ListBoxModel {
public:
    Results(t_object *controller, t_results *box) : controller(controller), box(box) {}
    /* "<prefix>_<suffix>", made once per suffix: a prefix changed later keeps it. */
    t_symbol *makeSelector(const char *suffix);

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) override;
    void paintListBoxItemInternal(int row, juce::Graphics &g, int xOffset, int width, int height, bool selected);
    juce::Component *refreshComponentForRow(int row, bool selected, juce::Component *existing) override;
    void listBoxItemClicked(int row, const juce::MouseEvent &e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent &e) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void contextualMenu(int row, const juce::MouseEvent &e);
    juce::String dragDescription(const juce::SparseSet<int> &rows);
    void setComponent(ResultsComponent *c) { component = c; }

    t_object *const controller;
    t_results *const box;

private:
    ResultsComponent *component = nullptr;
    std::map<t_symbol *, t_symbol *> selectors;
};

class ResultsComponent : public juce::Component {
public:
    ResultsComponent(t_object *controller, t_results *box);
    ~ResultsComponent() override;
    void resized() override;
    /* Sends the controller the selector with the row and its rectangle on the screen. */
    void pop(t_symbol *selector, int row);
    juce::ListBox &getList() { return list; }
    Results &getModel() { return model; }

private:
    Results model;
    juce::ListBox list;
};

class ResultsRowComponent : public juce::Component {
public:
    ResultsRowComponent(Results &model, ResultsComponent &owner, int row, bool selected, juce::Component *preview);
    ~ResultsRowComponent() override;
    void update(int row, bool selected);
    void paint(juce::Graphics &g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &) override { dragStarted = false; }
    void mouseEnter(const juce::MouseEvent &e) override;
    int getRow() const { return row; }

private:
    /* Names the preview for the row's file and reloads it: always, or only when the file is
       another. */
    void nameThePreview(bool always);

    Results &model;
    ResultsComponent &owner;
    std::unique_ptr<juce::Component> preview;
    int row;
    bool selected;
    bool dragStarted = false;
};

} // namespace zov::toolkitboxes

#endif
