/* What the data view's files share: the records of the table, its columns, and the list
   component each patcher view shows it in. */
#ifndef ZOV_TOOLKIT_DATAVIEWINTERNAL_H
#define ZOV_TOOLKIT_DATAVIEWINTERNAL_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/indexmap.h"

namespace zov::toolkit {

class DataViewComponent;

struct DataView;
struct Section;

struct Column {
    t_object ob;
    DataView *owner;
    t_symbol *name;
    t_symbol *label;
    long id;
    long width;
    long minWidth;
    long maxWidth;
    bool hideable;
    bool visible;
    bool sortable;
    bool draggable;
    t_symbol *clueMsg;
    t_symbol *paintMsg;
    t_symbol *enterMsg;
    t_symbol *movedMsg;
    t_symbol *exitMsg;
    t_symbol *rowComponentMsg;
    t_symbol *valueMsg;
    t_symbol *beginChangeMsg;
    t_symbol *endChangeMsg;
    /* What columns.cpp adds. */
    t_symbol *insertBefore;
    t_symbol *customSortMsg;
    t_symbol *textColorMsg;
    t_symbol *textStyleMsg;
    t_symbol *columnMenuMsg;
    t_symbol *columnMenuResultMsg;
    long initiallySorted;
    long sortForwards;
    long component;
    double indentSpacing;
    void *reference;
    bool autosize;
    bool overrideSort;
    bool numeric;
    bool showInfoButton;
};

/* The defaults a new column starts from (columns.cpp). */
void initColumn(Column &c, DataView *owner, t_symbol *name, t_symbol *before, long id);
/* Drops the typing search's entries (search.cpp). */
void freeNavigationCache(DataView &d);

/* The class's messages (settings.cpp). */
void addDataViewMessages(t_class *c);

/* The sections (sections.cpp): made with the view, freed with it. */
void initSections(DataView &d);
void freeSections(DataView &d);
Section *firstSection(DataView &d);
/* The section of the view's that is s, or null. */
Section *sectionOf(DataView *d, void *s);
/* The rows of a section in order. */
std::vector<t_rowref> sectionRows(const Section &s);
/* Index of a row in the first section, -1 when it holds none. */
long firstSectionIndex(DataView &d, t_rowref row);
/* The colours a new view starts with (the cell text colour of a client that colours none too):
   the scheme's, read once per process, else the built-in ones. */
struct DefaultColours {
    t_jrgba rowColor1{1.0, 1.0, 1.0, 1.0};
    t_jrgba rowColor2{0.95, 0.95, 0.95, 1.0};
    t_jrgba selectColor{0.2, 0.4, 0.8, 1.0};
    t_jrgba textColor{0.0, 0.0, 0.0, 1.0};
};
const DefaultColours &defaultColours();
/* Whether the data view exists still (any thread): what was deferred for it checks first. */
bool dataViewAlive(t_object *dv);
/* "numrowschanged" to the components: at once on the main thread, else queued to it. */
void rowsChanged(DataView &d);

/* The width dictionary: name to width (0 hidden), in the first component's header order,
   else the columns' own; restoring also reads the older per-column dictionaries. */
void saveColumnWidths(DataView &d, t_dictionary *out);
void restoreColumnWidths(DataView &d, t_dictionary *in);
/* A column's notification to the components of its view, with the column as data. */
void notifyColumn(Column &c, const char *name);

/* A section ("jdataview_section"): its rows in display order in a row index map. The first
   section ("default", open, header hidden) lives as long as the view. */
struct Section {
    t_symbol *name;
    char open;
    char headerVisible;
    t_indexmap *rows;
    void *opaque;
    struct _jsurface *icon;
};

struct Shown {
    t_object *view;
    juce::Component::SafePointer<DataViewComponent> component;
};

struct DataView {
    t_object *self = nullptr;
    t_object *client = nullptr;
    std::vector<Column *> columns;
    /* Columns taken out of the tables by jdataview_deletecolumn: freed with the view. */
    std::vector<Column *> deletedColumns;
    std::vector<Section *> sections;
    std::vector<Shown> shown;
    /* Set from any thread: every cell repainted, or the rows recounted, on the main thread. */
    void *redrawQueue = nullptr;
    void *rowsQueue = nullptr;

    t_symbol *fontName = nullptr;
    double fontSize = 14.0;
    double rowHeight = 18.0;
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
    Column *searchColumn = nullptr;
    /* What settings.cpp adds. */
    t_jrgba borderColor{0, 0, 0, 0};
    bool borderColorSet = false;
    long borderThickness = 0;
    long rowInsetTop = 0;
    long rowInsetBottom = 0;
    bool customSelectColor = false;
    bool useGradient = false;
    bool drawGrid = true;
    bool paintCellSeparator = false;
    t_jrgba headerTextColor{0, 0, 0, 1};
    bool overrideFocus = false;
    bool useSystemFont = true;
    bool useCharHeight = false;
    bool autosizeBottom = false;
    /* The view's width and height follow its container (autosizeRight: its right column). */
    bool autosizeRightView = false;
    bool scrollSet = false;
    t_object *context = nullptr;
    Column *returnKeyColumn = nullptr;
    /* The typing search's entries for one burst of keys (search.cpp). */
    struct NavigationCache *navigationCache = nullptr;
    /* Sorted by before any component existed: the first one made takes it over. */
    Column *pendingSortColumn = nullptr;
    bool inCellChange = false;

    long cellsPainted = 0;
};

DataView *dataViewOf(t_object *dv);
Column *columnOf(t_object *column);

/* One cell's text, read whole (the buffer grows until the client's text fits). */
std::string cellText(DataView &d, t_symbol *column, t_rowref row);


} // namespace zov::toolkit

/* Adds a column (dataview.cpp); a hidden one tells the components "columnadded_hidden". */
extern "C" t_object *jdataview_addcolumn_internal(t_object *dv, t_symbol *name, t_symbol *before, bool visible);

#endif
