/* The model side of the project window: categories, items and their state flags, as the
   project view asks for them by message. */

#include <cstring>

#include "object/classes.h"
#include "projects/projectinternal.h"

using namespace zov::projects;

namespace {

t_dataspec *itemAt(t_project *x, t_projectcategory *category, long index)
{
    long c = project_category_index(category);
    if (c < 0 || index < 0 || index >= linklist_getsize(x->items[c]))
        return nullptr;
    return static_cast<t_dataspec *>(linklist_getindex(x->items[c], index));
}

long numCategories(t_project *) { return PROJECT_NUM_CATEGORIES; }

t_projectcategory *categoryReference(t_project *, long index) { return project_getcategory(index); }

long numItems(t_project *x, t_projectcategory *category)
{
    long c = project_category_index(category);
    return c < 0 ? 0 : static_cast<long>(linklist_getsize(x->items[c]));
}

void itemInCategory(t_project *x, t_projectcategory *category, long index, t_symbol **name, t_symbol **kind,
                    long *flags)
{
    t_dataspec *item = itemAt(x, category, index);
    if (!item)
        return;
    if (name)
        *name = item->name;
    if (kind)
        *kind = item->kind;
    if (flags)
        *flags = (item->toplevel ? 1 : 0) | (item->isexplicit ? 2 : 0) | (item->local ? 4 : 0) |
                 (item->missing ? 8 : 0) | (item->changed ? 16 : 0) | (item->marked ? 32 : 0);
}

void headerName(t_project *, t_projectcategory *category, char *text)
{
    if (project_category_index(category) >= 0)
        string_firstupper(category->name->s_name, text);
}

void headerIcon(t_project *, t_projectcategory *, char *text)
{
    if (text)
        *text = 0;
}

long itemDoubleClicked(t_project *x, t_projectcategory *category, long index)
{
    t_dataspec *item = itemAt(x, category, index);
    return item ? project_open_dataspec_vis(x, item, 1) : 0;
}

void nothing(t_project *) {}

} // namespace

namespace zov::projects {

void registerWindowMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&numCategories), "getnumcategories", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&categoryReference), "getcategoryreference", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&numItems), "getnumitemsforcategory", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&itemInCategory), "getitemincategory", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&headerName), "getcategoryheadername", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&headerIcon), "getcategoryheadericon", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&nothing), "categoryitemclicked", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&nothing), "headeritemclicked", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&itemDoubleClicked), "categoryitemdoubleclicked", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::projects

extern "C" {

void project_refresh(t_project *x) { refreshView(x); }

} // extern "C"
