/* The image owner, "browser_images": image files with the user's collections as tabs, an
   "Include Built-in Content" option kept as an application preference, and the choice of
   grid or list kept in the simple preferences. Files whose image type cannot be loaded are
   left out. */

#include <string>

#include "browser/categoryowner.h"
#include "browserui/categories/tabbedowner.h"
#include "browserui/categories/uiowners.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zov::browserui {

namespace {

// One flag for all image owners: image_new passes its address to each of them, and the class setup
// binds the same address to the preference.
char g_imageIncludeBuiltIn = 1; /* the preference "imagesbrowser_factorycontent"; main thread */
t_class *g_imageClass = nullptr;

t_object *image_new(t_symbol *, t_symbol *)
{
    auto *x = static_cast<TabbedOwner *>(object_alloc(g_imageClass));
    if (!x)
        return nullptr;
    tabbedInit(x, {{20, 60, "Images", "image files", "kind:image factory:true", ""},
                   "imagefile",
                   0,
                   "image_categoryowner_resultsclass",
                   &g_imageIncludeBuiltIn});
    return &x->common.ob;
}

// Query n 0 and query n 1 differ only in the flag given to factoryCondition. Any other n, or a
// base already done, leaves *sql null, which is why it is cleared before that test.
long image_basequery(TabbedOwner *x, long n, char **sql)
{
    if (!sql)
        return 0;
    *sql = nullptr;
    if ((n != 0 && n != 1) || x->life.basedone)
        return 0;
    // The parenthesis opened after WHERE is closed only behind factoryCondition, so that text must
    // carry on the AND chain inside it.
    return zov::browser::handOut(
        x->texts->sql,
        "SELECT DISTINCT _filename FROM _things WHERE (_filename IS NOT NULL AND (_status IS '') AND _kind IN "
        "('imagefile', 'vectorimagefile') AND _kind NOT IN ('folder', 'application') " +
            factoryCondition(n == 1) + ")",
        sql);
}

// The column order is relied on by image_filter, which reads field 0 as the file name and field 1
// as the path.
long image_query(TabbedOwner *x, t_symbol *text, t_dictionary *, char **sql)
{
    return zov::browser::handOut(
        x->texts->sql,
        "SELECT DISTINCT _filename, _path FROM _things WHERE (_filename IS NOT NULL AND (_status IS '') AND _kind "
        "NOT IN ('folder', 'application')) AND (_kind IN ('imagefile', 'vectorimagefile')) " +
            zov::browser::filterCondition("_filename", text ? text->s_name : "", 0) + " " +
            factoryCondition(x->include) + " ORDER BY _filename",
        sql);
}

// The category is tested first, so the image type is looked up only for rows that belong to it. A
// rejected row sets skip and leaves display, metadata and kind as they were.
long image_filter(TabbedOwner *x, long, long fieldcount, char **fields, t_dictionary *extra, char **display,
                  char *skip, t_dictionary **metadata, t_symbol **kind)
{
    const char *filename = fieldAt(fieldcount, fields, 0);
    if (!inCategory(filename, extra) || !jgraphics_image_file_supported(filename)) {
        if (skip)
            *skip = 1;
        return 0;
    }
    zov::browser::handOut(x->texts->display, zov::browser::beforeLastDot(filename), display);
    if (kind)
        *kind = gensym("imagefile");
    if (metadata)
        *metadata = pathMetadata(fieldAt(fieldcount, fields, 1));
    return 0;
}

// The single | makes both calls run; with || a nonzero result of handOut would leave mustfree
// uncleared. The two may run in either order, so neither may depend on the other.
long image_makedetails(TabbedOwner *x, t_dictionary *row, char **text, char *mustfree)
{
    return zov::browser::handOut(x->texts->details, fileDetails(row), text) | clearFree(mustfree);
}

long image_viewcontrol(TabbedOwner *, t_symbol **first, t_symbol **second)
{
    viewLabels("View by Image", first, second);
    return 0;
}

} // namespace

// A second call returns at once. The methods are added before class_register, and g_imageClass is
// set before the owner is registered because image_new allocates from it.
void imageowner_initclass()
{
    if (g_imageClass)
        return;
    t_class *c = tabbedClass("image_categoryowner", zov::asMethod(&tabbedFree), sizeof(TabbedOwner), TABBED_OPTION);
    addMethod(c, zov::asMethod(&image_basequery), "basequery");
    addMethod(c, zov::asMethod(&image_query), "query");
    addMethod(c, zov::asMethod(&image_filter), "filter");
    addMethod(c, zov::asMethod(&image_makedetails), "makedetails");
    addMethod(c, zov::asMethod(&image_viewcontrol), "viewcontrol");
    class_register(gensym("nobox"), c);
    g_imageClass = c;
    defineFactoryPreference("imagesbrowser_factorycontent", "Images Browser Built-in Content", &g_imageIncludeBuiltIn);
    categoryowner_register(gensym("browser_images"), &image_new);
}

} // namespace zov::browserui
