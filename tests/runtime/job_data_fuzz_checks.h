// Checks of the reader of a job's data (runtime/job_data.h) on arbitrary
// bytes, shared by its fuzz target and the suite's replay of the seeds.
#pragma once

#include <string>

namespace job_data_fuzz {

// The data read back from a memory file in pieces of several sizes: all
// end alike (whole, or damaged for the same reason), the shorter output is
// a prefix of the longer and whole data is the same at every size; data
// that is not gzip comes back unchanged and whole; data that reads whole as
// gzip, gzipped again, reads back as itself.
// Empty when all holds, else what did not.
std::string Check(const std::string& input);

}  // namespace job_data_fuzz
