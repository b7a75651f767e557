// The window's files see the engine and front/, not the command line's.
#include "cli/cli_window.h"
#include "front/options.h"
