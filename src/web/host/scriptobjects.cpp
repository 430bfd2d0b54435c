/* The program's objects in a page's window (scriptobjects.h). */
#include "web/host/scriptobjects.h"

#include "web/channel/jsontext.h"
#include "web/channel/protocol.h"

namespace zov::webhost {

namespace {

constexpr const char *kHandler = "zovobject";
// Compared with the size of the UTF-8 text, so the limit counts bytes, not characters.
constexpr std::size_t kMaxMethod = 256;

/* The window's value under the name: any method it is asked for posts [name, method, argument
   text] and answers the program's reply as a promise. "then" is none, so that awaiting the
   object itself calls nothing. */
std::string exposingScript(const std::string &name)
{
    // The JSON form serves as a JavaScript string literal: the name app is written as "app",
    // quotes included.
    std::string quoted;
    zov::web::appendJsonString(quoted, name);
    return "(function () { var name = " + quoted +
           ";"
           " var post = function (method, argument) {"
           "   return window.webkit.messageHandlers.zovobject.postMessage("
           "     [name, method, argument === undefined ? '' : String(argument)]); };"
           " Object.defineProperty(window, name, { configurable: true, value: new Proxy({}, {"
           "   get: function (target, method) {"
           "     if (typeof method !== 'string' || method === 'then') return undefined;"
           "     return function (argument) { return post(method, argument); }; } }) });"
           "})();";
}

// Returns a copy of the text and frees the allocated buffer. A failed conversion gives an empty
// string.
std::string valueText(JSCValue *value)
{
    char *text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

} // namespace

ScriptObjects::ScriptObjects(WebKitWebView *view, Send send, void *context)
    : view_(view), send_(send), context_(context)
{
    WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(view_);
    // Connected before the handler is registered, so that no call arrives unheard. The handler
    // holds this object's address, which the destructor must disconnect.
    g_signal_connect(manager, "script-message-with-reply-received::zovobject", G_CALLBACK(onCall), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandler, nullptr);
}

ScriptObjects::~ScriptObjects()
{
    WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(view_);
    webkit_user_content_manager_unregister_script_message_handler(manager, kHandler);
    g_signal_handlers_disconnect_by_data(manager, this);
    // Each waiting call still owns a reference to its reply and to its script context. Answering
    // with an error rejects the page's promise, which would otherwise stay pending.
    for (auto &[id, waiting] : waiting_) {
        webkit_script_message_reply_return_error_message(waiting.reply, "the page's view is gone");
        webkit_script_message_reply_unref(waiting.reply);
        g_object_unref(waiting.context);
    }
}

void ScriptObjects::expose(const std::string &name)
{
    // The set serves twice: a repeated name adds no second script, and call() accepts only names
    // found in it.
    if (!zov::web::validScriptName(name) || !names_.insert(name).second)
        return;
    const std::string script = exposingScript(name);
    WebKitUserScript *user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view_), user);
    webkit_user_script_unref(user);
    // The script added above runs only in documents that start later, so the current one is served
    // directly. Should both reach the same window, the second definition replaces the first, as
    // the property is configurable.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

gboolean ScriptObjects::onCall(WebKitUserContentManager *, JSCValue *message, WebKitScriptMessageReply *reply,
                               gpointer self)
{
    if (!static_cast<ScriptObjects *>(self)->call(message, reply))
        webkit_script_message_reply_return_error_message(reply, "Invalid method arguments");
    // Tells WebKit that the reply is taken care of: either answered with an error above, or kept
    // in waiting_ until reply().
    return TRUE;
}

bool ScriptObjects::call(JSCValue *message, WebKitScriptMessageReply *reply)
{
    // Checked again: a page may post to the handler without the object.
    if (!message || !jsc_value_is_array(message) || waiting_.size() >= kMaxWaiting)
        return false;
    JSCValue *lengthValue = jsc_value_object_get_property(message, "length");
    const int32_t length = jsc_value_to_int32(lengthValue);
    g_object_unref(lengthValue);
    // The object's own script sends exactly name, method and argument, with an empty string for an
    // argument left out.
    if (length != 3)
        return false;
    std::string parts[3];
    for (guint i = 0; i < 3; ++i) {
        JSCValue *part = jsc_value_object_get_property_at_index(message, i);
        // The type is noted before the part is released, so that the early return leaks no
        // reference.
        const bool text = jsc_value_is_string(part);
        if (text)
            parts[i] = valueText(part);
        g_object_unref(part);
        if (!text)
            return false;
    }
    if (!names_.count(parts[0]) || parts[1].empty() || parts[1].size() > kMaxMethod || parts[2].size() > kMaxArgument)
        return false;
    const int32_t id = zov::web::nextMessageId(nextCall_);
    // WebKit's references end with the signal, but the answer comes later, so both are held here
    // until reply() or the destructor releases them. The entry exists before the send, so even an
    // immediate answer finds it.
    waiting_[id] = {webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
    auto args = CefListValue::Create();
    args->SetInt(0, id);
    for (int i = 0; i < 3; ++i)
        args->SetString(static_cast<std::size_t>(i) + 1, parts[i]);
    send_(context_, args);
    return true;
}

void ScriptObjects::reply(int32_t call, const std::optional<std::string> &text)
{
    auto it = waiting_.find(call);
    if (it == waiting_.end())
        return;
    // Copied out and erased first, so the id is free and a second answer to it is dropped. The
    // references now belong to this function, which releases them at its end.
    const Waiting waiting = it->second;
    waiting_.erase(it);
    if (text) {
        // Built from bytes with a length, so text that contains a zero character is not cut short
        // there.
        GBytes *bytes = g_bytes_new(text->data(), text->size());
        JSCValue *value = jsc_value_new_string_from_bytes(waiting.context, bytes);
        webkit_script_message_reply_return_value(waiting.reply, value);
        g_object_unref(value);
        g_bytes_unref(bytes);
    } else {
        // No text means that the call failed, and the page's promise is rejected.
        webkit_script_message_reply_return_error_message(waiting.reply, "no such method");
    }
    webkit_script_message_reply_unref(waiting.reply);
    g_object_unref(waiting.context);
}

} // namespace zov::webhost
