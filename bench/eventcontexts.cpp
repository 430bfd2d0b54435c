/* 100,000 mouse moves through a window peer's handleMouseEvent, over a window of 1,000 child
   components (a 40 x 25 grid, every child listening for moves), on an Xvfb of the program's
   own. "bracketed" runs with the toolkit started: every move is bracketed, and the patcher
   view's listener turns each bracket into the thread's event context. "unbracketed" runs with
   no hook installed, JUCE's own path. The counter "move" is the time per move; the difference
   between the two is the cost of one bracket, which "OneBracket" also measures alone. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "toolkit/toolkitlife.h"
#include "xvfb.h"

/* After JUCE: Xlib's macros (KeyPress, None...) would clash with its names. */
#include <X11/Xlib.h>

namespace {

constexpr int kColumns = 40, kRows = 25, kCell = 20, kMoves = 100000;

struct Child : juce::Component {
    void mouseMove(const juce::MouseEvent &) override { ++moves; }
    long moves = 0;
};

struct Window : juce::Component {
    Window()
    {
        for (int i = 0; i < kColumns * kRows; ++i) {
            auto &child = children.emplace_back(std::make_unique<Child>());
            child->setBounds((i % kColumns) * kCell, (i / kColumns) * kCell, kCell - 2, kCell - 2);
            addAndMakeVisible(*child);
        }
        setOpaque(true);
        setBounds(0, 0, kColumns * kCell, kRows * kCell);
        addToDesktop(0);
        setVisible(true);
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
    std::vector<std::unique_ptr<Child>> children;
};

/* The toolkit on the program's own display, and the window, made once. */
/* Without a window manager some atoms the toolkit asks about do not exist; the toolkit
   ignores such errors through a handler it installs only inside an application. */
int ignoreXError(Display *, XErrorEvent *) { return 0; }

struct Setup {
    Setup()
    {
        server = zovtest::startOwnXvfb();
        if (server == 0)
            return;
        XSetErrorHandler(&ignoreXError);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        window = std::make_unique<Window>();
        /* Stands for the patcher view the program stores there; only its address travels. */
        window->getPeer()->eventContextParam = &viewStandIn;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }
    ~Setup()
    {
        zov::toolkit::stop();
        window.reset();
        gui.reset();
        zovtest::stopOwnXvfb(server);
    }
    pid_t server = 0;
    int viewStandIn = 0;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<Window> window;
};

Setup &setup()
{
    static Setup made;
    return made;
}

/* Every move lands in another child: a walk over the grid's cells, centre to centre. */
void moveAround(juce::ComponentPeer &peer)
{
    for (int i = 0; i < kMoves; ++i) {
        const int cell = (i * 7) % (kColumns * kRows);
        const juce::Point<float> at(static_cast<float>((cell % kColumns) * kCell + kCell / 2),
                                    static_cast<float>((cell / kColumns) * kCell + kCell / 2));
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::Time::currentTimeMillis());
    }
}

void run(benchmark::State &state, bool bracketed)
{
    Setup &s = setup();
    if (!s.window) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    if (bracketed)
        zov::toolkit::start();
    else
        zov::toolkit::stop();
    juce::ComponentPeer &peer = *s.window->getPeer();
    for (auto _ : state)
        moveAround(peer);
    long moved = 0;
    for (const auto &child : s.window->children)
        moved += child->moves;
    if (moved == 0)
        state.SkipWithError("no child heard a move");
    state.counters["move"] = benchmark::Counter(static_cast<double>(state.iterations()) * kMoves,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    zov::toolkit::stop();
}

void Unbracketed(benchmark::State &state) { run(state, false); }
void Bracketed(benchmark::State &state) { run(state, true); }

/* One bracket alone, as a peer opens and closes it around an event: the hook, the listener
   list and the patcher view's listener with the thread's event context. */
void OneBracket(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.window) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    zov::toolkit::start();
    void *param = s.window->getPeer()->eventContextParam;
    for (auto _ : state) {
        const juce::ComponentPeer::ScopedEventContext bracket(juce::ComponentPeer::mouseEventContext, param);
        benchmark::DoNotOptimize(&bracket);
    }
    zov::toolkit::stop();
}

/* Each run is one batch of 100,000 moves; the two paths alternate, twice. */
BENCHMARK(Unbracketed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Bracketed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Unbracketed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Bracketed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OneBracket);

} // namespace

BENCHMARK_MAIN();
