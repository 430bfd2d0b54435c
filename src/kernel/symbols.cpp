/* The symbol table. Built-in names live in static records found through an open-addressed
   index filled once at start-up; every other name gets a record carved from a pool and
   pushed on one of the run-time chains.

   The chain hash reads at most 8 characters, so generated names that share their first 8
   ("voice-params-1", "voice-params-2", ...) all land in one chain, and finding a name by
   walking it would cost a comparison with each. Run-time names are therefore found through
   a second index beside the chains, keyed by a hash of the whole text; the chains still
   hold every record in the order it was made, as code that walks them expects.

   Lookups take no lock: a chain head and an index slot are published with release
   ordering only after their record and text are complete, and read with acquire ordering.
   Creation is serialised by one mutex. */
#include "kernel/symbols.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "kernel/appservices.h"
#include "kernel/atomtext.h"
#include "kernel/commonsymbols.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/threads.h"

t_symbol *sym_int;
t_symbol *sym_bang;
t_symbol *sym_float;
t_symbol *sym_list;
t_symbol *sym_set;
t_symbol *sym_in1;
t_symbol *sym_in2;
t_symbol *sym_ft1;
t_symbol *sym_ft2;
t_symbol *sym_assist;
t_symbol *sym_anything;
t_symbol *sym_dblclick;
t_symbol *sym_click;
t_symbol *sym_enable;
t_symbol *sym_update;
t_symbol *sym_empty;
t_symbol *sym_symbol;
t_symbol *sym_monitor;
t_symbol *sym_ports[6];

namespace {

/* A symbol made at run time: the two exported fields, then the chain link. */
struct SymbolRecord {
    t_symbol symbol;
    SymbolRecord *next;
};
static_assert(offsetof(SymbolRecord, symbol) == 0, "a record is its symbol");

constexpr std::size_t kLongestStoredText = SYMBOLS_TEXT_BLOCK - 1;

/* Run-time records are numbered in the order they are carved from the pool; the directory
   finds the block of a number. A full directory is replaced by one twice its size, and the
   one replaced is kept: a reader that took no lock may still be in it. */
struct RecordDirectory {
    RecordDirectory *replaced;
    std::size_t capacity;
    SymbolRecord **blocks; /* in the same block, after this header */
};

/* The index of run-time names by their whole text: open addressing with linear probing over
   a power-of-two number of slots, never more than half full, so a probe ends within a few
   slots. A slot is 0 or one word holding the low 32 bits of its name's text hash (where the
   name's probe starts, and a check that passes over other names without reading their
   records) above its record's number plus 1. A full index is replaced by one twice its size,
   filled from the slots alone before it is published; the one replaced is kept, linked from
   its successor, because a reader that took no lock may still be probing it. */
struct NameIndex {
    NameIndex *replaced;
    std::size_t mask; /* slots - 1 */
    uint64_t *slots; /* in the same block, after this header */
};

constexpr std::size_t kFirstIndexSlots = 4096;
constexpr std::size_t kFirstDirectoryBlocks = 64;
constexpr uint64_t kMostRecords = UINT32_MAX - 1; /* numbers and their slot words fit 32 bits */

std::atomic<zov::SymbolBlockAllocator> blockAllocator{sysmem_newptrclear};

/* Written once by buildTable, before the table state is published; read-only afterwards. */
t_symbol **staticIndex;
uint64_t staticHashes[SYMBOLS_STATIC_SLOTS]; /* the hash of each index slot's name */
SymbolRecord **chainHeads; /* also written under tableMutex, always through atomic_ref */

/* Replaced under tableMutex; made on the first creation. */
std::atomic<NameIndex *> nameIndex{nullptr};
std::atomic<RecordDirectory *> recordDirectory{nullptr};

/* The pools and the count, guarded by tableMutex (made on first use). */
t_systhread_mutex tableMutex;
SymbolRecord *recordBlock;
std::size_t recordsUsed;
std::size_t recordBlocks; /* in the directory */
char *textBlock;
std::size_t textUsed;
t_atom_long runtimeRecords;
t_atom_long creationExamined; /* names the look-ups under the lock have looked at */

enum class TableState { unbuilt, ready, failed };
std::atomic<TableState> tableState{TableState::unbuilt};
std::once_flag buildOnce;

std::atomic<bool> contextOn{false};
std::atomic<long> contextNumber{0};

char *allocateBlock(t_ptr_uint size)
{
    return blockAllocator.load(std::memory_order_relaxed)(size);
}

uint64_t hashText(const char *text)
{
    const char *start = text;
    if (text[0] == 'o' && text[1] == 'b' && text[2] == 'j' && text[3] == ':') {
        // Registered-object names share the prefix; their tails tell them apart.
        std::size_t length = 4 + std::strlen(text + 4);
        if (length >= 9)
            start = text + length - 8;
    }
    uint64_t h = 1;
    for (int i = 0; i < 8 && start[i]; ++i) {
        auto c = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(start[i])));
        h = (h + c) * c;
    }
    return h;
}

uint64_t hashWholeText(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

t_symbol *findStatic(const char *text, uint64_t hash)
{
    for (std::size_t slot = hash % SYMBOLS_STATIC_SLOTS; staticIndex[slot];
         slot = (slot + 1) % SYMBOLS_STATIC_SLOTS) {
        if (staticHashes[slot] == hash && std::strcmp(staticIndex[slot]->s_name, text) == 0)
            return staticIndex[slot];
    }
    return nullptr;
}

std::atomic_ref<SymbolRecord *> chainHead(std::size_t chain)
{
    return std::atomic_ref<SymbolRecord *>(chainHeads[chain]);
}

std::atomic_ref<uint64_t> indexSlot(const NameIndex *index, std::size_t slot)
{
    return std::atomic_ref<uint64_t>(index->slots[slot]);
}

uint64_t slotWord(uint64_t textHash, uint64_t number)
{
    return (textHash << 32) | (number + 1);
}

uint32_t hashOfSlot(uint64_t word) { return static_cast<uint32_t>(word >> 32); }

/* A reader reaches a number only through a slot published after the number's block joined
   the directory. */
SymbolRecord *recordNumbered(uint64_t number)
{
    const RecordDirectory *directory = recordDirectory.load(std::memory_order_acquire);
    return std::atomic_ref<SymbolRecord *>(directory->blocks[number / SYMBOLS_BLOCK_RECORDS])
               .load(std::memory_order_relaxed) +
           number % SYMBOLS_BLOCK_RECORDS;
}

/* Counts in examined the names it looks at. */
t_symbol *findIndexed(const NameIndex *index, const char *text, uint64_t textHash, t_atom_long &examined)
{
    if (!index)
        return nullptr;
    for (std::size_t slot = textHash & index->mask;; slot = (slot + 1) & index->mask) {
        uint64_t word = indexSlot(index, slot).load(std::memory_order_acquire);
        if (!word)
            return nullptr;
        ++examined;
        if (hashOfSlot(word) != static_cast<uint32_t>(textHash))
            continue;
        SymbolRecord *r = recordNumbered(static_cast<uint32_t>(word) - 1);
        if (std::strcmp(r->symbol.s_name, text) == 0)
            return &r->symbol;
    }
}

/* A name as a lookup sees it: the chain hash, and the hash of the whole text, worked out
   only once the name is known not to be built in. */
struct Name {
    const char *text;
    uint64_t hash;
    uint64_t textHash;
};

Name nameOf(const char *text)
{
    return {text, hashText(text), 0};
}

t_symbol *find(Name &name)
{
    if (t_symbol *s = findStatic(name.text, name.hash))
        return s;
    name.textHash = hashWholeText(name.text);
    t_atom_long unused = 0;
    return findIndexed(nameIndex.load(std::memory_order_acquire), name.text, name.textHash, unused);
}

/* Under tableMutex: a directory with room for one more block. */
bool haveDirectoryRoom()
{
    RecordDirectory *current = recordDirectory.load(std::memory_order_relaxed);
    if (current && recordBlocks < current->capacity)
        return true;
    std::size_t capacity = current ? current->capacity * 2 : kFirstDirectoryBlocks;
    char *block = allocateBlock(sizeof(RecordDirectory) + capacity * sizeof(SymbolRecord *));
    if (!block)
        return false;
    auto *bigger = reinterpret_cast<RecordDirectory *>(block);
    bigger->replaced = current;
    bigger->capacity = capacity;
    bigger->blocks = reinterpret_cast<SymbolRecord **>(block + sizeof(RecordDirectory));
    if (current)
        std::memcpy(bigger->blocks, current->blocks, recordBlocks * sizeof(SymbolRecord *));
    recordDirectory.store(bigger, std::memory_order_release);
    return true;
}

/* Under tableMutex (or at start-up, before the table is published). The current block is
   always in the directory. */
bool haveRecordRoom()
{
    if (recordBlock && recordsUsed < SYMBOLS_BLOCK_RECORDS)
        return true;
    if ((recordBlocks + 1) * SYMBOLS_BLOCK_RECORDS > kMostRecords || !haveDirectoryRoom())
        return false;
    char *block = allocateBlock(SYMBOLS_BLOCK_RECORDS * sizeof(SymbolRecord));
    if (!block)
        return false;
    recordBlock = reinterpret_cast<SymbolRecord *>(block);
    recordsUsed = 0;
    RecordDirectory *directory = recordDirectory.load(std::memory_order_relaxed);
    std::atomic_ref<SymbolRecord *>(directory->blocks[recordBlocks++]).store(recordBlock, std::memory_order_relaxed);
    return true;
}

bool haveTextRoom(std::size_t bytes)
{
    if (textBlock && SYMBOLS_TEXT_BLOCK - textUsed >= bytes)
        return true;
    char *block = allocateBlock(SYMBOLS_TEXT_BLOCK);
    if (!block)
        return false;
    textBlock = block;
    textUsed = 0;
    return true;
}

/* Under tableMutex. A slot's word starts its probe: index sizes stay below 2^32 slots. */
void placeInIndex(NameIndex *index, uint64_t word)
{
    std::size_t slot = hashOfSlot(word) & index->mask;
    while (indexSlot(index, slot).load(std::memory_order_relaxed))
        slot = (slot + 1) & index->mask;
    indexSlot(index, slot).store(word, std::memory_order_release);
}

/* Under tableMutex: an index with room for one more record, half full at most. */
bool haveIndexRoom()
{
    NameIndex *current = nameIndex.load(std::memory_order_relaxed);
    std::size_t slots = current ? current->mask + 1 : kFirstIndexSlots;
    if (current && static_cast<std::size_t>(runtimeRecords + 1) * 2 <= slots)
        return true;
    if (current)
        slots *= 2;
    // Not a pool block: a large index is fresh memory that the system hands out zeroed, and
    // clearing it once more cost as much as filling it.
    char *block = static_cast<char *>(std::calloc(1, sizeof(NameIndex) + slots * sizeof(uint64_t)));
    if (!block)
        return false;
    auto *bigger = reinterpret_cast<NameIndex *>(block);
    bigger->replaced = current;
    bigger->mask = slots - 1;
    bigger->slots = reinterpret_cast<uint64_t *>(block + sizeof(NameIndex));
    for (std::size_t slot = 0; current && slot <= current->mask; ++slot) {
        if (uint64_t word = indexSlot(current, slot).load(std::memory_order_relaxed))
            placeInIndex(bigger, word);
    }
    nameIndex.store(bigger, std::memory_order_release);
    return true;
}

/* Under tableMutex. The pools and the index are checked before any is used, so a failure
   wastes nothing. Answers the failure text, or null once the record is published. */
const char *insert(const Name &name, t_symbol **made)
{
    const char *text = name.text;
    std::size_t fullLength = std::strlen(text);
    std::size_t length = std::min(fullLength, kLongestStoredText);
    if (!haveRecordRoom() || !haveIndexRoom())
        return "no space for new symbol";
    if (!haveTextRoom(length + 1))
        return "no space for new string";

    char *copy = textBlock + textUsed;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    textUsed += length + 1;

    uint64_t number = (recordBlocks - 1) * SYMBOLS_BLOCK_RECORDS + recordsUsed;
    SymbolRecord *record = &recordBlock[recordsUsed++];
    record->symbol.s_name = copy;
    record->symbol.s_thing = nullptr;
    std::size_t chain = name.hash % SYMBOLS_CHAINS;
    record->next = chainHead(chain).load(std::memory_order_relaxed);
    chainHead(chain).store(record, std::memory_order_release);
    // A cut name is found by its stored text only, so its full text makes a further record.
    uint64_t textHash = length == fullLength ? name.textHash : hashWholeText({copy, length});
    placeInIndex(nameIndex.load(std::memory_order_relaxed), slotWord(textHash, number));
    ++runtimeRecords;
    *made = &record->symbol;
    return nullptr;
}

t_symbol *create(const Name &name)
{
    t_symbol *symbol = nullptr;
    const char *failure = nullptr;

    if (systhread_mutex_newlock(&tableMutex, SYSTHREAD_MUTEX_NORMAL) != 0) {
        hate("no lock for symtab");
        return nullptr;
    }
    symbol = findIndexed(nameIndex.load(std::memory_order_relaxed), name.text, name.textHash, creationExamined);
    if (!symbol)
        failure = insert(name, &symbol);
    systhread_mutex_unlock(tableMutex);

    if (failure)
        hate(failure);
    return symbol;
}

t_symbol *intern(const char *text)
{
    Name name = nameOf(text);
    if (t_symbol *s = find(name))
        return s;
    return create(name);
}

bool contextApplies(const char *text)
{
    return contextOn.load(std::memory_order_relaxed) && text[0] == '-' && text[1] == '-' &&
           text[2] == '-' && text[3] != '-';
}

/* The rewritten name is the caller's own, so concurrent callers cannot garble it. */
t_symbol *internInContext(const char *text)
{
    long n = contextNumber.load(std::memory_order_relaxed);
    std::string name;
    name += static_cast<char>('0' + n / 100);
    name += static_cast<char>('0' + n / 10 % 10);
    name += static_cast<char>('0' + n % 10);
    name += text + 3;
    return intern(name.c_str());
}

t_symbol *builtinNamed(const char *name)
{
    for (t_symbol &record : zov::builtinSymbols()) {
        if (std::strcmp(record.s_name, name) == 0)
            return &record;
    }
    return nullptr;
}

void placeInStaticIndex(t_symbol *record)
{
    uint64_t hash = hashText(record->s_name);
    std::size_t slot = hash % SYMBOLS_STATIC_SLOTS;
    while (staticIndex[slot])
        slot = (slot + 1) % SYMBOLS_STATIC_SLOTS;
    staticIndex[slot] = record;
    staticHashes[slot] = hash;
}

/* The start-up of the table. Missing first pool blocks are made on demand later; without
   the chain heads or the index no name can be looked up or made. */
void buildTable()
{
    textBlock = allocateBlock(SYMBOLS_TEXT_BLOCK);
    if (!textBlock)
        hate("no space for symtab");
    if (!haveRecordRoom())
        hate("no space for symtab 2");
    chainHeads = reinterpret_cast<SymbolRecord **>(
        allocateBlock(SYMBOLS_CHAIN_HEADS * sizeof(SymbolRecord *)));
    if (!chainHeads) {
        hate("no space for symtab 3");
        tableState.store(TableState::failed, std::memory_order_release);
        return;
    }

    symbols_init();

    staticIndex = reinterpret_cast<t_symbol **>(
        allocateBlock(SYMBOLS_STATIC_SLOTS * sizeof(t_symbol *)));
    if (!staticIndex) {
        hate("no space for symtab index");
        tableState.store(TableState::failed, std::memory_order_release);
        return;
    }
    for (t_symbol &record : zov::builtinSymbols())
        placeInStaticIndex(&record);

    const char *const portNames[6] = {"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 6; ++i)
        sym_ports[i] = builtinNamed(portNames[i]);

    tableState.store(TableState::ready, std::memory_order_release);
}

/* gensym may run before mess_init (from code that starts early); the table then builds
   itself on first use. */
bool tableReady()
{
    TableState current = tableState.load(std::memory_order_acquire);
    if (current == TableState::unbuilt) {
        std::call_once(buildOnce, buildTable);
        current = tableState.load(std::memory_order_acquire);
    }
    return current == TableState::ready;
}

} // namespace

namespace zov {

SymbolBlockAllocator setSymbolBlockAllocator(SymbolBlockAllocator allocator)
{
    return blockAllocator.exchange(allocator ? allocator : sysmem_newptrclear);
}

t_atom_long symbolCreationExamined()
{
    t_atom_long examined = 0;
    if (tableReady() && systhread_mutex_newlock(&tableMutex, SYSTHREAD_MUTEX_NORMAL) == 0) {
        examined = creationExamined;
        systhread_mutex_unlock(tableMutex);
    }
    return examined;
}

} // namespace zov

void mess_init(void)
{
    if (tableReady())
        common_symbols_init();
}

void symbols_init(void)
{
    sym_int = builtinNamed("int");
    sym_bang = builtinNamed("bang");
    sym_float = builtinNamed("float");
    sym_list = builtinNamed("list");
    sym_set = builtinNamed("set");
    sym_in1 = builtinNamed("in1");
    sym_in2 = builtinNamed("in2");
    sym_ft1 = builtinNamed("ft1");
    sym_ft2 = builtinNamed("ft2");
    sym_assist = builtinNamed("assist");
    sym_anything = builtinNamed("anything");
    sym_dblclick = builtinNamed("dblclick");
    sym_click = builtinNamed("click");
    sym_enable = builtinNamed("enable");
    sym_update = builtinNamed("update");
    sym_empty = builtinNamed("");
    sym_symbol = builtinNamed("symbol");
    sym_monitor = builtinNamed("monitor");
}

t_symbol *gensym(const char *text)
{
    if (!tableReady())
        return nullptr;
    if (!text)
        text = "";
    if (contextApplies(text))
        return internInContext(text);
    return intern(text);
}

t_symbol *lookupsym(const char *text, long *chainindex)
{
    if (!tableReady())
        return nullptr;
    if (!text)
        text = "";
    Name name = nameOf(text);
    if (t_symbol *s = find(name))
        return s;
    if (chainindex)
        *chainindex = static_cast<long>(name.hash % SYMBOLS_CHAINS);
    return nullptr;
}

uint64_t rawhash(const char *text)
{
    return hashText(text ? text : "");
}

t_atom_long symtab_total(void)
{
    t_atom_long runtime = 0;
    if (tableReady() && systhread_mutex_newlock(&tableMutex, SYSTHREAD_MUTEX_NORMAL) == 0) {
        runtime = runtimeRecords;
        systhread_mutex_unlock(tableMutex);
    }
    // Posted outside the lock: the console may intern names.
    post("%lld static symbols", static_cast<long long>(SYMBOLS_STATIC_SLOTS));
    return SYMBOLS_STATIC_SLOTS + runtime;
}

void utils_setcontext(long n)
{
    // Meant for 0..999; anything else keeps the last three digits of its magnitude.
    long digits = n % 1000;
    contextNumber.store(digits < 0 ? -digits : digits, std::memory_order_relaxed);
}

long utils_usecontext(long flag)
{
    return contextOn.exchange(flag != 0, std::memory_order_relaxed) ? 1 : 0;
}

long utils_getcontextnumber(void)
{
    return contextNumber.load(std::memory_order_relaxed);
}

long utils_contextinuse(void)
{
    return contextOn.load(std::memory_order_relaxed) ? 1 : 0;
}

t_symbol *getdollsym(t_symbol *s, long argc, t_atom *argv)
{
    if (argc == 0 || !s || !s->s_name || !argv)
        return nullptr;
    const char *stored = s->s_name;
    long d = static_cast<signed char>(stored[0]) - '0';
    if (d < 0 || d > argc)
        return nullptr;

    // The atom_string text, without going through its buffer: a caller may still hold it.
    std::string joined;
    zov::appendAtomString(joined, argv[d]);
    joined += stored + 1;
    if (joined.size() > SYMBOLS_DOLLAR_TEXT - 1)
        joined.resize(SYMBOLS_DOLLAR_TEXT - 1);
    return gensym(joined.c_str());
}
