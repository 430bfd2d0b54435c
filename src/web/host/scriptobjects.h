/* Objects of the program that a page's script reaches under a name of the window: each call of
   one of their methods is a script message with a reply, sent to the program as a scriptCall
   and held until its scriptReply answers it (a promise in the page). The page's loop never
   waits for the program. */
#ifndef ZOV_WEB_HOST_SCRIPTOBJECTS_H
#define ZOV_WEB_HOST_SCRIPTOBJECTS_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <webkit2/webkit2.h>

#include "web/channel/values.h"

namespace zov::webhost {

class ScriptObjects {
public:
    using Send = void (*)(void *context, CefRefPtr<CefListValue> args);

    /* Calls go to send as scriptCall's arguments. */
    ScriptObjects(WebKitWebView *view, Send send, void *context);
    /* Calls still waiting fail. */
    ~ScriptObjects();
    ScriptObjects(const ScriptObjects &) = delete;
    ScriptObjects &operator=(const ScriptObjects &) = delete;

    /* The window of every later document of the top frame has the object under the name from
       its start; the current document gets it now. An invalid name is refused. */
    void expose(const std::string &name);
    /* The program's answer to a call: its text, or none to fail it. Unknown ids are dropped. */
    void reply(int32_t call, const std::optional<std::string> &text);

    static constexpr std::size_t kMaxWaiting = 256;
    static constexpr std::size_t kMaxArgument = 1 << 20;

private:
    static gboolean onCall(WebKitUserContentManager *, JSCValue *message, WebKitScriptMessageReply *reply,
                           gpointer self);
    bool call(JSCValue *message, WebKitScriptMessageReply *reply);

    WebKitWebView *view_;
    Send send_;
    void *context_;
    std::set<std::string> names_;
    struct Waiting {
        WebKitScriptMessageReply *reply;
        JSCContext *context;
    };
    std::map<int32_t, Waiting> waiting_;
    int32_t nextCall_ = 0;
};

} // namespace zov::webhost

#endif
