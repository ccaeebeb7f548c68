#include "ui/font_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include "platform/file_read.h"
#include "ui/ascii.h"
#include "ui/utf8.h"

namespace ui {

struct FontEngine::Library {
    FT_Library ft = nullptr;
    ~Library() {
        if (ft) FT_Done_FreeType(ft);
    }
};

struct FontFace {
    std::shared_ptr<const std::vector<uint8_t>> data;  // the file's bytes, which FreeType reads from
    FT_Face ft = nullptr;
    std::string family;
    std::string family_lower;
    Rml::Style::FontStyle style = Rml::Style::FontStyle::Normal;
    int weight = 400;
    bool fallback = false;
    ~FontFace() {
        if (ft) FT_Done_Face(ft);
    }
};

namespace {

std::vector<std::string> split_families(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) out.push_back(lower_ascii(std::string_view(list).substr(start, comma - start)));
        start = comma + 1;
    }
    return out;
}

// How far a face's weight is from the one asked for, by the order in which CSS tries weights:
// for 400 to 500 first up to 500, then down, then up beyond; below 400 down first; above 500
// up first.
int weight_distance(int wanted, int have) {
    if (have == wanted) return 0;
    if (wanted >= 400 && wanted <= 500) {
        if (have > wanted && have <= 500) return have - wanted;
        if (have < wanted) return 1000 + (wanted - have);
        return 2000 + (have - wanted);
    }
    if (wanted < 400) return have < wanted ? wanted - have : 1000 + (have - wanted);
    return have > wanted ? have - wanted : 1000 + (wanted - have);
}

}  // namespace

FaceDescription describe(const FaceSize& face) {
    if (!face.face) return {};
    return {face.face->family, face.face->weight, face.face->style, face.face->fallback};
}

FontEngine::FontEngine() : library_(std::make_unique<Library>()) {
    if (FT_Init_FreeType(&library_->ft) != 0) library_->ft = nullptr;
}

FontEngine::~FontEngine() {
    release_resources();
    faces_.clear();
}

bool FontEngine::ready() const { return library_->ft != nullptr; }

bool FontEngine::load_face(const std::string& path, int face_index, const std::optional<std::string>& family,
                           std::optional<Rml::Style::FontStyle> style, Rml::Style::FontWeight weight, bool fallback,
                           std::string& error) {
    if (!ready()) {
        error = "FreeType did not start";
        return false;
    }
    auto face = std::make_unique<FontFace>();
    // The faces of one collection share the file's bytes, read once.
    std::shared_ptr<const std::vector<uint8_t>>& file = files_[path];
    if (!file) {
        std::vector<uint8_t> bytes;
        if (!read_whole_file(path, bytes, error)) {
            files_.erase(path);
            return false;
        }
        file = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    }
    face->data = file;
    if (face->data->empty()) {
        error = path + " is empty";
        return false;
    }
    if (FT_New_Memory_Face(library_->ft, face->data->data(), static_cast<FT_Long>(face->data->size()), face_index,
                           &face->ft) != 0) {
        face->ft = nullptr;
        error = path + " is not a font file FreeType can read (face " + std::to_string(face_index) + ")";
        return false;
    }
    if (!FT_IS_SCALABLE(face->ft)) {
        error = path + " holds no outline font";
        return false;
    }
    FT_Select_Charmap(face->ft, FT_ENCODING_UNICODE);
    face->family = family ? *family : std::string(face->ft->family_name ? face->ft->family_name : "");
    face->family_lower = lower_ascii(face->family);
    face->style = style ? *style
                        : ((face->ft->style_flags & FT_STYLE_FLAG_ITALIC) ? Rml::Style::FontStyle::Italic
                                                                          : Rml::Style::FontStyle::Normal);
    if (weight != Rml::Style::FontWeight::Auto) {
        face->weight = static_cast<int>(weight);
    } else if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face->ft, FT_SFNT_OS2));
               os2 && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) {
        face->weight = os2->usWeightClass;
    } else {
        face->weight = (face->ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    }
    face->fallback = fallback;
    faces_.push_back(std::move(face));
    // A new face can change what any family list resolves to.
    forget_resolved();
    return true;
}

void FontEngine::set_fallback_order(std::vector<std::string> families) {
    for (std::string& f : families) f = lower_ascii(f);
    fallback_order_ = std::move(families);
    forget_resolved();
}

void FontEngine::forget_resolved() {
    resolved_.clear();
    ++generation_;
}

FontFace* FontEngine::best_face(const std::string& family_lower, int weight, Rml::Style::FontStyle style) const {
    FontFace* best = nullptr;
    int best_score = 0;
    for (const auto& face : faces_) {
        if (face->family_lower != family_lower) continue;
        const int score = (face->style == style ? 0 : 10000) + weight_distance(weight, face->weight);
        if (!best || score < best_score) best = face.get(), best_score = score;
    }
    return best;
}

FaceSize* FontEngine::sized(FontFace* face, float size) {
    for (const auto& s : sizes_)
        if (s->face == face && s->size == size) return s.get();
    auto fs = std::make_unique<FaceSize>();
    fs->face = face;
    fs->size = size;
    FT_Size ft_size = nullptr;
    if (FT_New_Size(face->ft, &ft_size) == 0) {
        fs->ft_size = ft_size;
        FT_Activate_Size(ft_size);
        FT_Set_Char_Size(face->ft, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72);
    }
    const float scale = size / static_cast<float>(face->ft->units_per_EM);
    fs->ascent = std::round(static_cast<float>(face->ft->ascender) * scale);
    fs->descent = std::round(-static_cast<float>(face->ft->descender) * scale);
    fs->line_gap = std::round(static_cast<float>(face->ft->height - face->ft->ascender + face->ft->descender) * scale);
    if (fs->line_gap < 0) fs->line_gap = 0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face->ft, FT_SFNT_OS2));
    fs->x_height =
        os2 && os2->version >= 2 && os2->sxHeight > 0 ? static_cast<float>(os2->sxHeight) * scale : size * 0.5f;
    sizes_.push_back(std::move(fs));
    return sizes_.back().get();
}

ResolvedFont* FontEngine::resolve(const std::string& families, int weight, Rml::Style::FontStyle style, float size) {
    std::string key = families;
    key += '|' + std::to_string(weight) + '|' + std::to_string(static_cast<int>(style)) + '|' + std::to_string(size);
    if (auto it = resolved_.find(key); it != resolved_.end()) return it->second.get();

    auto font = std::make_unique<ResolvedFont>();
    font->size = size;
    std::vector<FontFace*> chosen;
    auto take = [&](FontFace* f) {
        if (f && std::find(chosen.begin(), chosen.end(), f) == chosen.end()) chosen.push_back(f);
    };
    for (const std::string& family : split_families(families)) take(best_face(family, weight, style));
    if (chosen.empty()) {
        // No family of the list is loaded: the first ordinary face's family stands in.
        for (const auto& f : faces_)
            if (!f->fallback) {
                take(best_face(f->family_lower, weight, style));
                break;
            }
    }
    for (const std::string& family : fallback_order_) {
        FontFace* f = best_face(family, weight, style);
        if (f && f->fallback) take(f);
    }
    for (const auto& f : faces_)
        if (f->fallback) take(best_face(f->family_lower, weight, style));

    for (FontFace* f : chosen) font->candidates.push_back(sized(f, size));
    if (!font->candidates.empty()) font->primary = font->candidates.front();
    if (font->primary) {
        font->ascent = font->primary->ascent;
        font->descent = font->primary->descent;
        font->line_gap = font->primary->line_gap;
        font->x_height = font->primary->x_height;
    } else {
        font->ascent = std::round(size * 0.8f);
        font->descent = std::round(size * 0.2f);
        font->x_height = size * 0.5f;
    }
    return (resolved_[key] = std::move(font)).get();
}

void FontEngine::shape(ResolvedFont& font, std::string_view text, std::vector<ShapedGlyph>& out) {
    out.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        const uint32_t byte = static_cast<uint32_t>(pos);
        const char32_t cp = utf8_next(text, pos);
        auto it = font.glyphs.find(cp);
        if (it == font.glyphs.end()) {
            std::pair<FaceSize*, uint32_t> found{nullptr, 0};
            const bool invisible = cp < 0x20 || cp == 0x200B || cp == 0x2060 || cp == 0xFEFF;
            if (!invisible) {
                for (FaceSize* candidate : font.candidates) {
                    if (const FT_UInt g = FT_Get_Char_Index(candidate->face->ft, cp)) {
                        found = {candidate, g};
                        break;
                    }
                }
                // A no-break space is drawn as a space where a face lacks it.
                if (!found.first && cp == 0xA0 && font.primary)
                    if (const FT_UInt g = FT_Get_Char_Index(font.primary->face->ft, ' ')) found = {font.primary, g};
            }
            it = font.glyphs.emplace(cp, found).first;
        }
        ShapedGlyph g;
        g.face = it->second.first;
        g.glyph = it->second.second;
        g.byte = byte;
        if (g.face) {
            auto adv = g.face->advances.find(g.glyph);
            if (adv == g.face->advances.end()) {
                FT_Fixed units = 0;
                FT_Get_Advance(g.face->face->ft, g.glyph, FT_LOAD_NO_SCALE, &units);
                const float px =
                    static_cast<float>(units) * g.face->size / static_cast<float>(g.face->face->ft->units_per_EM);
                adv = g.face->advances.emplace(g.glyph, px).first;
            }
            g.advance = adv->second;
        }
        out.push_back(g);
    }
}

const AtlasGlyph* FontEngine::picture(FaceSize& face, uint32_t glyph, int phase) {
    const uint64_t key = (static_cast<uint64_t>(glyph) << 2) | static_cast<uint64_t>(phase & 3);
    if (auto it = face.pictures.find(key); it != face.pictures.end())
        return it->second.width > 0 ? &it->second : nullptr;
    AtlasGlyph result;  // width 0 remembers that there is nothing to draw
    FT_Face ft = face.face->ft;
    if (face.ft_size && FT_Activate_Size(face.ft_size) == 0 &&
        FT_Load_Glyph(ft, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) == 0) {
        FT_GlyphSlot slot = ft->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Translate(&slot->outline, (phase & 3) * 16, 0);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.width > 0 && slot->bitmap.rows > 0 &&
            slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && slot->bitmap.pitch > 0) {
            if (atlas_.add(slot->bitmap.buffer, static_cast<int>(slot->bitmap.width),
                           static_cast<int>(slot->bitmap.rows), slot->bitmap.pitch, result)) {
                result.left = slot->bitmap_left;
                result.top = slot->bitmap_top;
            } else {
                result.width = 0;
            }
        }
    }
    auto& stored = face.pictures[key] = result;
    return stored.width > 0 ? &stored : nullptr;
}

void FontEngine::release_resources() {
    resolved_.clear();
    for (const auto& s : sizes_)
        if (s->ft_size) FT_Done_Size(s->ft_size);
    sizes_.clear();
    atlas_.clear();
    ++generation_;
}

}  // namespace ui
