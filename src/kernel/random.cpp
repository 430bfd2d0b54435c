#include "kernel/random.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/ticks.h"

namespace {

constexpr std::int32_t multiplier = 16807;
constexpr std::int32_t modulus = 2147483647;
constexpr std::int32_t schrageQuotient = modulus / multiplier;
constexpr std::int32_t schrageRemainder = modulus % multiplier;
constexpr int warmUpSteps = 8;
constexpr int tableIndexShift = 26;

static_assert(schrageQuotient == 127773 && schrageRemainder == 2836);
static_assert((modulus - 1) >> tableIndexShift == RANDOM_TABLE_SIZE - 1);

/* s = 16807 s mod (2^31 - 1), with no intermediate value leaving 32 bits. */
std::int32_t nextSeed(std::int32_t s)
{
    const std::int32_t k = s / schrageQuotient;
    s = multiplier * (s - k * schrageQuotient) - schrageRemainder * k;
    if (s < 0)
        s += modulus;
    return s;
}

/* The seed a refill starts from: the absolute value, in the generator's range. A seed that is
   a multiple of the modulus (0, 2147483647) would step to 0 forever and hand out zeros, so
   it starts from 1, as 0 does. */
std::int32_t refillStart(std::int32_t seed)
{
    const std::int32_t start = static_cast<std::int32_t>(std::llabs(static_cast<long long>(seed)) % modulus);
    return start == 0 ? 1 : start;
}

long draw(std::int32_t &seed, std::int32_t *table, std::int32_t &last)
{
    /* A negative last output can only come from a caller's uninitialised cell; it would index
       outside the table, so it counts as a fresh state. */
    if (seed <= 0 || last <= 0) {
        seed = refillStart(seed);
        for (int j = RANDOM_TABLE_SIZE + warmUpSteps - 1; j >= 0; --j) {
            seed = nextSeed(seed);
            if (j < RANDOM_TABLE_SIZE)
                table[j] = seed;
        }
        last = table[0];
    }
    seed = nextSeed(seed);
    const int j = last >> tableIndexShift;
    last = table[j];
    table[j] = seed;
    return last;
}

struct Generator {
    std::int32_t seed = 1;
    std::int32_t table[RANDOM_TABLE_SIZE] = {};
    std::int32_t last = 0;
};

/* Marks a generator as being drawn from. rerand only tries it, and turns to the second
   generator when it is taken; the other entry points wait the few instructions of a draw. */
class DrawFlag {
public:
    bool tryTake() { return !busy_.exchange(true, std::memory_order_acquire); }
    void take()
    {
        while (!tryTake())
            std::this_thread::yield();
    }
    void release() { busy_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> busy_{false};
};

Generator mainGenerator;  /* guarded by mainDrawing */
DrawFlag mainDrawing;
Generator secondGenerator; /* guarded by secondDrawing */
DrawFlag secondDrawing;

long drawFrom(Generator &generator, std::int32_t &seed)
{
    return draw(seed, generator.table, generator.last);
}

} // namespace

void rand_setseed(long seed)
{
    std::uint32_t low = static_cast<std::uint32_t>(seed);
    if (low == 0)
        low = zov::platform::tickCount();
    const auto newSeed = static_cast<std::int32_t>(low);
    mainDrawing.take();
    mainGenerator.seed = newSeed;
    mainDrawing.release();
    secondDrawing.take();
    secondGenerator.seed = newSeed;
    secondDrawing.release();
}

long rerand(void)
{
    if (mainDrawing.tryTake()) {
        const long answer = drawFrom(mainGenerator, mainGenerator.seed);
        mainDrawing.release();
        return answer;
    }
    secondDrawing.take();
    const long answer = drawFrom(secondGenerator, secondGenerator.seed);
    secondDrawing.release();
    return answer;
}

long ran1(std::int32_t *seed)
{
    if (!seed)
        return 0;
    mainDrawing.take();
    const long answer = drawFrom(mainGenerator, *seed);
    mainDrawing.release();
    return answer;
}

long ran2(std::int32_t *seed)
{
    if (!seed)
        return 0;
    secondDrawing.take();
    const long answer = drawFrom(secondGenerator, *seed);
    secondDrawing.release();
    return answer;
}

long ran1s(std::int32_t *seed, std::int32_t *table, std::int32_t *last)
{
    if (!seed || !table || !last)
        return 0;
    return draw(*seed, table, *last);
}
