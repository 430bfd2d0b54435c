/*
 * Answers the messages that owners with collection tabs have in common and sets up, closes and
 * frees their shared record. Base query rows go through tabbed_baseresult into the tab lists,
 * finalize sorts them and marks the base query as done, and the tab and category messages then
 * read the names through tabbedNames. A changed checkbox or collection arrives in tabbed_notify.
 * tabbedInit must run before the other functions, since they follow its tabs, option and texts
 * pointers unchecked.
 */
#include "browserui/categories/tabbedowner.h"

#include "browser/categoryowner.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patchertypes.h"

namespace zov::browserui {

namespace {

long tabbed_baseresult(TabbedOwner *x, long n, long, long fieldcount, char **fields)
{
    if (fieldcount > 0 && fields && fields[0])
        x->tabs->add(&x->common.ob, n, gensym(fields[0]));
    return 0;
}

long tabbed_finalize(TabbedOwner *x)
{
    x->tabs->sort();
    // Set only after the sort: an owner may test this flag to skip its base query, as the video
    // owner does, until a teardown clears it.
    x->life.basedone = 1;
    return 0;
}

long tabbed_filtertab(TabbedOwner *x, t_dictionary **tabs)
{
    if (tabs)
        *tabs = zov::browser::tabDictionary(tabbedNames(x));
    return 0;
}

long tabbed_ouc_dictionary(TabbedOwner *x, long tab, long, t_dictionary **extra)
{
    if (extra)
        *extra = zov::browser::categoryDictionary(tabbedNames(x), tab);
    return 0;
}

long tabbed_option_layout(TabbedOwner *x, t_object *panel, t_object *patcher, t_object *, t_rect *area)
{
    x->panel = panel;
    // tabbed_close empties the option boxes, so a later layout builds them again, while a repeated
    // layout in an open panel only sets the value.
    if (!x->option->checkbox)
        *x->option = makeOptionCheckbox(patcher, area, 3, 22, 4, 20, "Include Built-in Content", &x->common.ob);
    setCheckbox(x->option->checkbox, x->include);
    return 0;
}

} // namespace

std::vector<t_symbol *> tabbedNames(TabbedOwner *x) { return x->tabs->names(x->preference && x->include); }

void tabbedInit(TabbedOwner *x, const TabbedSetup &setup)
{
    zov::browser::setCommonDefaults(&x->common, setup.defaults);
    x->results_classname = storedResultsClass(setup.resultsKey);
    x->include = setup.preference ? *setup.preference : 0;
    x->multiselect = setup.multiselect;
    x->kind = gensym(setup.kind);
    x->tabs = new CollectionTabs;
    x->tabs->make();
    x->option = new OptionBoxes;
    x->texts = new zov::browser::OwnerTexts;
    x->preference = setup.preference;
    x->resultsKey = setup.resultsKey;
    // Attached last, because a notification handled by tabbed_notify needs tabs and option in
    // place.
    attachToCollectionManager(&x->common.ob);
}

void tabbedFree(TabbedOwner *x)
{
    freeOptionBoxes(*x->option);
    x->tabs->free();
    delete x->tabs;
    delete x->option;
    delete x->texts;
}

long tabbed_notify(TabbedOwner *x, t_symbol *, t_symbol *message, t_object *sender, void *data)
{
    // The sender is tested for null because the checkbox is null too while no option is laid out,
    // and the two would compare equal.
    if (categoryowner_handlecollectionnotify(&x->common.ob, sender, message, data))
        collectionChanged(x->life, *x->tabs);
    else if (message == gensym("modified") && sender && sender == x->option->checkbox && x->preference)
        includeChanged(sender, &x->include, x->preference, x->panel, true);
    return 0;
}

long tabbed_close(TabbedOwner *x)
{
    panelClosed(x->life, *x->tabs);
    storeResultsClass(x->resultsKey, x->results_classname);
    freeOptionBoxes(*x->option);
    return 0;
}

t_class *tabbedClass(const char *name, method free, long size, int flags)
{
    // The offsets are taken in TabbedOwner and hold for the whole record only because it comes
    // first there; size covers the owner's own fields as well.
    t_class *c = newUiOwnerClass(name, free, size,
                                 commonAttributes(offsetof(TabbedOwner, kind), offsetof(TabbedOwner, multiselect),
                                                  offsetof(TabbedOwner, results_classname)));
    if (!(flags & TABBED_OWN_BASERESULT))
        addMethod(c, zov::asMethod(&tabbed_baseresult), "baseresult");
    addMethod(c, zov::asMethod(&tabbed_finalize), "finalize");
    addMethod(c, zov::asMethod(&tabbed_filtertab), "filtertab");
    addMethod(c, zov::asMethod(&tabbed_ouc_dictionary), "ouc_dictionary");
    if (flags & TABBED_OPTION)
        addMethod(c, zov::asMethod(&tabbed_option_layout), "option_layout");
    if (!(flags & TABBED_OWN_NOTIFY_CLOSE)) {
        addMethod(c, zov::asMethod(&tabbed_notify), "notify");
        addMethod(c, zov::asMethod(&tabbed_close), "close");
    }
    return c;
}

} // namespace zov::browserui
