#include "platform/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

bool IsTemporaryName(const std::string& fileNamePart) {
  return fileNamePart.rfind(KTempPrefix, 0) == 0;
}

bool IsTemporaryName(const std::string& fileNamePart, const std::string& tag) {
  return fileNamePart.rfind(KTempPrefix + tag + ".", 0) == 0;
}

TTempFile::TTempFile(const std::string& target, const std::string& tag) {
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string pattern = dir + KTempPrefix + tag + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  FFd = mkostemp(name.data(), O_CLOEXEC);
  if (FFd >= 0) FName = name.data();
}

TTempFile::~TTempFile() {
  if (FFd >= 0) close(FFd);
  if (!FName.empty() && !FCommitted) unlink(FName.c_str());
}

bool TTempFile::CommitAs(const std::string& target) {
  if (FFd < 0) return false;
  const bool closed = close(FFd) == 0;
  FFd = -1;
  if (!closed || std::rename(FName.c_str(), target.c_str()) != 0) return false;
  FCommitted = true;
  return true;
}
