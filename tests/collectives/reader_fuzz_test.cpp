/* The container reader on damaged and made-up collectives: seeds that name the known traps
   (an empty collective, "..", "/" and absolute names, a 0-size subchunk, sizes and offsets at
   their limits, strings without their NUL), then flipped, cut, dropped and inserted bytes of
   written collectives. Each input sits in a block of exactly its size, so that a read past it
   shows under the address sanitizer. Every input either is refused or opens; an opened one has
   every entry read and looked up in capitals, its assets copied, and nothing is written outside
   its own temporary folder. Writer round trips read back what was written. Fixed seeds. */
#include "collectivetest.h"

#include <algorithm>
#include <filesystem>
#include <random>


#include "collectives/bundleproperties.h"

#include "collectives/collectiveinternal.h"
#include "files/pathnames.h"
#include "kernel/consolesink.h"

namespace {

using zovtest::listing;
using zovtest::be32;
using zovtest::chunk;

using zovtest::code;

// The offset is written as given, without regard to what follows, so a seed can point its
// directory anywhere.
std::string header(uint64_t offset)
{
    return "zv@c" + be32(16) + be32(static_cast<uint32_t>(offset >> 32)) + be32(static_cast<uint32_t>(offset));
}

std::string nameEntry(const std::string &name, uint32_t offset, uint32_t size, uint32_t flags)
{
    std::string padded = name + '\0';
    // The size is rounded up to a multiple of four: "ok.txt" takes 7 bytes with its NUL and
    // becomes 8, ".." takes 3 and becomes 4.
    padded.resize((padded.size() + 3) & ~std::size_t(3), '\0');
    return chunk("dire", chunk("type", be32(code("TEXT"))) + chunk("fnam", padded) + chunk("sz32", be32(size)) +
                             chunk("of32", be32(offset)) + chunk("flag", be32(flags)));
}

// Each seed has one main trap and is otherwise well formed, so the reader gets as far as the code
// that has to deal with it. The last one is an ordinary collective, which gives the mutations
// something valid to damage.
std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    out.push_back(header(16) + chunk("dlst", ""));
    const std::string data = "abcd";
    std::string names;
    // All the names share the same four bytes of data at 16. The extract flag makes the reader
    // copy them out as files, which is where a name such as "../x" could leave the folder.
    for (const char *n : {"..", "/", "/tmp/x", "../x", "a/../../b", "ok.txt", "."})
        names += nameEntry(n, 16, 4, XPCENTRY_FLAG_EXTRACT);
    out.push_back(header(16 + data.size()) + data + chunk("dlst", names));
    // A reader that moves on by the stored size would stay on this subchunk for ever.
    out.push_back(header(16) + chunk("dlst", std::string("dire") + be32(0)));
    out.push_back(header(16) + "dlst" + be32(0xFFFFFFFF) + nameEntry("x", 16, 0, 0));
    out.push_back(header(0xFFFFFFFFFFFFFFF8ull) + chunk("dlst", ""));
    out.push_back(header(16) + chunk("dlst", chunk("dire", chunk("fnam", std::string(512, 'n')))));
    out.push_back(header(16) + chunk("dlst", chunk("dire", chunk("auth", std::string(512, 'a')))));
    // Offset and size are each below 2^31, but their sum is 0xFFFFFFE0, which as a signed 32-bit
    // number is -32 and would seem to lie before the end of the file.
    out.push_back(header(16) + chunk("dlst", nameEntry("big", 0x7FFFFFF0, 0x7FFFFFF0, 0)));
    // As a signed number this offset is -16, and with the size of 20 added it wraps to 4 in 32
    // bits, so either kind of short arithmetic would put the entry inside the file.
    out.push_back(header(16) + chunk("dlst", nameEntry("neg", 0xFFFFFFF0, 20, XPCENTRY_FLAG_EXTRACT)));
    // Here the climbing names sit in the parts of packed externals, so they are met when a bundle
    // is written and not when assets are extracted.
    out.push_back(zovtest::writtenCollective({{"Ext.zvo", "", code("iLaX")},
                                              {"Ext/executable", "ELF", code("TEXT")},
                                              {"Ext/plist", "<plist/>", code("TEXT")},
                                              {"Ext/resfile/../../up", "x", code("TEXT")},
                                              {"../Evil.zvo", "", code("iLaX")},
                                              {"../Evil/executable", "ELF", code("TEXT")}}));
    out.push_back(zovtest::writtenCollective({{"Main.json", "{}", code("JSON"), XPCENTRY_FLAG_MAIN},
                                              {"Helper.txt", "help", code("TEXT"), XPCENTRY_FLAG_EXTRACT},
                                              {"lib.class", "cafe", code("TEXT"), 0}}));
    return out;
}

// Makes one to four edits on its own copy of the input. It stops early when the string becomes
// empty, because the position is drawn modulo the size and a size of 0 would divide by zero.
std::string mutate(std::string s, std::mt19937 &rng)
{
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < edits && !s.empty(); ++k) {
        const std::size_t at = rng() % s.size();
        switch (rng() % 5) {
        case 0:
            s[at] = static_cast<char>(rng());
            break;
        case 1:
            // Erasing up to eight bytes may run over the end; std::string then stops at the last
            // byte.
            s.erase(at, 1 + rng() % 8);
            break;
        case 2:
            s.insert(at, 1, static_cast<char>(rng()));
            break;
        case 3: // a length field at its limits
            // Four bytes have to remain for a whole number. Half of the time it is the largest
            // one, otherwise 0 to 23, which lies around the eight bytes of a chunk's type and
            // size.
            if (at + 4 <= s.size())
                s.replace(at, 4, be32(rng() % 2 ? 0xFFFFFFFF : static_cast<uint32_t>(rng() % 24)));
            break;
        default:
            // Cuts the input at the chosen position; at 0 nothing is left and the loop ends.
            s.resize(at);
            break;
        }
    }
    return s;
}

/* The bundles a packed-external load would open, by name; nothing is loaded. */
std::vector<std::string> g_loaded;
short recordingLoader(const char *name, t_symbol *, short)
{
    g_loaded.push_back(name);
    return 0;
}

/* The listing without the collective's own folder and the bundles of the loads recorded, each
   in a folder made from its own name. */
std::vector<std::string> withoutLoaded(std::vector<std::string> names, const std::string &own)
{
    // A name is dropped when it begins with the prefix, so everything below a dropped folder goes
    // with it.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string &n) {
                                   if (n.rfind(own, 0) == 0)
                                       return true;
                                   for (const std::string &b : g_loaded) {
                                       // "Ext.zvo" gives "Ext". A name without a dot is kept
                                       // whole, because the search then gives the largest position
                                       // and substr stops at the end.
                                       const std::string stem = b.substr(0, b.find_last_of('.'));
                                       // A name such as ".zvo" has an empty stem, and every name
                                       // begins with the empty string; without this test the whole
                                       // listing would be dropped and the comparison would prove
                                       // nothing.
                                       if (!stem.empty() && n.rfind(stem, 0) == 0)
                                           return true;
                                   }
                                   return false;
                               }),
                names.end());
    return names;
}

/* Opens the input, reads and looks up every entry; checks the temporary folders afterwards. */
void exercise(const std::string &input)
{
    // Found once, on the first call: an empty collective is opened to learn its temporary folder,
    // and the parent of that folder is the one to watch. The path is copied out as text, so it
    // outlives the probe.
    static const std::string before = [] {
        char zvt[4096] = {};
        zovtest::MemoryCollective probe(zovtest::writtenCollective({}));
        if (probe.x && probe.x->c_temppath)
            path_toabsolutesystempath(probe.x->c_temppath, "", zvt);
        return std::filesystem::path(zvt).parent_path().string();
    }();
    ASSERT_FALSE(before.empty());
    // Taken before the input is opened, so that both later comparisons show just what this input
    // has changed.
    const std::vector<std::string> outside = listing(before);
    {
        // The collective lives inside this block, so that it is gone when the last check looks for
        // its folder. An input that is refused returns from here and skips that check.
        zovtest::MemoryCollective m(input);
        if (!m.x)
            return;
        for (t_xpcentry *e : zovtest::entriesOf(m.x)) {
            ASSERT_NE(e, nullptr);
            std::string upper = e->e_filename ? e->e_filename->s_name : "";
            // Only ASCII letters are changed; the bytes of other characters stay as they are.
            std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
                return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            });
            t_xpcentry *found = e->e_filename ? xpcoll_getnamedentry(m.x, upper.c_str()) : nullptr;
            // Hidden entries are not found by name, so null is allowed. Two entries may also share
            // a name, and the search can then return the other one, which is why the lookup names
            // are compared and not the entries.
            if (found) {
                EXPECT_EQ(found->e_lookupname, e->e_lookupname);
            }
            const std::string bytes = zovtest::entryBytes(m.x, e);
            // An entry whose offset or size does not fit may refuse to open, but one that opens
            // must deliver exactly the size it states.
            if (bytes != "<unopened>") {
                EXPECT_EQ(bytes.size(), static_cast<std::size_t>(e->e_size));
            }
        }
        // The record is emptied for this input and stays filled after the block, because the last
        // check still needs the bundle names.
        g_loaded.clear();
        zov::collectives::setBundleLoader(&recordingLoader);
        for (t_xpcentry *e : zovtest::entriesOf(m.x))
            if (e->e_type == code("iLaX") && e->e_filename)
                xpcoll_extload(e->e_filename->s_name, gensym("fuzzed"), xpcoll_getvol(m.x));
        zov::collectives::setBundleLoader(nullptr);
        // The one user left is the test's own; an entry handle that was not closed would raise the
        // count.
        EXPECT_EQ(m.x->c_users, 1) << "every entry handle gave its user back";
        // Only the collective's own folder may have changed in "zvt".
        char own[4096] = {};
        if (m.x->c_temppath && path_toabsolutesystempath(m.x->c_temppath, "", own) == 0) {
            const std::string ownName = std::filesystem::path(own).filename().string();
            // The same filter is applied to both listings, so what earlier inputs left behind
            // cancels out.
            EXPECT_EQ(withoutLoaded(listing(before), ownName), withoutLoaded(outside, ownName))
                << "nothing written beside the collective's own folder and its loaded bundles";
        }
    }
    // No name in the listing is expected to begin with this control character, so here only the
    // loaded bundles are left out. If the collective's own folder were still there, it would show.
    EXPECT_EQ(withoutLoaded(listing(before), "\x01"), withoutLoaded(outside, "\x01"))
        << "the collective's folder went with it";
}

TEST(CollectiveReaderFuzz, SeedsAndTheirMutationsAreRefusedOrReadInsideTheirBounds)
{
    zov::ConsoleSink::instance().setEcho(false);
    // One generator runs through all the seeds, so a failing run repeats exactly. Adding or moving
    // a seed changes the mutations of the seeds behind it.
    std::mt19937 rng(20261215);
    for (const std::string &seed : seeds()) {
        exercise(seed);
        for (int i = 0; i < 150; ++i)
            exercise(mutate(seed, rng));
        // The step grows with the size and keeps the number of cuts at 40 or below: a seed of 24
        // bytes is cut at each length from 0 to 23, one of 400 bytes at every eleventh, 37 in all.
        for (std::size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 40)
            exercise(seed.substr(0, cut));
    }
}

TEST(CollectiveReaderFuzz, PropertyListsOfAnyShapeReadOrFailInsideTheirBytes)
{
    const std::string xml =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>7.0.6</string>"
        "<key>OSTObjectProperties</key><dict><key>ostfactoryexternal</key><string>yes</string>"
        "<key>n</key><integer>4</integer><key>a</key><array><string>x</string></array></dict></dict></plist>";
    // Both lists must parse undamaged; otherwise the mutations would only exercise the first
    // refusal.
    ASSERT_NE(zov::collectives::plistFromBytes(xml.data(), xml.size()), nullptr);
    using zovtest::plistDict;
    using zovtest::plistText;
    // The binary form adds a nested dictionary, a number, and a key and a text outside ASCII, so
    // that the decoding of those is damaged too.
    const std::string binary = zovtest::binaryPlist(plistDict(
        {{"CFBundleVersion", plistText("7.0.6")},
         {"OSTObjectProperties", plistDict({{"ostfactoryexternal", plistText("yes")},
                                            {"n", zovtest::plistNumber(4)},
                                            {"t\xc3\xa9xt", plistText("\xe2\x99\xab")},
                                            {"d", plistDict({{"x", plistText("y")}})}})}}));
    ASSERT_NE(zov::collectives::plistFromBytes(binary.data(), binary.size()), nullptr);
    const std::vector<std::string> seeds = {xml, binary};
    std::mt19937 rng(154);
    for (const std::string &seed : seeds) {
        for (int i = 0; i < 400; ++i) {
            // The first round uses the seed unchanged.
            const std::string input = i ? mutate(seed, rng) : seed;
            // A std::string keeps a NUL behind its last character, which would hide a read one
            // byte too far; the vector's block holds just the input.
            std::vector<char> exact(input.begin(), input.end());
            const auto parsed = exact.empty() ? nullptr : zov::collectives::plistFromBytes(exact.data(), exact.size());
            if (!parsed)
                continue;
            t_hashtab *table = hashtab_new(0);
            hashtab_flags(table, OBJ_FLAG_DATA);
            zov::collectives::readObjectProperties(parsed.get(), table);
            unsigned parts[3];
            // The version may be missing or damaged after a mutation, and the comparison must
            // still answer -1, 0 or 1.
            const long compared = zov::collectives::compareWithProgram(zov::collectives::bundleVersion(parsed.get()), parts);
            EXPECT_TRUE(compared >= -1 && compared <= 1);
            hashtab_chuck(table);
        }
    }
}

TEST(CollectiveReaderFuzz, WriterRoundTripsReadBackWhatWasWritten)
{
    std::mt19937 rng(85);
    for (int round = 0; round < 60; ++round) {
        std::vector<zovtest::EntrySpec> entries;
        // A count of 0 is possible, so the empty collective makes the round trip too.
        const int count = static_cast<int>(rng() % 12);
        for (int i = 0; i < count; ++i) {
            std::string name(1 + rng() % 40, 'x');
            // The sixteen characters match the modulo, so the literal's own NUL is never picked.
            // They include a slash, a space and a single byte 0xC3, which is not valid UTF-8 by
            // itself and must come back without harm to the entry.
            for (char &c : name)
                c = "AbcdEfgh.-_ 09/\xc3"[rng() % 16];
            std::string data(rng() % 300, '\0');
            for (char &c : data)
                c = static_cast<char>(rng());
            // The index at the end keeps the names within a round distinct. Type and date use the
            // full 32 bits, the flags run from 0 to 63, and the data may be empty.
            entries.push_back({name + std::to_string(i), data, static_cast<uint32_t>(rng()),
                               static_cast<long>(rng() % 64), static_cast<uint32_t>(rng())});
        }
        zovtest::MemoryCollective m(zovtest::writtenCollective(entries));
        ASSERT_NE(m.x, nullptr) << round;
        const auto read = zovtest::entriesOf(m.x);
        ASSERT_EQ(read.size(), entries.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            // The reader translates this one type, so a random type that happens to hit it must be
            // expected in its translated form.
            const uint32_t type = entries[i].type == code("xcfm") ? code("iLaF") : entries[i].type;
            EXPECT_EQ(read[i]->e_type, type);
            EXPECT_EQ(read[i]->e_flags, entries[i].flags);
            // The date is compared as an unsigned number, because values of 2^31 and more could
            // otherwise differ in sign alone.
            EXPECT_EQ(static_cast<uint32_t>(read[i]->e_moddate), entries[i].moddate);
            EXPECT_EQ(zovtest::entryBytes(m.x, read[i]), entries[i].data);
        }
    }
}

} // namespace
