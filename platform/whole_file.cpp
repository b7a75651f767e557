/*
 * Reads a whole file into a string by plain POSIX calls; an empty file gives an empty string,
 * while a failure gives no value.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

std::optional<std::string> ReadWhole(const std::string& fileName) {
  const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char chunk[65536];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
  close(fd);
  // The loop ends on 0 at end of file and on -1 after an error, which drops the bytes gathered so
  // far.
  if (n < 0) return {};
  return bytes;
}
