#include "loop/a.h"
#include "loop/b.h"
