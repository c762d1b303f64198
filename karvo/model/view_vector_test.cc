// The view orientation text of a view matrix.
#include "karvo/model/view_vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace karvo {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A matrix whose upper-left part is `scale` times a rotation with the angles a, b and c
// (degrees) about x, y and z, in the arrangement the angles are read back from.
toolkit::ProMatrix rotation(double a, double b, double c, double scale) {
  const double ra = a * kPi / 180, rb = b * kPi / 180, rc = c * kPi / 180;
  const double ca = std::cos(ra), sa = std::sin(ra), cb = std::cos(rb), sb = std::sin(rb), cc = std::cos(rc),
               sc = std::sin(rc);
  toolkit::ProMatrix m{};
  m[0] = {cb * cc, cb * sc, -sb, 0};
  m[1] = {sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, sa * cb, 0};
  m[2] = {ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb, 0};
  m[3] = {7, 8, 9, 1};  // a translation plays no part
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) m[row][column] *= scale;
  return m;
}

TEST(ViewVectorTest, AnglesAboutXYAndZInDegrees) {
  struct Case {
    const char* what;
    toolkit::ProMatrix matrix;
    const char* text;
  };
  toolkit::ProMatrix identity{};
  for (int i = 0; i < 4; ++i) identity[i][i] = 1;
  toolkit::ProMatrix quarterTurn{};  // the model's x axis along the screen's y
  quarterTurn[0] = {0, 1, 0, 0};
  quarterTurn[1] = {-1, 0, 0, 0};
  quarterTurn[2] = {0, 0, 1, 0};
  quarterTurn[3] = {0, 0, 0, 1};
  const Case cases[] = {
      // atan2 of a negated zero gives a negative zero, and printf shows its sign.
      {"identity", identity, "0.0000000000000e+00,-0.0000000000000e+00,0.0000000000000e+00"},
      {"quarter turn about z", quarterTurn, "0.0000000000000e+00,-0.0000000000000e+00,9.0000000000000e+01"},
      {"three angles", rotation(10, 20, 30, 1), "1.0000000000000e+01,2.0000000000000e+01,3.0000000000000e+01"},
      {"scale is taken out", rotation(-45, 60, -120, 3.5),
       "-4.5000000000000e+01,6.0000000000000e+01,-1.2000000000000e+02"},
      {"thirteen decimals, rounded", rotation(12.3456789012347, 0, 0, 1),
       "1.2345678901235e+01,0.0000000000000e+00,0.0000000000000e+00"},
  };
  for (const Case& c : cases) EXPECT_EQ(viewVectorText(c.matrix), c.text) << c.what;
}

}  // namespace
}  // namespace karvo
