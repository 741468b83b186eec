// Files as byte strings, for tests that prepare a file or look at what the
// library left in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qztest {

// The whole content of the file; empty when it cannot be read.
inline std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the file hold exactly `bytes`.
inline void write_file_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace qztest
