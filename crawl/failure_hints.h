// Plain-English lines that tell the user what the failure that ended a crawl means.
#pragma once

#include <string>
#include <string_view>

#include "crawl/listed_target.h"

// The line explaining a failure with this message, met while requesting a target of this
// kind; empty when there is none. Never fails.
std::string FailureHint(std::string_view message, TTargetKind kind);
