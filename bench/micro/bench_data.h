// Inputs shared by the micro-benchmarks, built once per process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "http/connection.h"

// The size of every stream the line readers are fed: 10 MiB.
inline constexpr std::size_t KStreamBytes = 10u << 20;
// Rows of the big listing page, and keys of the big store.
inline constexpr std::size_t KListingRows = 10'000;

// `total` bytes cut into lines of `lineBytes` bytes each, LF included; 0 gives one body
// without any LF. Lines hold no listing anchor.
std::string MakeLines(std::size_t total, std::size_t lineBytes);
// The body of a listing page of one directory with `rows` file rows, as the sample server
// renders it.
std::string MakeListingPage(std::size_t rows);
// The name of file `index` of the synthetic directory ("f000042.c").
std::string SyntheticFileName(std::size_t index);
// The page cut into its lines (LF removed), as the listing parser sees them.
std::vector<std::string_view> SplitLines(std::string_view page);
// The bytes of a response whose body is `body`: a bare 200 head, then the body.
std::string WithHead(std::string_view body);
// Points the connection's reader at a new stream of WithHead bytes (a descriptor of its own
// for the socket `fd`) and reads its head: the body is what the readers see next. Throws
// std::system_error when the descriptor cannot be made.
void AttachReader(TConnection& connection, int fd);
