#ifndef UNITNAMES_APP_SANDBOX_SECCOMP_PROGRAM_H_
#define UNITNAMES_APP_SANDBOX_SECCOMP_PROGRAM_H_

// The seccomp program of the map reader, compiled from its allow-list at
// build time (seccomp_allow_list.cc writes seccomp_program.cc into the build
// directory), for the architecture the program is built for. Two values are
// known only at run time, the request socket's number and the worker's
// process id: the allow-list compares each with a placeholder, and the
// loader puts the real value into the one instruction that compares it.

#include <linux/filter.h>

#include <cstddef>
#include <cstdint>

namespace unitnames {

// Placeholders that the allow-list compares the 32-bit arguments with; the
// writer checks that each appears in exactly one instruction, a comparison.
inline constexpr std::uint32_t kRequestSocketPlaceholder = 0x5EC0FD5A;
inline constexpr std::uint32_t kProcessIdPlaceholder = 0x5EC0D1D5;

extern const sock_filter kReadingProgram[];
extern const std::size_t kReadingProgramLength;
// The instructions that compare the request socket and the process id.
extern const std::size_t kRequestSocketInstruction;
extern const std::size_t kProcessIdInstruction;

// Whether `instruction` compares the accumulator with the constant `value`:
// the form in which a placeholder may stand.
constexpr bool comparesWith(const sock_filter& instruction, std::uint32_t value) {
  return instruction.code == (BPF_JMP | BPF_JEQ | BPF_K) && instruction.k == value;
}

}  // namespace unitnames

#endif  // UNITNAMES_APP_SANDBOX_SECCOMP_PROGRAM_H_
