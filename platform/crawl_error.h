// The one failure kind of a crawl: it carries the user's message (Windows-1252 bytes, zero
// bytes included) and ends the whole crawl.
#pragma once

#include <exception>
#include <string>

// It may also carry one line of plain English that tells the user what the failure means,
// and the system's error number behind it.
class ECrawlError : public std::exception {
public:
  explicit ECrawlError(std::string message, std::string hint = {}, int systemError = 0)
      : FMessage(std::move(message)), FHint(std::move(hint)), FSystemError(systemError) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  // Empty when there is nothing to add to the message.
  const std::string& Hint() const noexcept { return FHint; }
  // The errno of the system call that failed (ENAMETOOLONG...); 0 when none is known.
  int SystemError() const noexcept { return FSystemError; }
  // The same failure, explained by `hint`.
  ECrawlError WithHint(std::string hint) const { return ECrawlError(FMessage, std::move(hint), FSystemError); }

private:
  std::string FMessage;
  std::string FHint;
  int FSystemError;
};

// The user gave up the target in progress (a second STOP): the crawl ends without a message.
class ECrawlAborted : public std::exception {
public:
  const char* what() const noexcept override { return "crawl aborted"; }
};

// Raises a crawl error carrying the message unchanged.
[[noreturn]] void Fail(const std::string& message);
// Raises a crawl error carrying the message unchanged and the errno that caused it.
[[noreturn]] void FailWithSystemError(const std::string& message, int systemError);
// Raises a crawl error: the message, then "(WINSOCK #", the last socket error, ")".
// Raises ECrawlAborted instead when the call failed because the abort signal was raised.
[[noreturn]] void SocketFail(const std::string& message);
