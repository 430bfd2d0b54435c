/* The box "projectview": a tree of categories and their items, every row, name, flag, menu and
   drop asked of a model object by message name. The project is the project window's model;
   without one the box shows its own test model, "pv_fakedata".

   The view owns the component, the component owns the tree's rows. The box reaches the
   component through a safe pointer and the rows reach the box through the component, so a
   row outliving its box (the view going first or last) asks nothing of a freed box. The model
   is attached to: a model freed under the box is forgotten, and the tree then shows nothing. */
#ifndef ZOV_PROJECTS_WINDOWS_PROJECTVIEW_H
#define ZOV_PROJECTS_WINDOWS_PROJECTVIEW_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/jbox.h"
#include "kernel/types.h"

namespace zov::projectwindows {
class ProjectViewComponent;
class ProjectCategoryHeaderItem;
} // namespace zov::projectwindows

typedef struct _projectview {
    t_jbox pv_box;
    zov::projectwindows::ProjectCategoryHeaderItem *pv_root; /* the component's, while it lives */
    juce::Component::SafePointer<zov::projectwindows::ProjectViewComponent> pv_component;
    t_object *pv_model;
    t_object *pv_fakedata; /* the test model the box made and owns, or null */
    t_symbol *pv_dragrole;
    t_symbol *pv_name;
    t_object *pv_view;
} t_projectview;

extern "C" {
void projectview_initclass(void);
void pv_fakedata_initclass(void);
}

namespace zov::projectwindows {

/* Rows a model may ask for: counts past these are cut, negative counts are 0. */
constexpr long kMaxCategories = 1024;
constexpr long kMaxItemsPerCategory = 1 << 20;
constexpr int kHeaderHeight = 24;

/* The item height every project view uses, rounded for the rows; setting it ("size", kept
   between 1 and 1000) lays every project view out again. */
double itemHeight();
void setItemHeight(double height);

/* The item flags a model reports. */
enum ItemFlags : long {
    kItemBold = 1,
    kItemExplicit = 2,
    kItemUpright = 4,
    kItemError = 8,
    kItemWarning = 16,
    kItemFramed = 32,
};

class ProjectViewComponent : public juce::Component, public juce::DragAndDropContainer {
public:
    ProjectViewComponent(t_projectview *box, t_object *view);
    ~ProjectViewComponent() override;

    /* Asks the model for every category and item again (selection cached and restored). */
    void regenerateTree();
    void paint(juce::Graphics &g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress &key) override;

    juce::TreeView &tree() { return treeView; }
    ProjectCategoryHeaderItem *root() { return rootItem; }
    t_projectview *box = nullptr; /* cleared when the box goes */
    t_object *view = nullptr;
    /* The model while the box lives, else null. */
    t_object *model() const;

private:
    juce::TreeView treeView;
    ProjectCategoryHeaderItem *rootItem = nullptr;
};

class ProjectCategoryHeaderItem : public juce::TreeViewItem {
public:
    ProjectCategoryHeaderItem(ProjectViewComponent *owner, void *reference, bool isRoot);
    bool mightContainSubItems() override { return true; }
    void itemOpennessChanged(bool) override {}
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override { return kHeaderHeight; }
    void paintItem(juce::Graphics &g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour background,
                              bool isMouseOver) override;
    void itemClicked(const juce::MouseEvent &e) override;
    void itemSelectionChanged(bool isNowSelected) override;
    juce::var getDragSourceDescription() override { return {}; }
    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int insertIndex) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &details) override;
    void itemDropped(const juce::DragAndDropTarget::SourceDetails &details, int insertIndex) override;

    void *reference() const { return ref; }
    bool isRoot() const { return root; }
    juce::String headerName() const;

private:
    ProjectViewComponent *owner;
    void *ref;
    bool root;
};

/* What the model says of one item. */
struct ItemState {
    juce::String name;
    t_symbol *kind = nullptr;
    long flags = 0;
};

class ProjectItem : public juce::TreeViewItem {
public:
    ProjectItem(ProjectViewComponent *owner, void *reference, long index);
    bool mightContainSubItems() override { return false; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override;
    void paintItem(juce::Graphics &g, int width, int height) override;
    void itemClicked(const juce::MouseEvent &e) override;
    void itemDoubleClicked(const juce::MouseEvent &e) override;
    void itemSelectionChanged(bool isNowSelected) override;
    juce::String getTooltip() override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int insertIndex) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &details) override;
    void itemDropped(const juce::DragAndDropTarget::SourceDetails &details, int insertIndex) override;

    void *reference() const { return ref; }
    long index() const { return itemIndex; }
    ItemState state() const;
    /* The name as drawn: " (implicit)" added when the item is not explicit. */
    static juce::String shownName(const ItemState &s);

private:
    ProjectViewComponent *owner;
    void *ref;
    long itemIndex;
};

} // namespace zov::projectwindows

#endif
