/* Evaluating a message buffer: the dollar-argument vector and the message stack around the
   dispatcher's evaluation of stored messages. */
#include <atomic>
#include <cstring>
#include <vector>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/messagebuffer.h"
#include "kernel/messagebufferstorage.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"

using namespace zov::binbuf_detail;

namespace {

constexpr long kPaddedArguments = 10; /* "$0" and nine arguments */
constexpr long kLocalStack = 256;     /* atoms of a dynamic stack kept on the caller's side */

/* Gives each evaluation with padded arguments its own "$0". */
std::atomic<t_atom_long> dollarZeroCount{1};

/* "$0", up to nine of the given arguments, then integer zeros. */
void padArguments(long argc, const t_atom *argv, t_atom padded[kPaddedArguments])
{
    padded[0].a_type = ATOM_LONG;
    padded[0].a_w.w_long = dollarZeroCount.fetch_add(1);
    if (argc < 0 || !argv)
        argc = 0;
    for (long i = 1; i < kPaddedArguments; i++) {
        if (i <= argc) {
            padded[i] = argv[i - 1];
        } else {
            padded[i].a_type = ATOM_LONG;
            padded[i].a_w.w_long = 0;
        }
    }
}

/* A private copy of the storage: a message may edit or free the buffer it came from while
   the buffer is being evaluated. */
class StorageSnapshot {
public:
    explicit StorageSnapshot(const t_binbuf *x)
        : bytes_(*x->b_storage, *x->b_storage + x->b_size)
    {
        storage_.types = reinterpret_cast<const unsigned char *>(bytes_.data());
        storage_.values = bytes_.data() + x->b_valoffset;
    }
    const t_evalstorage *storage() const { return &storage_; }

private:
    std::vector<char> bytes_;
    t_evalstorage storage_{};
};

t_object *asObject(void *receiver)
{
    return static_cast<t_object *>(receiver);
}

bool isTableImage(t_binbuf *x)
{
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
    if (binbuf_getatom(x, &typeIndex, &valueOffset, &a) != 0 || a.a_type != ATOM_SYMBOL ||
        a.a_w.w_sym != gensym("table"))
        return false;
    while (binbuf_getatom(x, &typeIndex, &valueOffset, &a) == 0)
        if (a.a_type != ATOM_LONG && a.a_type != ATOM_SEMICOLON)
            return false;
    return true;
}

} // namespace

extern "C" {

void *binbuf_eval(void *x, long argc, t_atom *argv, void *receiver)
{
    t_binbuf *b = checked(x, "binbuf_eval");
    if (!b)
        return nullptr;
    t_atom padded[kPaddedArguments];
    padArguments(argc, argv, padded);
    StorageSnapshot snapshot(b);
    return eval(snapshot.storage(), kPaddedArguments - 1, padded, asObject(receiver));
}

void *binbuf_eval_dynamic(void *x, long argc, t_atom *argv, void *receiver, long stackSize)
{
    t_binbuf *b = checked(x, "binbuf_eval_dynamic");
    if (!b)
        return nullptr;
    if (stackSize <= 0)
        stackSize = static_cast<long>(b->b_size) + 20;
    t_atom local[kLocalStack];
    t_atom *stack = local;
    if (stackSize > kLocalStack) {
        stack = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(stackSize) * sizeof(t_atom)));
        if (!stack) {
            error("binbuf_eval_dynamic: out of memory for a stack of %ld atoms", stackSize);
            return nullptr;
        }
    }
    t_atom padded[kPaddedArguments];
    padArguments(argc, argv, padded);
    StorageSnapshot snapshot(b);
    void *result = eval_internal(snapshot.storage(), kPaddedArguments - 1, padded, asObject(receiver), stack,
                                 stackSize);
    if (stack != local)
        sysmem_freeptr(stack);
    return result;
}

void *binbuf_make(void *x, long argc, t_atom *argv, void *receiver)
{
    t_binbuf *b = checked(x, "binbuf_make");
    if (!b)
        return nullptr;
    if (argc < 0 || !argv)
        argc = 0;
    StorageSnapshot snapshot(b);
    return eval(snapshot.storage(), argc, argv, asObject(receiver));
}

void *binbuf_loadeval(void *x, long argc, t_atom *argv, void *receiver)
{
    t_binbuf *b = checked(x, "binbuf_loadeval");
    if (!b || isTableImage(b))
        return nullptr;
    /* The answer of the last message is taken as what the text made only when the maker made
       it during this evaluation and it still lives: a method without a result leaves any
       pointer behind, and the newest object of an earlier evaluation may be long freed. */
    g_zov_newest = nullptr;
    void *result = binbuf_make(b, argc, argv, receiver);
    return result && result == g_zov_newest && zov::live_object_contains(result) ? result : nullptr;
}

} // extern "C"
