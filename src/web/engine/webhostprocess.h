/* The web host process as the program sees it: started on the first page with an argument
   vector, one per program, holding the other end of a SOCK_SEQPACKET pair. Its reader thread
   decodes each frame and hands it to the listener of its browser id on that thread (it stands
   in for the engine's input-output thread; listeners move the rest to the main thread).
   A host that dies or closes the channel takes its browsers with it: every listener hears
   hostGone once, and the next page starts another host, at most kStartsPerMinute a minute
   (a shut-down starts the count afresh). */
#ifndef ZOV_WEB_ENGINE_WEBHOSTPROCESS_H
#define ZOV_WEB_ENGINE_WEBHOSTPROCESS_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "web/channel/channel.h"
#include "web/channel/protocol.h"

namespace zov::web {

class WebHostListener {
public:
    virtual ~WebHostListener() = default;
    /* On the reader thread; fd is the descriptor that came with the frame, if any. */
    virtual void hostMessage(const WebMessage &message, ReceivedFd fd) = 0;
    /* On the reader thread, once, when the host that held the listener's page `browser` is
       gone. By then the listener may have a page in a newer host: only `browser` is gone. */
    virtual void hostGone(uint32_t browser) = 0;
};

class WebHostProcess {
public:
    static constexpr int kStartsPerMinute = 3;

    static WebHostProcess &instance();

    /* The web host program: beside the running program unless set (the tests' fake host). */
    static void setProgram(const std::string &path);
    static std::string program();
    static void setProxy(const std::string &proxy);

    /* The program exists and is executable and an X display is named. */
    bool installed() const;

    /* A new browser id for the listener, the host started when none runs; 0 when no host can
       be had (not installed, the start limit reached, the start failed). */
    uint32_t open(const std::shared_ptr<WebHostListener> &listener);
    /* Forgets the browser; a message for it that is being read still reaches the listener. */
    void forget(uint32_t browser);
    bool send(uint32_t browser, HostMessage kind, CefRefPtr<CefListValue> args = CefListValue::Create());

    /* Asks the host to quit; after 2 s ends it by its pid. Waits for the reader to finish. */
    void shutdown();

    pid_t pid() const;
    bool running() const;

private:
    WebHostProcess() = default;
    bool startLocked();
    void read(std::shared_ptr<WebChannel> channel, pid_t pid);
    void gone(const std::shared_ptr<WebChannel> &channel, pid_t pid);

    mutable std::mutex lock_; // guards every field below
    std::shared_ptr<WebChannel> channel_;
    pid_t pid_ = -1;
    std::thread reader_;
    std::map<uint32_t, std::weak_ptr<WebHostListener>> listeners_;
    uint32_t nextBrowser_ = 1;
    std::deque<std::chrono::steady_clock::time_point> starts_;
};

} // namespace zov::web

#endif
