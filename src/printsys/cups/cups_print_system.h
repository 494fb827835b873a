// PLACEHOLDER for the CUPS driver record until the CUPS driver is built:
// every operation fails and Open says that CUPS support is not available.
#pragma once

#include "printsys/print_system.h"

namespace lumivex {

class CupsDriver final : public PrintSystem {
 public:
  // Slot 70 is chosen at run time (IPP or lp submission).
  using SubmitJobFn = int (*)(Queue* queue, const char* file_path, const char* const* extra_args,
                              int copies, int priority);

  CupsDriver();

  int Open(int start) override;
  int SubmitJob(Queue* queue, const char* file_path, const char* const* extra_args, int copies,
                int priority) override;

  void SetSubmitJob(SubmitJobFn submit) { submit_job_ = submit; }
  SubmitJobFn GetSubmitJob() const { return submit_job_; }

 private:
  SubmitJobFn submit_job_ = nullptr;
};

}  // namespace lumivex
