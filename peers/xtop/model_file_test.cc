/*
 * Tests parseModel, formatModel, readModelFile and keyFromFileName. It covers reading every key,
 * round-tripping written text, error messages with their line numbers, UTF-16 length limits and
 * the bundled example models.
 */
#include "peers/xtop/model_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace xtop {
namespace {

using ::testing::HasSubstr;

// Covers each key a part or assembly may hold, plus a comment before the magic line, a blank line,
// a leading blank, upper-case file names, trailing blanks in a text value and an empty text value.
constexpr std::string_view kAssembly =
    "# comment\n"
    "xtop-model 1\n"
    "\n"
    "type ASM\n"
    "view 1 0 0 0 0 0.5 0 0 0 0 1 0 0 0 0 1\n"
    "param COST real designated = 12.5\n"
    "param NOTE text = a = b  \n"
    "param EMPTY text =\n"
    "param QTY integer = -3\n"
    "param OK yesno = no\n"
    "  component bolt.prt\n"
    "component NUT.PRT suppressed unplaced\n"
    "extref skel.prt failed\n"
    "feature 917 suppressed\n"
    "instance FRAME_X verified fails_verification\n"
    "instance frame_y\n"
    "fault ProMdlSave refuse\n"
    "fault ProMdlRetrieve delay 250\n"
    "end\n";

TEST(ModelFileTest, ReadsEveryKindOfLine) {
  ParseOutcome parsed = parseModel(kAssembly, ModelKind::kAssembly);
  ASSERT_TRUE(parsed.model) << parsed.error;
  const Model& m = *parsed.model;
  // view[5] is the sixth number on the view line.
  EXPECT_EQ(m.view[5], 0.5);
  const auto& params = m.parameters.all();
  ASSERT_EQ(params.size(), 5u);
  EXPECT_TRUE(params[0].designated);
  EXPECT_EQ(params[0].value.real, 12.5);
  EXPECT_EQ(params[1].value.text, "a = b  ");  // the rest of the line, blanks kept
  EXPECT_EQ(params[2].value.text, "");
  EXPECT_EQ(params[3].value.integer, -3);
  EXPECT_FALSE(params[4].value.yesNo);
  ASSERT_EQ(m.features.size(), 4u);
  EXPECT_EQ(m.features[1].child, (ModelKey{"NUT", ModelKind::kPart}));
  EXPECT_EQ(m.features[1].status, 5);
  EXPECT_FALSE(m.features[1].placed);
  EXPECT_EQ(m.features[2].type, 935);
  EXPECT_EQ(m.features[2].status, 6);
  EXPECT_EQ(m.features[3].type, 917);
  // The fourth feature line gets id 4, since ids are positions counted from 1.
  EXPECT_EQ(m.features[3].id, 4);
  ASSERT_EQ(m.instances.size(), 2u);
  EXPECT_EQ(m.instances[0].state, Verification::kVerified);
  EXPECT_TRUE(m.instances[0].failsVerification);
  // 'frame_y' is stored upper-cased.
  EXPECT_EQ(m.instances[1].name, "FRAME_Y");
  ASSERT_EQ(m.faults.size(), 2u);
  EXPECT_EQ(m.faults[0].action, FaultAction::kRefuse);
  EXPECT_EQ(m.faults[1].action, FaultAction::kDelay);
  EXPECT_EQ(m.faults[1].delay, std::chrono::milliseconds(250));
}

// Covers assembly, drawing and manufacturing keys.
TEST(ModelFileTest, WrittenModelReadsBackTheSame) {
  for (auto [text, kind] :
       {std::pair{kAssembly, ModelKind::kAssembly},
        {std::string_view("xtop-model 1\ntype DRW\ndrawing_model a.prt\nsheet\nsheet a4.frm\n"
                          "current_sheet 2\nend\n"),
         ModelKind::kDrawing},
        {std::string_view("xtop-model 1\ntype MFG\nmfg_assembly a.asm\nend\n"), ModelKind::kManufacturing}}) {
    ParseOutcome first = parseModel(text, kind);
    ASSERT_TRUE(first.model) << first.error;
    std::string written = formatModel(*first.model);
    ParseOutcome second = parseModel(written, kind);
    ASSERT_TRUE(second.model) << second.error << "\n" << written;
    // The comparison is with the first written text, not the input. Writing drops comments and
    // blank lines and spells file names in lower case, so the input does not come back as it was,
    // but the written text must.
    EXPECT_EQ(formatModel(*second.model), written);
  }
}

TEST(ModelFileTest, ErrorsNameTheLineAndTheFault) {
  struct Case {
    std::string text;
    ModelKind kind;
    const char* error;
  };
  auto part = [](std::string body) { return "xtop-model 1\ntype PRT\n" + body + "end\n"; };
  const Case cases[] = {
      {"", ModelKind::kPart, "empty"},
      {"xtop-model 2\n", ModelKind::kPart, "line 1: the file does not start with"},
      {"xtop-model 1\nparam A integer = 1\nend\n", ModelKind::kPart, "line 2: 'type' must come first"},
      {"xtop-model 1\ntype PRT\n", ModelKind::kPart, "truncated"},
      {part("end\n"), ModelKind::kPart, "line 4: text after 'end'"},
      {part("type PRT\n"), ModelKind::kPart, "line 3: key 'type' given twice"},
      {part("colour red\n"), ModelKind::kPart, "line 3: unknown key 'colour'"},
      {part("param A integer = 1\nparam A text = x\n"), ModelKind::kPart, "line 4: duplicate parameter 'A'"},
      {part("param A integer = 1.5\n"), ModelKind::kPart, "bad integer value '1.5'"},
      {part("param A real = nan\n"), ModelKind::kPart, "bad real value"},
      {part("param A yesno = maybe\n"), ModelKind::kPart, "'yes' or 'no'"},
      {part("param A colour = red\n"), ModelKind::kPart, "unknown parameter type"},
      {part("param A text\n"), ModelKind::kPart, "needs ' = value'"},
      {part("param A text = " + std::string(80, 'x') + "\n"), ModelKind::kPart, "longer than 79"},
      {part("param A text = ends in CR\r\r\n"), ModelKind::kPart, "line 3: text value of A holds a carriage return"},
      {part("param A text = a\rb\n"), ModelKind::kPart, "holds a carriage return"},
      {part("param A text = " + std::string(100000, 'x') + "\n"), ModelKind::kPart,
       "line 3: longer than 4096"},
      {part("component a.prt\n"), ModelKind::kPart, "'component' does not apply to a PRT model"},
      {part("extref ../x.prt\n"), ModelKind::kPart, "is not a model file name"},
      {part("feature 1000\n"), ModelKind::kPart, "written with 'component'"},
      {part("instance A\ninstance a\n"), ModelKind::kPart, "duplicate instance 'A'"},
      {part("view 1 2 3\n"), ModelKind::kPart, "16 numbers"},
      {part("fault ProMdlSave explode\n"), ModelKind::kPart, "unknown fault action"},
      {"xtop-model 1\ntype DRW\nsheet a.prt\nend\n", ModelKind::kDrawing, "is not a format"},
      {"xtop-model 1\ntype DRW\ncurrent_sheet 2\nend\n", ModelKind::kDrawing,
       "current_sheet 2 is not a sheet"},
      {"xtop-model 1\ntype MFG\nmfg_assembly a.prt\nend\n", ModelKind::kManufacturing, "not an assembly"},
      {part(""), ModelKind::kAssembly, "does not match the file's extension .asm"},
  };
  // Each case must fail, and its error must contain the expected text.
  for (const auto& c : cases) {
    ParseOutcome parsed = parseModel(c.text, c.kind);
    EXPECT_FALSE(parsed.model) << c.error;
    EXPECT_THAT(parsed.error, HasSubstr(c.error));
  }
}

// The limits are 79 units for text values and 31 for names; multi-byte characters count by their
// UTF-16 units, not by bytes.
TEST(ModelFileTest, TextLimitsCountUtf16Units) {
  const std::string e = "\xc3\xa9";              // U+00E9: two bytes, one unit
  const std::string smile = "\xf0\x9f\x98\x80";  // U+1F600: four bytes, two units
  auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  struct Case {
    std::string name;
    std::string value;
    bool fits;
  };
  // 39 two-unit characters plus one ASCII character make 79 units, and 40 make 80. For names, 15
  // such characters plus one ASCII character make 31 units, and 16 make 32.
  const Case cases[] = {
      {"A", std::string(79, 'x'), true},
      {"A", std::string(80, 'x'), false},
      {"A", repeat(e, 79), true},
      {"A", repeat(smile, 39) + "x", true},
      {"A", repeat(smile, 40), false},
      {repeat(e, 31), "x", true},
      {repeat(smile, 15) + "x", "x", true},
      {repeat(smile, 16), "x", false},
  };
  for (const auto& c : cases) {
    ParseOutcome parsed = parseModel("xtop-model 1\ntype PRT\nparam " + c.name + " text = " + c.value + "\nend\n",
                                     ModelKind::kPart);
    EXPECT_EQ(parsed.model.has_value(), c.fits) << c.name << " = " << c.value << ": " << parsed.error;
  }
}

// Keys hold upper-case names, and fileName() gives them back in lower case. A file name needs a
// known extension, no path, no blank and nothing after the extension.
TEST(ModelFileTest, KeysFromFileNames) {
  EXPECT_EQ(keyFromFileName("bolt.prt"), (ModelKey{"BOLT", ModelKind::kPart}));
  EXPECT_EQ(keyFromFileName("Frame-2.ASM"), (ModelKey{"FRAME-2", ModelKind::kAssembly}));
  for (const char* bad : {"bolt", "bolt.xyz", "../bolt.prt", ".prt", "a b.prt", "bolt.prt.3"})
    EXPECT_EQ(keyFromFileName(bad), std::nullopt) << bad;
  EXPECT_EQ((ModelKey{"FRAME-2", ModelKind::kAssembly}).fileName(), "frame-2.asm");
}

TEST(ModelFileTest, ExampleModelsRead) {
  int count = 0;
  // KT_EXAMPLES_DIR comes from the build. Each file's kind is taken from its extension, and the
  // count check makes an empty folder fail.
  for (const auto& entry : std::filesystem::directory_iterator(KT_EXAMPLES_DIR "/models")) {
    auto key = keyFromFileName(entry.path().filename().string());
    ASSERT_TRUE(key) << entry.path();
    ParseOutcome parsed = readModelFile(entry.path(), key->kind);
    EXPECT_TRUE(parsed.model) << entry.path() << ": " << parsed.error;
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace xtop
