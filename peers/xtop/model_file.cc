/*
 * Reads and writes the line-based model file text. parseModel cuts the text into lines, drops line
 * ends and blank or '#' lines, and feeds each remaining line to a Parser. The Parser checks the
 * magic line, then 'type', then any other keys up to 'end', building a Model and keeping the first
 * error. finish() checks the whole and hands over the model. formatModel writes a Model back in a
 * fixed key order that parseModel accepts, writeModelFile puts that text into a new file through a
 * temporary one, and readModelFile bounds the file size before reading it whole.
 */
#include "peers/xtop/model_file.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "common/text.h"
#include "platform/system/file.h"
#include "platform/system/file_names.h"
#include "platform/toolkit/kit_types.h"

namespace xtop {
namespace {

using namespace toolkit;  // value types, feature types and states

// The magic line is compared with the whole line after its leading blanks are stripped, so
// trailing blanks make it fail.
constexpr std::string_view kMagic = "xtop-model 1";
// Model files are readable by all, as the CAD system writes them.
constexpr ktsys::Permissions kModelFileMode = 0644;

// The words of a line, separated by blanks and tabs, into `out` (whose room is
// kept from line to line).
void splitWords(std::string_view line, std::vector<std::string_view>& out) {
  // The views point into `line`, so they stay valid only as long as the text behind it. Runs of
  // blanks give no empty words, and a blank-only line gives none at all.
  out.clear();
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const char* at = line.data();
  const char* const end = at + line.size();
  while (at != end) {
    while (at != end && blank(*at)) ++at;
    const char* const start = at;
    while (at != end && !blank(*at)) ++at;
    if (at != start) out.emplace_back(start, static_cast<std::size_t>(at - start));
  }
}

std::string inQuotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// The whole text must be a decimal int. from_chars stops at the dot of '1.5' and leaves end short,
// and it rejects empty text, a leading '+' and values out of range.
bool parseInt(std::string_view text, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// strtod needs a NUL-terminated string, hence the copy. The whole copy must be consumed, and empty
// text, infinities and NaN (as 'nan' parses) are refused.
bool parseReal(std::string_view text, double& out) {
  std::string copy(text);
  char* end = nullptr;
  out = std::strtod(copy.c_str(), &end);
  return !copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(out);
}

// to_chars without a format gives the shortest text that reads back to the same double, so written
// numbers round-trip through parseReal. '0' is written only when the buffer is too small.
std::string formatReal(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

// Holds the state of one parse. line() must see the magic line first, then 'type', which sets
// model_.kind before any key that onlyFor checks, and after 'end' nothing more is accepted. Each
// handler returns false through fail(), and the caller stops at the first false.
class Parser {
 public:
  explicit Parser(ModelKind expected) : expected_(expected) {}

  // Handles one significant line; false with error_ set on a fault.
  bool line(std::string_view text) {
    if (ended_) return fail("text after 'end'");
    if (!sawMagic_) {
      if (text != kMagic) return fail("the file does not start with '" + std::string(kMagic) + "'");
      sawMagic_ = true;
      return true;
    }
    // The caller passes only lines whose first character is not blank, so w[0] exists; the views
    // last only for this call.
    splitWords(text, words_);
    const std::vector<std::string_view>& w = words_;
    std::string_view key = w[0];
    // Requiring 'type' before every other key means model_.kind is set before onlyFor compares
    // against it.
    if (!sawType_ && key != "type") return fail("'type' must come first");
    if (key == "type") return type(w);
    if (key == "end") {
      if (w.size() != 1) return fail("'end' takes nothing");
      ended_ = true;
      return true;
    }
    // param gets the raw line, because its value keeps blanks that splitting would lose.
    if (key == "param") return param(text);
    if (key == "view") return view(w);
    if (key == "fault") return fault(w);
    if (key == "component") return childFeature(w, kFeatureComponent, {ModelKind::kAssembly});
    if (key == "extref")
      return childFeature(w, kFeatureExternalRef, {ModelKind::kPart, ModelKind::kAssembly});
    if (key == "feature") return plainFeature(w);
    if (key == "instance") return instance(w);
    if (key == "drawing_model") return drawingModel(w);
    if (key == "sheet") return sheet(w);
    if (key == "current_sheet") return currentSheet(w);
    if (key == "mfg_assembly") return mfgAssembly(w);
    return fail("unknown key " + inQuotes(key));
  }

  // Called once at the end, or after a failing line just to fetch error_. Every fail sets error_
  // to a non-empty message, so that error is returned first.
  ParseOutcome finish() {
    if (!error_.empty()) return {std::nullopt, error_};
    if (!sawMagic_) return {std::nullopt, "the file is empty"};
    if (!ended_) return {std::nullopt, "truncated: the file ends before its 'end' line"};
    // A drawing without 'sheet' lines gets one sheet with no format. current_sheet must then be
    // from 1 to the sheet count, so 'current_sheet 2' with no sheet lines fails (2 > 1).
    if (model_.kind == ModelKind::kDrawing) {
      if (model_.sheetFormats.empty()) model_.sheetFormats.emplace_back();
      if (model_.currentSheet < 1 || model_.currentSheet > static_cast<int>(model_.sheetFormats.size()))
        return {std::nullopt, "current_sheet " + std::to_string(model_.currentSheet) + " is not a sheet"};
    }
    return {std::move(model_), ""};
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

 private:
  bool onlyFor(std::string_view key, std::initializer_list<ModelKind> kinds) {
    for (ModelKind k : kinds)
      if (k == model_.kind) return true;
    return fail("key " + inQuotes(key) + " does not apply to a " + std::string(infoOf(model_.kind).text) +
                " model");
  }

  // Tracks once-only keys by their text; 'type' keeps its own check.
  bool once(std::string_view key) {
    if (!seen_.insert(std::string(key)).second) return fail("key " + inQuotes(key) + " given twice");
    return true;
  }

  bool fileArgument(std::string_view word, ModelKey& key) {
    auto parsed = keyFromFileName(word);
    if (!parsed) return fail(inQuotes(word) + " is not a model file name (name.ext)");
    key = *parsed;
    return true;
  }

  bool type(const std::vector<std::string_view>& w) {
    if (sawType_) return fail("key 'type' given twice");
    if (w.size() != 2) return fail("'type' takes one type text");
    auto kind = kindFromText(w[1]);
    if (!kind) return fail("unknown type " + inQuotes(w[1]));
    if (*kind != expected_)
      return fail("type " + std::string(w[1]) + " does not match the file's extension ." +
                  std::string(infoOf(expected_).extension));
    model_.kind = *kind;
    sawType_ = true;
    return true;
  }

  // In 'param NOTE text = a = b  ' the first ' =' is the separator, since names cannot hold blanks
  // or '='. The words before it are NAME, TYPE and maybe 'designated', and the value is 'a = b  '
  // once its single leading space is dropped. 'param EMPTY text =' gives an empty value, which
  // only the text type accepts.
  bool param(std::string_view text) {
    // param NAME TYPE [designated] = VALUE (the value is the rest of the line)
    auto eq = text.find(" =");
    if (eq == std::string_view::npos) return fail("'param' needs ' = value'");
    splitWords(text.substr(0, eq), paramWords_);
    const std::vector<std::string_view>& w = paramWords_;
    std::string_view value = text.substr(eq + 2);
    if (!value.empty()) {
      // A value glued to the '=', as in ' =x', is refused: the value must be absent or follow
      // exactly one space.
      if (value[0] != ' ') return fail("'param' needs ' = value'");
      value.remove_prefix(1);
    }
    if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && w[3] != "designated"))
      return fail("'param' is: param NAME real|text|integer|yesno [designated] = VALUE");
    Parameter p;
    p.name = std::string(w[1]);
    if (!isValidParameterName(p.name)) return fail("bad parameter name " + inQuotes(w[1]));
    p.designated = w.size() == 4;
    std::string_view type = w[2];
    if (type == "real") {
      p.value.type = kParamReal;
      if (!parseReal(value, p.value.real)) return fail("bad real value " + inQuotes(value));
    } else if (type == "text") {
      p.value.type = kParamText;
      // A CR ending the value would be read back as part of the line end.
      if (value.find('\r') != std::string_view::npos)
        return fail("text value of " + p.name + " holds a carriage return");
      // Counted in UTF-16 units, so 39 characters of two units each plus one ASCII character make
      // 79 units and fit.
      if (wideLength(value) > kMaxTextValueLength)
        return fail("text value of " + p.name + " is longer than " + std::to_string(kMaxTextValueLength) +
                    " characters");
      p.value.text = std::string(value);
    } else if (type == "integer") {
      p.value.type = kParamInteger;
      if (!parseInt(value, p.value.integer)) return fail("bad integer value " + inQuotes(value));
    } else if (type == "yesno") {
      p.value.type = kParamYesNo;
      if (value != "yes" && value != "no") return fail("a yesno value is 'yes' or 'no'");
      p.value.yesNo = value == "yes";
    } else {
      return fail("unknown parameter type " + inQuotes(type));
    }
    // The name is copied because p is moved into add; a false from add is reported as a duplicate.
    std::string name = p.name;
    if (!model_.parameters.add(std::move(p))) return fail("duplicate parameter " + inQuotes(name));
    return true;
  }

  bool view(const std::vector<std::string_view>& w) {
    if (!once("view")) return false;
    // 17 words are the key and 16 numbers, stored in order into model_.view[0] to view[15].
    if (w.size() != 17) return fail("'view' takes 16 numbers, rows first");
    for (std::size_t i = 0; i < 16; ++i)
      if (!parseReal(w[i + 1], model_.view[i])) return fail("bad number " + inQuotes(w[i + 1]));
    return true;
  }

  bool fault(const std::vector<std::string_view>& w) {
    std::string error;
    // faultFromWords gets the words after 'fault' and supplies its own error message.
    std::optional<Fault> f = faultFromWords({w.begin() + 1, w.end()}, error);
    if (!f) return fail(error);
    model_.faults.push_back(std::move(*f));
    return true;
  }

  // Flags after a feature: suppressed, failed and (components only) unplaced.
  bool featureFlags(const std::vector<std::string_view>& w, std::size_t from, Feature& f, bool component) {
    // Flags may repeat and the last status flag wins: 'suppressed failed' leaves kFeatureFailed.
    for (std::size_t i = from; i < w.size(); ++i) {
      if (w[i] == "suppressed")
        f.status = kFeatureSuppressed;
      else if (w[i] == "failed")
        f.status = kFeatureFailed;
      else if (component && w[i] == "unplaced")
        f.placed = false;
      else
        return fail("unknown feature flag " + inQuotes(w[i]));
    }
    return true;
  }

  bool childFeature(const std::vector<std::string_view>& w, int type,
                    std::initializer_list<ModelKind> kinds) {
    if (!onlyFor(w[0], kinds)) return false;
    if (w.size() < 2) return fail(inQuotes(w[0]) + " needs a model file name");
    Feature f;
    // Feature ids are positions counted from 1, so the fourth feature line gets id 4 whichever key
    // wrote it.
    f.id = static_cast<int>(model_.features.size()) + 1;
    f.type = type;
    ModelKey child;
    if (!fileArgument(w[1], child)) return false;
    f.child = child;
    // Components start placed and only 'unplaced' clears that; external references are never
    // placed.
    f.placed = type == kFeatureComponent;
    if (!featureFlags(w, 2, f, type == kFeatureComponent)) return false;
    model_.features.push_back(std::move(f));
    return true;
  }

  bool plainFeature(const std::vector<std::string_view>& w) {
    if (!onlyFor(w[0], {ModelKind::kPart, ModelKind::kAssembly})) return false;
    Feature f;
    f.id = static_cast<int>(model_.features.size()) + 1;
    if (w.size() < 2 || !parseInt(w[1], f.type) || f.type <= 0)
      return fail("'feature' needs a positive feature type");
    // These two types need a child file, which only their own keys carry, and formatModel writes
    // them with those keys.
    if (f.type == kFeatureComponent || f.type == kFeatureExternalRef)
      return fail("feature type " + std::string(w[1]) + " is written with 'component' or 'extref'");
    f.placed = false;
    if (!featureFlags(w, 2, f, false)) return false;
    model_.features.push_back(std::move(f));
    return true;
  }

  bool instance(const std::vector<std::string_view>& w) {
    if (!onlyFor(w[0], {ModelKind::kPart, ModelKind::kAssembly})) return false;
    if (w.size() < 2 || !isValidModelName(w[1])) return fail("'instance' needs an instance name");
    Instance inst;
    // Names are stored upper-cased, so 'A' and 'a' count as the same instance in the duplicate
    // check below.
    inst.name = upperCase(w[1]);
    // The last verification word wins; fails_verification is set independently of it.
    for (std::size_t i = 2; i < w.size(); ++i) {
      if (w[i] == "verified")
        inst.state = Verification::kVerified;
      else if (w[i] == "failed")
        inst.state = Verification::kFailed;
      else if (w[i] == "unverified")
        inst.state = Verification::kUnverified;
      else if (w[i] == "fails_verification")
        inst.failsVerification = true;
      else
        return fail("unknown instance flag " + inQuotes(w[i]));
    }
    for (const auto& other : model_.instances)
      if (other.name == inst.name) return fail("duplicate instance " + inQuotes(inst.name));
    model_.instances.push_back(std::move(inst));
    return true;
  }

  bool drawingModel(const std::vector<std::string_view>& w) {
    if (!onlyFor(w[0], {ModelKind::kDrawing})) return false;
    if (w.size() != 2) return fail("'drawing_model' takes one model file name");
    ModelKey key;
    if (!fileArgument(w[1], key)) return false;
    // drawing_model may appear any number of times and accepts a file of any model kind.
    model_.drawingModels.push_back(std::move(key));
    return true;
  }

  bool sheet(const std::vector<std::string_view>& w) {
    if (!onlyFor(w[0], {ModelKind::kDrawing})) return false;
    if (w.size() > 2) return fail("'sheet' takes at most a format file name");
    // A bare 'sheet' adds a sheet without a format; sheets are kept in the order of their lines.
    if (w.size() == 1) {
      model_.sheetFormats.emplace_back();
      return true;
    }
    ModelKey key;
    if (!fileArgument(w[1], key)) return false;
    if (key.kind != ModelKind::kFormat) return fail(inQuotes(w[1]) + " is not a format (.frm)");
    model_.sheetFormats.emplace_back(std::move(key));
    return true;
  }

  bool currentSheet(const std::vector<std::string_view>& w) {
    // onlyFor runs first, so a model of the wrong kind gets the 'does not apply' error rather than
    // a repeat error.
    if (!onlyFor(w[0], {ModelKind::kDrawing}) || !once(w[0])) return false;
    if (w.size() != 2 || !parseInt(w[1], model_.currentSheet))
      return fail("'current_sheet' takes a sheet number");
    return true;
  }

  bool mfgAssembly(const std::vector<std::string_view>& w) {
    if (!onlyFor(w[0], {ModelKind::kManufacturing}) || !once(w[0])) return false;
    if (w.size() != 2) return fail("'mfg_assembly' takes one assembly file name");
    ModelKey key;
    if (!fileArgument(w[1], key)) return false;
    if (key.kind != ModelKind::kAssembly) return fail(inQuotes(w[1]) + " is not an assembly (.asm)");
    model_.manufacturingAssembly = std::move(key);
    return true;
  }

  ModelKind expected_;
  // The words of the line at hand and of a parameter's declaration.
  std::vector<std::string_view> words_;
  std::vector<std::string_view> paramWords_;
  Model model_;
  std::set<std::string> seen_;
  std::string error_;
  bool sawMagic_ = false;
  bool sawType_ = false;
  bool ended_ = false;
};

}  // namespace

// Blanks, control bytes, DEL and '=' are refused because param lines are split on blanks and on
// the first ' ='. Bytes from 0x80 up pass as parts of UTF-8 characters.
bool isValidParameterName(std::string_view name) {
  if (name.empty() || wideLength(name) > kMaxParameterNameLength) return false;
  for (unsigned char c : name)
    if (c <= ' ' || c == '=' || c == 0x7f) return false;
  return true;
}

std::size_t wideLength(std::string_view utf8) {
  // Names and values are mostly ASCII, one unit a byte: counted without converting.
  for (unsigned char c : utf8)
    if (c >= 0x80) return common::toUtf16(utf8).size();
  return utf8.size();
}

ParseOutcome parseModel(std::string_view text, ModelKind expected) {
  Parser parser(expected);
  std::size_t lineNumber = 0;
  // Lines are counted from 1, including skipped blank and comment lines, so error numbers match
  // the text. A last line without '\n' is still read.
  while (!text.empty()) {
    auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++lineNumber;
    // Only one CR is dropped, so 'x\r\r' keeps one CR, which param refuses in a text value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto where = [&] { return "line " + std::to_string(lineNumber) + ": "; };
    // Checked in bytes on the raw line before any parsing, so an overlong text value reports this
    // limit, not the text-value limit.
    if (line.size() > kMaxModelLineLength)
      return {std::nullopt, where() + "longer than " + std::to_string(kMaxModelLineLength) + " characters"};
    auto first = line.find_first_not_of(" \t");
    // Leading blanks are cut before the parser sees the line, so the parser may index the first
    // word.
    if (first == std::string_view::npos || line[first] == '#') continue;
    // Here finish() only returns the parser's error_ message.
    if (!parser.line(line.substr(first))) return {std::nullopt, where() + parser.finish().error};
  }
  // An empty text, or one holding only blank and comment lines, ends here as 'the file is empty'.
  return parser.finish();
}

ParseOutcome readModelFile(const std::filesystem::path& path, ModelKind expected) {
  std::error_code ec;
  // The size is checked before reading, so an oversized file is never loaded whole.
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return {std::nullopt, "cannot read: " + ec.message()};
  if (size > kMaxModelFileSize)
    return {std::nullopt, "larger than " + std::to_string(kMaxModelFileSize) + " bytes"};
  // Binary mode leaves CR bytes for parseModel to handle.
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, "cannot open"};
  std::ostringstream text;
  text << in.rdbuf();
  return parseModel(text.str(), expected);
}

// Writes the magic line, type and view first and 'end' last, with the other keys in a fixed order.
// view is always written and once-only keys at most once, so a model that parseModel produced
// passes its checks again.
std::string formatModel(const Model& model) {
  std::ostringstream out;
  out << kMagic << "\n";
  out << "type " << infoOf(model.kind).text << "\n";
  out << "view";
  for (double v : model.view) out << ' ' << formatReal(v);
  out << "\n";
  for (const auto& p : model.parameters.all()) {
    out << "param " << p.name << ' ';
    switch (p.value.type) {
      case kParamReal:
        out << "real";
        break;
      case kParamText:
        out << "text";
        break;
      case kParamInteger:
        out << "integer";
        break;
      default:
        out << "yesno";
        break;
    }
    if (p.designated) out << " designated";
    out << " =";
    switch (p.value.type) {
      case kParamReal:
        out << ' ' << formatReal(p.value.real);
        break;
      case kParamText:
        // Text values are written verbatim after one space, and an empty one writes nothing after
        // '=', matching how param reads them back.
        if (!p.value.text.empty()) out << ' ' << p.value.text;
        break;
      case kParamInteger:
        out << ' ' << p.value.integer;
        break;
      default:
        out << (p.value.yesNo ? " yes" : " no");
        break;
    }
    out << "\n";
  }
  for (const auto& f : model.features) {
    // Relies on a child for component and extref features, as parsing always gives them.
    if (f.type == kFeatureComponent)
      out << "component " << f.child->fileName();
    else if (f.type == kFeatureExternalRef)
      out << "extref " << f.child->fileName();
    else
      out << "feature " << f.type;
    if (f.status == kFeatureSuppressed) out << " suppressed";
    if (f.status == kFeatureFailed) out << " failed";
    if (f.type == kFeatureComponent && !f.placed) out << " unplaced";
    out << "\n";
  }
  for (const auto& i : model.instances) {
    out << "instance " << i.name;
    // No word is written for kUnverified, so reading it back leaves the state an Instance starts
    // with.
    if (i.state == Verification::kVerified) out << " verified";
    if (i.state == Verification::kFailed) out << " failed";
    if (i.failsVerification) out << " fails_verification";
    out << "\n";
  }
  for (const auto& m : model.drawingModels) out << "drawing_model " << m.fileName() << "\n";
  if (model.kind == ModelKind::kDrawing) {
    // A sheet without a format is written as a bare 'sheet'.
    for (const auto& s : model.sheetFormats) out << "sheet" << (s ? " " + s->fileName() : "") << "\n";
    out << "current_sheet " << model.currentSheet << "\n";
  }
  if (model.manufacturingAssembly) out << "mfg_assembly " << model.manufacturingAssembly->fileName() << "\n";
  for (const auto& f : model.faults)
    out << "fault " << faultWords(f) << "\n";
  out << "end\n";
  return out.str();
}

bool writeModelFile(const std::filesystem::path& path, const Model& model, std::string& error) {
  const std::string text = formatModel(model);
  const std::string target = path.string();
  const std::string temp = target + ".writing";
  // createOrEmpty empties a '.writing' file left by an earlier attempt.
  ktsys::File file = ktsys::File::createOrEmpty(temp, kModelFileMode);
  if (!file.isOpen()) {
    error = "cannot create " + temp;
    return false;
  }
  // write and syncToDisk report failure with a true value. Syncing before the rename gets the
  // content to disk before the final name appears.
  bool ok = !file.write(text) && !file.syncToDisk();
  // close is evaluated before ok, so it runs even after a failed write.
  ok = !file.close() && ok;
  if (!ok) {
    ktsys::removeFile(temp);
    error = "cannot write " + temp;
    return false;
  }
  // An existing version is never replaced.
  if (ktsys::renameWithoutReplacing(temp, target)) {
    ktsys::removeFile(temp);
    error = "cannot create " + target + " (it may exist already)";
    return false;
  }
  return true;
}

}  // namespace xtop
