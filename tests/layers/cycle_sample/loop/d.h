#pragma once
#include "loop/a.h"
