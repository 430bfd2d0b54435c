/*
 * Makes rows for a file database and stores them in SQLite. generateTree draws every value from
 * one generator started with the seed, so the order of the draws decides the tree, and it can put
 * matching files on disk. insertRows turns the "<null>" marker into a real NULL as it binds, and
 * writeThingsFile joins the schema and the rows into a new file.
 */
#include "searchfixture.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace zovtest {

// The columns other than _id have no type, so SQLite keeps the values as they are bound.
// insertRows fills 14 of the 20: _id is numbered by SQLite, and the five after _status stay NULL.
const char *const kSearchSchema =
    "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, _typedesc, _added, _created, "
    "_modified, _tags, _path, _name, _desc, _package, _icon, _status, _text, _filtertext, _meta, _refs, _aliasof);"
    "CREATE TABLE _environment (_key, _value);"
    "INSERT INTO _environment VALUES ('builddate', '2024-01-01 00:00:00');";

namespace {

struct Kind {
    const char *suffix, *kind, *type, *typedesc;
};

// Picked by a random index, so adding, removing or moving an entry changes the trees that existing
// seeds give.
const Kind kKinds[] = {
    {".wav", "audiofile", "WAVE", "WAVE audio"},     {".aif", "audiofile", "AIFF", "AIFF audio"},
    {".mov", "moviefile", "MooV", "Movie"},          {".png", "imagefile", "PNG ", "PNG image"},
    {".svg", "vectorimagefile", "svg ", "SVG"},      {".zovpat", "patcher", "JSON", "Zov patcher"},
    {".js", "javascript", "TEXT", "JavaScript"},     {".txt", "textfile", "TEXT", "Text"},
    {".json", "json", "JSON", "JSON"},               {".zovsnip", "snippetfile", "JSON", "Snippet"},
    {".zovhelp", "helpfile", "JSON", "Help"},        {".zovref.xml", "reffile", "TEXT", "Reference"},
};

// One tag holds a space, so a match at the start of a word inside a tag can occur too.
const char *const kTags[] = {"drums", "old", "synth", "loop", "bass", "noise", "field recording", "osc"};

// Keeps words of 1 to 13 plain ASCII letters, so names built from them hold no quotes or accents.
// Eight fixed words stand in when the list is absent or has no such word. A seed therefore gives
// the same tree only where the word list is the same.
std::vector<std::string> dictionaryWords()
{
    std::vector<std::string> words;
    std::ifstream in("/usr/share/dict/words");
    std::string word;
    while (std::getline(in, word)) {
        bool plain = !word.empty() && word.size() < 14;
        for (char c : word)
            plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        if (plain)
            words.push_back(word);
    }
    if (words.empty())
        words = {"drum", "noise", "osc", "bell", "voice", "string", "pad", "kick"};
    return words;
}

// The day stops at 28, so every month has it. The years run from 2015 to 2024, and the zero
// padding makes the order of the texts the order in time.
std::string date(std::mt19937 &random)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(2015 + random() % 10), unsigned(1 + random() % 12),
                  unsigned(1 + random() % 28), unsigned(random() % 24), unsigned(random() % 60), unsigned(random() % 60));
    return text;
}

} // namespace

std::vector<SearchRow> generateTree(const std::string &root, int n, unsigned seed, bool write)
{
    static const std::vector<std::string> words = dictionaryWords();
    std::mt19937 random(seed);
    std::vector<SearchRow> rows;
    rows.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Kind &k = kKinds[random() % std::size(kKinds)];
        const std::string &a = words[random() % words.size()];
        const std::string &b = words[random() % words.size()];
        // Integer division groups the files by hundreds: file 250 goes into folder2.
        const std::string folder = root + "/folder" + std::to_string(i / 100);
        // The words hold no digits, so the index at the end keeps every stem different even when
        // the same two words are drawn again.
        const std::string stem = a + (random() % 2 ? "_" : " ") + b + std::to_string(i);
        SearchRow r;
        r.filename = stem + k.suffix;
        r.kind = k.kind;
        r.type = k.type;
        r.typedesc = k.typedesc;
        r.added = date(random);
        r.created = date(random);
        r.modified = date(random);
        r.tags = std::string(kTags[random() % std::size(kTags)]) + ", " + kTags[random() % std::size(kTags)];
        r.path = folder;
        r.name = stem;
        r.desc = "A " + words[random() % words.size()] + " made with " + words[random() % words.size()];
        r.package = random() % 5 == 0 ? "Good Package" : "<null>";
        r.icon = "<null>";
        r.status = "";
        // Writing draws no random numbers, so the rows are the same with or without the files.
        if (write) {
            std::filesystem::create_directories(folder);
            std::ofstream(folder + "/" + r.filename) << r.name << "\n" << r.desc << "\n";
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

void insertRows(sqlite3 *db, const std::vector<SearchRow> &rows)
{
    // One transaction for all the rows spares SQLite a commit for each insert.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO _things (_filename, _kind, _type, _typedesc, _added, _created, _modified, _tags, "
                       "_path, _name, _desc, _package, _icon, _status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    for (const SearchRow &r : rows) {
        // The order here has to match the column list of the INSERT, as the values are bound by
        // position.
        const std::string *values[] = {&r.filename, &r.kind,  &r.type, &r.typedesc, &r.added,   &r.created, &r.modified,
                                       &r.tags,     &r.path,  &r.name, &r.desc,     &r.package, &r.icon,    &r.status};
        for (int c = 0; c < 14; ++c) {
            if (*values[c] == "<null>")
                sqlite3_bind_null(stmt, c + 1);
            else
                sqlite3_bind_text(stmt, c + 1, values[c]->data(), static_cast<int>(values[c]->size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(stmt);
        // A statement has to be reset before it can run again. Old bindings survive the reset, but
        // all 14 are set anew for each row.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void writeThingsFile(const std::string &path, const std::vector<SearchRow> &rows)
{
    // An old file would still hold its tables, and the CREATE statements would fail on them.
    std::filesystem::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // With this mode the journal is deleted after each transaction, so the database is left as a
    // single file.
    sqlite3_exec(db, "PRAGMA journal_mode=delete;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kSearchSchema, nullptr, nullptr, nullptr);
    insertRows(db, rows);
    sqlite3_close(db);
}

SearchRow completionRow(const std::string &filename, const std::string &kind, const std::string &tags)
{
    SearchRow r;
    r.filename = filename;
    r.kind = kind;
    r.type = "TEXT";
    r.typedesc = "t";
    r.added = "2023-01-01 00:00:00";
    r.created = r.modified = "2020-01-01 00:00:00";
    r.tags = tags;
    r.path = "/tmp/x";
    // "food.zovref.xml" gives "food". Without a "." find returns npos and the whole file name is
    // kept.
    r.name = filename.substr(0, filename.find('.'));
    r.desc = "<null>";
    r.package = "<null>";
    r.icon = "<null>";
    r.status = "";
    return r;
}

} // namespace zovtest
