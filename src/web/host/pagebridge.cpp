/* The page side of the bridge (pagebridge.h). */
#include "web/host/pagebridge.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "web/channel/jsontext.h"
#include "web/channel/valuecodec.h"

namespace zov::webhost {
namespace {

/* The page's "zov" object. Each function checks its arguments as the program expects them and
   throws "Invalid method arguments" otherwise; an existing "zov" value is extended. */
const char *const kPageScript = R"js((function () {
  if (window.zov === undefined || window.zov === null) window.zov = {};
  var post = function (name, args) { window.webkit.messageHandlers.zov.postMessage([name].concat(args)); };
  var refuse = function () { throw new Error("Invalid method arguments"); };
  var all = function (a) { return Array.prototype.slice.call(a); };
  zov.setDict = function (name, dict) {
    if (arguments.length < 2 || typeof name !== "string" || name === "" || dict === null ||
        (typeof dict !== "object" && typeof dict !== "function")) refuse();
    post("zov_setDict_call", [name, dict]);
  };
  zov.outlet = function () {
    if (arguments.length < 1) refuse();
    post("zov_outlet_call", all(arguments));
  };
  zov.send = function (name) {
    if (arguments.length < 1 || typeof name !== "string") refuse();
    post("zov_send_call", all(arguments));
  };
  // Calls that wait for an answer keep their callback (and the arguments after it) under a
  // request id of this page; the answer names the id.
  var waiting = {}, next = 0;
  var ask = function (name, callback, kept, items) {
    var id = next++;
    if (!(id in waiting)) waiting[id] = [callback].concat(kept);
    post(name, [id].concat(items));
  };
  var named = function (request) {
    return function (name, callback) {
      if (arguments.length < 2 || typeof name !== "string" || name === "" || typeof callback !== "function") refuse();
      ask(request, callback, all(arguments).slice(2), [name]);
    };
  };
  var plain = function (request) {
    return function (callback) {
      if (arguments.length < 1 || typeof callback !== "function") refuse();
      ask(request, callback, all(arguments).slice(1), []);
    };
  };
  zov.getDict = named("zov_getDict_call");
  zov.bindInlet = named("zov_bindInlet_call");
  zov.getZovVersion = plain("zov_getZovVersion_call");
  zov.getDraggedFiles = plain("zov_getDraggedFiles_call");
  zov.getDroppedFiles = plain("zov_getDroppedFiles_call");
  zov.openFileDialog = plain("zov_openFileDialog_call");
  zov.openFolderDialog = plain("zov_openFolderDialog_call");
  Object.defineProperty(window, "__zovAnswer", { value: function (text) {
    var m = JSON.parse(text), entry = waiting[m[0]];
    if (!entry) return;
    if (m[1]) delete waiting[m[0]];
    try { entry[0].apply(null, m.slice(2).concat(entry.slice(1))); } catch (e) {}
  } });
  // A patcher's call of a page function: [call id, name, values...]. What it returns comes
  // back wrapped in an array; nothing when it returns undefined, throws or is no function.
  Object.defineProperty(window, "__zovCall", { value: function (text) {
    var m = JSON.parse(text), f = window[m[1]], r;
    if (typeof f !== "function") return undefined;
    try { r = f.apply(window, m.slice(2)); } catch (e) { return undefined; }
    return r === undefined ? undefined : [r];
  } });
})();)js";

/* The channel's values as JSON text, for the page to parse (never pasted into script). */
void pageJson(std::string &out, const CefValueSlot &slot)
{
    // A list or dictionary calls this function again for each item, so the text nests as deep as
    // the value does. Types without a case of their own end as null, which keeps the surrounding
    // array or object valid JSON.
    switch (slot.type()) {
    case VTYPE_BOOL: out += std::get<bool>(slot.value) ? "true" : "false"; break;
    case VTYPE_INT: out += std::to_string(std::get<int32_t>(slot.value)); break;
    // Seventeen significant digits are enough to tell any two doubles apart, and the longest such
    // text, sign and exponent included, has 24 characters, so it fits the buffer. JSON has no
    // spelling for infinity or NaN; both go out as null.
    case VTYPE_DOUBLE: {
        const double d = std::get<double>(slot.value);
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", d);
        out += std::isfinite(d) ? number : "null";
        break;
    }
    // Quoting and escaping are left to appendJsonString. Appending the raw text would let a quote
    // or a backslash in it break the JSON that the page parses.
    case VTYPE_STRING: zov::web::appendJsonString(out, std::get<std::string>(slot.value)); break;
    case VTYPE_LIST: {
        const CefListValue &list = *std::get<CefRefPtr<CefListValue>>(slot.value);
        out += '[';
        for (std::size_t i = 0; i < list.GetSize(); ++i) {
            if (i)
                out += ',';
            pageJson(out, list.slot(i));
        }
        out += ']';
        break;
    }
    case VTYPE_DICTIONARY: {
        out += '{';
        bool first = true;
        for (const auto &[key, value] : std::get<CefRefPtr<CefDictionaryValue>>(slot.value)->entries()) {
            if (!first)
                out += ',';
            first = false;
            zov::web::appendJsonString(out, key);
            out += ':';
            pageJson(out, value);
        }
        out += '}';
        break;
    }
    default: out += "null"; break;
    }
}

/* One view's bridge, kept on the view. The program sees ids of this host process (one count
   for every page it shows); each maps to the id the page's document gave its request. The map
   holds the current document's requests only: when a new document commits, or the page's
   process ends, its script context is gone and so are its entries, so that a late answer (a
   dialog closed after a reload) reaches no callback of the next document. */
struct PageBridge {
    // Called with the context below, the request's name and its arguments, both for the page's own
    // requests and for the return values of page functions. Neither pointer is owned here.
    void (*send)(void *, const std::string &, CefRefPtr<CefListValue>);
    void *context;
    std::map<int32_t, int32_t> waiting; // the program's id -> the page's
};

constexpr const char *kBridgeKey = "zov-page-bridge";

int32_t g_nextRequestId = 0; // the host's main thread only

// Null before installPageBridge and after removePageBridge. Callers that can run at such a time
// test for it.
PageBridge *bridgeOf(WebKitWebView *view)
{
    return static_cast<PageBridge *>(g_object_get_data(G_OBJECT(view), kBridgeKey));
}

void forgetRequests(PageBridge *bridge) { bridge->waiting.clear(); }

void onDocumentCommitted(WebKitWebView *, WebKitLoadEvent event, gpointer data)
{
    // The earlier load events still belong to the old document, whose callbacks can be answered
    // until the new one commits. Clearing on those would lose answers to a page that is still
    // there.
    if (event == WEBKIT_LOAD_COMMITTED)
        forgetRequests(static_cast<PageBridge *>(data));
}

void onProcessEnded(WebKitWebView *, WebKitWebProcessTerminationReason, gpointer data)
{
    forgetRequests(static_cast<PageBridge *>(data));
}

// Returns the value's text as a copy and frees the buffer JavaScriptCore allocated. A conversion
// that yields no text gives an empty string. Numbers and objects would be converted too, so
// callers test for a string first.
std::string pageString(JSCValue *value)
{
    char *text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Takes one posted array, [name, arguments...], checks it against the shape that its name requires
// and passes it on as a channel list. A message that fails a check, or whose name is unknown, is
// dropped without an answer. The message itself is borrowed from the result and not released here,
// while each property read from it is a new reference that must be.
void onScriptMessage(WebKitUserContentManager *, WebKitJavascriptResult *result, gpointer data)
{
    auto *bridge = static_cast<PageBridge *>(data);
    JSCValue *message = webkit_javascript_result_get_js_value(result);
    if (!message || !jsc_value_is_array(message))
        return;
    JSCValue *lengthValue = jsc_value_object_get_property(message, "length");
    const int32_t length = jsc_value_to_int32(lengthValue);
    g_object_unref(lengthValue);
    if (length < 1)
        return;
    JSCValue *nameValue = jsc_value_object_get_property_at_index(message, 0);
    // A first element that is no string leaves the name empty, which matches no branch below, so
    // the message is dropped.
    const std::string name = jsc_value_is_string(nameValue) ? pageString(nameValue) : std::string();
    g_object_unref(nameValue);
    auto args = CefListValue::Create();
    std::vector<JSCValue *> items;
    // Arguments start at index 1 of the message but at 0 in items. For ["zov_send_call", "a", 5]
    // the length is 3 and items holds "a" and 5.
    for (int32_t i = 1; i < length; ++i)
        items.push_back(jsc_value_object_get_property_at_index(message, static_cast<guint>(i)));
    // Checked again: a page may post to the handler without the "zov" object.
    bool accepted = false;
    if (name == "zov_outlet_call") {
        accepted = !items.empty();
        for (std::size_t i = 0; accepted && i < items.size(); ++i)
            SetListValue(args, i, items[i]);
    } else if (name == "zov_send_call") {
        // The first value must be a string, as in the page script's own check. The values after it
        // may be of any type.
        accepted = !items.empty() && jsc_value_is_string(items[0]);
        for (std::size_t i = 0; accepted && i < items.size(); ++i)
            SetListValue(args, i, items[i]);
    } else if (name == "zov_getDict_call" || name == "zov_bindInlet_call" || name == "zov_getZovVersion_call" ||
               name == "zov_getDraggedFiles_call" || name == "zov_getDroppedFiles_call" ||
               name == "zov_openFileDialog_call" || name == "zov_openFolderDialog_call") {
        // These requests carry the page's request id first, and two of them a name after it. Extra
        // arguments of the page's call stay in the page with the callback: getDict("a", f, 5)
        // posts ["zov_getDict_call", 0, "a"] for a first request, which makes two items here.
        // Hence the exact count.
        const bool withName = name == "zov_getDict_call" || name == "zov_bindInlet_call";
        accepted = items.size() == (withName ? 2u : 1u) && jsc_value_is_number(items[0]) &&
                   (!withName || (jsc_value_is_string(items[1]) && !pageString(items[1]).empty()));
        if (accepted) {
            // Each document numbers its requests from 0, so two pages can send the same id. The
            // host's count keeps them apart: with the count at 7, the page's request 0 is stored
            // as waiting[7] = 0 and the program sees 7. answerPage turns it back.
            const int32_t id = g_nextRequestId++;
            bridge->waiting[id] = jsc_value_to_int32(items[0]);
            args->SetInt(0, id);
            if (withName)
                args->SetString(1, pageString(items[1]));
        }
    } else if (name == "zov_setDict_call") {
        // The count is tested first, so that items[0] and items[1] exist when they are read.
        // Values after the second are ignored.
        accepted = items.size() >= 2 && jsc_value_is_string(items[0]) && jsc_value_is_object(items[1]) &&
                   !pageString(items[0]).empty();
        if (accepted) {
            args->SetString(0, pageString(items[0]));
            auto dictionary = CefDictionaryValue::Create();
            SetDictionary(dictionary, items[1]);
            args->SetDictionary(1, dictionary);
        }
    }
    // The branches above read from these references, so they are released only now, for refused
    // messages as well.
    for (JSCValue *item : items)
        g_object_unref(item);
    if (accepted)
        bridge->send(bridge->context, name, args);
}

void pageBridgeFree(gpointer data) { delete static_cast<PageBridge *>(data); }

/* The channel's list as the JSON text of one array. */
std::string listJson(CefRefPtr<CefListValue> args)
{
    // Wrapping the list in a slot lets pageJson write the outer brackets too, so the page gets one
    // array to parse.
    CefValueSlot whole;
    whole.value = args;
    std::string text;
    pageJson(text, whole);
    return text;
}

/* Runs a function of the page's script (its body) with the text as its argument "text". */
void callPage(WebKitWebView *view, const char *body, const std::string &text, GAsyncReadyCallback done,
              gpointer data)
{
    // The text travels as a named argument of the function, not as part of its source, so nothing
    // in it can be read as script. Ending the dictionary gives a floating variant, which the call
    // takes over.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "text", "s", text.c_str());
    webkit_web_view_call_async_javascript_function(view, body, -1, g_variant_dict_end(&arguments), nullptr, nullptr,
                                                   nullptr, done, data);
}

/* What a page function called by the patcher returned: [value] becomes
   "zov_v8_message_return_value" [call id, value]. The view may have lost its bridge since. */
void onPageFunctionReturned(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *view = WEBKIT_WEB_VIEW(source);
    // The call id was packed into the user data pointer by answerPage, so there is nothing to
    // free.
    const int32_t callId = static_cast<int32_t>(GPOINTER_TO_INT(data));
    // Null when the call failed; the error itself is not asked for. A value that is no array means
    // that __zovCall had nothing to return, and then no message goes to the program at all.
    JSCValue *value = webkit_web_view_call_async_javascript_function_finish(view, result, nullptr);
    PageBridge *bridge = bridgeOf(view);
    if (value && bridge && jsc_value_is_array(value)) {
        auto args = CefListValue::Create();
        args->SetInt(0, callId);
        // A null is no value: the answer then holds the call id alone, which the program drops.
        JSCValue *returned = jsc_value_object_get_property_at_index(value, 0);
        if (!jsc_value_is_null(returned) && !jsc_value_is_undefined(returned))
            SetListValue(args, 1, returned);
        g_object_unref(returned);
        bridge->send(bridge->context, "zov_v8_message_return_value", args);
    }
    if (value)
        g_object_unref(value);
}

} // namespace

// Writes one value, and for arrays and objects works down through their items. The order of the
// tests matters: an array is also an object in JavaScript, so it must be recognised before the
// object branch. Functions, null, undefined and whatever else is left become null, so the index is
// filled in every case.
void SetListValue(CefRefPtr<CefListValue> list, std::size_t index, JSCValue *value, int depth)
{
    if (jsc_value_is_boolean(value)) {
        list->SetBool(index, jsc_value_to_boolean(value));
    } else if (jsc_value_is_number(value)) {
        const double d = jsc_value_to_double(value);
        // The range is tested before the cast, because converting a double outside it to int32_t
        // is undefined. So 3.0 becomes the integer 3, while 2.5 and 2147483648 stay doubles. NaN
        // and the infinities fail the first test and stay doubles too.
        if (std::isfinite(d) && d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX)
            list->SetInt(index, static_cast<int32_t>(d));
        else
            list->SetDouble(index, d);
    } else if (jsc_value_is_string(value)) {
        list->SetString(index, pageString(value));
    } else if (jsc_value_is_array(value)) {
        auto nested = CefListValue::Create();
        // At the limit the array still takes its place in the list, but as an empty one. This also
        // ends the recursion for an array that contains itself.
        if (depth < zov::web::kMaxValueDepth) {
            JSCValue *lengthValue = jsc_value_object_get_property(value, "length");
            const int32_t length = jsc_value_to_int32(lengthValue);
            g_object_unref(lengthValue);
            for (int32_t i = 0; i < length; ++i) {
                JSCValue *item = jsc_value_object_get_property_at_index(value, static_cast<guint>(i));
                SetListValue(nested, static_cast<std::size_t>(i), item, depth + 1);
                g_object_unref(item);
            }
        }
        list->SetList(index, nested);
    } else if (jsc_value_is_object(value) && !jsc_value_is_function(value)) {
        auto dictionary = CefDictionaryValue::Create();
        // Going one level down here matches the array branch: an object found at kMaxValueDepth
        // passes a depth above the limit, and SetDictionary leaves its dictionary empty.
        SetDictionary(dictionary, value, depth + 1);
        list->SetDictionary(index, dictionary);
    } else {
        list->SetNull(index);
    }
}

void SetDictionary(CefRefPtr<CefDictionaryValue> dictionary, JSCValue *object, int depth)
{
    if (depth > zov::web::kMaxValueDepth)
        return;
    // May be null for an object without properties. The loop tests for that, and g_strfreev
    // accepts null.
    char **names = jsc_value_object_enumerate_properties(object);
    for (char **name = names; name && *name; ++name) {
        JSCValue *item = jsc_value_object_get_property(object, *name);
        // A list of one slot serves as a converter, so that dictionary values follow the same
        // rules as list items. The depth is passed on unchanged because the step down was already
        // counted when the object was entered.
        auto one = CefListValue::Create();
        SetListValue(one, 0, item, depth);
        g_object_unref(item);
        dictionary->slotForWriting(*name) = one->slot(0);
    }
    g_strfreev(names);
}

void installPageBridge(WebKitWebView *view, void (*send)(void *, const std::string &, CefRefPtr<CefListValue>),
                       void *context)
{
    // The script and the message handler belong to the view's content manager, the load and
    // process signals to the view itself. This is why removePageBridge has to disconnect from
    // both.
    WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript *script =
        webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager keeps its own reference to the script, so the one from its creation is given up.
    webkit_user_script_unref(script);
    auto *bridge = new PageBridge{send, context, {}};
    // From here the view owns the bridge and frees it through pageBridgeFree when the data is
    // replaced or the view goes. The signal handlers below hold the bare pointer, so they must not
    // outlive it. The context given by the caller has to stay valid as long as calls can arrive.
    g_object_set_data_full(G_OBJECT(view), kBridgeKey, bridge, &pageBridgeFree);
    g_signal_connect(manager, "script-message-received::zov", G_CALLBACK(onScriptMessage), bridge);
    g_signal_connect(view, "load-changed", G_CALLBACK(onDocumentCommitted), bridge);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onProcessEnded), bridge);
    // Registered after the signal is connected, so that no message can arrive while nobody
    // listens.
    webkit_user_content_manager_register_script_message_handler(manager, "zov");
}

void removePageBridge(WebKitWebView *view)
{
    PageBridge *bridge = bridgeOf(view);
    // A second call, or one for a view that had no bridge, does nothing.
    if (!bridge)
        return;
    WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_unregister_script_message_handler(manager, "zov");
    // Both disconnections find their handlers by the bridge's address and must come before the
    // data is cleared, since that deletes the bridge and a later signal would reach freed memory.
    g_signal_handlers_disconnect_by_data(manager, bridge);
    g_signal_handlers_disconnect_by_data(view, bridge);
    // Replacing the data runs the free function given at installation.
    g_object_set_data(G_OBJECT(view), kBridgeKey, nullptr);
}

// Both kinds of message start with an integer id and need at least one more value. Anything else,
// or a view without a bridge, is ignored.
void answerPage(WebKitWebView *view, const std::string &name, CefRefPtr<CefListValue> args)
{
    PageBridge *bridge = bridgeOf(view);
    if (!bridge || !args || args->GetSize() < 2 || args->GetType(0) != VTYPE_INT)
        return;
    if (name == "zov_v8_callback") {
        // An id that is not found belongs to a document that has gone or to a request already
        // answered for the last time; the answer is dropped.
        auto entry = bridge->waiting.find(args->GetInt(0));
        if (entry == bridge->waiting.end())
            return;
        // The id is replaced in the given list itself, so a caller that keeps the list finds the
        // page's id in it afterwards. With waiting[7] = 0, the message [7, true, "a"] becomes [0,
        // true, "a"], and the page runs callback 0 with "a".
        args->SetInt(0, entry->second);
        // A final answer removes the entry here, and __zovAnswer removes the page's own when it
        // sees the same flag. Answers that are not final leave both, so a callback can be called
        // many times. The entry is erased only after its page id was read.
        if (args->GetType(1) == VTYPE_BOOL && args->GetBool(1))
            bridge->waiting.erase(entry);
        callPage(view, "window.__zovAnswer(text)", listJson(args), nullptr, nullptr);
    } else if (name == "zov_v8_message" && args->GetType(1) == VTYPE_STRING) {
        // The id here is the program's own call id and has no entry in the waiting map. It goes
        // along as user data, so that the return value can be sent back under it. The body needs
        // its "return", or the result would be undefined.
        callPage(view, "return window.__zovCall(text)", listJson(args), &onPageFunctionReturned,
                 GINT_TO_POINTER(args->GetInt(0)));
    }
}

} // namespace zov::webhost
