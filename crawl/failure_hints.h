// Plain-English lines that tell the user what the failure that ended a crawl means.
#pragma once

#include <string>
#include <string_view>

#include "crawl/listed_target.h"

// What a failure's explanation is chosen by: its message, the kind of target it was met
// on, and the system's error number behind it (0 when none).
struct TFailure {
  std::string_view FMessage;
  TTargetKind FKind = TTargetKind::Listing;
  int FSystemError = 0;
};

// The line explaining the failure; empty when there is none. Never fails.
std::string FailureHint(const TFailure& failure);
