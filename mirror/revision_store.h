// Which revision of each mirrored file is on disk: one "Pelmor.ini" per directory, section
// "rev", one key per file name.
#pragma once

#include <string>

// Bytes of a stored revision that are read back (a 10-byte buffer with its zero byte).
inline constexpr unsigned KStoredRevisionBuffer = 10;

// True when the store beside the local file holds exactly this revision for it. A missing
// store or entry reads as the empty revision. Never fails.
bool IsCurrent(const std::string& localFile, const std::string& revision);
// Records the revision for the local file in the store beside it. A failed write leaves the
// old value (the file is fetched again next time). Never fails.
void StoreRevision(const std::string& localFile, const std::string& revision);
// Before a download replaces the local file: makes its store stop naming any revision of
// it, durably, so that after a power cut the store names the bytes on disk or none. Does
// nothing when the store names none. A failed write leaves the old value. Never fails.
void ForgetRevision(const std::string& localFile);
