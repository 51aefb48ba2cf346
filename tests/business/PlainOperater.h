// An operator with the usual input and output pools and nothing to execute,
// for tests of how a request is read.
#pragma once

#include <string>

#include "business/BaseOperater.h"
#include "business/OperaterPools.h"

namespace gateway::testing {

class PlainOperater : public TBaseOperater {
 public:
  PlainOperater() : TBaseOperater(nullptr) {}
  std::string GetName() override { return "Plain"; }
  TInputPool* GetInputPool() override { return OwnedInputPool(); }
  TOutputPool* GetOutputPool() override { return OwnedOutputPool(); }
};

}  // namespace gateway::testing
