/* The web host's end of the channel, read from GTK's loop: each frame is decoded and handed to
   its page; a closed channel ends the host, which has no purpose without its program. */
#ifndef ZOV_WEB_HOST_HOSTCONNECTION_H
#define ZOV_WEB_HOST_HOSTCONNECTION_H

#include <map>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "web/channel/channel.h"
#include "web/channel/protocol.h"

namespace zov::webhost {

class HostView;

class HostConnection {
public:
    HostConnection(int fd, WebKitWebContext *context);
    ~HostConnection();

    void start();
    bool send(const zov::web::WebMessage &message, int passFd = -1);

private:
    static gboolean onReadable(gint fd, GIOCondition condition, gpointer self);
    void dispatch(const zov::web::WebMessage &message);

    zov::web::WebChannel channel_;
    WebKitWebContext *context_;
    std::map<uint32_t, std::unique_ptr<HostView>> views_;
};

} // namespace zov::webhost

#endif
