// xtop_model_file: the input is the text of a model file of the CAD stand-in,
// parsed as each kind of model. A text that parses as a kind parses as no
// other (its type line names one), and what the model is written as parses
// back to a model that is written the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "peers/xtop/model_file.h"

namespace {

using xtop::ModelKind;

constexpr ModelKind kKinds[] = {ModelKind::kPart,          ModelKind::kAssembly, ModelKind::kDrawing,
                                ModelKind::kFormat,        ModelKind::kManufacturing, ModelKind::kLayout,
                                ModelKind::kSection,       ModelKind::kDiagram,  ModelKind::kReport,
                                ModelKind::kMarkup};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int kindsParsed = 0;
  for (ModelKind kind : kKinds) {
    const xtop::ParseOutcome first = xtop::parseModel(text, kind);
    FUZZ_CHECK(first.model.has_value() != !first.error.empty(), "a model and an error, or neither: " + first.error);
    if (!first.model) continue;
    ++kindsParsed;
    FUZZ_CHECK(first.model->kind == kind);
    const std::string written = xtop::formatModel(*first.model);
    const xtop::ParseOutcome second = xtop::parseModel(written, kind);
    FUZZ_CHECK(second.model.has_value(), "the written model does not parse (" + second.error + "):\n" + written);
    const std::string rewritten = xtop::formatModel(*second.model);
    FUZZ_CHECK(rewritten == written, "written:\n" + written + "read back and written again:\n" + rewritten);
  }
  FUZZ_CHECK(kindsParsed <= 1, "the text parses as more than one kind of model");
  return 0;
}
