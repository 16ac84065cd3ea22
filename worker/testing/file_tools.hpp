// Checks of written files by the real tools the test command installs: `unzip` for
// archives, `xmllint` for XML parts. Commands run through the shell with their output
// captured; paths are the tests' own temporary files. One test thread.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorn::test {

struct ToolRun {
  int status = -1;     // the exit status, -1 when the command did not end normally
  std::string output;  // standard output and standard error together
};

inline ToolRun runTool(const std::string& command) {
  ToolRun run;
  // UTF-8 names as they are: unzip maps them to a legacy character set in the C locale.
  FILE* pipe = ::popen(("LC_ALL=C.UTF-8 " + command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string quotedPath(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// One part of an archive as unzip extracts it.
inline std::string archivePart(const std::filesystem::path& archive, const std::string& part) {
  return runTool("unzip -p " + quotedPath(archive) + " '" + part + "'").output;
}

// The archive's entry names in their order, one per line.
inline std::string archiveNames(const std::filesystem::path& archive) {
  return runTool("unzip -Z1 " + quotedPath(archive)).output;
}

}  // namespace vorn::test
