// The trail templates of each CAD version that pass 2 can verify with; they lie in the
// installation directory under these names.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tambrel {

struct TrailTemplates {
  std::string_view trail, verify;
};

// The templates of a `proe.version` value ("wildfire" or "2001", exactly); none for any
// other value.
inline std::optional<TrailTemplates> trailTemplatesFor(std::string_view proeVersion) {
  if (proeVersion == "2001") return TrailTemplates{"2001_trail_template.txt", "2001_verify_template.txt"};
  if (proeVersion == "wildfire") return TrailTemplates{"wildfire_trail_template.txt", "wildfire_verify_template.txt"};
  return std::nullopt;
}

// Every version the templates exist for.
inline constexpr std::array<std::string_view, 2> kTemplateVersions = {"2001", "wildfire"};

}  // namespace tambrel
