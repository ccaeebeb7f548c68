// A 4 x 4 float matrix in the row-vector convention: a point p becomes p x M, rows 0 to 2 are the
// images of the x, y and z axes and row 3 is the translation. View space looks down -z.
#pragma once

namespace video {

struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};  // row by row

    static void identity(Mat4& matrix);
    // out = b x a: b is applied first, then a. `out` may be `a` or `b`.
    static void multiply(Mat4& out, const Mat4& a, const Mat4& b);

    bool operator==(const Mat4&) const = default;
};

}  // namespace video
