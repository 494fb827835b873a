// The CUPS driver record. The driver itself is not built yet: the record
// holds what its operations leave empty by design, and every other operation
// answers that it is not available (the PrintSystem defaults).
#pragma once

#include "printsys/print_system.h"

namespace lumivex {

class CupsDriver final : public PrintSystem {
 public:
  // Slot 70 is chosen at run time (IPP or lp submission).
  using SubmitJobFn = int (*)(Queue* queue, const char* file_path, const char* const* extra_args,
                              int copies, int priority);

  CupsDriver();

  int Commit() override;
  int CountAliases(Queue* queue) override;
  const char* GetAlias(Queue* queue, int index) override;
  int AddAlias(Queue* queue, const char* name, int first) override;
  int RemoveAlias(Queue* queue, const char* name) override;
  int RenameAlias(Queue* queue, const char* old_name, const char* new_name) override;
  cups_file_t* OpenJobInput(int argc, char* argv[], char* path, int path_size) override;
  int SubmitJob(Queue* queue, const char* file_path, const char* const* extra_args, int copies,
                int priority) override;
  int RewriteFilters() override;
  int FilterQueueOption(Queue* queue, const char* name, const char* value_or_none) override;
  int MapPriority(int value, int to_native) override;

  void SetSubmitJob(SubmitJobFn submit) { submit_job_ = submit; }
  SubmitJobFn GetSubmitJob() const { return submit_job_; }

 private:
  SubmitJobFn submit_job_ = nullptr;
};

}  // namespace lumivex
