// What differs between the systems the programs run on, beneath the file
// layer (SysUtils, InputFile) and the programs' start: one file a system,
// PlatformPosix.cpp and PlatformWindows.cpp, chosen by base/CMakeLists.txt.
// Descriptors are the C library's (POSIX's, or the Windows C run time's);
// names are UTF-8 on every system. Failures return -1 (or false) and leave
// the reason in errno, as the POSIX calls do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "System.h"

namespace platform {

// Set-up before a program reads or writes anything: on Windows the standard
// streams carry bytes, not text whose line ends are rewritten; on POSIX a
// write beyond a file size limit fails (and is reported) instead of a
// signal ending the program.
void PrepareProcess();

// Opens a file for reading, as bytes. Wait false: a FIFO with no writer
// does not hold the open up.
int OpenForReading(const String& FileName, bool Wait);

// What an open descriptor reads from.
struct DescriptorFacts {
  bool directory = false;
  const char* stream = nullptr;  // "pipe", "character device", ...; null for a regular file
  std::uint64_t size = 0;        // a regular file's length
  std::uint64_t offset = 0;      // where the descriptor stands in a regular file
};
bool Describe(int Descriptor, DescriptorFacts& Facts);

// read(), and a read at Offset that leaves the descriptor where it stands.
// -1 on an error (interrupted calls are retried), 0 at the end.
std::ptrdiff_t ReadSome(int Descriptor, void* Buffer, std::size_t Count);
std::ptrdiff_t ReadAt(int Descriptor, void* Buffer, std::size_t Count, std::uint64_t Offset);
void Close(int Descriptor);

// Writes all of Bytes to standard output; 0, or the error of the write that
// failed.
int WriteStandardOutput(const void* Bytes, std::size_t Count);

// Standard input's and standard output's descriptors.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// A hint that the pages of a large block just allocated will all be
// written: where the system has large pages, thousands of faults become few.
void PreferLargePages(void* Start, std::size_t Bytes);

// Memory the program may still allocate, less Reserve: the least of what
// its limits leave and what the system has available.
std::uint64_t AvailableMemory(std::uint64_t Reserve);

// For a few large allocations made from several threads: one allocator
// arena for all, rather than one reserving address space for each, where
// the C library has arenas.
void UseOneAllocatorArena();

// The CPUs this process may run on: its affinity mask, which taskset and a
// container's cpuset limit (std::thread::hardware_concurrency() counts the
// machine's); that count where the mask cannot be read; 1 where neither is
// known.
std::size_t UsableCpus();

// The program's name as started, without folder (and on Windows without
// ".exe"): "panelconv-gui".
const char* ProgramName();

}  // namespace platform
