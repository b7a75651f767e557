// Closing sockets on a thread of their own. A TCP close runs the closing exchange in the
// caller's system call where the peer is near, which a crawl would otherwise pay between
// every two targets.
#pragma once

#include "platform/winsock.h"

// Hands `s` to the closing thread, which closes it soon, in the order handed over; closes it
// here when that thread cannot be started or many sockets wait already. Never fails.
void CloseSocketSoon(ws::TSocket s);

// Waits until every socket handed over so far, by any thread, is closed, and ends the closing
// thread (the next socket handed over starts another), so that none outlives a crawl. Never
// fails.
void FinishClosingSockets();
