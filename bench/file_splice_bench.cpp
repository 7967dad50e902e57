// Times one FileInsertBytes or FileDeleteBytes at a position of a file and reports the
// bytes it moved, the seconds it took and the peak resident memory of the process, so
// that a script can compare files of different sizes and the system's own copy.
//
//   file_splice_bench insert|delete FILE POSITION COUNT
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "commands/file_commands.h"
#include "commands/values.h"

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[1], "insert") != 0 && std::strcmp(argv[1], "delete") != 0)) {
    std::fprintf(stderr, "usage: %s insert|delete FILE POSITION COUNT\n", argv[0]);
    return 2;
  }
  bool insert = std::strcmp(argv[1], "insert") == 0;
  int position = std::atoi(argv[3]);
  int count = std::atoi(argv[4]);

  int file = FileOpen(argv[2], 3, 4);
  if (file == 0 || !FileSeek(file, position)) {
    std::fprintf(stderr, "cannot open %s at %d\n", argv[2], position);
    return 1;
  }
  long long length = FileLength(file);
  std::string inserted(static_cast<std::size_t>(count), 'N');
  void* byteSet = NewByteSet(inserted.data(), inserted.size());

  auto start = std::chrono::steady_clock::now();
  bool done = insert ? FileInsertBytes(file, byteSet) : FileDeleteBytes(file, count);
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  FileClose(file);
  FreeMemory(byteSet);

  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  long long moved = insert ? length - position : length - position - count;
  std::printf("%s moved_bytes=%lld seconds=%.4f peak_rss_kib=%ld\n", argv[1], moved, elapsed.count(),
              usage.ru_maxrss);
  return done ? 0 : 1;
}
