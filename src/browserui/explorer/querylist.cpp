/* "querylist": thirteen fixed sections of file-database results, shared by every box of the
   class (made when the first box is), each filtered by the last text any box was given. A box
   shows them through a component of its own. */
#include "browserui/explorer/querylist.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "box/jbox.h"
#include "browser/querykind.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/obc.h"
#include "browserui/explorer/objectrows.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/dataview/sectionedlist.h"

namespace zov::browserui {

namespace {

// Turns each of these names into a "querykind" query and keeps the answers as items in shared
// sections, in this order. A filter message sets a mark on each item and a count on each section,
// then refreshes the lists. The list model derives its rows from those marks, so filtering never
// moves or removes an item. Selecting or double-clicking a row goes back to the owning box as an
// attribute change or a notification. The sections must be made before a filter runs, and a filter
// must run before a section shows its header.
const char *const kSectionNames[] = {"objects",          "abstractions",      "dsp code generator", "vorlen code generator",
                                     "vorlen abstractions", "sivo abstractions", "poly abstractions",  "pfft abstractions",
                                     "clippings",        "patchers",          "uvra",               "midi",
                                     "audio"};
constexpr int kSections = static_cast<int>(std::size(kSectionNames));

// One section of the list. `marked` must equal the number of items whose own mark is set, because
// it serves as the row count while the rows themselves are picked by those marks. `items` holds
// the objects until queryListForgetSections() frees them. `open` and `showall` live here, so boxes
// share them too.
struct Section {
    t_symbol *name = nullptr;
    long marked = 0;
    std::vector<t_obc_objectinfo *> items;
    bool open = false;
    bool showall = false;
};

std::vector<Section> &sections()
{
    // The list model hands out addresses of these elements as section handles, so they hold only
    // while the vector neither grows nor is cleared. makeSections() fills it in one go before the
    // first box is finished.
    static std::vector<Section> s;
    return s;
}

// `b` has to stay the first member: querylist_new casts the pointer from newBrowserBox straight to
// this type.
struct QueryListBox {
    BrowserBox b;
    t_symbol *fontname;
    t_symbol *selectedname;
    double scrollpos;
};

t_class *g_queryListClass = nullptr;

// The boxes a shared filter has to reach. querylist_new adds a box once it is finished and
// querylist_free takes it out before teardown begins.
std::vector<QueryListBox *> &boxes()
{
    static std::vector<QueryListBox *> live;
    return live;
}

void makeSections()
{
    // Later boxes find the sections filled and keep the current filter; after
    // queryListForgetSections() the next box queries again.
    if (!sections().empty())
        return;
    for (int i = 0; i < kSections; ++i) {
        Section s;
        s.name = gensym(kSectionNames[i]);
        auto *query = static_cast<t_object *>(object_new(gensym("nobox"), gensym("querykind"), s.name, nullptr, nullptr, nullptr));
        long count = 0;
        t_symbol **names = nullptr, **roles = nullptr;
        // A query counts as answered only when "get" returns 0. Otherwise the section is still
        // added, without items, so positions continue to match kSectionNames.
        const bool answered =
            query && reinterpret_cast<t_ptr_int>(object_method(query, gensym("get"), &count, &names, &roles)) == 0;
        for (long k = 0; answered && names && k < count; ++k) {
            // The index is the position in kSectionNames: 6 is "poly abstractions" and 7 is "pfft
            // abstractions", whose items get a fixed role whatever the query says. The others take
            // the role at the same index as their name, or an empty symbol if no roles came back.
            // Reordering the names means changing these two numbers.
            t_symbol *role = i == 7 ? gensym("pfft_patcher") : i == 6 ? gensym("poly_patcher") : roles ? roles[k] : gensym("");
            s.items.push_back(obc_objectinfo_new(names[k], role));
        }
        sysmem_freeptr(names);
        sysmem_freeptr(roles);
        if (query)
            object_free(query);
        sections().push_back(std::move(s));
    }
}

// Collects the marked items in stored order, so list row n is the nth marked item. With marks 1,
// 0, 1 on three items, row 1 is the third item.
std::vector<t_obc_objectinfo *> markedItems(const Section &s)
{
    std::vector<t_obc_objectinfo *> out;
    for (t_obc_objectinfo *item : s.items)
        if (item->marked)
            out.push_back(item);
    return out;
}

/* The filter: a test of a row's name against the text; an empty text marks every row. */
template <typename Test>
void mark(Test test)
{
    for (Section &s : sections()) {
        // The count is rebuilt from zero on each pass, adding 1 or 0 per item, which keeps it in
        // step with the marks.
        s.marked = 0;
        for (t_obc_objectinfo *item : s.items) {
            item->marked = test(item->name->s_name) ? 1 : 0;
            s.marked += item->marked;
        }
    }
}

// Answers the list's questions from the shared sections. The `void *` handles are the Section
// addresses given out by getSectionAtIndex(), and nothing is cached here, so a new filter shows as
// soon as the list asks again.
class QueryListModel : public ObjectRowsModel {
public:
    explicit QueryListModel(BoxPart &p) : part(p) {}
    int getNumSections() override { return static_cast<int>(sections().size()); }
    void *getSectionAtIndex(int i) override
    {
        return i >= 0 && i < static_cast<int>(sections().size()) ? &sections()[static_cast<size_t>(i)] : nullptr;
    }
    bool isSectionOpen(void *s) override { return section(s).open; }
    void sectionSetOpen(void *s, bool open) override { section(s).open = open; }
    bool sectionShowsAll(void *s) override { return section(s).showall; }
    void sectionSetShowsAll(void *s, bool all) override { section(s).showall = all; }
    // A section with no match hides its header as well; that includes the time before the first
    // filter, when the count is still 0.
    bool isSectionHeaderVisible(void *s) override { return section(s).marked != 0; }
    int getNumRowsForSection(void *s) override { return static_cast<int>(section(s).marked); }
    juce::String getSectionHeaderName(void *s) override { return juce::String::fromUTF8(section(s).name->s_name); }
    int getSectionDefaultShowingItemCount(void *) override { return 10; }
    void getSectionItem(void *s, int row, juce::Image &image, juce::String &text, juce::String &detail) override
    {
        t_obc_objectinfo *item = itemAt(s, row);
        describeItem(item, item ? queryListIconKind(item->dragrole) : nullptr, image, text, detail);
    }
    // A click takes the same path as a selection change, so clicking a row that is already
    // selected sets "selectedname" again.
    void sectionItemClicked(void *s, int row, const juce::MouseEvent &) override { selectedRowsChangedInSection(s, row); }
    void sectionItemDoubleClicked(void *s, int row, const juce::MouseEvent &) override
    {
        t_obc_objectinfo *item = itemAt(s, row);
        if (!item || !owner())
            return;
        // The notification carries the item object itself, not just its name, so a listener can
        // read its role too.
        object_notify(owner(), gensym("fakedrag"), &item->ob);
    }
    void selectedRowsChangedInSection(void *s, int row) override
    {
        if (t_obc_objectinfo *item = itemAt(s, row); item && owner())
            object_attr_setsym(owner(), gensym("selectedname"), item->name);
    }
    bool paintSectionHeader(void *s, juce::Graphics &g, int width, int height, bool selected) override
    {
        const Section &sec = section(s);
        // The number is the filtered count, not the section's total: with 4 matches in "clippings"
        // the title reads "clippings (4)".
        const juce::String title = juce::String::fromUTF8(sec.name->s_name) + " (" + juce::String(sec.marked) + ")";
        return paintTitledHeader(s, g, width, height, selected, title, sec.open, sec.open);
    }
    bool getTopIsSelectable() override { return false; }

private:
    static Section &section(void *s) { return *static_cast<Section *>(s); }
    t_obc_objectinfo *itemAt(void *s, int row) const
    {
        // Rebuilds the marked rows on each call, so the cost grows with the section's size. A row
        // outside the current count gives null, which the callers check for.
        const auto marked = markedItems(section(s));
        return row >= 0 && row < static_cast<int>(marked.size()) ? marked[static_cast<size_t>(row)] : nullptr;
    }
    // Read at the time of use, since the component is constructed without its box; it can be null,
    // hence the tests before notifying or setting the attribute.
    BrowserBox *owner() const { return part.owner; }
    BoxPart &part;
};

class QueryListComponent : public juce::Component, public BoxPart {
public:
    QueryListComponent() : model(*this), list("querylist", &model)
    {
        list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        list.setRowHeight(22);
        addAndMakeVisible(list);
    }
    void resized() override { list.setBounds(getLocalBounds()); }
    // Declared before `list`, which takes its address: members are built in this order and
    // destroyed in reverse, so the model outlives the list that points to it.
    QueryListModel model;
    toolkit::HierarchicalListBox list;
};

/* The sections are shared: a filter in one box changes what every box shows. */
void refresh(QueryListBox *)
{
    for (QueryListBox *box : boxes())
        for (juce::Component *c : browserBoxComponents(&box->b))
            if (auto *q = dynamic_cast<QueryListComponent *>(c)) {
                // The row counts have changed with the marks, so the list must reread them before
                // it is painted again.
                q->list.updateContent();
                q->list.repaint();
            }
}

juce::Component *makeQueryListComponent(BrowserBox *) { return new QueryListComponent; }
void applyQueryListComponent(BrowserBox *, juce::Component *) {}

std::string textOf(t_symbol *s) { return s ? s->s_name : ""; }

void querylist_contains(QueryListBox *x, t_symbol *text)
{
    const std::string t = textOf(text);
    // Case-sensitive match anywhere in the name: "cat" marks "concat", which the starts-with
    // filter would leave out.
    mark([&t](const char *name) { return t.empty() || std::strstr(name, t.c_str()); });
    refresh(x);
}

void querylist_startswith(QueryListBox *x, t_symbol *text)
{
    const std::string t = textOf(text);
    // Compares only as many characters as the text has. For an empty text that is zero characters,
    // which compare equal, so each row is marked without a special case.
    mark([&t](const char *name) { return std::strncmp(name, t.c_str(), t.size()) == 0; });
    refresh(x);
}

// Hands back a newly allocated array of the names in section order, taken from the table rather
// than the sections. Nothing here keeps the pointer. If allocation fails the caller gets a count
// of 0 and a null array; if either output pointer is null, neither is written.
void querylist_getcategories(QueryListBox *, long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    auto **out = reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * kSections));
    *count = out ? kSections : 0;
    for (int i = 0; out && i < kSections; ++i)
        out[i] = gensym(kSectionNames[i]);
    *names = out;
}

void querylist_scrolltocategory(QueryListBox *x, t_symbol *name)
{
    for (Section &s : sections())
        if (s.name == name)
            for (juce::Component *c : browserBoxComponents(&x->b))
                if (auto *q = dynamic_cast<QueryListComponent *>(c))
                    q->list.scrollToSectionHeader(&s);
}

void querylist_newpatcherview(QueryListBox *x, t_object *view)
{
    // Once the view has its component, the empty prefix marks everything so that the sections
    // appear. As the marks are shared, this also clears a filter set through another box.
    if (giveViewComponent(&x->b, view))
        querylist_startswith(x, gensym(""));
}

void querylist_nothing(QueryListBox *, t_object *) {}

t_zov_err querylist_notify(QueryListBox *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->b.box, s, msg, sender, data);
}

void *querylist_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<QueryListBox *>(newBrowserBox(g_queryListClass, argc, argv, &makeQueryListComponent, &applyQueryListComponent, &d));
    if (!x)
        return nullptr;
    // The sections must exist before the box is finished and listed, since views and filters read
    // them.
    makeSections();
    x->selectedname = gensym("");
    finishBrowserBox(&x->b, d);
    boxes().push_back(x);
    return x;
}

void querylist_free(QueryListBox *x)
{
    // Taken out first, so that a refresh can't reach a box whose components are being torn down.
    boxes().erase(std::remove(boxes().begin(), boxes().end(), x), boxes().end());
    freeBrowserBox(&x->b);
}

} // namespace

// Maps a role to the kind used for the row's icon: the pfft and poly roles share the "patcher"
// icon, while the item keeps its own role. A null role becomes the empty symbol.
t_symbol *queryListIconKind(t_symbol *role)
{
    if (role == gensym("pfft_patcher") || role == gensym("poly_patcher"))
        return gensym("patcher");
    return role ? role : gensym("");
}

// Reports the filter's present result, including sections with no marked rows, whose list is then
// empty.
std::vector<QueryListSection> queryListSections()
{
    std::vector<QueryListSection> out;
    for (const Section &s : sections()) {
        QueryListSection q{s.name->s_name, s.marked, {}};
        for (t_obc_objectinfo *item : markedItems(s))
            q.marked.push_back({item->name->s_name, item->dragrole ? item->dragrole->s_name : ""});
        out.push_back(q);
    }
    return out;
}

void queryListForgetSections()
{
    // The vector holds plain pointers, so clearing it alone would leak the items; they are freed
    // one by one first.
    for (Section &s : sections())
        for (t_obc_objectinfo *item : s.items)
            object_free(item);
    sections().clear();
}

void querylist_initclass()
{
    // The class pointer is set only at the end, so a repeated call does nothing after a success
    // but tries again after a failed creation.
    if (g_queryListClass)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("querylist", zov::asMethod(&querylist_new),
                                                   zov::asMethod(&querylist_free), sizeof(QueryListBox), 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&querylist_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&querylist_newpatcherview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    // These view messages are accepted without effect; only "newpatcherview" has work to do.
    for (const char *name : {"freepatcherview", "patcherview_vis", "patcherview_invis"})
        class_addmethod(c, zov::asMethod(&querylist_nothing), name, ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&querylist_contains), "perform_filter_contains", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&querylist_startswith), "perform_filter_startswith", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&querylist_getcategories), "getcategories", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&querylist_scrolltocategory), "scrolltocategory", ATOM_SYMBOL, 0);
    addBoxAttribute(c, "fontname", "symbol", offsetof(QueryListBox, fontname));
    addBoxAttribute(c, "selectedname", "symbol", offsetof(QueryListBox, selectedname));
    addBoxAttribute(c, "scrollpos", "float64", offsetof(QueryListBox, scrollpos), "0");
    class_register(gensym("box"), c);
    g_queryListClass = c;
}

} // namespace zov::browserui
