// Which failures --keep-going may step over.
#pragma once

#include <string_view>

#include "http/server_login.h"

// True for a failure that would hit every later target as well, so that going on gains
// nothing: the server cannot be reached (no socket, connection refused or timed out, no TLS
// session that holds, a proxy's tunnel refused or its password wanted: a 407), or the mirror cannot be written (a file cannot be made or written),
// unless the system's reason (`systemError`, an errno) lies in the file's own name: a file
// and a folder of one name, or a name or path too long; or a 401 to the login the server
// refused (`login`: why the server's latest 401 stood). Never fails.
bool EndsTheCrawlEvenKeepingGoing(std::string_view message, int systemError = 0,
                                  TLoginRefusal login = TLoginRefusal::None);
// True for a system error (errno) of a file that only its own name causes, as above.
bool IsErrorOfTheNameOnly(int systemError);
