// How the C library's allocator serves a crawl. A big listing's rows are made on several
// threads at once, each allocating from a heap of its own that grows as it fills; grown a
// page run at a time, and given back as soon as it is freed, the heaps change the process's
// mappings again and again in a crawl of a big folder, and every change stalls the other
// threads' page faults.
#pragma once

// Lets the heaps grow by 4 MiB at a time, keeps up to 64 MiB that a crawl frees for its next
// allocations, and serves allocations below 64 MiB from the heaps rather than from mappings
// of their own. Touched memory alone is resident, so a crawl's peak is not raised. Called
// first thing in main, before any thread starts. Never fails.
void TuneAllocatorForCrawls();
