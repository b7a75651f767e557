// Compiled only by a higher layer, which sees crawl/: no compile of platform/ finds this.
#pragma once

#include "crawl/crawl_context.h"
