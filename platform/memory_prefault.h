// Backing a large buffer with memory before it is written.
#pragma once

#include <cstddef>

// Asks the kernel to back the whole pages within [data, data + size) with memory now, in one
// call, rather than with a fault per page as each is first written. Does nothing where the
// kernel cannot. Never fails.
void PrefaultForWriting(void* data, std::size_t size);
