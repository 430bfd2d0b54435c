/* The calendar of recent files. The data model keeps copies of the calendar's events by
   bucket, each event once (the first bucket, in order, that holds its time in seconds); it is
   refilled whenever the calendar says "modified". Dates are local, counted back from now in
   whole days of 86,400 seconds, so any time the system's calendar can express (1970, 2100)
   falls in a bucket or in none. */
#include "toolkit/boxes/calendarstream.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "box/boxaccessors.h"
#include "data/dictionaryattributes.h"
#include "files/localizedlabels.h"
#include "files/recentfiles.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/liveobjects.h"
#include "object/registration.h"
#include "toolkit/boxes/boxmaking.h"
#include "zov/pathnames.h"

namespace zov::toolkitboxes {

namespace {

// Until setCalendarSeams puts other functions in, every bucket counts 0 events.
CalendarSeams g_calendarSeams{[](t_object *, t_symbol *) -> long { return 0; },
                              [](t_object *, t_symbol *, long, CalendarEvent *) { return false; }};
// Shared by all calendar streams: a "size" sent to one of them sets the height for the rest too.
double g_itemHeight = 24;

// The order matters twice: for the first eight the index is the number of days ago, and an event
// offered by several buckets goes to the first of them.
const char *const kBuckets[CALENDARSTREAM_BUCKETS] = {"today",    "yesterday", "2daysago",   "3daysago",
                                                      "4daysago", "5daysago",  "6daysago",   "7daysago",
                                                      "last2weeks", "last30days", "morethan30days"};

} // namespace

void setCalendarSeams(const CalendarSeams &seams)
{
    if (seams.numItemsInRange)
        g_calendarSeams.numItemsInRange = seams.numItemsInRange;
    if (seams.nthItemInRange)
        g_calendarSeams.nthItemInRange = seams.nthItemInRange;
}

t_symbol *calendarBucket(long index)
{
    return index >= 0 && index < CALENDARSTREAM_BUCKETS ? gensym(kBuckets[index]) : nullptr;
}

// Lists the dates a bucket covers, newest first, as k days before now. On 20 January "last2weeks"
// runs from k = 7 to 13, which is 13 January back to 7 January. A bucket without a range here,
// such as "morethan30days", leaves first at -1, so the loop never starts and the list is empty.
std::vector<std::string> calendarBucketDates(t_symbol *bucket, std::time_t now)
{
    long first = -1, last = -1;
    for (long i = 0; i < 8; ++i)
        if (bucket == calendarBucket(i))
            first = last = i;
    if (bucket == gensym("last2weeks"))
        first = 7, last = 13;
    else if (bucket == gensym("last30days"))
        first = 14, last = 29;
    std::vector<std::string> dates;
    for (long k = first; k >= 0 && k <= last; ++k) {
        const std::time_t t = now - static_cast<std::time_t>(k) * 86400;
        std::tm local{};
        if (!localtime_r(&t, &local))
            continue;
        char key[32];
        std::snprintf(key, sizeof key, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        dates.emplace_back(key);
    }
    return dates;
}

double calendarItemHeight() { return g_itemHeight; }

// Packs the first four characters, the first one highest, and pads with spaces: "ab" gives
// 0x61622020 and a null type 0x20202020. The unsigned cast keeps a byte above 127 from setting the
// higher bits.
uint32_t fourCharType(t_symbol *type)
{
    uint32_t code = 0;
    const char *s = type ? type->s_name : "";
    for (int i = 0; i < 4; ++i)
        code = code << 8 | static_cast<unsigned char>(*s ? *s++ : ' ');
    return code;
}

} // namespace zov::toolkitboxes

using namespace zov::toolkitboxes;

namespace {

// ob has to stay first, as pointers to it are cast to the whole struct. buckets is a pointer
// because object_alloc runs no C++ constructors; modelNew makes the array and modelFree deletes
// it.
struct DataModel {
    t_object ob;
    t_object *calendar;
    t_object *owner;
    std::vector<CalendarEvent> *buckets; /* CALENDARSTREAM_BUCKETS lists */
};

// box has to stay first, as box pointers are cast to this struct. component turns null by itself
// when the component is deleted, so "size" and "refresh" test it before use. model belongs to the
// box and is freed with it.
struct CalendarStream {
    t_jbox box;
    CalendarStreamHeaderItem *root;
    juce::Component::SafePointer<CalendarStreamComponent> component;
    DataModel *model;
    t_symbol *dragrole;
    t_symbol *name;
    t_object *view;
    t_object *calendar;
    t_jrgba stripe1;
    t_jrgba stripe2;
};

t_class *g_box = nullptr;
t_class *g_model = nullptr;

// An unknown bucket gives 0, the index of "today", so the result can always index the buckets.
long bucketIndex(t_symbol *bucket)
{
    for (long i = 0; i < CALENDARSTREAM_BUCKETS; ++i)
        if (calendarBucket(i) == bucket)
            return i;
    return 0;
}

// The pointer leads into the bucket's list and holds only until calendarstream_datamodel_update
// clears it; an index outside the list gives null.
const CalendarEvent *eventAt(DataModel *x, t_symbol *bucket, t_atom_long index)
{
    const std::vector<CalendarEvent> &list = x->buckets[bucketIndex(bucket)];
    return index >= 0 && index < static_cast<t_atom_long>(list.size()) ? &list[static_cast<size_t>(index)] : nullptr;
}

t_atom_long modelNumCategories(DataModel *) { return CALENDARSTREAM_BUCKETS; }
t_symbol *modelCategoryReference(DataModel *, t_atom_long index) { return calendarBucket(index); }
t_atom_long modelNumItems(DataModel *x, t_symbol *bucket)
{
    return static_cast<t_atom_long>(x->buckets[bucketIndex(bucket)].size());
}

// The kind is both returned and written out. A row without an event gives null throughout, which
// CalendarItem::paintItem takes as nothing to draw.
t_symbol *modelItem(DataModel *x, t_symbol *bucket, t_atom_long index, t_symbol **text, t_symbol **kind)
{
    const CalendarEvent *e = eventAt(x, bucket, index);
    if (text)
        *text = e ? gensym(e->name.c_str()) : nullptr;
    if (kind)
        *kind = e ? e->kind : nullptr;
    return e ? e->kind : nullptr;
}

// The bucket's own name is set first and stays when the lookup among the "datenames" finds
// nothing.
void modelHeaderName(DataModel *, t_symbol *bucket, const char **text)
{
    if (!text)
        return;
    *text = bucket ? bucket->s_name : "";
    const char *found = nullptr;
    if (bucket && localize_lookupstring(gensym("datenames"), bucket, &found) == ZOV_ERR_NONE && found)
        *text = found;
}

void modelHeaderIcon(DataModel *, const char **text)
{
    if (text)
        *text = "";
}

void modelNothing(DataModel *, t_symbol *, t_atom_long) {}

// Splits the stored full path into the path id and file name that recent_openfile takes. An event
// without a path, or one whose path cannot be resolved, opens nothing.
void modelDoubleClicked(DataModel *x, t_symbol *bucket, t_atom_long index)
{
    const CalendarEvent *e = eventAt(x, bucket, index);
    if (!e || e->path.empty())
        return;
    short path = 0;
    char file[MAX_PATH_CHARS] = {};
    if (path_frompathname(e->path.c_str(), &path, file) != 0)
        return;
    recent_openfile(file, path, fourCharType(e->type));
}

t_atom_long modelDragDescription(DataModel *, t_symbol *, t_atom_long, t_symbol **, t_symbol **) { return 0; }

// A calendar that is being freed is forgotten at once, so that modelFree does not detach from it;
// the copied events stay until the next update. On "modified" the buckets are refilled before the
// owner is told, because its refresh builds the rows from them.
t_zov_err modelNotify(DataModel *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (sender == x->calendar && (msg == gensym("free") || msg == gensym("willfree"))) {
        x->calendar = nullptr;
        return ZOV_ERR_NONE;
    }
    if (sender == x->calendar && msg == gensym("modified")) {
        calendarstream_datamodel_update(&x->ob);
        if (x->owner)
            object_method(x->owner, gensym("refresh"));
    }
    return ZOV_ERR_NONE;
}

void *modelNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<DataModel *>(object_alloc(g_model));
    if (!x)
        return nullptr;
    // The owner comes as the object argument that calendarstream_datamodel_new passes; without one
    // the model still fills its buckets but has nothing to refresh.
    x->owner = argc > 0 && atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    x->buckets = new std::vector<CalendarEvent>[CALENDARSTREAM_BUCKETS];
    /* Whatever is bound to the name, only a live object is asked for events. */
    auto *bound = static_cast<t_object *>(gensym("##calhack##")->s_thing);
    x->calendar = bound && zov::live_object_contains(bound) ? bound : nullptr;
    // Attached so that the calendar's "modified" and "free" reach modelNotify. The update below
    // makes the first fill without waiting for a message.
    if (x->calendar)
        object_attach_byptr_register(x, x->calendar, gensym("nobox"));
    calendarstream_datamodel_update(&x->ob);
    return x;
}

void modelFree(DataModel *x)
{
    if (x->calendar)
        object_detach_byptr(x, x->calendar);
    delete[] x->buckets;
}

CalendarStream *streamOf(t_object *box) { return reinterpret_cast<CalendarStream *>(box); }

// Makes the component for a view and offers it. A component that still has no parent was not
// taken, so it is deleted here and the box keeps nothing of it.
void streamNewView(CalendarStream *x, t_object *view)
{
    auto *c = new CalendarStreamComponent(&x->box.b_ob, view, &x->model->ob);
    c->setVisible(true);
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    if (!c->getParentComponent()) {
        delete c;
        return;
    }
    x->component = c;
    x->root = c->getRoot();
}

void streamNothing(CalendarStream *, t_object *) {}

void streamVis(CalendarStream *x, t_object *view) { attachToView(&x->box.b_ob, &x->view, view); }
void streamInvis(CalendarStream *x, t_object *view) { detachFromView(&x->box.b_ob, &x->view, view); }

// NaN, infinite, zero and negative heights are ignored. treeHasChanged makes the tree ask its rows
// for their heights again.
void streamSize(CalendarStream *x, double height)
{
    if (!std::isfinite(height) || height <= 0)
        return;
    g_itemHeight = height;
    if (CalendarStreamComponent *c = x->component.getComponent())
        c->getRoot()->treeHasChanged();
    jbox_redraw(&x->box);
}

// Rebuilds the rows from the buckets as they are and does not ask the calendar again; the model
// sends "refresh" after its own update.
void streamRefresh(CalendarStream *x)
{
    if (CalendarStreamComponent *c = x->component.getComponent())
        c->regenerateTree();
    jbox_redraw(&x->box);
}

void streamGetName(CalendarStream *x, t_symbol **name)
{
    if (name)
        *name = x->name;
}

void streamSetName(CalendarStream *x, t_symbol *name) { x->name = name ? name : gensym(""); }

t_zov_err streamNotify(CalendarStream *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    forgetFreedView(&x->view, sender, msg);
    return jbox_notify(&x->box, s, msg, sender, data);
}

void addStripe(t_class *c, const char *name, long offset)
{
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, zov::asMethod(&jgraphics_attr_setrgba),
                                           0, offset));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
}

} // namespace

namespace zov::toolkitboxes {

// Runs from a lighter stripe1 at the top to a darker stripe2 at the bottom. The row and its
// open/close button both use it, so the band looks the same across them.
void CalendarStreamHeaderItem::paintBackground(juce::Graphics &g, juce::Rectangle<float> area) const
{
    t_jrgba top{}, bottom{};
    const t_jrgba s1 = component->stripe(1), s2 = component->stripe(2);
    jgraphics_jrgba_brighter(&top, &s1, 0.1);
    jgraphics_jrgba_darker(&bottom, &s2, 0.1);
    g.setGradientFill(juce::ColourGradient(juce_color_from_jrgba(&top), 0, area.getY(), juce_color_from_jrgba(&bottom), 0,
                                           area.getBottom(), false));
    g.fillRect(area);
}

// The hidden root has no bucket and paints nothing. The name comes from calling modelHeaderName
// directly, so the component's model has to be a DataModel and not just any object that answers
// the messages.
void CalendarStreamHeaderItem::paintItem(juce::Graphics &g, int width, int height)
{
    if (root)
        return;
    paintBackground(g, {0, 0, static_cast<float>(width), static_cast<float>(height)});
    const char *text = "";
    modelHeaderName(reinterpret_cast<DataModel *>(component->model), bucket, &text);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(15.0f, juce::Font::bold));
    g.drawText(juce::String::fromUTF8(text), 4, 0, width - 4, height - 1, juce::Justification::centredLeft, true);
}

// The triangle points down when open and right when closed. It is built from the area's height
// alone and then moved to the area's corner.
void CalendarStreamHeaderItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour,
                                                    bool)
{
    paintBackground(g, area);
    const float m = area.getHeight() / 2;
    juce::Path p;
    if (isOpen())
        p.addTriangle(9, m - 4, 13.5f, m + 4, 18, m - 4);
    else
        p.addTriangle(10, m - 4.5f, 17, m, 10, m + 4.5f);
    g.setColour(juce::Colours::white);
    g.fillPath(p, juce::AffineTransform::translation(area.getX(), area.getY()));
}

// The model class registered below has no "headeritemselected", so zgetfn finds none and nothing
// is sent; the test allows for a model that has one.
void CalendarStreamHeaderItem::itemSelectionChanged(bool isNowSelected)
{
    if (isNowSelected && zgetfn(component->model, gensym("headeritemselected")))
        object_method(component->model, gensym("headeritemselected"), bucket);
}

int CalendarItem::getItemHeight() const { return static_cast<int>(std::lround(calendarItemHeight())); }

void CalendarItem::paintItem(juce::Graphics &g, int width, int height)
{
    t_symbol *text = nullptr, *kind = nullptr;
    modelItem(reinterpret_cast<DataModel *>(component->model), bucket, index, &text, &kind);
    // A row can outlive its event between an update of the model and the rebuilding of the tree;
    // it then paints nothing.
    if (!text)
        return;
    // index counts within the bucket, so each bucket starts again with stripe1; the selection
    // colour replaces either stripe.
    t_jrgba background = component->stripe(index % 2 ? 2 : 1);
    if (isSelected())
        jcolor_getcolor(gensym("inspector_selectedrow"), &background, nullptr);
    g.fillAll(juce_color_from_jrgba(&background));
    // The kind's icon ("file" without one) is drawn at (12, 4) once file kinds have pictures.
    g.setColour(juce::Colour(233, 233, 233));
    g.setFont(juce::Font(13.0f));
    g.drawText(juce::String::fromUTF8(text->s_name), 32, 0, width - 32, height, juce::Justification::centredLeft, true);
}

void CalendarItem::itemClicked(const juce::MouseEvent &)
{
    object_method(component->model, gensym("categoryitemclicked"), bucket, static_cast<t_atom_long>(index));
}

void CalendarItem::itemDoubleClicked(const juce::MouseEvent &)
{
    object_method(component->model, gensym("categoryitemdoubleclicked"), bucket, static_cast<t_atom_long>(index));
}

// A deselected row is reported as a null bucket with index 0.
void CalendarItem::itemSelectionChanged(bool isNowSelected)
{
    // Told to a data model that listens ("categoryitemselected"); this one does not.
    if (zgetfn(component->model, gensym("categoryitemselected")))
        object_method(component->model, gensym("categoryitemselected"), isNowSelected ? bucket : nullptr,
                      static_cast<t_atom_long>(isNowSelected ? index : 0));
}

juce::String CalendarItem::getTooltip() { return {}; }

juce::var CalendarItem::getDragSourceDescription()
{
    // The data model answers 0 to "getdragdescription": rows cannot be dragged.
    return {};
}

// The root is hidden, so that the date headers form the top level, and opened, since rows under a
// closed item do not show. The rows are built last, once the tree is set up.
CalendarStreamComponent::CalendarStreamComponent(t_object *b, t_object *v, t_object *m)
    : box(b), view(v), model(m), root(std::make_unique<CalendarStreamHeaderItem>(this, nullptr, 0, true))
{
    tree.setIndentSize(0);
    tree.setDefaultOpenness(true);
    tree.setRootItem(root.get());
    tree.setRootItemVisible(false);
    tree.setMultiSelectEnabled(false);
    tree.setColour(juce::TreeView::backgroundColourId, juce::Colours::steelblue);
    addAndMakeVisible(tree);
    root->setOpen(true);
    regenerateTree();
}

// The tree does not own its root item, so it lets go of it before the root is destroyed.
CalendarStreamComponent::~CalendarStreamComponent() { tree.setRootItem(nullptr); }

t_jrgba CalendarStreamComponent::stripe(int which) const
{
    const CalendarStream *x = streamOf(box);
    return which == 1 ? x->stripe1 : x->stripe2;
}

// Deletes the old rows and builds new ones. Empty buckets get no header, and row counts only the
// headers made: with 3 events under "today" and 1 under "last30days" the headers are rows 0 and 1,
// with 3 and 1 items below them. Items passed to addSubItem belong to their parent.
void CalendarStreamComponent::regenerateTree()
{
    root->clearSubItems();
    auto *m = reinterpret_cast<DataModel *>(model);
    const t_atom_long count = modelNumCategories(m);
    int row = 0;
    for (t_atom_long i = 0; i < count; ++i) {
        t_symbol *bucket = modelCategoryReference(m, i);
        const t_atom_long events = modelNumItems(m, bucket);
        if (events <= 0)
            continue;
        auto *header = new CalendarStreamHeaderItem(this, bucket, row++, false);
        root->addSubItem(header);
        for (t_atom_long e = 0; e < events; ++e)
            header->addSubItem(new CalendarItem(this, bucket, static_cast<int>(e)));
    }
    root->treeHasChanged();
}

} // namespace zov::toolkitboxes

extern "C" {

// Finds the class by name under "nobox", so calendarstream_initclass has to have run. The owner
// travels to modelNew as an object atom.
t_object *calendarstream_datamodel_new(t_object *owner)
{
    t_atom a = zov::objectAtom(owner);
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("calendarstream_datamodel"), 1, &a));
}

void calendarstream_datamodel_update(t_object *o)
{
    auto *x = reinterpret_cast<DataModel *>(o);
    if (!x)
        return;
    // Holds the times already taken across all the buckets. The lists are cleared even without a
    // calendar, so the model then ends up empty.
    std::set<t_atom_long> listed;
    for (long b = 0; b < CALENDARSTREAM_BUCKETS; ++b) {
        std::vector<CalendarEvent> &list = x->buckets[b];
        list.clear();
        if (!x->calendar)
            continue;
        t_symbol *bucket = calendarBucket(b);
        const long count = g_calendarSeams.numItemsInRange(x->calendar, bucket);
        for (long n = 0; n < count; ++n) {
            CalendarEvent e;
            // The fetch is tested first, so a failed one records no time. An event 7 days old that
            // is offered for both "7daysago" and "last2weeks" stays in the first, as its second
            // insert reports false.
            if (g_calendarSeams.nthItemInRange(x->calendar, bucket, n, &e) && listed.insert(e.time).second)
                list.push_back(std::move(e));
        }
    }
}

void *calendarstream_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<CalendarStream *>(zov::toolkitboxes::newWidgetBox(g_box, argc, argv, &d, 67));
    if (!x)
        return nullptr;
    // Built in place, as object_alloc runs no C++ constructors, and before the model is made: from
    // then on the calendar can cause a "refresh", which reads component.
    new (&x->component) juce::Component::SafePointer<CalendarStreamComponent>();
    x->root = nullptr;
    x->view = nullptr;
    x->calendar = nullptr;
    // Set before attr_dictionary_process, so that colours saved in the box's dictionary replace
    // them.
    x->stripe1 = {0.25, 0.27, 0.3, 1};
    x->stripe2 = {0.2, 0.22, 0.25, 1};
    x->model = reinterpret_cast<DataModel *>(calendarstream_datamodel_new(&x->box.b_ob));
    attr_dictionary_process(x, d);
    x->dragrole = x->name = gensym("");
    jbox_ready(&x->box);
    return x;
}

// Undoes calendarstream_new: the view is left, the model freed, and the safe pointer destroyed by
// hand before jbox_free ends the box.
void calendarstream_free(t_object *o)
{
    CalendarStream *x = streamOf(o);
    if (x->view)
        object_detach_byptr(x, x->view);
    if (x->model)
        object_free(x->model);
    x->component.~SafePointer();
    jbox_free(&x->box);
}

// Registers the model class before the box class, as each new box makes a model at once. The two
// constructors allocate from g_model and g_box; g_box also marks the work as done, so a later call
// returns straight away.
void calendarstream_initclass(void)
{
    if (g_box)
        return;
    t_class *m = class_new("calendarstream_datamodel", zov::asMethod(&modelNew), zov::asMethod(&modelFree),
                           sizeof(DataModel), nullptr, ATOM_VARLIST, 0);
    class_addmethod(m, zov::asMethod(&modelNumCategories), "getnumcategories", ATOM_NOTCALLABLE, 0);
    class_addmethod(m, zov::asMethod(&modelCategoryReference), "getcategoryreference", ATOM_NOTCALLABLE, 0);
    class_addmethod(m, zov::asMethod(&modelNumItems), "getnumitemsforcategory", ATOM_NOTCALLABLE, 0);
    class_addmethod(m, zov::asMethod(&modelItem), "getitemincategory", ATOM_NOTCALLABLE, 0);
    class_addmethod(m, zov::asMethod(&modelHeaderName), "getcategoryheadername", ATOM_NOTCALLABLE, 0);
    class_addmethod(m, zov::asMethod(&modelHeaderIcon), "getcategoryheadericon", ATOM_NOTCALLABLE, 0);
    class_addmethod(m, zov::asMethod(&modelNothing), "categoryitemclicked", ATOM_NOTCALLABLE, 0);
    class_addmethod(m, zov::asMethod(&modelDoubleClicked), "categoryitemdoubleclicked", ATOM_NOTCALLABLE, 0);
    class_addmethod(m, zov::asMethod(&modelDragDescription), "getdragdescription", ATOM_NOTCALLABLE, 0);
    class_addmethod(m, zov::asMethod(&modelNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), m);
    g_model = m;

    t_class *c = zov::toolkitboxes::newWidgetClass("calendarstream", zov::asMethod(&calendarstream_new),
                                                   zov::asMethod(&calendarstream_free), sizeof(CalendarStream), 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&streamNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&streamVis), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&streamInvis), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&streamNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&streamNothing), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&streamSize), "size", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&streamRefresh), "refresh", 0);
    class_addmethod(c, zov::asMethod(&streamGetName), "getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&streamSetName), "setname", ATOM_SYMBOL, 0);
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(CalendarStream, dragrole))));
    addStripe(c, "stripe1", static_cast<long>(offsetof(CalendarStream, stripe1)));
    addStripe(c, "stripe2", static_cast<long>(offsetof(CalendarStream, stripe2)));
    class_addattr(c, attr_offset_new("calendar", gensym("object"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(CalendarStream, calendar))));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
    class_register(gensym("box"), c);
    g_box = c;
}

} // extern "C"
