/* The page side of the bridge in the web host: the global "zov" object a page's top frame gets
   at document start (a user script), whose calls come back here through the script message
   handler "zov", are checked again (a page may call the handler itself) and go to the program
   as page-bridge requests. Page values become the channel's values: a number is an integer
   when it is integral within 32 bits, else a double; arrays become lists, other objects
   dictionaries, null and undefined null; nesting past kMaxValueDepth is skipped. */
#ifndef ZOV_WEB_HOST_PAGEBRIDGE_H
#define ZOV_WEB_HOST_PAGEBRIDGE_H

#include <cstddef>
#include <string>

#include <webkit2/webkit2.h>

#include "web/channel/values.h"

namespace zov::webhost {

/* Gives the view's pages the "zov" object and hears its calls; each checked request is handed
   to send (its name and argument list). */
void installPageBridge(WebKitWebView *view, void (*send)(void *context, const std::string &name,
                                                         CefRefPtr<CefListValue> args),
                       void *context);

/* A message of the program to the page: "zov_v8_callback" [id, final, values...] calls the
   page's callback kept under the id (forgotten when final) with the values, then the arguments
   the page gave after it. The values reach the page as one JSON text argument. */
void answerPage(WebKitWebView *view, const std::string &name, CefRefPtr<CefListValue> args);

/* Hears no more calls of the view's pages (before the view's owner goes). */
void removePageBridge(WebKitWebView *view);

/* One page value into slot index of the list (as the engine's SetListValue). */
void SetListValue(CefRefPtr<CefListValue> list, std::size_t index, JSCValue *value, int depth = 0);
/* A page object's properties into the dictionary (as the engine's SetDictionary). */
void SetDictionary(CefRefPtr<CefDictionaryValue> dictionary, JSCValue *object, int depth = 0);

} // namespace zov::webhost

#endif
