// Makes one system call fail for this process from now on, when its argument
// at arg_index equals value (low 32 bits): a way to produce failures such as
// a port whose settings cannot be read. Only for a forked test child.
#pragma once

#include <cstdint>

namespace testing_faults {

// false when the filter cannot be installed.
bool FailSyscall(int number, int arg_index, std::uint32_t value, int error);

}  // namespace testing_faults
