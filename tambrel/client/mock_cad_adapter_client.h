// A mock of the adapter client for the tests of its callers.
#pragma once

#include <gmock/gmock.h>

#include "tambrel/client/cad_adapter_client.h"

namespace tambrel::client::testing {

class MockCADAdapterClient : public CADAdapterClient {
 public:
  MOCK_METHOD(bool, InitCADSystem, (std::int32_t), (override));
  MOCK_METHOD(bool, InitCADSystems, (), (override));
  MOCK_METHOD(void, OpenMember, (const common::CadMember&), (override));
  // Unless a test supplies an action, this returns a null pointer and leaves both reference
  // arguments as they were. A test that needs them set must set them in its own action.
  MOCK_METHOD(std::unique_ptr<common::CadMember>, TryOpen, (OptionalText, bool&, ClientError&), (override));
  MOCK_METHOD(std::unique_ptr<common::CadMember>, Open, (OptionalText), (override));
  MOCK_METHOD(void, SetLoadPoint, (OptionalText), (override));
  MOCK_METHOD(void, GetAttributes, (OptionalText, std::vector<common::CadAttribute>&), (override));
  // GetChildren fills a vector owned by the caller. The default action leaves that vector
  // unchanged.
  MOCK_METHOD(void, GetChildren, (common::CadMember*, std::vector<common::CadMember>&), (override));
  MOCK_METHOD(void, Close, (const common::CadMember*), (override));
  MOCK_METHOD(void, SetStartFile, (std::int32_t, OptionalText), (override));
  MOCK_METHOD(void, SetStartFiles, (const StartFiles&), (override));
  MOCK_METHOD(void, Restart, (), (override));
  MOCK_METHOD(void, Exit, (), (override));
  MOCK_METHOD(void, Erase, (const common::CadMember&), (override));
  MOCK_METHOD(void, DesignateParameter, (const common::CadMember&, OptionalText), (override));
  MOCK_METHOD(void, Save, (const common::CadMember*), (override));
  MOCK_METHOD(void, CreateAttribute, (const common::CadMember*, OptionalText), (override));
  MOCK_METHOD(void, SetAttribute, (const common::CadMember*, OptionalText, OptionalText), (override));
};

}  // namespace tambrel::client::testing
