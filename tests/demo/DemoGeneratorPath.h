// Where the build put the demo generator, for the tests that make demo
// gateway roots with it.
#pragma once

namespace gateway::testing {

inline constexpr const char* kDemoGenerator = GATEWAY_DEMO_GENERATOR;

}  // namespace gateway::testing
