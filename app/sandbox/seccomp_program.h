#ifndef UNITNAMES_APP_SANDBOX_SECCOMP_PROGRAM_H_
#define UNITNAMES_APP_SANDBOX_SECCOMP_PROGRAM_H_

// The seccomp programs of the map reader and of the new map's writer,
// compiled from their allow-lists at build time (seccomp_allow_list.cc writes seccomp_program.cc
// into the build directory), for the architecture the program is built for. Two values are known
// only at run time, the request socket's number and the worker's process id: the allow-list
// compares each with a placeholder, and the loader puts the real value into the one instruction
// that compares it.

#include <linux/filter.h>

#include <cstddef>
#include <cstdint>

namespace unitnames {

// Placeholders that the allow-list compares the 32-bit arguments with; the
// writer checks that each appears in exactly one instruction, a comparison.
inline constexpr std::uint32_t kRequestSocketPlaceholder = 0x5EC0FD5A;
inline constexpr std::uint32_t kProcessIdPlaceholder = 0x5EC0D1D5;

struct SeccompProgram {
  const sock_filter* instructions;
  std::size_t length;
  // The instructions that compare the request socket and the process id.
  std::size_t requestSocketInstruction;
  std::size_t processIdInstruction;
};

// The reader's: what reading a map needs.
extern const SeccompProgram kReadingProgram;
// The writer's: the reader's, and writing the one file it opens read-write.
extern const SeccompProgram kWritingProgram;

// Whether `instruction` compares the accumulator with the constant `value`:
// the form in which a placeholder may stand.
constexpr bool comparesWith(const sock_filter& instruction, std::uint32_t value) {
  return instruction.code == (BPF_JMP | BPF_JEQ | BPF_K) && instruction.k == value;
}

}  // namespace unitnames

#endif  // UNITNAMES_APP_SANDBOX_SECCOMP_PROGRAM_H_
