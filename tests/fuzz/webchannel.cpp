/* Any bytes as what a web host sends: a run of frames, each a 32-bit length and that many bytes,
   decoded and handed to the clients of two pages (browser ids 1 and 2, any other id goes to
   neither) as the main thread gets them, a buffer frame carrying a copy of a fixture memfd of
   64 x 32 pixels; scheme requests go through the clients' scheme rule, page-bridge requests
   through their dispatcher (no chooser is installed: a chooser request answers as cancelled). The whole input is also a
   "zovmessage:" and a "zov:" path. The checks: an image is only ever as large as an accepted
   buffer, and a refused buffer leaves the last one in place. */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "filestest.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patchertest.h"
#include "web/bridge/schemehandler.h"
#include "web/bridge/zovcefclient.h"
#include "web/engine/imagerenderer.h"
#include "web/channel/protocol.h"
#include "zov/ports.h"

namespace {

using zov::web::CefJuceImageRenderer;
using zov::web::ZovCefClient;

struct WebFuzzPage {
    std::shared_ptr<CefJuceImageRenderer> renderer = std::make_shared<CefJuceImageRenderer>();
    std::shared_ptr<ZovCefClient> client;
};

WebFuzzPage g_webFuzzPages[2];
int g_webFuzzBuffer = -1;
t_object *g_webFuzzOwner = nullptr;
t_outlet *g_webFuzzOutlet = nullptr;

uint32_t webFuzzU32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::prepareTestWorld();
    zovtest::startPatcherLayers();
    zov::ConsoleSink::instance().setEcho(false);
    for (int i = 0; i < 2; ++i) {
        g_webFuzzPages[i].client = std::make_shared<ZovCefClient>(g_webFuzzPages[i].renderer, nullptr);
        g_webFuzzPages[i].client->attach(static_cast<uint32_t>(i + 1));
    }
    g_webFuzzBuffer = memfd_create("webfuzz", MFD_CLOEXEC);
    EXPECT_EQ(ftruncate(g_webFuzzBuffer, 256 * 32), 0);
    g_webFuzzOwner = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("linklist"), 0, nullptr));
    g_webFuzzOutlet = outlet_new(g_webFuzzOwner, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::size_t at = 0;
    while (size - at >= 4) {
        const std::size_t length = webFuzzU32(data + at);
        at += 4;
        if (length > size - at)
            break;
        const std::string frame(reinterpret_cast<const char *>(data + at), length);
        at += length;
        zov::web::WebMessage message;
        if (!zov::web::decodeMessage(frame, message) || message.browser < 1 || message.browser > 2)
            continue;
        WebFuzzPage &page = g_webFuzzPages[message.browser - 1];
        if (message.kind == zov::web::HostMessage::schemeRequest) {
            page.client->programUrl(zov::web::argString(*message.args, 0), zov::web::argString(*message.args, 1));
            continue;
        }
        if (message.kind == zov::web::HostMessage::popup)
            continue; // a popup loads through the main loop, which a replay has not
        const int fd = message.kind == zov::web::HostMessage::buffer ? dup(g_webFuzzBuffer) : -1;
        const int widthBefore = page.renderer->image().getWidth();
        const bool mappedBefore = page.renderer->hasBuffer();
        page.client->attach(message.browser); // a "closed" frame lets go of it
        page.client->deliver(message, fd);
        const juce::Image &image = page.renderer->image();
        EXPECT_LE(image.getWidth(), CefJuceImageRenderer::kMaxSide);
        EXPECT_LE(image.getHeight(), CefJuceImageRenderer::kMaxSide);
        if (message.kind == zov::web::HostMessage::buffer && !page.renderer->hasBuffer()) {
            EXPECT_FALSE(mappedBefore) << "a refused buffer dropped the one in place";
        }
        if (message.kind == zov::web::HostMessage::buffer && image.getWidth() != widthBefore) {
            EXPECT_EQ(image.getWidth(), zov::web::argInt(*message.args, 0)) << "the image is not the buffer's size";
        }
    }
    const std::string path(reinterpret_cast<const char *>(data), size);
    jweb_dozovmessage(g_webFuzzOutlet, "zovmessage", path.c_str());
    jweb_dozovmessage(g_webFuzzOutlet, "zov", path.c_str());
    zov::ConsoleSink::instance().clear();
    return 0;
}
