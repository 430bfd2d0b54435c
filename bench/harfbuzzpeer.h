/* The benchmarks' floor for text: raw hb_shape on a face of a font file, with the features the
   font service shapes with (ligatures off, kerning on), left to right. */
#ifndef ZOV_BENCH_HARFBUZZPEER_H
#define ZOV_BENCH_HARFBUZZPEER_H

#include <hb-ft.h>
#include <hb.h>

#include <string>

namespace zovbench {

class HarfBuzzPeer {
public:
    explicit HarfBuzzPeer(const std::string &file)
    {
        if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, file.c_str(), 0, &face_) != 0)
            return;
        hbFace_ = hb_ft_face_create_referenced(face_);
        font_ = hb_font_create(hbFace_);
        hb_font_set_scale(font_, face_->units_per_EM, face_->units_per_EM);
    }
    ~HarfBuzzPeer()
    {
        if (font_)
            hb_font_destroy(font_);
        if (hbFace_)
            hb_face_destroy(hbFace_);
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    HarfBuzzPeer(const HarfBuzzPeer &) = delete;
    HarfBuzzPeer &operator=(const HarfBuzzPeer &) = delete;

    bool ok() const { return font_ != nullptr; }
    int unitsPerEm() const { return face_->units_per_EM; }

    /* Shapes the text; calls advance(x) with each glyph's left edge in font units and returns
       the total advance. */
    template <typename Each> double shape(const std::string &utf8, Each each) const
    {
        static const hb_feature_t features[] = {
            {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        };
        hb_buffer_t *buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()), 0, -1);
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font_, buffer, features, 4);
        unsigned count = 0;
        const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(buffer, &count);
        double x = 0.0;
        for (unsigned i = 0; i < count; ++i) {
            each(x);
            x += positions[i].x_advance;
        }
        hb_buffer_destroy(buffer);
        return x;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    hb_face_t *hbFace_ = nullptr;
    hb_font_t *font_ = nullptr;
};

} // namespace zovbench

#endif
