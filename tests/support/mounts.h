// Disk faults for the tests, made with real mounts in the test program's private mount
// namespace: a folder that turns read-only, a small file system that fills up.
#pragma once

#include <string>

// Makes `folder` read-only for everyone, root included (a read-only bind mount over it).
// Returns an empty string on success, otherwise why it could not.
std::string MountReadOnly(const std::string& folder);
// Mounts a tmpfs of `bytes` on `folder`; an empty string on success, otherwise why not.
std::string MountSmallDisk(const std::string& folder, std::size_t bytes);
// Puts the file `source` in place of the file `target` (a bind mount), as /etc/hosts for a
// test of its own names. An empty string on success, otherwise why not.
std::string MountFileOver(const std::string& source, const std::string& target);
// Undoes any of these mounts. Never fails.
void Unmount(const std::string& folder);
