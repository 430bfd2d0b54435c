/*
 * Makes, resizes and empties the ring, and moves single elements through it by copying. A size
 * request is first turned into a Shape, which fixes slot count, stride and bytes copied before
 * memory is asked for. Push and pop then meet only at the two counters: each side reads the
 * other's with acquire order to judge whether a slot is ready, and steps its own before and after
 * the copy.
 */
#include "kernel/lockfreequeue.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "kernel/console.h"
#include "kernel/memory.h"

namespace {

/* 2 x capacity must stay a power of two below 2^32, so that counter differences taken
   modulo 2^32 and slot indices stay right when the counters wrap. */
constexpr long kMaxCapacity = 1L << 30;
constexpr long kMaxElementSize = 1L << 30;

struct Shape {
    uint32_t capacity = 0;
    uint32_t stride = 0;
    uint32_t copysize = 0;
};

bool shapeFor(long capacity, long elemsize, Shape &shape)
{
    if (capacity < 2)
        capacity = 32;
    if (elemsize < 1)
        elemsize = 8;
    if (capacity > kMaxCapacity || elemsize > kMaxElementSize) {
        cpost("lockfreequeue: %ld slots of %ld bytes is too large", capacity, elemsize);
        return false;
    }
    // Powers of two let slotOf use a mask. A request for 33 slots of 12 bytes gives 64 slots with
    // a stride of 16, while copysize stays 12.
    shape.capacity = std::bit_ceil(static_cast<uint32_t>(capacity));
    shape.stride = std::bit_ceil(static_cast<uint32_t>(elemsize));
    shape.copysize = static_cast<uint32_t>(elemsize);
    return true;
}

char *newSlots(const Shape &shape)
{
    return sysmem_newptrclear(static_cast<t_ptr_uint>(shape.capacity) * shape.stride);
}

void useSlots(t_lockfreequeue *queue, const Shape &shape, char *slots)
{
    queue->lf_write = 0;
    queue->lf_read = 0;
    queue->lf_capacity = shape.capacity;
    queue->lf_range = 2 * shape.capacity;
    queue->lf_elemsize = shape.stride;
    queue->lf_buffer = slots;
    queue->lf_copysize = shape.copysize;
}

char *slotOf(t_lockfreequeue *queue, uint32_t counter)
{
    // Halving the counter gives the element's number and the mask its slot: with 32 slots, counter
    // 70 is element 35, in slot 3.
    return queue->lf_buffer + static_cast<t_ptr_uint>((counter / 2) & (queue->lf_capacity - 1)) * queue->lf_elemsize;
}

} // namespace

extern "C" {

t_lockfreequeue *lockfreequeue_new(long capacity, long elemsize)
{
    Shape shape;
    if (!shapeFor(capacity, elemsize, shape))
        return nullptr;
    auto *queue = reinterpret_cast<t_lockfreequeue *>(sysmem_newptrclear(sizeof(t_lockfreequeue)));
    char *slots = newSlots(shape);
    if (!queue || !slots) {
        sysmem_freeptr(queue);
        sysmem_freeptr(slots);
        return nullptr;
    }
    useSlots(queue, shape, slots);
    return queue;
}

long lockfreequeue_resize(t_lockfreequeue *queue, long capacity, long elemsize)
{
    if (!queue)
        return -1;
    Shape shape;
    if (!shapeFor(capacity, elemsize, shape))
        return ZOV_ERR_OUT_OF_MEM;
    if (shape.capacity == queue->lf_capacity && shape.stride == queue->lf_elemsize &&
        shape.copysize == queue->lf_copysize)
        return -1;
    char *slots = newSlots(shape);
    if (!slots)
        return ZOV_ERR_OUT_OF_MEM;
    sysmem_freeptr(queue->lf_buffer);
    useSlots(queue, shape, slots);
    return 0;
}

long lockfreequeue_push(t_lockfreequeue *queue, const void *element)
{
    if (!queue || !element)
        return -1;
    std::atomic_ref<uint32_t> write(queue->lf_write);
    std::atomic_ref<uint32_t> read(queue->lf_read);
    uint32_t written = write.load(std::memory_order_relaxed);
    uint32_t held = written - read.load(std::memory_order_acquire);
    if (held == queue->lf_range)
        return LOCKFREEQUEUE_FULL;
    // With 32 slots the range is 64, and a difference of 63 means the consumer is still copying
    // out of the very slot this push would overwrite. Smaller odd differences concern another
    // slot.
    if (held == queue->lf_range - 1)
        return LOCKFREEQUEUE_BUSY;
    write.fetch_add(1);
    std::memcpy(slotOf(queue, written), element, queue->lf_copysize);
    // Publishes the copied bytes: a pop that loads this even value with acquire order sees them
    // too.
    write.fetch_add(1);
    return LOCKFREEQUEUE_DONE;
}

long lockfreequeue_pop(t_lockfreequeue *queue, void *element)
{
    if (!queue || !element)
        return -1;
    std::atomic_ref<uint32_t> write(queue->lf_write);
    std::atomic_ref<uint32_t> read(queue->lf_read);
    uint32_t taken = read.load(std::memory_order_relaxed);
    uint32_t held = write.load(std::memory_order_acquire) - taken;
    if (held == 0)
        return LOCKFREEQUEUE_EMPTY;
    // The only element is still being copied in. At a difference of 3 the oldest element is
    // complete, so the pop goes ahead.
    if (held == 1)
        return LOCKFREEQUEUE_BUSY;
    read.fetch_add(1);
    std::memcpy(element, slotOf(queue, taken), queue->lf_copysize);
    read.fetch_add(1);
    return LOCKFREEQUEUE_DONE;
}

void lockfreequeue_free(t_lockfreequeue *queue)
{
    if (!queue)
        return;
    sysmem_freeptr(queue->lf_buffer);
    // The record itself stays allocated. With range 0 a push answers full and a pop empty, and a
    // resize can give it slots again.
    useSlots(queue, Shape{}, nullptr);
}

} // extern "C"
