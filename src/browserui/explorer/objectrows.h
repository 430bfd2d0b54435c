/* What the object lists' models share: a row painted with the look and feel's row painter from
   the item's name, description (looked up once from the class's reference information) and
   file-kind icon, a section header painted with its title, rows 22 high, and a view given the
   box's component. */
#ifndef ZOV_BROWSERUI_EXPLORER_OBJECTROWS_H
#define ZOV_BROWSERUI_EXPLORER_OBJECTROWS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/obc.h"
#include "toolkit/dataview/sectionedlist.h"

namespace zov::browserui {

class ObjectRowsModel : public toolkit::HierarchicalListBoxModel {
public:
    /* The item's name, its description and the icon of the file kind. */
    static void describeItem(t_obc_objectinfo *item, t_symbol *iconKind, juce::Image &image, juce::String &text,
                             juce::String &detail);
    bool paintSectionRowItem(void *section, int row, juce::Graphics &g, int width, int height, bool selected) override;
    int getRowHeight() override { return 22; }
    bool getSelectionIsCircular() override { return false; }

protected:
    bool paintTitledHeader(void *section, juce::Graphics &g, int width, int height, bool selected,
                           const juce::String &title, bool open, bool bottomLine);
};

/* An entry of a reference-information dictionary as text, stored as a symbol or a string;
   empty when missing. */
juce::String referenceText(t_dictionary *d, const char *key);

/* The categories of a filter's table (objdata_performfilter) as records in display order, null
   with count 0 for none; a record keeps the open and show-all bytes of the same-named one of
   previous, else both are set. Each object dictionary becomes an item named for its "name",
   given its record and then handed to fill; an item the same-named previous record holds for
   that dictionary is moved over instead of made (its slot there left null). */
t_catinfo *filteredCategories(t_hashtab *table, t_catinfo *previous, long nprevious, long &count,
                              void (*fill)(t_obc_objectinfo *item, t_dictionary *record));
/* Frees the records and the items they still hold. */
void freeCategories(t_catinfo *cats, long count);
/* "getcategories": a new array of the names (the caller's to free) and their count; with none,
   count 0 and names left alone. */
void categoryNames(const t_catinfo *cats, long ncats, long *count, t_symbol ***names);
/* A symbol entry of a record, null when missing. */
t_symbol *recordSymbol(t_dictionary *record, const char *key);

/* "newpatcherview": a new component of the box handed to the view; false when the view took
   none (the component is then gone). */
bool giveViewComponent(BrowserBox *box, t_object *view);

} // namespace zov::browserui

#endif
