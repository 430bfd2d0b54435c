/* "dict.view" (alias "dictionaryview"): a read-only tree of a dictionary's entries inside a
   box, nested dictionaries and arrays as branches, rows striped in two colours. It follows a
   registered dictionary by name (rebuilt on each "modified") or one handed over by code
   ("setdictionary", borrowed). "dvwindow" is a developer's window showing a sample dictionary
   in such a box. */
#ifndef ZOV_TOOLKIT_BOXES_DICTVIEW_H
#define ZOV_TOOLKIT_BOXES_DICTVIEW_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/jbox.h"
#include "data/dictionary.h"
#include "kernel/types.h"

namespace zov::toolkitboxes {
class DictionaryViewComponent;
class BranchItem;
}

typedef struct _dict_view {
    t_jbox d_box;
    zov::toolkitboxes::BranchItem *d_root; /* the component's, valid while it lives */
    juce::Component::SafePointer<zov::toolkitboxes::DictionaryViewComponent> d_component;
    t_dictionary *d_dictionary;
    t_symbol *d_name;
    t_jrgba d_bgcolor;
    t_jrgba d_stripecolor;
    t_jrgba d_textcolor;
    char d_borrowed;
} t_dict_view;

extern "C" void dictview_initclass(void);
extern "C" void dvwindow_initclass(void);

namespace zov::toolkitboxes {

/* Nesting shown below the top: deeper dictionaries (one that holds itself, or a very deep one)
   show as a leaf "<...>". Text painted is cut to this many bytes at a character boundary. */
constexpr int kDictViewMaxDepth = 64;
constexpr size_t kDictViewMaxText = 511;

/* The text cut to at most `limit` bytes without splitting a UTF-8 character. */
std::string cutUtf8(const std::string &text, size_t limit);

class BranchItem : public juce::TreeViewItem {
public:
    /* With a count other than 0 the name shows as "name (count)". */
    BranchItem(t_dict_view *view, const juce::String &name, long count = 0);

    bool mightContainSubItems() override { return true; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override { return 20; }
    void paintItem(juce::Graphics &g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour background,
                              bool isMouseOver) override;
    const juce::String &getName() const { return name; }

private:
    t_dict_view *view;
    juce::String name;
};

class LeafItem : public juce::TreeViewItem {
public:
    /* An atom array value is copied; the copy goes with the leaf. */
    LeafItem(t_dict_view *view, const juce::String &name, const t_atom &value);
    ~LeafItem() override;

    bool mightContainSubItems() override { return false; }
    int getItemWidth() const override { return paintedWidth; }
    int getItemHeight() const override { return 20; }
    void paintItem(juce::Graphics &g, int width, int height) override;
    const juce::String &getName() const { return name; }
    /* The value as painted (an array's atoms joined by blanks), at most kDictViewMaxText bytes. */
    juce::String valueText() const;

private:
    t_dict_view *view;
    juce::String name;
    t_atom value;
    int paintedWidth = -1;
};

class DictionaryViewComponent : public juce::Component {
public:
    explicit DictionaryViewComponent(t_dict_view *view);
    ~DictionaryViewComponent() override;

    void paint(juce::Graphics &g) override;
    void resized() override;
    /* Rebuilds the rows from the view's dictionary (none without one) and scrolls to the top. */
    void regenerateTree();
    BranchItem *getRoot() { return root.get(); }
    juce::TreeView &getTree() { return tree; }

private:
    t_dict_view *view;
    std::unique_ptr<BranchItem> root;
    juce::TreeView tree;
};

} // namespace zov::toolkitboxes

#endif
