#include "loop/c.h"
