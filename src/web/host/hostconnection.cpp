/* The web host's end of the channel (hostconnection.h). */
#include "web/host/hostconnection.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "web/host/hostview.h"

namespace zov::webhost {

using zov::web::HostMessage;

namespace {
// Serves the program's requests from GTK's main loop and owns the pages by browser id. After
// start() has set the watch, each wake reads frames until none is left; dispatch() creates and
// closes pages itself and passes other kinds to the page they name. Pages answer through send() on
// the same channel. A quit message or a closed channel leaves the main loop.
constexpr std::size_t kMaxViews = 256;
}

HostConnection::HostConnection(int fd, WebKitWebContext *context) : channel_(fd), context_(context) {}

// The pages go first, while the channel they send through still exists.
HostConnection::~HostConnection() { views_.clear(); }

void HostConnection::start()
{
    g_unix_fd_add(channel_.fd(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onReadable, this);
    zov::web::WebMessage ready;
    ready.kind = HostMessage::hostReady;
    send(ready);
}

bool HostConnection::send(const zov::web::WebMessage &message, int passFd)
{
    return channel_.send(zov::web::encodeMessage(message), passFd);
}

gboolean HostConnection::onReadable(gint, GIOCondition, gpointer self)
{
    auto *connection = static_cast<HostConnection *>(self);
    for (;;) {
        std::string frame;
        zov::web::ReceivedFd fd;
        const auto read = connection->channel_.receive(frame, fd, 0);
        if (read == zov::web::WebChannel::Read::closed) {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }
        if (read == zov::web::WebChannel::Read::nothingYet)
            return G_SOURCE_CONTINUE;
        zov::web::WebMessage message;
        // A frame that cannot be decoded is skipped and reading goes on.
        if (zov::web::decodeMessage(frame, message))
            connection->dispatch(message);
    }
}

void HostConnection::dispatch(const zov::web::WebMessage &message)
{
    if (message.kind == HostMessage::quit) {
        gtk_main_quit();
        return;
    }
    if (message.browser == 0)
        return;
    auto it = views_.find(message.browser);
    if (message.kind == HostMessage::create) {
        // An id already in use, or a 257th page, is dropped without an answer.
        if (it != views_.end() || views_.size() >= kMaxViews)
            return;
        // The constructor sizes the page and so sends its buffer, which the program therefore
        // receives before "created".
        auto view = std::make_unique<HostView>(*this, context_, message.browser,
                                               zov::web::argInt(*message.args, 0, 320),
                                               zov::web::argInt(*message.args, 1, 240));
        HostView &made = *view;
        views_.emplace(message.browser, std::move(view));
        zov::web::WebMessage created;
        created.kind = HostMessage::created;
        created.browser = message.browser;
        send(created);
        const std::string url = zov::web::argString(*message.args, 2);
        // A first address takes the same path as a later load message.
        if (!url.empty()) {
            zov::web::WebMessage load;
            load.kind = HostMessage::load;
            load.browser = message.browser;
            load.args->SetString(0, url);
            made.handle(load);
        }
        return;
    }
    if (it == views_.end())
        return;
    if (message.kind == HostMessage::close) {
        // Destroyed before the answer goes out, so "closed" is the last message for this id; the
        // iterator is dead from here on.
        views_.erase(it);
        zov::web::WebMessage closed;
        closed.kind = HostMessage::closed;
        closed.browser = message.browser;
        send(closed);
        return;
    }
    it->second->handle(message);
}

} // namespace zov::webhost
