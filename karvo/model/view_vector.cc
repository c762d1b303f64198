#include "karvo/model/view_vector.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "karvo/model/model_services.h"

namespace karvo {
namespace {

constexpr const char* kViewVectorName = "*VIEW_VECTOR";

double degrees(double radians) {
  // Pi as the adapter has always computed it, so the last digit printed stays the same.
  const double pi = 4.0 * std::atan(1.0);
  return radians / pi * 180.0;
}

}  // namespace

std::string viewVectorText(const toolkit::ProMatrix& matrix) {
  std::array<std::array<double, 3>, 3> r;
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t column = 0; column < 3; ++column) r[row][column] = matrix[row][column];

  const double scale = std::sqrt(r[0][0] * r[0][0] + r[0][1] * r[0][1] + r[0][2] * r[0][2]);
  for (auto& row : r)
    for (double& element : row) element /= scale;

  const double a = degrees(std::atan2(r[1][2], r[2][2]));
  const double b = degrees(std::atan2(-r[0][2], std::sqrt(r[0][0] * r[0][0] + r[0][1] * r[0][1])));
  const double c = degrees(std::atan2(r[0][1], r[0][0]));

  constexpr const char* kFormat = "%.13e,%.13e,%.13e";
  const int length = std::snprintf(nullptr, 0, kFormat, a, b, c);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, kFormat, a, b, c);
  return text;
}

void ProEModelServices::ComputeViewVector(common::CadMember& member) {
  common::CadAttribute view;
  view.Name = kViewVectorName;
  const toolkit::ProMdlType proType = common::modelTypeToProType(member.Type);
  if (proType == toolkit::kMdlAssembly || proType == toolkit::kMdlPart) {
    // The look-up makes the model the current one when it is in session; the view read
    // is the current view's.
    toolkit::ProMdl model;
    kit_.ProMdlInit(member.ModelName.text(), proType, model);
    toolkit::ProMatrix matrix;
    if (kit_.ProViewMatrixGet(toolkit::ProMdl{}, matrix) == toolkit::kOk) view.Value = viewVectorText(matrix);
  }
  member.Attributes.push_back(std::move(view));
}

}  // namespace karvo
