// What a fault left in a mirror, read back from disk the way a user would look at it: every
// file, every store entry, any temporary file, and how many bytes of saved content a fault
// destroyed or a store claims without having them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Every file below a mirror root: path relative to the root ("m/a.c") -> bytes.
using TMirrorFiles = std::map<std::string, std::string>;
// The known revisions of each file: relative path -> revision -> its complete bytes.
using TRevisionContents = std::map<std::string, std::map<std::string, std::string>>;

// Reads every regular file below `root`. Never fails (an unreadable file reads as empty).
TMirrorFiles ReadMirror(const std::string& root);
// The revision every store in the mirror records, as relative file path -> revision. Read
// with a parser of its own: "[rev]" then "key=value" lines.
std::map<std::string, std::string> RecordedRevisions(const TMirrorFiles& files);
// Relative paths of the temporary files (":pelmor-" names) in the mirror.
std::vector<std::string> TemporaryFiles(const TMirrorFiles& files);
// Bytes lost to a fault. A file that was on disk before and is now neither as it was nor a
// complete known revision counts with its old size; a mirrored file that is new and not a
// complete known revision (a partial download under a real name) counts with its size. A
// store entry counts with the size of
// its revision unless the file holds exactly that revision; an entry older than the one the
// site lists (`listed`: relative path -> revision) is harmless when the file holds the
// listed revision, since the next crawl fetches it again anyway.
std::uint64_t BytesLost(const TMirrorFiles& before, const TMirrorFiles& after,
                        const TRevisionContents& contents,
                        const std::map<std::string, std::string>& listed);
