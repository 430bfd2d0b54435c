/* The messages between the program and its web host. A frame is a 32-bit kind, a 32-bit
   browser id (0 for the host itself) and one argument list (valuecodec.h); a buffer frame also
   carries the memfd it describes. The argument layouts are listed beside each kind; the
   reading side checks every slot's type before it uses it. */
#ifndef ZOV_WEB_CHANNEL_PROTOCOL_H
#define ZOV_WEB_CHANNEL_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "web/channel/values.h"

namespace zov::web {

enum class HostMessage : uint32_t {
    // program -> web host
    create = 1,     // width, height, url
    close = 2,      // -
    load = 3,       // url
    resize = 4,     // width, height
    ack = 5,        // - : the last paint was copied; the next may come
    mouse = 6,      // kind (0 move, 1 down, 2 up, 3 leave), x, y, button (1-3), click count, modifiers
    wheel = 7,      // x, y, delta x, delta y, modifiers
    key = 8,        // kind (0 down, 1 up, 2 character), key value (X keysym), character (UTF-8), modifiers
    focus = 9,      // bool
    navigate = 10,  // 0 back, 1 forward, 2 reload, 3 stop
    edit = 11,      // command name ("Cut", "Copy", "Paste", "Undo", "Redo", "SelectAll")
    find = 12,      // text, forward, match case, find next
    stopFinding = 13,
    evaluate = 14,  // script, script URL
    quit = 15,      // (browser 0)
    // both ways: a page-bridge message, to the page's script side or from it
    pageMessage = 16, // name, argument list
    // program -> web host, for a page that a system view's delegate drives
    observe = 17,         // bool: the page reports loads, failures and resources, and holds each
                          // main-frame navigation until the program's policyAnswer
    policyAnswer = 18,    // decision id, use (bool; false ignores the navigation)
    loadHtml = 19,        // html text, loaded without a base address
    outerHtml = 20,       // request id: answered by outerHtmlText
    scroll = 21,          // x, y (finite numbers)
    applicationName = 22, // name for the user agent (validApplicationName)
    scriptObject = 23,    // name under which the page's window gets the object (validScriptName)
    scriptReply = 24,     // call id, text (a string answers the call; anything else fails it)
    // web host -> program
    created = 101,      // -
    closed = 102,       // -
    buffer = 103,       // width, height, stride; the memfd rides with the frame
    paint = 104,        // list of rectangles, each a list x, y, width, height
    loadChanged = 105,  // loading, can go back, can go forward, load event (-1: the history moved)
    address = 106,      // url
    title = 107,        // title
    cursor = 108,       // 0 arrow, 1 hand, 2 I-beam
    schemeRequest = 109, // url, main frame url, is navigation
    popup = 110,        // target url
    findResult = 111,   // match count
    hostReady = 112,    // (browser 0)
    // web host -> program, for an observed page
    pageLoad = 113,      // event (PageLoadEvent), url
    loadFailed = 114,    // url, provisional (bool), failure (LoadFailure), domain, code, description
    resource = 115,      // event (0 started, 1 finished, 2 failed), url
    policy = 116,        // decision id, url: a main-frame navigation waiting for policyAnswer
    outerHtmlText = 117, // request id, the outer HTML of the document element ("" when none)
    scriptCall = 118,    // call id, object name, method, argument text: answered by scriptReply
};

enum class PageLoadEvent : int32_t { started = 0, committed = 2, finished = 3, movedWithinPage = 4 };

/* Failures the delegate treats apart: a cancelled load, and one a plug-in takes over. */
enum class LoadFailure : int32_t { other = 0, cancelled = 1, plugInTakesOver = 2 };

/* The counter's id, the counter moved on (past the largest id it starts again at 0): ids of
   requests that wait for an answer. */
int32_t nextMessageId(int32_t &counter);

/* A name for the user agent: 1 to 64 letters, digits, ".", "_", "-" or "/". */
bool validApplicationName(const std::string &name);
/* A script object's name: a script identifier of 1 to 64 ASCII letters, digits, "_" or "$",
   not beginning with a digit. */
bool validScriptName(const std::string &name);

struct WebMessage {
    HostMessage kind{};
    uint32_t browser = 0;
    CefRefPtr<CefListValue> args = CefListValue::Create();
};

std::string encodeMessage(const WebMessage &message);

/* False for bytes that are not one whole message (the list must end the frame). */
bool decodeMessage(const std::string &frame, WebMessage &message);

/* Reads of the argument list that answer the fallback for a slot of another type. */
int32_t argInt(const CefListValue &args, std::size_t index, int32_t fallback = 0);
double argDouble(const CefListValue &args, std::size_t index, double fallback = 0.0);
bool argBool(const CefListValue &args, std::size_t index, bool fallback = false);
std::string argString(const CefListValue &args, std::size_t index);

} // namespace zov::web

#endif
