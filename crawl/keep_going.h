// Which failures --keep-going may step over.
#pragma once

#include <string_view>

// True for a failure that would hit every later target as well, so that going on gains
// nothing: the server cannot be reached (no socket, connection refused or timed out, no TLS
// session that holds), or the mirror cannot be written (a file cannot be made or written).
// Never fails.
bool EndsTheCrawlEvenKeepingGoing(std::string_view message);
