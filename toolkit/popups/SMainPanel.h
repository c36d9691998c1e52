// A plain root panel of an agent.
#pragma once

#include <string>

#include "toolkit/core/SWindowBase.h"

class SMainPanel : public SWindowBase {
 public:
  std::wstring GetClassName() override { return L"SMainPanel"; }
  using SWindowBase::Create;
  // The root of the agent's tree.
  int Create(const std::wstring& name, SWindowAgent* agent) { return CreateRoot(name, agent); }
};
