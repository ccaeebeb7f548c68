#include "video/mat4.h"

namespace video {

void Mat4::identity(Mat4& matrix) { matrix = Mat4{}; }

void Mat4::multiply(Mat4& out, const Mat4& a, const Mat4& b) {
    Mat4 product;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            product.m[i][j] =
                b.m[i][0] * a.m[0][j] + b.m[i][1] * a.m[1][j] + b.m[i][2] * a.m[2][j] + b.m[i][3] * a.m[3][j];
        }
    }
    out = product;
}

}  // namespace video
