// The five link states on a recording link and a controller of the test's: what each operation
// answers in each state, which link call it makes, and which state its workers make current.
#include <gtest/gtest.h>

#include <memory>

#include "KmsManagerFakes.h"
#include "app/kms/KmsStates.h"

namespace {

using namespace kms_test;

class StatesFixture : public IStateController {
 public:
  StatesFixture() : link(log), active(link), connected(link), connecting(link), disconnected(link) {
    for (IState* s : All()) s->Bind(this);
    current = &disconnected;
  }
  ~StatesFixture() override {
    disconnected.JoinWorker();
    connected.JoinWorker();
    active.JoinWorker();
  }
  std::vector<IState*> All() { return {&disconnected, &connecting, &connected, &active, &pss}; }
  int GetCurrentStateType() override { return current.load()->GetType(); }
  IState* GetCurrentState() override { return current; }
  IState* GetState(int type) override {
    auto all = All();
    return type >= 0 && type < int(all.size()) ? all[type] : nullptr;
  }
  void SetState(IState* state) override { current = state; }
  bool SetStateIf(int expectedType, IState* state) override {
    IState* expected = GetState(expectedType);
    return current.compare_exchange_strong(expected, state);
  }

  CallLog log;
  RecordingKmsLink link;
  StateActive active;
  StateConnected connected;
  StateConnecting connecting;
  StateDisconnected disconnected;
  StatePssRunning pss;
  std::atomic<IState*> current{nullptr};
};

TEST(KmsStatesTest, EachStateAnswersEachRequestWithItsCode) {
  struct Row {
    int type;
    int connect, activate, deactivate, disconnect;
  };
  const Row rows[] = {
      {ST_DISCONNECTED, KMS_STATE_DONE, KMS_STATE_NOT_CONNECTED, KMS_STATE_NOT_ACTIVE, KMS_STATE_DONE},
      {ST_CONNECTING, KMS_STATE_BUSY_CONNECTING, KMS_STATE_BUSY_CONNECTING, KMS_STATE_BUSY_CONNECTING,
       KMS_STATE_DONE},
      {ST_CONNECTED, KMS_STATE_ALREADY_CONNECTED, KMS_STATE_DONE, KMS_STATE_NOT_ACTIVE, KMS_STATE_DONE},
      {ST_ACTIVE, KMS_STATE_ALREADY_CONNECTED, KMS_STATE_ALREADY_ACTIVE, KMS_STATE_DONE, KMS_STATE_DONE},
      {ST_PSS_RUNNING, KMS_STATE_PSS_RUNNING, KMS_STATE_PSS_RUNNING, KMS_STATE_PSS_RUNNING,
       KMS_STATE_PSS_RUNNING},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(GetStateTypeName(row.type));
    StatesFixture f;
    IState* state = f.GetState(row.type);
    EXPECT_EQ(row.type, state->GetType());
    EXPECT_EQ(row.connect, state->Connect(L"10.0.0.2", 1, L"10.0.0.1", 0));
    EXPECT_EQ(row.activate, state->Activate());
    EXPECT_EQ(row.deactivate, state->Deactivate());
    EXPECT_EQ(row.disconnect, state->Disconnect());
    EXPECT_EQ(row.type == ST_PSS_RUNNING ? StatePssRunning::kInitialResult : 0, state->GetResult(0));
  }
}

TEST(KmsStatesTest, TheNamesOfTheTypesAndOfAnyOtherNumber) {
  const std::pair<int, std::wstring> names[] = {
      {0, L"ST_DISCONNECTED"}, {1, L"ST_CONNECTING"}, {2, L"ST_CONNECTED"}, {3, L"ST_ACTIVE"},
      {4, L"ST_PSS_RUNNING"},  {5, L"NOT_DEFINED"},   {-1, L"NOT_DEFINED"}};
  for (const auto& [type, name] : names) EXPECT_EQ(name, GetStateTypeName(type));
}

// The connect worker moves on to ST_CONNECTING only when its connect succeeded and nothing
// else moved the state meanwhile; a refused connect leaves ST_DISCONNECTED.
TEST(KmsStatesTest, TheConnectWorkerMovesToConnectingOnlyFromDisconnected) {
  {
    StatesFixture f;
    f.disconnected.Connect(L"10.0.0.2", 1, L"10.0.0.1", 1);
    f.disconnected.JoinWorker();
    EXPECT_EQ(ST_CONNECTING, f.GetCurrentStateType());
    EXPECT_EQ((std::vector<std::string>{"link.connect 10.0.0.2 1"}), f.log.Lines());
  }
  {
    StatesFixture f;
    f.link.connectResult = -999;
    f.disconnected.Connect(L"10.0.0.2", 1, L"10.0.0.1", 0);
    f.disconnected.JoinWorker();
    EXPECT_EQ(ST_DISCONNECTED, f.GetCurrentStateType());
  }
  {
    // The link answered while the connect ran: the worker leaves the newer state alone.
    StatesFixture f;
    f.link.onConnect = [&] { f.current = &f.connected; };
    f.disconnected.Connect(L"10.0.0.2", 1, L"10.0.0.1", 0);
    f.disconnected.JoinWorker();
    EXPECT_EQ(ST_CONNECTED, f.GetCurrentStateType());
  }
}

TEST(KmsStatesTest, TheDisconnectWorkerEndsTheLinkOnlyWhenTheLinkClosed) {
  for (int from : {ST_CONNECTED, ST_ACTIVE}) {
    for (int result : {0, -999}) {
      SCOPED_TRACE(std::to_string(from) + " " + std::to_string(result));
      StatesFixture f;
      f.link.disconnectResult = result;
      f.current = f.GetState(from);
      EXPECT_EQ(KMS_STATE_DONE, f.current.load()->Disconnect());
      f.connected.JoinWorker();
      f.active.JoinWorker();
      EXPECT_EQ((std::vector<std::string>{"link.disconnect"}), f.log.Lines());
      EXPECT_EQ(result == 0 ? ST_DISCONNECTED : from, f.GetCurrentStateType());
    }
  }
}

TEST(KmsStatesTest, ActivatingSwitchesTheInputToThePhone) {
  {
    StatesFixture f;
    f.current = &f.connected;
    EXPECT_EQ(KMS_STATE_DONE, f.connected.Activate());
    EXPECT_EQ(ST_ACTIVE, f.GetCurrentStateType());
    EXPECT_EQ((std::vector<std::string>{"link.changeWorkingDevice 1"}), f.log.Lines());
  }
  {
    StatesFixture f;
    f.current = &f.connected;
    f.link.changeResult = -995;
    EXPECT_EQ(KMS_STATE_SWITCH_REFUSED, f.connected.Activate());
    EXPECT_EQ(ST_CONNECTED, f.GetCurrentStateType());
  }
  {
    CallLog log;
    RecordingKmsLink link(log);
    StateConnected unbound(link);
    EXPECT_EQ(KMS_STATE_NO_CONTROLLER, unbound.Activate());
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST(KmsStatesTest, ADisconnectWhileConnectingClosesTheLinkAndKeepsTheState) {
  StatesFixture f;
  f.current = &f.connecting;
  EXPECT_EQ(KMS_STATE_DONE, f.connecting.Disconnect());
  f.link.disconnectResult = -999;
  EXPECT_EQ(KMS_STATE_DISCONNECT_FAILED, f.connecting.Disconnect());
  EXPECT_EQ(ST_CONNECTING, f.GetCurrentStateType());
}

}  // namespace
