// A log sink that keeps nothing, for the benchmarks and fuzz targets that time or check the
// readers and not what they show.
#pragma once

#include <string>

#include "platform/log_sink.h"

class TNullLogSink : public ILogSink {
public:
  void Log(const std::string&) override {}
  void ClearConsole() override {}
  void AppendConsole(const std::string&) override {}
};
