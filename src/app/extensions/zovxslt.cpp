/* The style-sheet processor: the nobox class "zovxslt" over libxslt, an external loaded from
   the application's "extensions" folder, where "htmlforxmldoc" makes it by name. "xsltproc"
   reads a document, takes the style sheet its xml-stylesheet instruction names and answers
   the transformed text in a block the caller frees with sysmem_freeptr, or null.

   Documents and style sheets are outside data. Nothing reaches the network: documents are
   parsed without it, and the security preferences, both the default ones (style sheets that
   are loaded, included or imported) and those of every transformation, forbid reading from
   it, writing to it, writing files and making folders; a style sheet that tries fails its
   transformation. Local files stay readable, as style sheets include one another. libxml2's
   own bounds on entity expansion and libxslt's on template depth stay in force. The first
   error of a failed transformation is posted. */

#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

t_class *g_class = nullptr;
xsltSecurityPrefsPtr g_security = nullptr; // made once by ext_main, read by every transformation

struct Processor {
    t_object ob;
};

/* The messages of the transformation under way, one at a time on this thread. */
thread_local std::string t_firstError;

void collectError(void *, const char *format, ...)
{
    if (!t_firstError.empty())
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    t_firstError = text;
    while (!t_firstError.empty() && (t_firstError.back() == '\n' || t_firstError.back() == '\r'))
        t_firstError.pop_back();
}

xsltSecurityPrefsPtr lockedDown()
{
    xsltSecurityPrefsPtr sec = xsltNewSecurityPrefs();
    if (!sec)
        return nullptr;
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    return sec;
}

/* The transformed text as a block of the kernel's, or null. */
char *transform(const char *document, const char **parameters)
{
    xmlDocPtr doc = xmlReadFile(document, nullptr, XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOCDATA);
    if (!doc)
        return nullptr;
    char *answer = nullptr;
    xsltStylesheetPtr style = xsltLoadStylesheetPI(doc);
    xsltTransformContextPtr context = style ? xsltNewTransformContext(style, doc) : nullptr;
    if (context && xsltSetCtxtSecurityPrefs(g_security, context) == 0) {
        xsltSetTransformErrorFunc(context, nullptr, &collectError);
        xmlDocPtr result = xsltApplyStylesheetUser(style, doc, parameters, nullptr, nullptr, context);
        xmlChar *text = nullptr;
        int length = 0;
        if (result && context->state == XSLT_STATE_OK && xsltSaveResultToString(&text, &length, result, style) == 0) {
            answer = sysmem_newptr(static_cast<t_ptr_uint>(length) + 1);
            if (answer) {
                if (length > 0)
                    std::memcpy(answer, text, static_cast<std::size_t>(length));
                answer[length] = '\0';
            }
        }
        xmlFree(text);
        xmlFreeDoc(result);
    }
    if (context)
        xsltFreeTransformContext(context);
    if (style)
        xsltFreeStylesheet(style);
    xmlFreeDoc(doc);
    return answer;
}

char *processorRun(Processor *, const char *document, const char **parameters)
{
    if (!document || !*document || !g_security)
        return nullptr;
    t_firstError.clear();
    xmlSetGenericErrorFunc(nullptr, &collectError); // libxml2 keeps its handler per thread
    static const char *none[] = {nullptr};
    char *answer = transform(document, parameters ? parameters : none);
    if (!answer)
        error("zovxslt: %s: %s", document, t_firstError.empty() ? "no transformation" : t_firstError.c_str());
    t_firstError.clear();
    return answer;
}

void *processorNew() { return object_alloc(g_class); }

void processorFree(Processor *) {}

} // namespace

extern "C" __attribute__((visibility("default"))) void ext_main(void *)
{
    if (g_class)
        return;
    xmlInitParser();
    g_security = lockedDown();
    if (!g_security)
        return;
    xsltSetDefaultSecurityPrefs(g_security);
    xsltSetGenericErrorFunc(nullptr, &collectError);
    t_class *c = class_new("zovxslt", zov::asMethod(&processorNew), zov::asMethod(&processorFree), sizeof(Processor),
                           nullptr, 0);
    class_addmethod(c, zov::asMethod(&processorRun), "xsltproc", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
}
