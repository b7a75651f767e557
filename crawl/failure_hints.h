// Plain-English lines that tell the user what the failure that ended a crawl means.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "crawl/listing/listed_target.h"
#include "http/server_login.h"

// What a failure's explanation is chosen by: its message, the kind of target it was met
// on, the system's error number behind it (0 when none), how the source connects, and why
// the server's latest 401 stood.
struct TFailure {
  std::string_view FMessage;
  TTargetKind FKind = TTargetKind::Listing;
  int FSystemError = 0;
  bool FOverTls = false;     // the source is https
  std::uint16_t FPort = 80;  // the port it connects to
  std::string_view FProxy{};  // the proxy it goes through, as shown (no password); empty: none
  TLoginRefusal FLogin = TLoginRefusal::None;
};

// The line explaining the failure; empty when there is none. Never fails.
std::string FailureHint(const TFailure& failure);
