// Models: the lookup in the two caches with its content hash and watched colour-table words,
// and the decoder that turns a polygon stream into meshes grouped by render state.
//
// A polygon is 7 header words and 4 words for each vertex it does not reuse from the previous
// polygon; the polygons of a model follow each other up to the one marked last.
#include <algorithm>
#include <bit>
#include <map>
#include <utility>

#include "video/scene_builder.h"

namespace video {
namespace {

constexpr uint32_t header_words = 7;
constexpr uint32_t vertex_words = 4;
constexpr int max_hashed_polygons = 100000;
constexpr int max_decoded_polygons = 200000;
constexpr uint64_t fnv_basis = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 1099511628211ull;

bool in_polygon_memory(uint32_t address) { return (address & 0xF00000) == 0; }
bool last_polygon(const uint32_t* h) { return (h[1] & 0x04) != 0; }
int corners(const uint32_t* h) { return (h[0] & 0x40) ? 4 : 3; }

// Vertices that a polygon reads from the stream: its corners not taken from the previous
// polygon. Reuse bits beyond the corners are not taken, so a polygon never reads backwards.
uint32_t new_vertices(const uint32_t* h) {
    const int reused = std::popcount(h[0] & 0xF);
    return uint32_t(std::max(0, corners(h) - reused));
}

uint64_t polygon_words(const uint32_t* h) { return header_words + vertex_words * new_vertices(h); }

float signed_normal(uint32_t word) { return float(int32_t(word) >> 8) * 0x1p-22f; }
float signed_byte(uint32_t word) { return float(2 * int32_t(int8_t(word & 0xFF)) + 1) / 255; }

uint64_t render_key(const uint32_t* h) {
    const uint64_t x_page = (h[4] & 0x1F) << 1 | ((h[5] >> 7) & 1);
    return uint64_t(h[3] & 0xFF) | x_page << 8 | uint64_t(h[5] & 0x1F) << 14 | uint64_t((h[4] >> 6) & 3) << 19 |
           uint64_t((h[1] >> 4) & 1) << 21 | uint64_t(h[6] >> 31) << 22 | uint64_t(((h[6] >> 23) & 1) ^ 1) << 23 |
           uint64_t(h[2] & 0xFF) << 24 | uint64_t((h[0] >> 7) & 1) << 32 | uint64_t((h[1] >> 3) & 1) << 33 |
           uint64_t((h[1] >> 5) & 1) << 34 | uint64_t(h[0] >> 26) << 35 | uint64_t(h[6] & 0x3FFFF) << 41 |
           uint64_t(h[1] & 1) << 59;
}

int texture_size(uint32_t code) { return code < 6 ? 32 << code : 32; }

Mesh make_mesh(const uint32_t* h, uint64_t key) {
    Mesh mesh;
    mesh.textured = h[6] & (1u << 10);
    mesh.contour = h[6] >> 31;
    mesh.texture_alpha = (h[6] & 7) != 0;
    mesh.translucent = (h[6] & (1u << 23)) == 0;
    mesh.lit = (h[6] & (1u << 16)) == 0;
    mesh.vertex_shade = (h[1] & 0x28) == 0x20;
    mesh.smooth = h[1] & 0x08;
    mesh.second_pass = h[6] & 0x10;
    mesh.second_layer = h[6] & (1u << 17);
    mesh.stencil = h[6] & 0x08;
    mesh.specular = h[0] & 0x80;
    mesh.bright = h[4] & 0x80;
    mesh.invert = ((h[6] >> 24) & 0x7F) == 2;
    mesh.shininess = float((h[6] >> 5) & 3);
    mesh.specular_level = float(h[0] >> 26) / 63;
    mesh.fog_weight = float((h[6] >> 11) & 0x1F) / 16;
    mesh.key = key;
    if (mesh.textured) {
        const int n = int((h[6] >> 7) & 7);
        mesh.format = (mesh.contour && n >= 1 && n <= 4) ? n + 7 : n;
        if (n == 7) mesh.contour = false;
        mesh.tex_x = int32_t(((h[4] & 0x1F) << 1 | ((h[5] >> 7) & 1)) * 32);
        mesh.tex_y = int32_t((h[5] & 0x1F) * 32);
        mesh.tex_w = texture_size((h[3] >> 3) & 7);
        mesh.tex_h = texture_size(h[3] & 7);
        mesh.bank = (h[4] >> 6) & 1;
        mesh.wrap_u = ((h[2] & 2) ? 2 : 0) + (((h[3] & 0x80) && !mesh.contour) ? 0 : 1);
        mesh.wrap_v = ((h[2] & 1) ? 2 : 0) + (((h[3] & 0x40) && !mesh.contour) ? 0 : 1);
    }
    return mesh;
}

// The texture page of a model's first polygon is sometimes left stale by the game: when later
// polygons of the same size and format share one of its corners, the page most of them use is
// taken instead. `header` is the first polygon's header, changed in place; true when it was.
bool substitute_first_page(const WordMemory& memory, uint64_t at, uint32_t header[header_words]) {
    if ((header[6] & (1u << 10)) == 0 || header[6] == 0 || last_polygon(header)) return false;
    const uint32_t first_new = new_vertices(header);
    if (first_new == 0 || !memory.fits(at + header_words, uint64_t(first_new) * vertex_words)) return false;
    const uint32_t* first_vertices = memory.words + at + header_words;
    auto page_key = [](const uint32_t* h) { return (h[4] & 0x3F) << 8 | (h[5] & 0xFF); };
    const uint32_t first_key = page_key(header);

    struct Count {
        uint32_t key;
        int hits;
    };
    Count counts[8];
    int keys = 0;
    at += polygon_words(header);
    for (int polygon = 1; polygon < max_decoded_polygons && memory.fits(at, header_words); ++polygon) {
        const uint32_t* q = memory.words + at;
        if (q[6] == 0) break;
        const uint32_t q_new = new_vertices(q);
        if (!memory.fits(at + header_words, uint64_t(q_new) * vertex_words)) break;
        if ((q[6] & (1u << 10)) && ((q[4] ^ header[4]) & 0x40) == 0) {
            const uint32_t key = page_key(q);
            if (key == first_key) return false;
            bool shared = false;
            if ((q[3] & 0x3F) == (header[3] & 0x3F) && ((q[6] ^ header[6]) & 0x380) == 0) {
                for (uint32_t i = 0; i < q_new && !shared; ++i) {
                    const uint32_t* a = q + header_words + vertex_words * i;
                    for (uint32_t k = 0; k < first_new && !shared; ++k) {
                        const uint32_t* b = first_vertices + vertex_words * k;
                        shared = ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) < 0x100 && a[3] == b[3];
                    }
                }
            }
            if (shared) {
                Count* found = std::find_if(counts, counts + keys, [&](const Count& c) { return c.key == key; });
                if (found != counts + keys) {
                    ++found->hits;
                } else if (keys < 8) {
                    counts[keys++] = {key, 1};
                }
            }
        }
        if (last_polygon(q)) break;
        at += polygon_words(q);
    }
    if (keys == 0) return false;
    const Count* best = counts;
    for (const Count* c = counts + 1; c != counts + keys; ++c) {
        if (c->hits > best->hits) best = c;
    }
    header[4] = (header[4] & ~0x3Fu) | (best->key >> 8);
    header[5] = (header[5] & ~0xFFu) | (best->key & 0xFF);
    return true;
}

// FNV-1a over the model's words, polygon by polygon, as far as the decoder could read them.
uint64_t content_hash(const WordMemory& memory, uint64_t at) {
    uint64_t hash = fnv_basis;
    for (int polygon = 0; polygon < max_hashed_polygons && memory.fits(at, header_words); ++polygon) {
        const uint32_t* h = memory.words + at;
        if (h[6] == 0) break;
        const uint64_t end = std::min<uint64_t>(at + polygon_words(h), memory.size);
        for (uint64_t i = at; i < end; ++i) hash = (hash ^ memory[i]) * fnv_prime;
        if (last_polygon(h)) break;
        at += polygon_words(h);
    }
    return hash;
}

}  // namespace

void SceneBuilder::trim_caches() {
    if (fixed_models.size() > cache_limit) fixed_models.clear();
    if (watched_models.size() > cache_limit) watched_models.clear();
}

bool SceneBuilder::entry_valid(const ModelEntry& entry, uint64_t hash) const {
    if (entry.meshes == nullptr || entry.hash != hash || entry.colour_base != colour_base) return false;
    for (const WatchedWord& word : entry.watched) {
        if (!polygons.fits(word.index, 1) || polygons[word.index] != word.value) return false;
    }
    return true;
}

std::shared_ptr<const MeshList> SceneBuilder::watched_model(uint32_t address, uint64_t hash) {
    ModelEntry& entry = watched_models[address];
    if (entry_valid(entry, hash)) {
        carried = entry.carried;
    } else {
        entry.watched.clear();
        entry.meshes = decode_model(*this, address, &entry.watched);
        entry.hash = hash;
        entry.colour_base = colour_base;
        entry.carried = carried;
    }
    entry.valid_in_build = build_number;
    return entry.meshes;
}

void SceneBuilder::model(uint32_t address) {
    const uint32_t a = address & 0xFFFFFF;
    std::shared_ptr<const MeshList> meshes;
    if (in_polygon_memory(a)) {
        if (!polygons.fits(a, header_words)) return;  // nothing to decode
        if (polygons[a] & 0xF) {
            // Its first polygon depends on whatever polygon came before: never cached.
            meshes = decode_model(*this, a);
        } else {
            // Polygon memory does not change during a build: an entry found valid earlier in
            // this build needs only its colour base compared.
            const auto seen = watched_models.find(a);
            if (seen != watched_models.end() && seen->second.valid_in_build == build_number &&
                seen->second.colour_base == colour_base && seen->second.meshes != nullptr) {
                carried = seen->second.carried;
                meshes = seen->second.meshes;
            } else {
                meshes = watched_model(a, content_hash(polygons, a));
            }
        }
    } else {
        if (!video_rom.fits(a, header_words)) return;
        bool reads_table = false;
        uint64_t at = a;
        for (int polygon = 0; polygon < max_hashed_polygons && video_rom.fits(at, header_words); ++polygon) {
            const uint32_t* h = video_rom.words + at;
            if (h[6] == 0) break;
            if ((h[1] & 0x02) == 0) {
                reads_table = true;
                break;
            }
            if (last_polygon(h)) break;
            at += polygon_words(h);
        }
        if (!reads_table) {
            std::shared_ptr<const MeshList>& slot = fixed_models[a];
            if (slot == nullptr) slot = decode_model(*this, a);
            meshes = slot;
        } else if (video_rom[a] & 0xF) {
            meshes = decode_model(*this, a);
        } else {
            meshes = watched_model(a, fnv_basis);
        }
    }

    if (meshes == nullptr || meshes->empty()) return;
    const bool hidden_address = (hidden[0] != 0 && a == hidden[0]) || (hidden[1] != 0 && a == hidden[1]);
    if (hidden_address && meshes->size() == 1 && !meshes->front().textured && meshes->front().vertices.size() == 3)
        return;
    viewport->instances.push_back(Instance{std::move(meshes), a, current, fade, 1.0f, 0, path});
}

std::shared_ptr<const MeshList> decode_model(SceneBuilder& walker, uint32_t address, std::vector<WatchedWord>* record) {
    const uint32_t a = address & 0xFFFFFF;
    const WordMemory& memory = in_polygon_memory(a) ? walker.polygons : walker.video_rom;
    const WordMemory& colour_table = walker.polygons;
    auto meshes = std::make_shared<MeshList>();
    std::map<std::pair<uint64_t, uint32_t>, size_t> mesh_of;
    bool have_previous = false;
    uint64_t previous_key = 0;
    uint32_t previous_colour = 0;
    size_t mesh_index = 0;

    uint32_t first_header[header_words] = {};
    bool first_substituted = false;
    if (in_polygon_memory(a) && memory.fits(a, header_words)) {
        std::copy_n(memory.words + a, header_words, first_header);
        first_substituted = substitute_first_page(memory, a, first_header);
    }

    uint64_t at = a;
    for (int polygon = 0; polygon < max_decoded_polygons && memory.fits(at, header_words); ++polygon) {
        const uint32_t* h = (polygon == 0 && first_substituted) ? first_header : memory.words + at;
        if (h[6] == 0) break;
        const int n = corners(h);
        const uint32_t fresh = new_vertices(h);
        // A polygon whose corners run past the end of memory would be drawn with corners never
        // read: it ends the model instead.
        if (!memory.fits(at + header_words, uint64_t(fresh) * vertex_words)) break;

        uint32_t red, green, blue;
        if (h[1] & 0x02) {
            red = h[4] >> 24;
            green = (h[4] >> 16) & 0xFF;
            blue = (h[4] >> 8) & 0xFF;
        } else {
            const uint32_t index = (((h[4] >> 8) & 0xFFF) + walker.colour_base) & 0xFFFFF;
            uint32_t entry = 0;
            if (colour_table.fits(index, 1)) {
                entry = colour_table[index];
                if (record != nullptr && (record->empty() || record->back().index != index))
                    record->push_back({index, entry});
            }
            red = (entry >> 16) & 0xFF;
            green = (entry >> 8) & 0xFF;
            blue = entry & 0xFF;
        }
        uint32_t alpha = (h[6] & (1u << 23)) ? 255 : ((h[6] >> 18) & 0x1F) * 255 >> 5;
        if (((h[0] >> 8) & 3) == 2) alpha >>= 1;
        const uint32_t colour = red | green << 8 | blue << 16 | alpha << 24;
        const uint64_t key = render_key(h);

        const bool key_changed = !have_previous || key != previous_key;
        if (key_changed || colour != previous_colour) {
            const auto [found, added] = mesh_of.try_emplace({key, colour}, meshes->size());
            if (added) meshes->push_back(make_mesh(h, key));
            mesh_index = found->second;
        }
        have_previous = true;
        previous_key = key;
        previous_colour = colour;
        Mesh& mesh = (*meshes)[mesh_index];

        // Corners: the reused ones in the order of their bits, then the new ones.
        const float scale = !mesh.textured ? 0.0f : (h[1] & 0x40) ? 1.0f : 0.125f;
        auto set_uv = [&](Vertex& v, uint32_t texcoord) {
            v.u = mesh.textured ? float(texcoord >> 16) * scale / float(mesh.tex_w) : 0;
            v.v = mesh.textured ? float(texcoord & 0xFFFF) * scale / float(mesh.tex_h) : 0;
        };
        Vertex vertices[4] = {};
        uint32_t texcoords[4] = {};
        int corner = 0;
        for (int i = 0; i < 4 && corner < n; ++i) {
            if ((h[0] & (1u << i)) == 0) continue;
            vertices[corner] = walker.carried.vertices[i];
            texcoords[corner] = walker.carried.texcoords[i];
            if (key_changed && mesh.textured) set_uv(vertices[corner], texcoords[corner]);
            ++corner;
        }
        const uint32_t* stream = memory.words + at + header_words;
        for (; corner < n; ++corner, stream += vertex_words) {
            Vertex& v = vertices[corner];
            v.x = float(int32_t(stream[0]) >> 8) * 0x1p-7f;
            v.y = float(int32_t(stream[1]) >> 8) * 0x1p-7f;
            v.z = float(int32_t(stream[2]) >> 8) * 0x1p-7f;
            if (h[1] & 0x08) {
                v.nx = signed_byte(stream[0]);
                v.ny = signed_byte(stream[1]);
                v.nz = signed_byte(stream[2]);
            } else if (h[1] & 0x20) {
                v.shade = (h[0] & 0x80) ? float(stream[0] & 0xFF) / 255 : signed_byte(stream[0]);
            }
            texcoords[corner] = stream[3];
            set_uv(v, stream[3]);
        }

        const float pnx = signed_normal(h[1]), pny = signed_normal(h[2]), pnz = signed_normal(h[3]);
        const float mip = float(h[5] >> 8) / 4096;
        for (int i = 0; i < n; ++i) {
            Vertex& v = vertices[i];
            if ((h[1] & 0x08) == 0) v.nx = pnx, v.ny = pny, v.nz = pnz;
            v.pnx = pnx, v.pny = pny, v.pnz = pnz;
            v.mip = mip;
            set_colour_bits(v, colour);
        }

        if (((h[0] >> 8) & 3) != 3 && alpha != 0) {
            auto append = [&](const Vertex* v) {
                for (int corner : {0, 1, 2}) mesh.vertices.push_back(v[corner]);
                if (n == 4) {
                    for (int corner : {0, 2, 3}) mesh.vertices.push_back(v[corner]);
                    mesh.quad_marks.push_back(1);
                }
                mesh.quad_marks.push_back(0);
            };
            if (h[1] & 0x10) {
                Vertex flipped[4];
                for (int i = 0; i < 4; ++i) {
                    flipped[i] = vertices[i];
                    Vertex& v = flipped[i];
                    v.nx = -v.nx, v.ny = -v.ny, v.nz = -v.nz;
                    v.pnx = -v.pnx, v.pny = -v.pny, v.pnz = -v.pnz;
                }
                append(flipped);
            }
            append(vertices);
        }

        std::copy_n(vertices, 4, walker.carried.vertices);
        std::copy_n(texcoords, 4, walker.carried.texcoords);
        if (last_polygon(h)) break;
        at += polygon_words(h);
    }

    std::erase_if(*meshes, [](const Mesh& mesh) { return mesh.vertices.empty(); });
    return meshes;
}

}  // namespace video
