/* Web pages: the copy of a page's damage out of the web host's shared buffer beside the same
   rows copied between two toolkit images with Image::BitmapData (a 1,280 x 800 frame, as a wheel
   step repaints it); the real web host's wheel step on a 10,000-line page at 1,280 x 800, from
   the event to the painted frame (counters p50 and p95, ms); and the first paint of a local
   200 KB page after "read" (counter "firstpaint", ms; the host's start apart, "hoststart")
   beside WebKitGTK loading it in a plain GtkWindow (bench/webpeer); and a page's zov.getDict
   of a 10,000-key patcher dictionary to its callback beside JSON.parse of the same text in the
   same page, both timed in the page with performance.now (counters "getdict" and "parse", ms
   a call): the getDict span is the whole round, page to host to program and back to the
   callback, so that the program's clock, which sees only its own part, is not used. */
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "data/datastartup.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/obexinit.h"
#include "web/bridge/zovcefclient.h"
#include "web/engine/imagerenderer.h"
#include "web/engine/webhostprocess.h"
#include "zov/dictionary.h"
#include "zov/dictobj.h"

namespace {

constexpr int kWidth = 1280, kHeight = 800;

juce::RectangleList<int> webBenchDamage()
{
    // A scroll repaints the frame; the caret and the scroll bar come as rectangles of their own.
    juce::RectangleList<int> r;
    r.addWithoutMerging({0, 0, kWidth - 15, kHeight});
    r.addWithoutMerging({kWidth - 15, 0, 15, kHeight});
    r.addWithoutMerging({100, 200, 2, 18});
    return r;
}

void WebDamageCopyFromSharedBuffer(benchmark::State &state)
{
    const int stride = kWidth * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * kHeight;
    const int fd = memfd_create("benchpage", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        state.SkipWithError("no memfd");
        return;
    }
    auto *pixels = static_cast<unsigned char *>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    std::fill(pixels, pixels + bytes, 0x7f);
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    const juce::RectangleList<int> damage = webBenchDamage();
    for (auto _ : state) {
        zov::web::copyPageRectangles(pixels, stride, image, damage);
        benchmark::DoNotOptimize(image.getPixelAt(5, 5));
    }
    munmap(pixels, bytes);
    close(fd);
}

void WebDamageCopyBitmapData(benchmark::State &state)
{
    juce::Image source(juce::Image::ARGB, kWidth, kHeight, true);
    source.clear(source.getBounds(), juce::Colour(0x7f7f7f7fu));
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    const juce::RectangleList<int> damage = webBenchDamage();
    for (auto _ : state) {
        const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
        for (const auto &r : damage)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                std::memcpy(out.getPixelPointer(r.getX(), y), in.getPixelPointer(r.getX(), y),
                            static_cast<std::size_t>(r.getWidth()) * 4);
        benchmark::DoNotOptimize(image.getPixelAt(5, 5));
    }
}

/* Counts the renderer's paints. */
struct WebBenchPaints : zov::web::CefJuceImageRendererListener {
    int paints = 0;
    void painted(zov::web::CefJuceImageRenderer &, const juce::RectangleList<int> &) override { ++paints; }
    void cursorChanged(zov::web::CefJuceImageRenderer &, const juce::MouseCursor &) override {}
};

bool webBenchTurnUntil(const std::function<bool()> &holds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}

std::string webBenchPage(const std::string &name, const std::string &body)
{
    const std::string path = "/tmp/zov-bench-" + std::to_string(getpid()) + "-" + name;
    std::ofstream(path) << "<!DOCTYPE html><html><body style='margin:0'>" << body << "</body></html>";
    return path;
}

struct WebBenchPage {
    std::shared_ptr<zov::web::CefJuceImageRenderer> renderer = std::make_shared<zov::web::CefJuceImageRenderer>();
    std::shared_ptr<zov::web::ZovCefClient> client = std::make_shared<zov::web::ZovCefClient>(renderer, nullptr);
    WebBenchPaints paints;
    WebBenchPage() { renderer->addListener(&paints); }
    ~WebBenchPage() { renderer->removeListener(&paints); }
    bool resize()
    {
        auto args = CefListValue::Create();
        args->SetInt(0, kWidth);
        args->SetInt(1, kHeight);
        return client->sendInput(zov::web::HostMessage::resize, args);
    }
};

void WebWheelStepToPaintedFrame(benchmark::State &state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    zov::web::WebHostProcess::setProgram(ZOV_BENCH_WEBHOST);
    std::string lines;
    for (int i = 0; i < 10000; ++i)
        lines += "<div>line " + std::to_string(i) + " of the page, some words to fill it</div>";
    const std::string file = webBenchPage("tall.html", lines);
    std::vector<double> latencies;
    for (auto _ : state) {
        WebBenchPage page;
        page.client->LoadUrl(("file://" + file).c_str());
        if (!webBenchTurnUntil([&] { return page.client->hasBrowser() && page.paints.paints > 0; }) || !page.resize() ||
            !webBenchTurnUntil([&] { return page.renderer->image().getWidth() == kWidth && page.paints.paints > 2; })) {
            state.SkipWithError("the web host painted nothing");
            break;
        }
        for (int step = 0; step < 100; ++step) {
            // Settled first: no paint outstanding from the last step.
            int seen = page.paints.paints;
            webBenchTurnUntil([&] {
                juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
                const bool quiet = page.paints.paints == seen;
                seen = page.paints.paints;
                return quiet;
            });
            auto args = CefListValue::Create();
            for (int v : {640, 400, 0, -10 * (step % 2 ? -1 : 1) * 3, 0})
                args->SetInt(args->GetSize(), v);
            const int before = page.paints.paints;
            const auto sent = std::chrono::steady_clock::now();
            page.client->sendInput(zov::web::HostMessage::wheel, args);
            if (!webBenchTurnUntil([&] { return page.paints.paints > before; }))
                break;
            latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
        }
    }
    zov::web::WebHostProcess::instance().shutdown();
    ::unlink(file.c_str());
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50"] = latencies[latencies.size() / 2];
    state.counters["p95"] = latencies[latencies.size() * 95 / 100];
    state.counters["steps"] = static_cast<double>(latencies.size());
}

void WebFirstPaintAfterRead(benchmark::State &state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    zov::web::WebHostProcess::setProgram(ZOV_BENCH_WEBHOST);
    std::string body;
    while (body.size() < 200 * 1024)
        body += "<p>A paragraph of a local page of two hundred kilobytes, read by the box.</p>";
    const std::string file = webBenchPage("local.html", body);
    double hostStart = 0, firstPaint = 0;
    int runs = 0;
    for (auto _ : state) {
        // The host's start once, apart: a page's first paint then meets a running host.
        if (!zov::web::WebHostProcess::instance().running()) {
            WebBenchPage warm;
            const auto started = std::chrono::steady_clock::now();
            warm.client->LoadUrl("about:blank");
            webBenchTurnUntil([&] { return warm.paints.paints > 0; });
            hostStart = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        }
        WebBenchPage page;
        const auto read = std::chrono::steady_clock::now();
        page.client->LoadUrl(("file://" + file).c_str());
        if (!webBenchTurnUntil([&] { return page.paints.paints > 0; })) {
            state.SkipWithError("the web host painted nothing");
            break;
        }
        firstPaint += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - read).count();
        ++runs;
    }
    zov::web::WebHostProcess::instance().shutdown();
    ::unlink(file.c_str());
    state.counters["hoststart"] = hostStart;
    if (runs)
        state.counters["firstpaint"] = firstPaint / runs;
}

/* The same page in WebKitGTK in a plain GtkWindow (the peer program), its first load (the web
   process's start) left out, as the host's start is above. */
void WebFirstPaintInAPlainGtkWindow(benchmark::State &state)
{
    std::string body;
    while (body.size() < 200 * 1024)
        body += "<p>A paragraph of a local page of two hundred kilobytes, read by the box.</p>";
    const std::string file = webBenchPage("peer.html", body);
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        std::string command = ZOV_BENCH_WEBPEER;
        command += " 'file://";
        command += file;
        command += "' 11";
        FILE *peer = popen(command.c_str(), "r");
        if (!peer) {
            state.SkipWithError("no peer");
            break;
        }
        char line[64];
        for (int i = 0; std::fgets(line, sizeof line, peer); ++i)
            if (i > 0) {
                total += std::atof(line);
                ++runs;
            }
        pclose(peer);
    }
    ::unlink(file.c_str());
    if (runs)
        state.counters["firstpaint"] = total / runs;
}

/* A page asks for the dictionary once untimed (the engine warms up, the page keeps the text
   of what came), then asks again round after round, each call made from the last callback; then
   parses that text as many times. The address's query holds the number of rounds; the figures
   come back through zov.setDict. */
const char *const kGetDictPage = R"html(<script>
function getDictRounds(rounds) {
  zov.getDict('webbenchdict', function (first) {
    var text = JSON.stringify(first), kept = null, n = 0, start = performance.now();
    var again = function (dict) {
      kept = dict;
      if (++n < rounds) { zov.getDict('webbenchdict', again); return; }
      var getdict = (performance.now() - start) / rounds;
      start = performance.now();
      for (var i = 0; i < rounds; ++i) kept = JSON.parse(text);
      var parse = (performance.now() - start) / rounds;
      zov.setDict('webbenchresult', { getdict: getdict, parse: parse,
                                       keys: Object.keys(kept).length, bytes: text.length });
    };
    zov.getDict('webbenchdict', again);
  });
}
window.addEventListener('load', function () { getDictRounds(Number(location.search.slice(1))); });
</script>)html";

/* 10,000 keys, a quarter each of integers, floats (exact in binary, so that the host's text and
   the page's JSON.stringify write them alike), symbols and three-atom lists. */
t_dictionary *webBenchDictionary()
{
    t_dictionary *d = dictionary_new();
    for (int i = 0; i < 10000; ++i) {
        t_symbol *key = gensym(("key" + std::to_string(i)).c_str());
        switch (i % 4) {
        case 0: dictionary_appendlong(d, key, i * 7); break;
        case 1: dictionary_appendfloat(d, key, i + 0.25); break;
        case 2: dictionary_appendsym(d, key, gensym(("value" + std::to_string(i % 97)).c_str())); break;
        default: {
            t_atom list[3];
            atom_setlong(list, i);
            atom_setsym(list + 1, gensym("step"));
            atom_setfloat(list + 2, 0.5);
            dictionary_appendatoms(d, key, 3, list);
        }
        }
    }
    return d;
}

double webBenchFigure(t_dictionary *d, const char *key)
{
    t_atom a{};
    return dictionary_getatom(d, gensym(key), &a) == ZOV_ERR_NONE ? atom_getfloat(&a) : -1;
}

void WebGetDictBesideJsonParse(benchmark::State &state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    zov::data::addDataStartup();
    zov::start_object_system();
    zov::web::WebHostProcess::setProgram(ZOV_BENCH_WEBHOST);
    t_dictionary *asked = webBenchDictionary();
    t_dictionary *result = dictionary_new();
    t_symbol *askedName = gensym("webbenchdict"), *resultName = gensym("webbenchresult");
    dictobj_register(asked, &askedName);
    dictobj_register(result, &resultName);
    const std::string file = webBenchPage("getdict.html", kGetDictPage);
    const int rounds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        dictionary_clear(result);
        WebBenchPage page;
        page.client->LoadUrl(("file://" + file + "?" + std::to_string(rounds)).c_str());
        if (!webBenchTurnUntil([&] { return dictionary_hasentry(result, gensym("parse")) != 0; })) {
            state.SkipWithError("the page sent no figures");
            break;
        }
    }
    const double getDict = webBenchFigure(result, "getdict"), parse = webBenchFigure(result, "parse");
    state.counters["getdict"] = getDict;
    state.counters["parse"] = parse;
    if (parse > 0)
        state.counters["ratio"] = getDict / parse;
    state.counters["keys"] = webBenchFigure(result, "keys");
    state.counters["textbytes"] = webBenchFigure(result, "bytes");
    zov::web::WebHostProcess::instance().shutdown();
    ::unlink(file.c_str());
    object_free(asked);
    object_free(result);
}

BENCHMARK(WebDamageCopyFromSharedBuffer);
BENCHMARK(WebDamageCopyBitmapData);
BENCHMARK(WebWheelStepToPaintedFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WebFirstPaintAfterRead)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(WebFirstPaintInAPlainGtkWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WebGetDictBesideJsonParse)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
