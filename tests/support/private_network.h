// Each test program runs in a network namespace of its own, so its servers can take
// loopback port 80 without colliding with anything else on the machine.
#pragma once

#include <string>

// Enters a private network namespace (and a user namespace when not root) and brings up
// its loopback. Must run before any thread starts. Returns an empty string on success,
// otherwise why it could not.
std::string EnterPrivateNetwork();
// Why the private network is missing (empty when the program is in one).
const std::string& PrivateNetworkProblem();
// True for root of the machine, not of a user namespace (where a server that drops to
// another user, as Apache does, could not).
bool IsMachineRoot();

// Skips the current test, saying why, when the program has no private network.
#define REQUIRE_PRIVATE_NETWORK()                                                       \
  do {                                                                                  \
    if (!PrivateNetworkProblem().empty())                                               \
      GTEST_SKIP() << "no private network namespace: " << PrivateNetworkProblem();     \
  } while (0)
