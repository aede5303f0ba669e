#pragma once
// Checks a profile file the program wrote against the published schema
// (res/profile.schema.json) with Python's jsonschema.
#include <filesystem>
#include <string>

#include "support/process_runner.h"

namespace keyloom::testing_support {

inline bool MatchesProfileSchema(const std::filesystem::path& file, std::string& reason) {
  ProcessStart start;
  start.program = "/usr/bin/python3";
  start.args = {std::string(KEYLOOM_SOURCE_DIR) + "/tests/support/check_profile_schema.py",
                std::string(KEYLOOM_SOURCE_DIR) + "/res/profile.schema.json", file.string()};
  start.env = CurrentEnvironment();
  const RunResult r = RunProgram(start);
  reason = r.err;
  return r.status == 0;
}

}  // namespace keyloom::testing_support
