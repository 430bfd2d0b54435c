/* A web host without a web engine, for the headless tests: it speaks the channel as zov-webhost
   does and makes its pages from their addresses. A page is one colour (the address's "#rrggbb"
   if it has one, else grey); its title is "title of " and the address. A few addresses act:
   "zovmessage:..." and "zov:..." are reported as scheme requests from the page that is shown,
   "popup:URL" asks for a popup of URL, "request:NAME" sends the page-bridge request NAME with
   the one item 42, "die:" ends the host at once, "flood:" sends 5,000
   "zovmessage:flood/N" requests as fast as it can, and "hostile:buffer",
   "hostile:rects" send what a broken host would: a buffer larger than its memfd, rectangles
   outside the buffer. Each acknowledgement of a paint is counted in the next title.
   With ZOV_FAKE_WEBHOST_LOG set, the input and page-bridge messages it gets are appended to
   that file, one a line: the kind's number and the arguments ("8 0 97 a 0"), lists in
   brackets, dictionaries in braces, texts in quotes inside them. */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "web/channel/channel.h"
#include "web/channel/protocol.h"

using namespace zov::web;

namespace {

// What the fake remembers of one browser. The address is the last one really loaded: those that
// only trigger an action return before it is stored, so their messages still name the page that
// was showing.
struct FakePage {
    int width = 0, height = 0;
    std::string url;
    int acks = 0;
};

// Points at the channel on main's stack and is set before the loop starts. The host has a single
// thread, so neither this nor the page table needs a lock.
WebChannel *g_fakeChannel = nullptr;
std::map<uint32_t, FakePage> g_fakePages;

// Declared ahead because lists and slots write each other recursively.
std::string fakeSlotText(const CefValueSlot &slot, bool nested);

// The outermost arguments are parted by spaces and anything deeper by ", ", which gives lines such
// as 16 zov_v8_callback [1, true, "x"].
std::string fakeListText(const CefListValue &list, bool nested)
{
    std::string text;
    for (std::size_t i = 0; i < list.GetSize(); ++i)
        text += (i ? (nested ? ", " : " ") : "") + fakeSlotText(list.slot(i), nested);
    return text;
}

// Texts get quotes only when nested, and quotes within a text are not escaped, so a test must
// expect them exactly as they were sent.
std::string fakeSlotText(const CefValueSlot &slot, bool nested)
{
    switch (slot.type()) {
    case VTYPE_BOOL: return std::get<bool>(slot.value) ? "true" : "false";
    case VTYPE_INT: return std::to_string(std::get<int32_t>(slot.value));
    case VTYPE_DOUBLE: {
        char d[64];
        // With %g a whole number loses its point: 0.5 is written "0.5", but 3.0 is written "3" and
        // looks like an integer in the log.
        std::snprintf(d, sizeof d, "%g", std::get<double>(slot.value));
        return d;
    }
    case VTYPE_STRING: return nested ? "\"" + std::get<std::string>(slot.value) + "\"" : std::get<std::string>(slot.value);
    case VTYPE_LIST: return "[" + fakeListText(*std::get<CefRefPtr<CefListValue>>(slot.value), true) + "]";
    case VTYPE_DICTIONARY: {
        std::string text = "{";
        bool first = true;
        for (const auto &[key, value] : std::get<CefRefPtr<CefDictionaryValue>>(slot.value)->entries()) {
            text += (first ? "" : ", ") + key + ": " + fakeSlotText(value, true);
            first = false;
        }
        return text + "}";
    }
    default: return "null";
    }
}

void fakeLog(const WebMessage &m)
{
    const char *path = std::getenv("ZOV_FAKE_WEBHOST_LOG");
    if (!path || !*path)
        return;
    // The file is opened and closed for each message, so a line is on disk as soon as its message
    // is handled and a test can read the log while the host still runs.
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%u %s\n", static_cast<unsigned>(m.kind), fakeListText(*m.args, false).c_str());
        std::fclose(f);
    }
}

// The descriptor stays the caller's to close. The result of the send is not looked at; a program
// that has gone is noticed by the receive in main.
void fakeSend(uint32_t browser, HostMessage kind, CefRefPtr<CefListValue> args = CefListValue::Create(), int fd = -1)
{
    WebMessage m;
    m.kind = kind;
    m.browser = browser;
    m.args = std::move(args);
    g_fakeChannel->send(encodeMessage(m), fd);
}

uint32_t fakeColour(const std::string &url)
{
    const auto hash = url.find('#');
    // Needs the '#' and six more characters: "#00ff00" gives 0xff00ff00, opaque green, while a
    // short fragment such as "#top" gives the grey.
    if (hash != std::string::npos && url.size() >= hash + 7)
        return 0xff000000u | static_cast<uint32_t>(std::strtoul(url.substr(hash + 1, 6).c_str(), nullptr, 16));
    return 0xff808080u;
}

CefRefPtr<CefListValue> fakeRect(int x, int y, int w, int h)
{
    auto r = CefListValue::Create();
    r->SetInt(0, x);
    r->SetInt(1, y);
    r->SetInt(2, w);
    r->SetInt(3, h);
    return r;
}

// Makes a fresh memfd for each paint and sends it as the buffer, then a paint naming the whole
// page as its one rectangle. The buffer has to go first, since the paint refers to it.
void fakePaint(uint32_t id, FakePage &page, bool hostile = false)
{
    const int stride = page.width * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(page.height);
    const int fd = memfd_create("fakepage", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(hostile ? bytes / 2 : bytes)) != 0)
        std::exit(3);
    // The hostile file is only half as long as the page, and writing to mapped pages past a file's
    // end raises SIGBUS, so it is left unfilled.
    if (!hostile) {
        auto *p = static_cast<uint32_t *>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        const uint32_t colour = fakeColour(page.url);
        for (std::size_t i = 0; i < bytes / 4; ++i)
            p[i] = colour;
        munmap(p, bytes);
    }
    auto args = CefListValue::Create();
    args->SetInt(0, page.width);
    args->SetInt(1, page.height);
    args->SetInt(2, stride);
    fakeSend(id, HostMessage::buffer, args, fd);
    // The receiver has its own descriptor by way of the channel; without this close each paint
    // would leak one here.
    close(fd);
    auto rects = CefListValue::Create();
    // The rectangles form a list of their own, which is the paint message's first argument.
    rects->SetList(0, fakeRect(0, 0, page.width, page.height));
    auto paint = CefListValue::Create();
    paint->SetList(0, rects);
    fakeSend(id, HostMessage::paint, paint);
}

// Acting addresses send their message and return, leaving the shown page alone. Anything else,
// "hostile:buffer" included, becomes the page and is followed by its buffer, paint, address, title
// and load state, in that order.
void fakeLoad(uint32_t id, FakePage &page, const std::string &url)
{
    // _Exit runs no exit handlers or destructors, so the program sees the channel break off
    // without a goodbye.
    if (url == "die:")
        std::_Exit(9);
    // rfind from position 0 matches only at the start, so an address that merely contains one of
    // these words is loaded as a page.
    if (url.rfind("zovmessage:", 0) == 0 || url.rfind("zov:", 0) == 0) {
        auto args = CefListValue::Create();
        args->SetString(0, url);
        args->SetString(1, page.url);
        args->SetBool(2, true);
        fakeSend(id, HostMessage::schemeRequest, args);
        return;
    }
    if (url == "flood:") {
        // Nothing is read from the channel during this loop, so the program has to keep receiving
        // for it to finish.
        for (int i = 0; i < 5000; ++i) {
            auto args = CefListValue::Create();
            args->SetString(0, "zovmessage:flood/" + std::to_string(i));
            args->SetString(1, page.url);
            args->SetBool(2, true);
            fakeSend(id, HostMessage::schemeRequest, args);
        }
        return;
    }
    if (url.rfind("request:", 0) == 0) {
        auto items = CefListValue::Create();
        // Stands where a request carries its number; the answer starts with it, so a test can look
        // for "42, true, ...".
        items->SetInt(0, 42);
        auto args = CefListValue::Create();
        args->SetString(0, url.substr(8));
        args->SetList(1, items);
        fakeSend(id, HostMessage::pageMessage, args);
        return;
    }
    if (url.rfind("popup:", 0) == 0) {
        auto args = CefListValue::Create();
        args->SetString(0, url.substr(6));
        fakeSend(id, HostMessage::popup, args);
        return;
    }
    if (url == "hostile:rects") {
        auto rects = CefListValue::Create();
        // For a page 320 wide the second rectangle runs from 318 to 322. The third has a size
        // whose product overflows an int, and the last entry is no rectangle.
        rects->SetList(0, fakeRect(-1, 0, 4, 4));
        rects->SetList(1, fakeRect(page.width - 2, 0, 4, 4));
        rects->SetList(2, fakeRect(0, 0, 0x7fffffff, 0x7fffffff));
        rects->SetInt(3, 5);
        auto paint = CefListValue::Create();
        paint->SetList(0, rects);
        fakeSend(id, HostMessage::paint, paint);
        return;
    }
    // Stored before painting, because the colour is taken from the page's address.
    page.url = url;
    fakePaint(id, page, url == "hostile:buffer");
    auto address = CefListValue::Create();
    address->SetString(0, url);
    fakeSend(id, HostMessage::address, address);
    auto title = CefListValue::Create();
    title->SetString(0, "title of " + url);
    fakeSend(id, HostMessage::title, title);
    auto state = CefListValue::Create();
    state->SetBool(0, false);
    state->SetBool(1, true);
    state->SetBool(2, false);
    fakeSend(id, HostMessage::loadChanged, state);
}

} // namespace

int main(int argc, char **argv)
{
    int fd = -1;
    // Arguments are read as name and value pairs; names other than "--channel" are skipped
    // together with their value.
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--channel") == 0)
            fd = std::atoi(argv[i + 1]);
    if (fd < 0)
        return 2;
    WebChannel channel(fd);
    g_fakeChannel = &channel;
    for (;;) {
        std::string frame;
        ReceivedFd received;
        // Anything but a frame ends the host, so it does not outlive a program that closed its
        // end.
        if (channel.receive(frame, received, -1) != WebChannel::Read::frame)
            return 0;
        WebMessage m;
        if (!decodeMessage(frame, m))
            continue;
        if (m.kind == HostMessage::quit)
            return 0;
        const CefListValue &args = *m.args;
        // Handled before the lookup because the page does not exist yet. "created" goes out ahead
        // of anything the first load sends.
        if (m.kind == HostMessage::create) {
            FakePage &page = g_fakePages[m.browser];
            page.width = argInt(args, 0, 320);
            page.height = argInt(args, 1, 240);
            fakeSend(m.browser, HostMessage::created);
            fakeLoad(m.browser, page, argString(args, 2));
            continue;
        }
        auto it = g_fakePages.find(m.browser);
        // Messages for a browser that was never created or is already closed are dropped without a
        // reply.
        if (it == g_fakePages.end())
            continue;
        FakePage &page = it->second;
        switch (m.kind) {
        case HostMessage::mouse:
        case HostMessage::wheel:
        case HostMessage::key:
        case HostMessage::focus:
        case HostMessage::pageMessage: fakeLog(m); break;
        case HostMessage::load: fakeLoad(m.browser, page, argString(args, 0)); break;
        case HostMessage::ack: {
            // The loop reads an acknowledgement only after a load has sent all its messages, so
            // "acks 1" reaches the program after the first page's address, title and load state.
            ++page.acks;
            auto title = CefListValue::Create();
            title->SetString(0, "acks " + std::to_string(page.acks));
            fakeSend(m.browser, HostMessage::title, title);
            break;
        }
        case HostMessage::resize:
            fakeLog(m);
            // A missing argument keeps the current size. The repaint uses a new buffer of the new
            // size.
            page.width = argInt(args, 0, page.width);
            page.height = argInt(args, 1, page.height);
            fakePaint(m.browser, page);
            break;
        case HostMessage::evaluate: {
            // The script is not run; its text comes back as the title, which shows that it
            // arrived.
            auto title = CefListValue::Create();
            title->SetString(0, "script " + argString(args, 0));
            fakeSend(m.browser, HostMessage::title, title);
            break;
        }
        case HostMessage::close:
            // Erasing leaves both the iterator and the page reference dangling, so the reply uses
            // only the message's browser number.
            g_fakePages.erase(it);
            fakeSend(m.browser, HostMessage::closed);
            break;
        default: break;
        }
    }
}
