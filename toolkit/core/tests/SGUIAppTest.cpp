// The application base: it owns the process's dispatcher, and its Run is the loop with the animations on, ending in ExitInstance.
#include <gtest/gtest.h>

#include "toolkit/core/SAnimatable.h"
#include "toolkit/core/SGUIApp.h"
#include "toolkit/core/SImageBindingTaskOperator.h"

namespace {

class App : public SGUIApp {
 public:
  int exits = 0;
  int animationsDuringRun = -1;
  int ExitInstance() override {
    ++exits;
    return SGUIApp::ExitInstance() + 40;
  }
};

TEST(SGUIAppTest, RunsTheLoopWithAnimationsUntilQuit) {
  App app;
  EXPECT_EQ(&app, SGUIApp::GetInstance());
  EXPECT_EQ(&app.GetDispatcher(), SDispatcher::GetInstance());

  ASSERT_TRUE(app.InitInstance());
  EXPECT_TRUE(SImageBindingTaskOperator::GetInstance()->IsRunning());
  struct Probe : IDispatcherInvokeDelegate {
    int* seen;
    void Dispatcher_Invoked(SInvokeArgument*) override {
      *seen = SAnimationEngine::IsEnabled();
      win::PostQuitMessage(0);
    }
  } probe;
  probe.seen = &app.animationsDuringRun;
  app.GetDispatcher().PostInvoke(std::make_unique<SInvokeArgument>(1), &probe);
  const int code = app.Run();
  EXPECT_EQ(1, app.exits);
  EXPECT_EQ(40, code) << "Run answers what ExitInstance answers";
  EXPECT_EQ(1, app.animationsDuringRun);
  EXPECT_EQ(0, SAnimationEngine::IsEnabled());
  EXPECT_FALSE(SImageBindingTaskOperator::GetInstance()->IsRunning());
  EXPECT_EQ(nullptr, SGUIApp::GetInstance());
  EXPECT_EQ(0u, app.GetDispatcher().GetUIThreadId());
}

}  // namespace
