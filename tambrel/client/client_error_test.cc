/*
 * Tests the error classes. Each of the fifteen generated classes must format its message and be
 * caught as ClientError while keeping its own type. Copies and SetMessage must keep both type and
 * message, arguments must never be read as formats, and messages must stop at kMaxMessageLength.
 */
#include "tambrel/client/client_error.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace tambrel::client {
namespace {

// The first assertion holds the header's choice of no std::exception base; the second holds that
// errors can be thrown and stored by value.
static_assert(!std::is_base_of_v<std::exception, ClientError>, "callers catch ClientError by its own type");
static_assert(std::is_copy_constructible_v<OpenError> && std::is_copy_assignable_v<ClientError>);

// Throws each class by value, with its name as the argument.
struct Thrower {
  const char* name;
  std::function<void()> throwIt;
  // Tells whether a caught error is of this thrower's class, or derived from it, by using
  // dynamic_cast.
  std::function<bool(const ClientError&)> isType;
};

template <class E>
Thrower thrower(const char* name) {
  // The name goes in as an argument, so the expected message is the name followed by " failed,
  // code 42".
  return {name, [name] { throw E("%s failed, code %d", name, 42); },
          [](const ClientError& e) { return dynamic_cast<const E*>(&e) != nullptr; }};
}

TEST(ClientErrorTest, EveryClassFormatsItsMessageAndIsCaughtAsClientError) {
  const std::vector<Thrower> throwers = {
      thrower<ConstructionError>("ConstructionError"),   thrower<InitializationError>("InitializationError"),
      thrower<OpenError>("OpenError"),                   thrower<AttributeError>("AttributeError"),
      thrower<LoadPointError>("LoadPointError"),         thrower<CloseError>("CloseError"),
      thrower<RelationshipError>("RelationshipError"),   thrower<StartFileError>("StartFileError"),
      thrower<RestartError>("RestartError"),             thrower<ExitError>("ExitError"),
      thrower<EraseError>("EraseError"),                 thrower<DesignateError>("DesignateError"),
      thrower<SaveError>("SaveError"),                   thrower<CreateAttributeError>("CreateAttributeError"),
      thrower<SetAttributeError>("SetAttributeError")};
  for (std::size_t i = 0; i < throwers.size(); ++i) {
    SCOPED_TRACE(throwers[i].name);
    try {
      throwers[i].throwIt();
      ADD_FAILURE() << "nothing thrown";
    } catch (const ClientError& e) {
      EXPECT_EQ(e.Message(), std::string(throwers[i].name) + " failed, code 42");
      // Each class is its own type: none is caught as another.
      for (std::size_t j = 0; j < throwers.size(); ++j) EXPECT_EQ(throwers[j].isType(e), i == j) << throwers[j].name;
    }
  }
}

TEST(ClientErrorTest, CopiesKeepTypeAndMessage) {
  const SaveError original("Could not save file %s", "/m/a.prt");
  // The defaulted copy constructor carries the message over and leaves the source unchanged.
  const SaveError copy = original;
  EXPECT_EQ(copy.Message(), "Could not save file /m/a.prt");
  EXPECT_EQ(original.Message(), copy.Message());
}

TEST(ClientErrorTest, OutsideTextIsWrittenLiterally) {
  // The argument holds conversion specifiers, but since it passes through %s they appear verbatim.
  const OpenError e("Error opening file named %s", "/m/%s%d%n.prt");
  EXPECT_EQ(e.Message(), "Error opening file named /m/%s%d%n.prt");
}

TEST(ClientErrorTest, MessageIsCutAtTheLimit) {
  struct Case {
    std::size_t argumentLength;
    std::size_t expectedLength;
  };
  const std::string prefix = "Error closing file ";
  // The prefix is 19 bytes. An argument of 10 gives 29; 1004 fills exactly 1023; 1005 and 5000 are
  // both cut to 1023.
  for (const Case c : {Case{10, prefix.size() + 10}, Case{kMaxMessageLength - prefix.size(), kMaxMessageLength},
                       Case{kMaxMessageLength - prefix.size() + 1, kMaxMessageLength}, Case{5000, kMaxMessageLength}}) {
    SCOPED_TRACE(c.argumentLength);
    const std::string argument(c.argumentLength, 'x');
    const CloseError e("Error closing file %s", argument.c_str());
    ASSERT_EQ(e.Message().size(), c.expectedLength);
    EXPECT_EQ(e.Message(), (prefix + argument).substr(0, c.expectedLength));
  }
  EXPECT_EQ(kMaxMessageLength, 1023u);
}

TEST(ClientErrorTest, SetMessageReplacesTheMessageAndKeepsTheType) {
  OpenError error("first %d", 1);
  // Calling through the base shows that SetMessage replaces the text without changing the dynamic
  // type.
  ClientError& asBase = error;
  asBase.SetMessage("Error opening file named %s", "b.prt");
  EXPECT_EQ(error.Message(), "Error opening file named b.prt");
  EXPECT_NE(dynamic_cast<OpenError*>(&asBase), nullptr);
}

TEST(ClientErrorTest, EmptyFormatGivesEmptyMessage) {
  // Here vsnprintf returns zero, so format takes its clearing branch.
  const char* empty = "";
  const ExitError e("%s", empty);
  EXPECT_EQ(e.Message(), "");
}

}  // namespace
}  // namespace tambrel::client
