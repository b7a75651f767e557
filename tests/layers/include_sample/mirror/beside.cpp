// Found beside the includer, not through mirror/'s view.
#include "beside.h"

#include <string>

#include "../http/request.h"
#include "platform/crawl_error.h"
