#pragma once

// The one file a fuzz target reads and writes through a unit: a fresh name
// in a directory of its own, on a memory file system where there is one.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace fuzz {

inline const std::string& scratch_file() {
  static const std::string path = [] {
    std::string pattern =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/record_io_fuzz_XXXXXX" : "/tmp/record_io_fuzz_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::string directory = pattern;
    // Removed when the fuzzer ends normally.
    static std::string removal = directory;
    std::atexit([] {
      std::remove((removal + "/unit.dat").c_str());
      rmdir(removal.c_str());
    });
    return directory + "/unit.dat";
  }();
  return path;
}

inline void write_scratch(std::string_view bytes) {
  std::ofstream out(scratch_file(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_scratch() {
  std::ifstream in(scratch_file(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fuzzer's bytes taken from the front, as values of the target's choice.
class ByteSource {
 public:
  ByteSource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  unsigned byte() { return size_ > 0 ? (--size_, *data_++) : 0u; }
  template <class T>
  T bits() {
    T value{};
    unsigned char* out = reinterpret_cast<unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<unsigned char>(byte());
    return value;
  }
  std::string_view rest() {
    std::string_view all(reinterpret_cast<const char*>(data_), size_);
    size_ = 0;
    return all;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

}  // namespace fuzz
