// The font engine: faces loaded from font files (TTF, OTF and TTC collections) through
// FreeType, grouped by family, style and weight; font resolution with fallback families whose
// order can be replaced at run time; text measured with the faces' own advances; glyph
// pictures rasterised into a shared atlas.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/glyph_atlas.h"
#include "ui/types.h"

struct FT_SizeRec_;

namespace ui {

struct FontFace;

// A face at one pixel size, with its metrics in pixels.
struct FaceSize {
    FontFace* face = nullptr;
    float size = 0;
    float ascent = 0;   // above the base line, rounded to whole pixels
    float descent = 0;  // below it, positive, rounded
    float line_gap = 0;
    float x_height = 0;
    std::unordered_map<uint64_t, AtlasGlyph> pictures;  // by glyph index and sub-pixel phase
    std::unordered_map<uint32_t, float> advances;       // by glyph index, unhinted
    FT_SizeRec_* ft_size = nullptr;                     // FreeType's size object of the face
};

// One glyph of a measured text.
struct ShapedGlyph {
    FaceSize* face = nullptr;  // null: no face has the character, so it is not drawn
    uint32_t glyph = 0;
    float advance = 0;
    uint32_t byte = 0;  // offset of its character in the text
};

// What an element asks for: its families, weight, style and size, resolved once per engine
// generation.
struct ResolvedFont {
    FaceSize* primary = nullptr;  // null when no face is loaded at all
    float size = 0;
    float ascent = 0, descent = 0, line_gap = 0, x_height = 0;
    std::vector<FaceSize*> candidates;  // the requested families' faces, then the fallbacks
    std::unordered_map<char32_t, std::pair<FaceSize*, uint32_t>> glyphs;
};

// What a sized face was loaded as.
struct FaceDescription {
    std::string family;
    int weight = 0;
    Rml::Style::FontStyle style = Rml::Style::FontStyle::Normal;
    bool fallback = false;
};
FaceDescription describe(const FaceSize& face);

class FontEngine {
public:
    FontEngine();
    ~FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    bool ready() const;

    // Loads face face_index of a font file. Without a family, style or weight the file's own
    // are taken. Fallback faces are tried for characters that the requested faces lack.
    bool load_face(const std::string& path, int face_index, const std::optional<std::string>& family,
                   std::optional<Rml::Style::FontStyle> style, Rml::Style::FontWeight weight, bool fallback,
                   std::string& error);

    // The order in which fallback families are tried; fallback families not named come after,
    // in the order they were loaded.
    void set_fallback_order(std::vector<std::string> families);

    // Resolves a comma-separated family list; the result lives until release_resources.
    ResolvedFont* resolve(const std::string& families, int weight, Rml::Style::FontStyle style, float size);

    // Measures text glyph by glyph; characters that no candidate face has get no face and no
    // width.
    void shape(ResolvedFont& font, std::string_view text, std::vector<ShapedGlyph>& out);

    // The glyph's picture at a quarter-pixel phase (0 to 3), rasterised on first use; null
    // for a glyph without outline pixels (a space) or when the atlas is full.
    const AtlasGlyph* picture(FaceSize& face, uint32_t glyph, int phase);

    GlyphAtlas& atlas() { return atlas_; }

    // Drops every sized face, resolved font and glyph picture; the loaded faces stay. Counts
    // a new generation, by which cached measurements know they are stale.
    void release_resources();
    uint32_t generation() const { return generation_; }

private:
    // Resolved fonts are dropped (their users see a new generation); sized faces and glyph
    // pictures stay.
    void forget_resolved();
    FontFace* best_face(const std::string& family_lower, int weight, Rml::Style::FontStyle style) const;
    FaceSize* sized(FontFace* face, float size);

    struct Library;
    std::unique_ptr<Library> library_;
    std::vector<std::unique_ptr<FontFace>> faces_;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<uint8_t>>> files_;  // by path
    std::vector<std::string> fallback_order_;                                             // lower case
    std::unordered_map<std::string, std::unique_ptr<ResolvedFont>> resolved_;
    std::vector<std::unique_ptr<FaceSize>> sizes_;
    GlyphAtlas atlas_;
    uint32_t generation_ = 1;
};

}  // namespace ui
