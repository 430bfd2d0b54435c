/* The dictionary view: its tree, its rows and the box class.

   The rows hold copies of what they show (numbers, symbols, duplicated atom arrays and the
   text of other objects), never a pointer into the dictionary, so a dictionary changed or freed
   under a tree leaves the tree paintable until it is rebuilt. The box reaches its component
   through a safe pointer: the view owns the component, and a rebuild after the view went
   reaches nothing. A looked-up dictionary holds one reference; a borrowed one is only attached
   to, so that its "free" makes the box forget it. */
#include "toolkit/boxes/dictview.h"

#include <cstddef>
#include <new>
#include <string>

#include "box/boxaccessors.h"
#include "box/style.h"
#include "graphics/jgraphics.h"
#include "kernel/atomarray.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "data/dictionaryattributes.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/objectstore.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "objects/dictobj.h"
#include "time/deferred.h"
#include "toolkit/boxes/boxmaking.h"
#include "zov/atomformats.h"
#include "zov/patcher.h"
#include "zov/stringobject.h"

namespace zov::toolkitboxes {

namespace {

// Measuring and painting both take their fonts from here. LeafItem places its value by the
// measured width of its label, so the two have to agree.
juce::Font dictViewFont(bool bold)
{
    t_symbol *name = systemfontsym();
    return juce::Font(name ? juce::String::fromUTF8(name->s_name) : juce::String(), 13.0f,
                      bold ? juce::Font::bold : juce::Font::plain);
}

juce::Colour dictViewColour(const t_jrgba &c) { return juce_color_from_jrgba(const_cast<t_jrgba *>(&c)); }

/* The text of atoms (one line, blanks between), cut for painting. */
std::string dictViewAtomsText(long ac, t_atom *av)
{
    // Size zero and a null pointer ask atom_gettext to allocate the text itself. The buffer is
    // therefore freed below whether or not the call succeeded.
    long size = 0;
    char *text = nullptr;
    std::string out;
    if (ac > 0 && atom_gettext(ac, av, &size, &text, 0) == ZOV_ERR_NONE && text)
        out = text;
    if (text)
        sysmem_freeptr(text);
    // Long arrays would otherwise be measured and laid out in full at each paint.
    return cutUtf8(out, kDictViewMaxText);
}

// The byte length is passed along, so the conversion doesn't depend on a terminating null.
juce::String dictViewText(const std::string &s) { return juce::String::fromUTF8(s.data(), static_cast<int>(s.size())); }

// Symbols are unique per name, so comparing pointers compares names. A null object is of no class.
bool isClass(t_object *o, const char *name) { return o && object_classname(o) == gensym(name); }

// Turns a placeholder or a string object's text into a symbol atom, which a LeafItem can copy
// without owning anything that needs freeing.
t_atom symbolValue(const std::string &text)
{
    t_atom a;
    atom_setsym(&a, gensym(text.c_str()));
    return a;
}

// An object without a class name gives an empty text. The limit counts bytes, as in cutUtf8.
std::string className(t_object *o, size_t limit)
{
    t_symbol *name = o ? object_classname(o) : nullptr;
    return cutUtf8(name ? name->s_name : "", limit);
}

// Declared early because the three functions call one another: a dictionary may hold arrays, and
// arrays may hold dictionaries. The depth they pass along is what ends the recursion, even for a
// dictionary that contains itself.
void addDictionary(t_dict_view *x, juce::TreeViewItem *branch, t_dictionary *d, int depth);

/* A nested dictionary under a name: a branch filled from it, or "<...>" past the depth shown. */
void addNested(t_dict_view *x, juce::TreeViewItem *parent, const juce::String &name, t_dictionary *d, int depth)
{
    // The shown dictionary is depth 0, and each one nested directly in another adds one. A
    // dictionary inside an array adds two, one for the array and one for itself.
    if (depth >= kDictViewMaxDepth) {
        parent->addSubItem(new LeafItem(x, name, symbolValue("<...>")));
        return;
    }
    auto *branch = new BranchItem(x, name);
    // The parent owns the branch before it is filled, so a dictionary whose keys can't be read
    // simply leaves an empty branch behind.
    parent->addSubItem(branch);
    addDictionary(x, branch, d, depth + 1);
}

// An array of numbers and symbols becomes a single row with all its values, while one object among
// them makes it a branch with a row per element. So 1 2.5 foo under "a" shows as "a: 1 2.5 foo",
// but 1 and a dictionary show as "a (2)" with rows 1 and 2 below.
void addArray(t_dict_view *x, juce::TreeViewItem *parent, const juce::String &name, t_atomarray *array, int depth)
{
    long ac = 0;
    t_atom *av = nullptr;
    // The atoms still belong to the array, so they are neither freed nor kept; rows copy what they
    // need. An empty array leaves the count at 0 and takes the single-row path.
    atomarray_getatoms(array, &ac, &av);
    bool objects = false;
    for (long i = 0; i < ac && !objects; ++i)
        objects = atom_gettype(av + i) == ATOM_OBJECT;
    if (!objects) {
        // Passing the array itself is enough, as the LeafItem makes its own duplicate.
        t_atom a;
        atom_setobj(&a, array);
        parent->addSubItem(new LeafItem(x, name, a));
        return;
    }
    // Tested only for arrays with objects in them. A flat array opens no further level, so it is
    // shown in full even at the depth limit.
    if (depth >= kDictViewMaxDepth) {
        parent->addSubItem(new LeafItem(x, name, symbolValue("<...>")));
        return;
    }
    auto *branch = new BranchItem(x, name, ac);
    parent->addSubItem(branch);
    for (long i = 0; i < ac; ++i) {
        // Rows count from 1, so element 0 is labelled "1".
        const juce::String number(static_cast<juce::int64>(i + 1));
        t_atom *a = av + i;
        switch (atom_gettype(a)) {
        case ATOM_LONG:
        case ATOM_FLOAT:
        case ATOM_SYMBOL:
            branch->addSubItem(new LeafItem(x, number, *a));
            break;
        case ATOM_OBJECT: {
            auto *o = static_cast<t_object *>(atom_getobj(a));
            // An object atom may hold a null pointer, which gets its own placeholder before any
            // class is asked for.
            if (!o)
                branch->addSubItem(new LeafItem(x, number, symbolValue("<empty>")));
            else if (isClass(o, "dictionary"))
                addNested(x, branch, number, reinterpret_cast<t_dictionary *>(o), depth + 1);
            else if (isClass(o, "atomarray"))
                addArray(x, branch, number, reinterpret_cast<t_atomarray *>(o), depth + 1);
            else if (isClass(o, "string")) {
                // The text is cut to 255 bytes and kept as a symbol, so the row doesn't depend on
                // the string object.
                const char *text = string_getptr(reinterpret_cast<t_string *>(o));
                branch->addSubItem(new LeafItem(x, number, symbolValue(cutUtf8(text ? text : "", 255))));
            } else
                branch->addSubItem(new LeafItem(x, number, symbolValue("<" + className(o, 255) + ">")));
            break;
        }
        // An element of another type gets no row, but its position still counts: if the second of
        // three is passed over, the rows read 1 and 3, under a branch that says (3).
        default:
            break;
        }
    }
}

// Adds one row or branch per key, in the order the key list gives. The dictionary is only read
// during the call, and nothing added to the branch points back into it.
void addDictionary(t_dict_view *x, juce::TreeViewItem *branch, t_dictionary *d, int depth)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &count, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        t_atom value{};
        // A key whose value can't be read is passed over and the others still appear.
        if (dictionary_getatom(d, keys[i], &value) != ZOV_ERR_NONE)
            continue;
        const juce::String name = juce::String::fromUTF8(keys[i]->s_name);
        const long type = atom_gettype(&value);
        // These atoms hold their value in themselves, or point to a shared symbol, so a plain copy
        // is enough.
        if (type == ATOM_LONG || type == ATOM_FLOAT || type == ATOM_SYMBOL) {
            branch->addSubItem(new LeafItem(x, name, value));
            continue;
        }
        // Types that are neither plain values nor objects give null here, which matches no class
        // and ends in the warning, with an empty class name.
        auto *o = type == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(&value)) : nullptr;
        if (isClass(o, "dictionary"))
            addNested(x, branch, name, reinterpret_cast<t_dictionary *>(o), depth);
        else if (isClass(o, "atomarray"))
            addArray(x, branch, name, reinterpret_cast<t_atomarray *>(o), depth);
        else
            object_warn(&x->d_box.b_ob, "unknown dictionary element type %s", className(o, 255).c_str());
    }
    // The list was allocated by the call that filled it. Both the count and the pointer are needed
    // to release it.
    if (keys)
        dictionary_freekeys(d, count, keys);
}

} // namespace

// Cuts to at most "limit" bytes without splitting a character, so the result may be a little
// shorter. In "aé", bytes 61 C3 A9, a limit of 2 would split the é: the byte at 2 is A9, a
// continuation, so the end moves back to 1, where C3 starts a character, and "a" is returned.
std::string cutUtf8(const std::string &text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    // The text is longer than the limit here, so reading the byte at this index stays within it.
    size_t end = limit;
    // Back over continuation bytes to the start of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// A count of 0 leaves the name bare, as for dictionaries; an array "list" with 3 elements reads
// "list (3)".
BranchItem::BranchItem(t_dict_view *v, const juce::String &n, long count)
    : view(v), name(count != 0 ? n + " (" + juce::String(static_cast<juce::int64>(count)) + ")" : n)
{
    setLinesDrawnForSubItems(false);
    // Lets paintItem draw left of the row's own origin, which the full-width stripe needs.
    setDrawsInLeftMargin(true);
}

void BranchItem::paintItem(juce::Graphics &g, int width, int height)
{
    const t_jrgba &fill = getRowNumberInTree() % 2 ? view->d_bgcolor : view->d_stripecolor;
    // Painting starts at the row's own left edge, so the stripe begins at a negative x to cover
    // the indentation and the column of the triangle. With an indent of 48 and a step of 24 it
    // starts at -72 and is 72 wider, so the right edge stays at the given width.
    const int indent = getItemPosition(false).getX();
    // A row outside a tree view has no indent step to ask for.
    const int treeIndent = getOwnerView() ? getOwnerView()->getIndentSize() : 0;
    g.setColour(dictViewColour(fill));
    g.fillRect(-(indent + treeIndent), 0, width + indent + treeIndent, height);
    g.setColour(dictViewColour(view->d_textcolor));
    g.setFont(dictViewFont(false));
    g.drawText(name, 5, 0, width - 5, height, juce::Justification::centredLeft, true);
}

void BranchItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour, bool)
{
    // Draws a triangle pointing down for an open branch and right for a closed one, centred on
    // half the height. At a height of 20 the open one runs from y 6 down to its tip at 14. The
    // colour handed in is ignored in favour of the box's text colour.
    const float h = area.getHeight(), left = area.getX();
    juce::Path triangle;
    if (isOpen())
        triangle.addTriangle(left + 9, h / 2 - 4, left + 13.5f, h / 2 + 4, left + 18, h / 2 - 4);
    else
        triangle.addTriangle(left + 10, h / 2 - 4.5f, left + 17, h / 2, left + 10, h / 2 + 4.5f);
    g.setColour(dictViewColour(view->d_textcolor));
    g.fillPath(triangle);
}

// An object value must be an atom array, because the cast isn't checked; the functions above pass
// only arrays, numbers and symbols. The atom is copied first, and then its object is replaced by a
// duplicate that this row owns.
LeafItem::LeafItem(t_dict_view *v, const juce::String &n, const t_atom &a) : view(v), name(n), value(a)
{
    setDrawsInLeftMargin(true);
    if (atom_gettype(&value) == ATOM_OBJECT)
        atom_setobj(&value, atomarray_duplicate(static_cast<t_atomarray *>(atom_getobj(&value))));
}

LeafItem::~LeafItem()
{
    // Only the duplicate is freed here. The null test covers a duplicate that couldn't be made.
    if (atom_gettype(&value) == ATOM_OBJECT && atom_getobj(&value))
        object_free(atom_getobj(&value));
}

juce::String LeafItem::valueText() const
{
    // Works on a copy because the atom functions take non-const pointers and this method is const.
    t_atom a = value;
    if (atom_gettype(&a) != ATOM_OBJECT)
        return dictViewText(dictViewAtomsText(1, &a));
    long ac = 0;
    t_atom *av = nullptr;
    // With no array the count stays 0 and the text comes out empty.
    if (auto *array = static_cast<t_atomarray *>(atom_getobj(&a)))
        atomarray_getatoms(array, &ac, &av);
    return dictViewText(dictViewAtomsText(ac, av));
}

void LeafItem::paintItem(juce::Graphics &g, int width, int height)
{
    const t_jrgba &fill = getRowNumberInTree() % 2 ? view->d_bgcolor : view->d_stripecolor;
    const int indent = getItemPosition(false).getX();
    g.setColour(dictViewColour(fill));
    g.fillRect(-indent, 0, width + indent, height);
    // The label is cut like the value, so a very long key can't push the text past the painting
    // limit.
    const juce::String label = dictViewText(cutUtf8(std::string(name.toRawUTF8()) + ": ", kDictViewMaxText));
    const juce::Font plain = dictViewFont(false), bold = dictViewFont(true);
    // Measured in the plain font the label is drawn with, since the bold value starts right where
    // the label ends.
    const int labelWidth = plain.getStringWidth(label);
    g.setColour(dictViewColour(view->d_textcolor));
    g.setFont(plain);
    g.drawText(label, 5, 0, width - 5, height, juce::Justification::centredLeft, true);
    const juce::String text = valueText();
    g.setFont(bold);
    g.drawText(text, labelWidth + 5, 0, width - labelWidth - 5, height, juce::Justification::centredLeft, true);
    // The 10 is a margin of 5 on either side: a label 40 wide and a value 60 wide give 110.
    const int painted = labelWidth + 10 + bold.getStringWidth(text);
    // Only a changed width asks for a new layout. Without this test each paint would ask for one,
    // and each layout would bring on another paint.
    if (painted != paintedWidth) {
        paintedWidth = painted;
        // The width decides the tree's horizontal extent: relaid once the paint is over.
        juce::MessageManager::callAsync([tree = juce::Component::SafePointer<juce::TreeView>(getOwnerView())] {
            // By the time this runs the tree view may have gone, which clears the pointer, or the
            // component may have taken its root away.
            if (tree && tree->getRootItem())
                tree->getRootItem()->treeHasChanged();
        });
    }
}

// The component owns the root through its own pointer and lends it to the tree view. It is hidden
// below, so the dictionary's keys appear as the top level.
DictionaryViewComponent::DictionaryViewComponent(t_dict_view *v) : view(v), root(std::make_unique<BranchItem>(v, "root"))
{
    tree.setIndentSize(24);
    tree.setOpenCloseButtonSize(0);
    // Branches without a stored state of their own show open, so a rebuilt tree comes up fully
    // expanded.
    tree.setDefaultOpenness(true);
    tree.setRootItem(root.get());
    tree.setRootItemVisible(false);
    tree.setMultiSelectEnabled(false);
    // Transparent, so the background filled by paint() shows where there are no rows.
    tree.setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(tree);
}

// The tree view must let go of the root before the members are destroyed, whichever of the two
// goes first.
DictionaryViewComponent::~DictionaryViewComponent() { tree.setRootItem(nullptr); }

void DictionaryViewComponent::paint(juce::Graphics &g) { g.fillAll(dictViewColour(view->d_bgcolor)); }

void DictionaryViewComponent::resized() { tree.setBounds(getLocalBounds()); }

void DictionaryViewComponent::regenerateTree()
{
    // The whole tree is rebuilt rather than compared with the old one. The old rows go with their
    // copies, and which branches the user had closed is forgotten. Without a dictionary the tree
    // is left empty.
    root->clearSubItems();
    if (view->d_dictionary)
        addDictionary(view, root.get(), view->d_dictionary, 0);
    root->treeHasChanged();
    // The old scroll position may lie beyond the new rows, so the view returns to the top.
    tree.getViewport()->setViewPosition(0, 0);
    repaint();
}

} // namespace zov::toolkitboxes

using zov::toolkitboxes::DictionaryViewComponent;

namespace {

t_class *g_dictview = nullptr;

void dictviewRebuild(t_dict_view *x)
{
    if (DictionaryViewComponent *c = x->d_component.getComponent())
        c->regenerateTree();
    else
        x->d_root = nullptr;
}

/* Stops following the dictionary shown: detached, and released when it was looked up. */
void dictviewDrop(t_dict_view *x)
{
    t_dictionary *d = x->d_dictionary;
    if (!d)
        return;
    // The field is cleared first, so a notice sent while detaching or releasing no longer matches
    // in dictviewNotify. The release comes after the detach because it may give up the last
    // reference.
    x->d_dictionary = nullptr;
    object_detach_byptr(x, d);
    if (!x->d_borrowed)
        dictobj_release(d);
    x->d_borrowed = 0;
}

// Tries the registering attach first and the plain one if that fails. Without an attachment
// neither "modified" nor "free" would arrive.
void dictviewAttach(t_dict_view *x, t_dictionary *d)
{
    if (object_attach_byptr_register(x, d, gensym("box")) != ZOV_ERR_NONE)
        object_attach_byptr(x, d);
}

/* The deferred lookup of a name: an unknown name keeps what is shown. */
void dictviewLookup(t_dict_view *x, t_symbol *name, long, t_atom *)
{
    if (!name)
        name = gensym("");
    // The find adds a reference, so each path below must either keep it or give it back.
    t_dictionary *found = dictobj_findregistered_retain(name);
    if (!found) {
        object_error(&x->d_box.b_ob, "no dictionary named %s", name->s_name);
        return;
    }
    if (found == x->d_dictionary && !x->d_borrowed) {
        dictobj_release(found); // the reference held already stands
    } else {
        // Also taken when the same dictionary was so far only borrowed: dropping it then detaches
        // without releasing, and the reference just gained takes over. That reference keeps the
        // new dictionary alive while the old one is let go.
        dictviewDrop(x);
        x->d_dictionary = found;
        x->d_borrowed = 0;
        dictviewAttach(x, found);
    }
    // Kept only after a successful lookup, so a bang after an unknown name refreshes what is
    // shown.
    x->d_name = name;
    dictviewRebuild(x);
}

void dictviewLookUpLater(t_dict_view *x, t_symbol *name)
{
    // Defers to the low-priority queue, so the tree is rebuilt later and not inside the message or
    // notice that asked for it. A null name becomes the empty symbol.
    defer_low(x, zov::asMethod(&dictviewLookup), name ? name : gensym(""), 0, nullptr);
}

void dictviewDictionary(t_dict_view *x, t_symbol *name) { dictviewLookUpLater(x, name); }

void dictviewBang(t_dict_view *x) { dictviewLookUpLater(x, x->d_name); }

// Shows a dictionary handed over directly, without taking a reference. Passing the same one again
// only rebuilds the rows, and null empties the view.
void dictviewSetDictionary(t_dict_view *x, t_dictionary *d)
{
    if (d == x->d_dictionary && x->d_borrowed) {
        dictviewRebuild(x);
        return;
    }
    dictviewDrop(x);
    if (d) {
        x->d_dictionary = d;
        x->d_borrowed = 1;
        dictviewAttach(x, d);
    }
    dictviewRebuild(x);
}

t_zov_err dictviewNotify(t_dict_view *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    if (sender && sender == x->d_dictionary) {
        if (msg == gensym("modified")) {
            // The dictionary may be in the middle of a change, so nothing is read from it here;
            // the name is looked up again once the queue runs.
            dictviewLookUpLater(x, x->d_name);
            return ZOV_ERR_NONE;
        }
        // The rows hold their own copies, so they stay on screen until the next rebuild.
        if (msg == gensym("free")) {
            // Going now: neither released nor detached from here.
            x->d_dictionary = nullptr;
            x->d_borrowed = 0;
            return ZOV_ERR_NONE;
        }
    }
    // Notices from other senders, and other messages from the dictionary itself, go to the box's
    // own handler.
    return jbox_notify(&x->d_box, s, msg, sender, data);
}

void dictviewNewView(t_dict_view *x, t_object *view)
{
    auto *c = new DictionaryViewComponent(x);
    c->setVisible(true);
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    // A component without a parent wasn't taken by the view, so it is deleted here and the box's
    // pointers stay as they were.
    if (!c->getParentComponent()) {
        delete c;
        return;
    }
    // Holds the latest view's component, the one that later rebuilds and colour changes reach.
    x->d_component = c;
    x->d_root = c->getRoot();
    if (x->d_dictionary)
        c->regenerateTree();
}

// Answers the view messages that need no work: the component goes with its view, and the pointer
// to it then clears itself.
void dictviewNothing(t_dict_view *, t_object *) {}

void *dictviewNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_dict_view *>(zov::toolkitboxes::newWidgetBox(g_dictview, argc, argv, &d, 67));
    if (!x)
        return nullptr;
    x->d_root = nullptr;
    // Constructed in place because the box's memory comes from its class's allocator, which knows
    // only the size; dictviewFree destroys it by hand.
    new (&x->d_component) juce::Component::SafePointer<DictionaryViewComponent>();
    x->d_dictionary = nullptr;
    x->d_name = gensym("");
    x->d_borrowed = 0;
    // Runs after the fields are set, because a saved colour goes through dictviewSetColour, which
    // already reads d_component.
    attr_dictionary_process(x, d);
    jbox_ready(&x->d_box);
    return x;
}

void dictviewFree(t_dict_view *x)
{
    // The dictionary is let go while the box is still whole, since detaching needs both; the box's
    // own part is freed last.
    dictviewDrop(x);
    x->d_component.~SafePointer();
    jbox_free(&x->d_box);
}

t_zov_err dictviewSetColour(t_dict_view *x, t_object *attr, long ac, t_atom *av)
{
    jgraphics_attr_setrgba(&x->d_box.b_ob, attr, ac, av);
    // The component paints on its own, so redrawing the box alone wouldn't refresh it. Rows read
    // the colours from the box as they paint, so a repaint is enough and no rebuild is needed.
    jbox_redraw(&x->d_box);
    if (DictionaryViewComponent *c = x->d_component.getComponent())
        c->repaint();
    return ZOV_ERR_NONE;
}

void dictviewAttr(t_class *c, const char *attr, const char *what, const char *type, const char *text)
{
    class_attr_addattr_parse(c, attr, what, gensym(type), 0, text);
}

void dictviewColour(t_class *c, const char *name, long offset, const char *label, const char *preview,
                    const char *stylemap)
{
    // The attribute is added first, as the calls below attach their settings to it by name. The
    // four float64 values are the red, green, blue and alpha stored at the given offset, written
    // through the setter above.
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr,
                                           zov::asMethod(&dictviewSetColour), 0, offset));
    dictviewAttr(c, name, "paint", "long", "1");
    dictviewAttr(c, name, "style", "symbol", "rgba");
    dictviewAttr(c, name, "save", "long", "1");
    dictviewAttr(c, name, "preview", "symbol", preview);
    t_atom text = zov::symbolAtom(gensym_tr(label));
    class_attr_addattr_atoms(c, name, "label", gensym("symbol"), 0, 1, &text);
    dictviewAttr(c, name, "introduced", "symbol", "7.0.0");
    // A null map leaves the attribute without a mapping, as for "bgcolor"; the other two colours
    // name the style entry they follow.
    if (stylemap)
        class_attr_stylemap(c, name, stylemap);
    class_attr_setstyle(c, name);
}

} // namespace

void dictview_initclass(void)
{
    if (g_dictview)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("dict.view", zov::asMethod(&dictviewNew),
                                                   zov::asMethod(&dictviewFree), sizeof(t_dict_view), 0);
    // g_dictview is still null here, so a later call tries again.
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&dictviewDictionary), "dictionary", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&dictviewBang), "bang", 0);
    class_addmethod(c, zov::asMethod(&dictviewSetDictionary), "setdictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&dictviewNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&dictviewNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
    for (const char *m : {"freepatcherview", "patcherview_vis", "patcherview_invis"})
        class_addmethod(c, zov::asMethod(&dictviewNothing), m, ATOM_NOTCALLABLE, 0);
    dictviewColour(c, "bgcolor", static_cast<long>(offsetof(t_dict_view, d_bgcolor)), "Background Color", "rect_fill",
                   nullptr);
    dictviewColour(c, "stripecolor", static_cast<long>(offsetof(t_dict_view, d_stripecolor)), "Background Color 2",
                   "rect_fill", "elementcolor");
    dictviewColour(c, "textcolor", static_cast<long>(offsetof(t_dict_view, d_textcolor)), "Text Color", "text_letter",
                   "textcolor_inverse");
    // Added only when the class doesn't have it yet; the line after needs it in either case.
    if (!class_attr_get(c, gensym("style")))
        class_addstyleattr(c);
    dictviewAttr(c, "style", "introduced", "symbol", "7.0.0");
    dictviewAttr(c, "patching_rect", "default", "atom", "0 0 100 100");
    class_register(gensym("box"), c);
    // Boxes may also be created under this second name and get the same class.
    class_alias(c, gensym("dictionaryview"));
    g_dictview = c;
}
