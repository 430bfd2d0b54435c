/*
 * Opens font files with FreeType, shapes text with HarfBuzz and gives out glyph numbers, advances
 * and outlines in units of 1024 per em. FontFace::open() keeps one shared face per file and index
 * under g_libraryLock, while each face's own lock_ guards its FreeType face, its shaper and the
 * last shaped text. shape() yields exactly one glyph per character: it reuses the unchanged start
 * of the last kept text, shapes the rest, and falls back to plain character lookup when HarfBuzz
 * merges or splits characters.
 */
#include "toolkit/fontface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <utility>

namespace zov::toolkit {

namespace {

/* Guards the FreeType library (opening and closing faces) and the cache of opened faces. */
std::mutex g_libraryLock;
FT_Library g_library = nullptr;
// Holds null for a file that could not be used. Entries are not removed, so a face stays open
// until the program ends. Declared after g_libraryLock so that it is destroyed first: closing a
// face takes that lock.
std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>> g_faces;
std::atomic<long> g_filesOpened{0};

/* Ligatures off (the toolkit pairs glyph i with character i), kerning on. */
const hb_feature_t *shapingFeatures()
{
    static const hb_feature_t features[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    return features;
}
// Has to equal the number of entries in shapingFeatures(), since HarfBuzz reads that many.
constexpr unsigned numShapingFeatures = 4;

/* The characters whose answers a face remembers (the Basic Multilingual Plane), 16 a word. */
constexpr char32_t kCoveredCharacters = 0x10000;
// Two bits a character, so a 32-bit word holds 16; the 4096 words take 16 KB per face.
constexpr size_t kCoverageWords = kCoveredCharacters / 16;

/* Runs up to this long shape in a buffer kept by the thread (its arrays have grown to fit);
   longer ones in a buffer of their own, so a huge text leaves no huge buffer behind. */
constexpr int kKeptRun = 4096;
/* Texts from this long are kept for the next shaping (FontFace::LastShaped). */
constexpr int kKeptFrom = 64;

// Lends the thread's kept buffer for runs up to 4096 characters and owns a new one from 4097 on.
// Two short runs alive at once on a thread would share a buffer, so one has to end before the next
// begins.
struct ShapingBuffer {
    explicit ShapingBuffer(int count)
        : buffer(count <= kKeptRun ? kept() : hb_buffer_create()), owned(count > kKeptRun)
    {
        // Drops the text and segment properties of the previous run but keeps the allocated
        // arrays.
        hb_buffer_clear_contents(buffer);
    }
    ~ShapingBuffer()
    {
        if (owned)
            hb_buffer_destroy(buffer);
    }
    ShapingBuffer(const ShapingBuffer &) = delete;
    ShapingBuffer &operator=(const ShapingBuffer &) = delete;

    static hb_buffer_t *kept()
    {
        struct Held {
            hb_buffer_t *buffer = hb_buffer_create();
            ~Held() { hb_buffer_destroy(buffer); }
        };
        // One buffer per thread, so shaping different faces on different threads needs no common
        // lock; it is freed when the thread ends.
        thread_local Held held;
        return held.buffer;
    }

    hb_buffer_t *buffer;
    bool owned;
};

// Carries the target path through FreeType's outline callbacks. Points are scaled but not flipped,
// so y still grows upwards as in the font.
struct OutlineSink {
    juce::Path *path;
    double scale;
    bool open = false;
    float x(const FT_Vector *v) const { return static_cast<float>(v->x * scale); }
    float y(const FT_Vector *v) const { return static_cast<float>(v->y * scale); }
};

// FreeType reports no end of a contour, so the open one is closed when the next begins, and
// outline() closes the last. Returning 0 lets the decomposition go on.
int moveTo(const FT_Vector *to, void *user)
{
    auto *sink = static_cast<OutlineSink *>(user);
    if (sink->open)
        sink->path->closeSubPath();
    sink->path->startNewSubPath(sink->x(to), sink->y(to));
    sink->open = true;
    return 0;
}

int lineTo(const FT_Vector *to, void *user)
{
    auto *sink = static_cast<OutlineSink *>(user);
    sink->path->lineTo(sink->x(to), sink->y(to));
    return 0;
}

int conicTo(const FT_Vector *control, const FT_Vector *to, void *user)
{
    auto *sink = static_cast<OutlineSink *>(user);
    sink->path->quadraticTo(sink->x(control), sink->y(control), sink->x(to), sink->y(to));
    return 0;
}

int cubicTo(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *user)
{
    auto *sink = static_cast<OutlineSink *>(user);
    sink->path->cubicTo(sink->x(c1), sink->y(c1), sink->x(c2), sink->y(c2), sink->x(to), sink->y(to));
    return 0;
}

} // namespace

struct FontFace::Native {
    FT_Face face = nullptr;
    hb_font_t *shaper = nullptr;
    // A face of 2048 units per em gives 0.5, one of 1000 gives 1.024.
    double toUnits = 1.0; /* font units to 1024 per em */

    ~Native()
    {
        // The shaper goes first: it holds its own reference to the FreeType face, and dropping
        // that while ours remains closes nothing. The real close then happens below, under the
        // library lock.
        if (shaper)
            hb_font_destroy(shaper);
        if (face) {
            const std::lock_guard<std::mutex> hold(g_libraryLock);
            FT_Done_Face(face);
        }
    }
};

// Fractions are taken of ascent plus descent, with the ascender alone cut to a whole number. An
// ascender of 960.5 and a descender of -320 give a total of 1280: ascent 0.75, descent 0.25, ratio
// 1.25.
TypefaceMetrics typefaceMetricsOf(const FaceMetrics &face)
{
    TypefaceMetrics m;
    const double a = std::trunc(std::fabs(face.ascender));
    const double d = std::fabs(face.descender);
    const double total = a + d;
    // Written as a negation so that NaN is caught along with zero; the metrics then keep their
    // defaults.
    if (!(total > 0.0) || !std::isfinite(total))
        return m;
    m.ascent = static_cast<float>(a / total);
    m.descent = static_cast<float>(d / total);
    m.externalLeading = static_cast<float>(face.height - (face.ascender - face.descender));
    m.heightToCharHeightRatio = static_cast<float>(total / 1024.0);
    m.unitsToHeight = 1.0 / total;
    return m;
}

std::shared_ptr<FontFace> FontFace::open(const FaceChoice &choice)
{
    const auto key = std::make_pair(choice.file, choice.index);
    // Held through the whole opening, so two threads asking for the same face open its file once.
    const std::lock_guard<std::mutex> hold(g_libraryLock);
    if (auto found = g_faces.find(key); found != g_faces.end())
        return found->second;
    std::shared_ptr<FontFace> opened;
    if (!g_library && FT_Init_FreeType(&g_library) != 0)
        g_library = nullptr;
    FT_Face face = nullptr;
    if (g_library) {
        // Counts attempts, including those that fail; an answer from the cache does not count.
        ++g_filesOpened;
        if (FT_New_Face(g_library, choice.file.c_str(), choice.index, &face) != 0)
            face = nullptr;
    }
    if (face && FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
        auto native = std::make_unique<Native>();
        native->face = face;
        native->toUnits = 1024.0 / face->units_per_EM;
        FaceMetrics metrics{face->ascender * native->toUnits, face->descender * native->toUnits,
                            face->height * native->toUnits};
        if (typefaceMetricsOf(metrics).heightToCharHeightRatio > 0.0f) {
            hb_face_t *shapedFace = hb_ft_face_create_referenced(face);
            native->shaper = hb_font_create(shapedFace);
            // Gives up this function's reference; the font made from the face keeps its own.
            hb_face_destroy(shapedFace);
            // Makes HarfBuzz report advances in font units, which toUnits then converts like the
            // outlines.
            hb_font_set_scale(native->shaper, face->units_per_EM, face->units_per_EM);
            opened.reset(new FontFace(choice, std::move(native), metrics));
        } else {
            // Native's destructor would lock g_libraryLock, which this thread already holds, and
            // the face would be closed again below.
            native->face = nullptr;
        }
    }
    if (!opened && face)
        FT_Done_Face(face);
    // A null is stored as well, so a file that failed is not tried again.
    g_faces.emplace(key, opened);
    return opened;
}

long FontFace::filesOpened() { return g_filesOpened.load(); }

// The trailing parentheses zero the coverage words, meaning nothing is known yet. native_ has to
// be initialised before fixedWidth_ and italic_, which read it; the order of the members in the
// class decides that.
FontFace::FontFace(const FaceChoice &choice, std::unique_ptr<Native> native, const FaceMetrics &metrics)
    : native_(std::move(native)), coverage_(new std::atomic<uint32_t>[kCoverageWords]()), metrics_(metrics),
      file_(choice.file), index_(choice.index),
      fullName_(choice.fullName), fixedWidth_(FT_IS_FIXED_WIDTH(native_->face)),
      italic_((native_->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0)
{
}

FontFace::~FontFace() = default;

unsigned FontFace::glyphFor(char32_t character)
{
    const std::lock_guard<std::mutex> hold(lock_);
    return FT_Get_Char_Index(native_->face, character);
}

bool FontFace::hasCharacter(char32_t character)
{
    if (character >= kCoveredCharacters)
        return glyphFor(character) != 0;
    std::atomic<uint32_t> &word = coverage_[character / 16];
    // U+0041 is 65: word 4, shift 2. The low bit says the answer is known, the high bit that the
    // face has the character.
    const unsigned shift = (character % 16) * 2;
    const uint32_t known = word.load(std::memory_order_relaxed) >> shift;
    if (known & 1)
        return (known & 2) != 0;
    const bool has = glyphFor(character) != 0;
    // Both bits are set in one atomic step, so a reader sees no half answer. Threads that race
    // here set the same bits.
    word.fetch_or((has ? 3u : 1u) << shift, std::memory_order_relaxed);
    return has;
}

/* Where the last text's glyphs may be kept up to: the last cut at or before the start of the
   word in which the texts first differ, so that kerning and context from the changed word
   never reach a kept glyph. */
int FontFace::reusableHead(const char32_t *characters, int count) const
{
    const std::u32string &before = last_.text;
    const int limit = std::min(count, static_cast<int>(before.size()));
    int same = 0;
    while (same < limit && before[static_cast<size_t>(same)] == characters[same])
        ++same;
    if (same == count && same == static_cast<int>(before.size()))
        return count;
    // Starts one before the first difference, so a change right after a space also reshapes the
    // word before. In "one two three" against "one two tree" the texts differ at 9 and the head is
    // 8, if a cut is allowed there.
    int head = same - 1;
    while (head > 0 && characters[head - 1] != U' ')
        --head;
    while (head > 0 && !last_.cut[static_cast<size_t>(head)])
        --head;
    return std::max(head, 0);
}

bool FontFace::shapeTail(const char32_t *characters, int count, int from, std::vector<ShapedGlyph> &glyphs,
                         std::vector<bool> *cut)
{
    const int length = count - from;
    const ShapingBuffer shaping(length);
    hb_buffer_t *buffer = shaping.buffer;
    // The whole text is passed with the run starting at from, so HarfBuzz sees the characters
    // before it as context and numbers clusters from the start of the text.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t *>(characters), count, static_cast<unsigned>(from),
                        length);
    /* Left to right whatever the script: glyph i stays with character i. */
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    // Fills in what is still unset, such as the script, and so leaves the direction chosen above.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(native_->shaper, buffer, shapingFeatures(), numShapingFeatures);
    unsigned shaped = 0;
    hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &shaped);
    const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    bool oneToOne = shaped == static_cast<unsigned>(length);
    // Equal counts are not enough: one merge and one split would cancel out, but the cluster
    // numbers would show it.
    for (unsigned i = 0; oneToOne && i < shaped; ++i)
        oneToOne = info[i].cluster == static_cast<unsigned>(from) + i;
    // Leaves before glyphs or cut is touched, so the caller can try again from 0.
    if (!oneToOne)
        return false;
    glyphs.resize(static_cast<size_t>(count));
    if (cut)
        cut->resize(static_cast<size_t>(count));
    for (int i = 0; i < length; ++i) {
        const auto at = static_cast<size_t>(from + i);
        glyphs[at] = {info[i].codepoint, positions[i].x_advance * native_->toUnits};
        // True where the text may be split before this character without changing the shapes on
        // either side; reusableHead() relies on it.
        if (cut)
            (*cut)[at] = (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) == 0;
    }
    return true;
}

void FontFace::shape(const char32_t *characters, int count, std::vector<ShapedGlyph> &glyphs)
{
    glyphs.clear();
    if (count <= 0)
        return;
    const std::lock_guard<std::mutex> hold(lock_);
    /* Short texts (the words a text editor measures between the edits of a long one) shape
       whole and leave the long one kept; a huge one is not kept. */
    const bool keep = count >= kKeptFrom && count <= kKeptRun;
    const int head = keep ? reusableHead(characters, count) : 0;
    if (keep && head == count) {
        glyphs = last_.glyphs;
        return;
    }
    if (keep)
        glyphs.assign(last_.glyphs.begin(), last_.glyphs.begin() + head);
    std::vector<bool> *cut = keep ? &last_.cut : nullptr;
    // If the tail alone does not come out one glyph per character, the whole text is shaped once
    // more from the start.
    if (shapeTail(characters, count, head, glyphs, cut) || (head > 0 && shapeTail(characters, count, 0, glyphs, cut))) {
        if (keep) {
            // Text, glyphs and cuts have to describe the same text, since reusableHead() indexes
            // them together.
            last_.text.assign(characters, static_cast<size_t>(count));
            last_.glyphs = glyphs;
        }
        return;
    }
    if (keep)
        last_ = {};
    glyphs.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Asked of FreeType directly because glyphFor() would take lock_, which is already held.
        // These glyphs have plain advances without kerning.
        const unsigned glyph = FT_Get_Char_Index(native_->face, characters[i]);
        glyphs[static_cast<size_t>(i)] = {glyph, hb_font_get_glyph_h_advance(native_->shaper, glyph) * native_->toUnits};
    }
}

bool FontFace::outline(unsigned glyph, juce::Path &path)
{
    const std::lock_guard<std::mutex> hold(lock_);
    FT_Face face = native_->face;
    // Unscaled loading gives coordinates in font units, without hinting; a glyph that is not an
    // outline is refused.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    // The two zeros are the shift and delta, so coordinates reach the callbacks unchanged.
    static const FT_Outline_Funcs funcs{&moveTo, &lineTo, &conicTo, &cubicTo, 0, 0};
    OutlineSink sink{&path, native_->toUnits};
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) != 0)
        return false;
    // A glyph without contours, such as a usual space, leaves the path as it was and still returns
    // true.
    if (sink.open)
        path.closeSubPath();
    return true;
}

} // namespace zov::toolkit
