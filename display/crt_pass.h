// The CRT colour pass: the window's composed picture read back from its target, each pixel
// taken through a CRT's curve and colour matrix (with the brightness and gamma settings), and
// drawn back over the window. The pass runs on the CPU's row threads, so it works on every
// renderer; it fails only when the renderer cannot read its target back.
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;
class row_pool;

// One CRT preset of the crt_colours setting: its name, the tube's power curve (0 = the sRGB
// curve) and the 3 x 3 matrix from the tube's colours to linear sRGB, row after row.
struct CrtPreset {
    const char* label;
    double exponent;
    double matrix[3][3];
};

inline constexpr int crt_preset_count = 6;
extern const CrtPreset crt_presets[crt_preset_count];

// The pass applies unless all three settings are neutral (crt 0, brightness 100, gamma 100).
bool crt_pass_wanted(int crt_colours, int brightness, int gamma);

// The pass's parameters: three rows of four floats, the matrix scaled by the brightness, and
// the curve's exponent in the first row's fourth place (0 = the sRGB curve).
struct CrtUniforms {
    float m[3][4] = {};
};
CrtUniforms crt_uniforms(int crt_colours, int brightness, int gamma);

// One pixel (red in the lowest byte, alpha on top) through the pass, in double precision: the
// reference the table-driven pass is held to.
uint32_t crt_pixel_exact(int crt_colours, int brightness, int gamma, uint32_t pixel);

// The pass as tables: for each output channel, each input byte's share of its linear light
// (the curve times the matrix entry) in fixed point, and the sRGB encoding from linear light
// back to bytes over a fine grid.
class CrtTables {
public:
    static constexpr int encode_steps = 8192;
    static constexpr int share_bits = 3;  // shares carry 8 times the grid's resolution

    void build(const CrtUniforms& uniforms);
    uint32_t apply(uint32_t pixel) const;
    // Rows [first, end) of a picture `width` pixels wide, from `in` to `out` (which may be the
    // same); each one's rows lie its pitch bytes apart.
    void apply_rows(const void* in, int in_pitch, void* out, int out_pitch, int width, int first, int end) const;

private:
    int32_t shares[3][3][256] = {};  // output channel, input channel, byte
    uint8_t encode[encode_steps + 1] = {};
};

// The pass's state on one renderer.
struct CrtPass {
    SDL_Renderer* renderer = nullptr;  // the renderer the state was made for
    bool failed = false;               // the renderer cannot read its target back
    // The settings the tables were last built for; crt_colours -1 = none.
    int uploaded_crt_colours = -1, uploaded_brightness = 100, uploaded_gamma = 100;

    CrtPass() = default;
    CrtPass(const CrtPass&) = delete;
    CrtPass& operator=(const CrtPass&) = delete;
    ~CrtPass();

    // The pass can run on this renderer. A different renderer starts afresh; a failed pass stays
    // failed for its renderer. QZ3_TEST_CRT_FAILED makes it fail.
    bool ensure(SDL_Renderer* renderer);
    // With the composed target as the render target: reads it back, applies the pass, makes the
    // window the render target and draws the result over it. False (and the pass failed, with
    // its log line) when the read-back fails; the render target is then still the target.
    bool run(SDL_Renderer* renderer, int crt_colours, int brightness, int gamma, row_pool& pool);
    // Forgets the state made on the renderer (its device was reset, or the renderer is gone).
    void forget();

private:
    void fail(const char* reason);

    CrtTables tables;
    SDL_Texture* output = nullptr;  // streaming, the render output's size
    int output_w = 0, output_h = 0;
};
