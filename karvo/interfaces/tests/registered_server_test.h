// For tests of a local server on the platform's COM, as on an installation: karvo's type
// library (which describes the member interfaces) and the server registered before the
// test, in an apartment; afterwards the server must have ended by itself, and both are
// unregistered again.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/text.h"
#include "karvo/interfaces/karvo_type_library.h"
#include "platform/automation/activation.h"
#include "platform/automation/bstr.h"
#include "platform/automation/tests/server_process_testing.h"
#include "platform/automation/unknown.h"

namespace karvo::testing {

class RegisteredServerTest : public ::testing::Test {
 protected:
  // executable: the server's file name beside the test ("cadobjects.exe").
  explicit RegisteredServerTest(std::string executable) : executable_(std::move(executable)) {}

  void SetUp() override {
    const automation::Bstr library(common::toUtf16(automation::testing::besideTest("karvo.tlb")));
    automation::ComPtr<ITypeLib> loaded;
    ASSERT_EQ(LoadTypeLibEx(library.get(), REGKIND_REGISTER, loaded.put()), S_OK);
    ASSERT_EQ(automation::testing::runToEnd(automation::testing::besideTest(executable_), {"/RegServer"}), 0);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  void TearDown() override {
    CoUninitialize();
    EXPECT_TRUE(automation::testing::noneLeft(executable_, std::chrono::seconds(30)))
        << executable_ << " did not end after its last object";
    EXPECT_EQ(automation::testing::runToEnd(automation::testing::besideTest(executable_), {"-UnregServer"}), 0);
    UnRegisterTypeLib(LIBID_KARVOLib, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
  }

 private:
  std::string executable_;
};

}  // namespace karvo::testing
