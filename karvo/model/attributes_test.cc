// The document keys, the view vector and the parameter list of a model.
#include <gmock/gmock.h>

#include "common/cad_vocabulary.h"
#include "common/text.h"
#include "karvo/model/model_services_fixture.h"

namespace karvo::testing {
namespace {

using ::testing::ElementsAre;

// An attribute as (name, value, value type, requested type), for comparing lists.
struct Seen {
  std::string name;
  std::string value;
  std::int32_t valueType;
  std::int32_t requestedType;
  // Defaulted equality compares all four fields. The printer below lets gmock failure messages
  // show them.
  bool operator==(const Seen&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << '{' << s.name << ", \"" << s.value << "\", " << s.valueType << ", " << s.requestedType << '}';
  }
};

// Projects each attribute onto a Seen in the same order, so a whole list can be matched with
// ElementsAre; AltNames is not compared.
std::vector<Seen> seen(const std::vector<common::CadAttribute>& attributes) {
  std::vector<Seen> result;
  for (const auto& a : attributes) result.push_back({a.Name, a.Value, a.ValueType, a.RequestedType});
  return result;
}

// The four key requests, as the adapter builds them.
std::vector<common::CadAttribute> keyRequests() {
  std::vector<common::CadAttribute> requests;
  for (const char* key : {"SP:PART_NR", "SP:DOC_NR", "SP:PART_NAME", "SP:DOC_NAME"}) {
    common::CadAttribute request;
    request.Name = key;
    // Each key request names itself as its only alternative, so the lookup asks for the parameter
    // of exactly that name.
    request.AltNames = {key};
    requests.push_back(std::move(request));
  }
  return requests;
}

// An empty altNames makes the lookup use the request's own name.
common::CadAttribute request(std::string name, std::vector<std::string> altNames, std::int32_t requestedType) {
  common::CadAttribute r;
  r.Name = std::move(name);
  r.AltNames = std::move(altNames);
  r.RequestedType = requestedType;
  return r;
}

// The view vector of a model whose file has no view line, as the bracket part in the first test
// gets.
constexpr const char* kIdentityView = "0.0000000000000e+00,-0.0000000000000e+00,0.0000000000000e+00";
// "view 0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1": a quarter turn about z.
constexpr const char* kQuarterTurn = "view 0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1\n";
constexpr const char* kQuarterTurnView = "0.0000000000000e+00,-0.0000000000000e+00,9.0000000000000e+01";

class AttributesTest : public ModelServicesTest {};

// Bracket owns only MASS, so all four keys are derived. The numbers are the model name plus the
// -PRT suffix, since appending extensions is not turned off here. The part name is the bare model
// name, and the document name is member.Name. The view vector is appended after the requests.
TEST_F(AttributesTest, KeysDerivedFromAPartWithoutKeyParameters) {
  writeModel("bracket.prt", "PRT", "param MASS real = 1.25\n");
  startServices();
  common::CadMember member = open("bracket.prt");
  services_->GetModelAttributes(member, keyRequests(), true);
  EXPECT_THAT(seen(member.Attributes), ElementsAre(Seen{"SP:PART_NR", "BRACKET-PRT", 0, 0},
                                                   Seen{"SP:DOC_NR", "BRACKET-PRT", 0, 0},
                                                   Seen{"SP:PART_NAME", "BRACKET", 0, 0},
                                                   Seen{"SP:DOC_NAME", "bracket.prt", 0, 0},
                                                   Seen{"*VIEW_VECTOR", kIdentityView, 0, 0}));
  EXPECT_EQ(member.DocNr, "BRACKET-PRT");
  EXPECT_EQ(member.PartNr, "BRACKET-PRT");
  EXPECT_FALSE(inSession(u"bracket", toolkit::kMdlPart)) << "erased afterwards";

  // Not in session any more: the keys are derived again, the list grows, nothing is erased.
  services_->GetModelAttributes(member, keyRequests(), true);
  // The second call finds no model, so five more attributes follow the first five instead of
  // replacing them; index 5 is the new SP:PART_NR.
  ASSERT_EQ(member.Attributes.size(), 10u);
  EXPECT_EQ(member.Attributes[5].Value, "BRACKET-PRT");
}

// With append.extensions false, both number keys are the bare model name, PLATE, and DocNr takes
// that value.
TEST_F(AttributesTest, AppendExtensionsFalseLeavesNumbersWithoutSuffix) {
  writeSettings("[DMS Integration]\nappend.extensions = false\n");
  writeModel("plate.asm", "ASM");
  startServices();
  common::CadMember member = open("plate.asm");
  services_->GetModelAttributes(member, keyRequests(), false);
  ASSERT_GE(member.Attributes.size(), 2u);
  EXPECT_EQ(member.Attributes[0].Value, "PLATE");
  EXPECT_EQ(member.Attributes[1].Value, "PLATE");
  EXPECT_EQ(member.DocNr, "PLATE");
  EXPECT_TRUE(inSession(u"plate", toolkit::kMdlAssembly)) << "kept without erase";
}

// Walks each branch of the lookup. Weight finds no WEIGHT, takes MASS and reports the real's type
// 3 over the requested 2, written by std::to_string as 1.250000. TINY likewise rounds to
// -0.000000. A found value always carries the parameter's own type, so EMPTY is text (0) though 1
// was asked. COLOR finds nothing and is no key, so it stays empty with its requested type.
TEST_F(AttributesTest, ParametersSupplyValuesInTheirFormats) {
  writeModel("bracket.prt", "PRT",
             "param SP:DOC_NR text = DOC-4711\n"
             "param sp:part_nr text = part 12\n"
             "param MASS real = 1.25\n"
             "param TINY real = -0.0000004\n"
             "param HOLES integer = -4\n"
             "param PAINTED yesno = yes\n"
             "param RUSTY yesno = no\n"
             "param EMPTY text = \n");
  startServices();
  common::CadMember member = open("bracket.prt");
  const std::vector<common::CadAttribute> requests = {
      request("SP:DOC_NR", {"SP:DOC_NR"}, 0),  // a parameter named like the key wins
      // Found by another name; stored as part number because names ignore case there.
      request("Sp:Part_Nr", {"sp:part_nr"}, 0),
      request("Weight", {"WEIGHT", "MASS", "HOLES"}, 2),  // the first name found wins
      request("TINY", {}, 0),                             // no alternatives: its own name
      request("HOLES", {}, 3),
      request("PAINTED", {}, 0),
      request("RUSTY", {}, 0),
      request("EMPTY", {}, 1),
      request("COLOR", {"COLOUR"}, 2),       // none: empty, the requested type
      request("SP:PART_NAME", {"NONE"}, 2),  // none: derived, the requested type
      request("holes", {}, 0),               // parameter names compare exactly
  };
  services_->GetModelAttributes(member, requests, false);
  EXPECT_THAT(seen(member.Attributes), ElementsAre(Seen{"SP:DOC_NR", "DOC-4711", 0, 0},
                                                   Seen{"Sp:Part_Nr", "part 12", 0, 0},
                                                   Seen{"Weight", "1.250000", 3, 2},
                                                   Seen{"TINY", "-0.000000", 3, 0},
                                                   Seen{"HOLES", "-4", 2, 3},
                                                   Seen{"PAINTED", "Yes", 1, 0},
                                                   Seen{"RUSTY", "No", 1, 0},
                                                   Seen{"EMPTY", "", 0, 1},
                                                   Seen{"COLOR", "", 2, 2},
                                                   Seen{"SP:PART_NAME", "BRACKET", 2, 2},
                                                   Seen{"holes", "", 0, 0},
                                                   Seen{"*VIEW_VECTOR", kIdentityView, 0, 0}));
  // DocNr and PartNr take the found values. Sp:Part_Nr counts as the part number because key names
  // compare ignoring case, while parameter names compare exactly, as holes shows.
  EXPECT_EQ(member.DocNr, "DOC-4711");
  EXPECT_EQ(member.PartNr, "part 12");
}

// No file is written, so no model is found and every key is derived. The instance's numbers come
// from its DocNr, not from the model name with a suffix.
TEST_F(AttributesTest, DerivedNumbersOfAnInstanceAreItsDocNr) {
  startServices();
  common::CadMember member = memberNamed(u"BOLT_SHORT", common::kTypePart);
  member.FamilyType = common::kFamilyTypeInstance;
  member.Name = "BOLT_SHORT-PRT";
  member.DocNr = "KEY-1";
  services_->GetModelAttributes(member, keyRequests(), false);
  EXPECT_THAT(seen(member.Attributes),
              ElementsAre(Seen{"SP:PART_NR", "KEY-1", 0, 0}, Seen{"SP:DOC_NR", "KEY-1", 0, 0},
                          Seen{"SP:PART_NAME", "BOLT_SHORT", 0, 0}, Seen{"SP:DOC_NAME", "BOLT_SHORT-PRT", 0, 0},
                          Seen{"*VIEW_VECTOR", "", 0, 0}));  // no model is current: no view to read
}

// Parts and assemblies give the vector from their view line, while drawings and formats give an
// empty one.
TEST_F(AttributesTest, ViewVectorOfEachKind) {
  struct Case {
    const char* file;
    const char* type;
    const char* body;
    const char* view;
  };
  const Case cases[] = {
      {"turned.prt", "PRT", kQuarterTurn, kQuarterTurnView},
      {"tilted.asm", "ASM", "view 0 0 -1 0 0 1 0 0 1 0 0 0 0 0 0 1\n",
       "0.0000000000000e+00,9.0000000000000e+01,0.0000000000000e+00"},
      {"sheet.drw", "DRW", "", ""},
      {"a4.frm", "FRM", "", ""},
      // Type 0 counts as a part: the current view is read, here the layout's own.
      {"plan.lay", "LAY", "", kIdentityView},
  };
  for (const Case& c : cases) writeModel(c.file, c.type, c.body);
  startServices();
  std::vector<common::CadMember> members;
  for (const Case& c : cases) members.push_back(open(c.file));
  // Read after all are open: each part or assembly is made current by its look-up.
  for (std::size_t i = 0; i + 1 < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].file);
    services_->GetModelAttributes(members[i], {}, false);
    EXPECT_THAT(seen(members[i].Attributes), ElementsAre(Seen{"*VIEW_VECTOR", cases[i].view, 0, 0}));
  }
  open("plan.lay");
  services_->GetModelAttributes(members.back(), {}, false);
  EXPECT_THAT(seen(members.back().Attributes), ElementsAre(Seen{"*VIEW_VECTOR", kIdentityView, 0, 0}));
}

// A client-defined type returns before any lookup: no attributes, DocNr as open set it, and no
// erase even though eraseAfter is true.
TEST_F(AttributesTest, ClientDefinedTypeGetsNothing) {
  writeModel("bracket.prt", "PRT", "param MASS real = 1.25\n");
  startServices();
  common::CadMember member = open("bracket.prt");
  member.Type = common::kTypeClientDefined;
  services_->GetModelAttributes(member, keyRequests(), true);
  EXPECT_TRUE(member.Attributes.empty());
  EXPECT_EQ(member.DocNr, "BRACKET-PRT");
  EXPECT_TRUE(inSession(u"bracket", toolkit::kMdlPart)) << "not erased";
}

// All four keys take DocNr, in the order part number, part name, document number, document name.
// The unchanged request count shows the kit is never called.
TEST_F(AttributesTest, InstanceGetsItsFourKeysWithoutAskingTheSession) {
  startServices();
  common::CadMember member = memberNamed(u"BOLT_SHORT", common::kTypePart);
  member.DocNr = "BOLT_SHORT-PRT";
  const std::uint64_t requests = kit_->requestCount();
  services_->AddInstanceKeyAttributes(member);
  EXPECT_EQ(kit_->requestCount(), requests);
  EXPECT_THAT(seen(member.Attributes), ElementsAre(Seen{"SP:PART_NR", "BOLT_SHORT-PRT", 0, 0},
                                                   Seen{"SP:PART_NAME", "BOLT_SHORT-PRT", 0, 0},
                                                   Seen{"SP:DOC_NR", "BOLT_SHORT-PRT", 0, 0},
                                                   Seen{"SP:DOC_NAME", "BOLT_SHORT-PRT", 0, 0}));
}

// The fault makes value reading fail, leaving a value of no known type. The key lookup then gives
// empty text with the requested type 3, and the full list gives empty text with type 0.
TEST_F(AttributesTest, ValueThatCannotBeReadIsEmpty) {
  writeModel("bracket.prt", "PRT", "param MASS real = 1.25\nfault ProParameterValueGet refuse\n");
  startServices();
  common::CadMember member = open("bracket.prt");
  services_->GetModelAttributes(member, {request("MASS", {}, 3)}, false);
  std::vector<common::CadAttribute> all;
  services_->ReadAllParameters(modelPath("bracket.prt"), all);
  ASSERT_FALSE(member.Attributes.empty());
  EXPECT_EQ(seen(member.Attributes)[0], (Seen{"MASS", "", 3, 3}));
  EXPECT_THAT(seen(all), ElementsAre(Seen{"MASS", "", 0, 0}));
}

// After the first call erases bracket, reading by path retrieves it again and appends after FIRST.
// The full list writes yes/no as 1 and 0 and leaves RequestedType at 0.
TEST_F(AttributesTest, EveryParameterOfAModelLoadedAgainByPath) {
  writeModel("bracket.prt", "PRT",
             "param MASS real = 1.25\n"
             "param NOTE text = a note\n"
             "param HOLES integer = 4\n"
             "param PAINTED yesno = yes\n"
             "param RUSTY yesno = no\n");
  writeModel("plate.asm", "ASM", "param K integer = 2\n");
  writeModel("sheet.drw", "DRW", "param K integer = 3\n");
  writeModel("a4.frm", "FRM", "param K integer = 4\n");
  dir_.write("other/side.prt", modelText("PRT", "param K integer = 5\n"));
  startServices();
  common::CadMember member = open("bracket.prt");
  services_->GetModelAttributes(member, keyRequests(), true);  // erases it
  std::vector<common::CadAttribute> attributes(1);               // appended to, not replaced
  attributes[0].Name = "FIRST";
  services_->ReadAllParameters(modelPath("bracket.prt"), attributes);
  EXPECT_THAT(seen(attributes), ElementsAre(Seen{"FIRST", "", 0, 0}, Seen{"MASS", "1.250000", 3, 0},
                                            Seen{"NOTE", "a note", 0, 0}, Seen{"HOLES", "4", 2, 0},
                                            Seen{"PAINTED", "1", 1, 0}, Seen{"RUSTY", "0", 1, 0}));
  EXPECT_TRUE(inSession(u"bracket", toolkit::kMdlPart)) << "loaded again";

  struct Case {
    std::string path;
    const char* value;
  };
  const Case cases[] = {{modelPath("plate.asm"), "2"},
                        {modelPath("sheet.drw"), "3"},
                        {modelPath("a4.frm"), "4"},
                        {(dir_.path() / "other" / "side.prt").string(), "5"}};
  // Covers each of the four readable kinds, one of them in another directory; each is read after
  // changing to its file's directory.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<common::CadAttribute> found;
    services_->ReadAllParameters(c.path, found);
    EXPECT_THAT(seen(found), ElementsAre(Seen{"K", c.value, 2, 0}));
  }
  std::u16string current;
  ASSERT_EQ(kit_->ProDirectoryCurrentGet(current), toolkit::kOk);
  // The directory change stays in effect after reading, and the kit reports the directory with a
  // trailing separator.
  EXPECT_EQ(common::toNarrow(current), (dir_.path() / "other").string() + "/") << "its directory is current";
}

// Each path ends before any parameter is read: a bare file name, no kind, an upper-case kind,
// kinds outside drw, asm, prt and frm, an absent file, an absent directory, and an empty path.
TEST_F(AttributesTest, PathsThatReadNoParameters) {
  writeModel("bracket.prt", "PRT", "param K integer = 1\n");
  writeModel("cut.mfg", "MFG", "param K integer = 1\n");
  writeModel("plan.lay", "LAY", "param K integer = 1\n");
  startServices();
  for (const std::string& path : {std::string("bracket.prt"), modelPath("bracket"), modelPath("bracket.PRT"),
                                  modelPath("cut.mfg"), modelPath("plan.lay"), modelPath("absent.prt"),
                                  (dir_.path() / "absent" / "bracket.prt").string(), std::string()}) {
    std::vector<common::CadAttribute> found;
    services_->ReadAllParameters(path, found);
    EXPECT_TRUE(found.empty()) << path;
  }
}

// The retrieved instance's Handle serves as its model handle; a default ProMdl reads nothing, so
// found stays empty.
TEST_F(AttributesTest, ParametersOfARetrievedInstance) {
  writeModel("bolt.prt", "PRT", "param LENGTH integer = 10\ninstance BOLT_SHORT\n");
  startServices();
  common::CadMember member = memberNamed(u"BOLT_SHORT", common::kTypePart);
  member.FamilyType = common::kFamilyTypeInstance;
  member.Generic = std::make_unique<common::CadMember>(memberNamed(u"BOLT", common::kTypePart));
  ASSERT_TRUE(services_->RetrieveInstance(member));
  std::vector<common::CadAttribute> found;
  services_->ReadAllParameters(toolkit::ProMdl{static_cast<std::uint32_t>(member.Handle)}, found);
  EXPECT_THAT(seen(found), ElementsAre(Seen{"LENGTH", "10", 2, 0}));
  found.clear();
  services_->ReadAllParameters(toolkit::ProMdl{}, found);  // no model
  EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace karvo::testing
