// The main of every test program: enter the private network first, while there is only
// one thread, then run the tests.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/private_network.h"

int main(int argc, char** argv) {
  const std::string problem = EnterPrivateNetwork();
  if (!problem.empty())
    std::fprintf(stderr, "No private network namespace (%s): the network tests are skipped.\n",
                 problem.c_str());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
