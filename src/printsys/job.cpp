#include "printsys/job.h"

#include "printsys/queue.h"

namespace lumivex {

void SelectJob(Job* job) {
  if (!job || job->selected) return;
  job->selected = 1;
  if (job->queue) ++job->queue->selected_jobs;
}

void DeselectJob(Job* job) {
  if (!job || !job->selected) return;
  job->selected = 0;
  if (job->queue) --job->queue->selected_jobs;
}

int IsJobSelected(const Job* job) { return job && job->selected ? 1 : 0; }

int SelectedJobCount(const Queue* queue) { return queue ? queue->selected_jobs : 0; }

}  // namespace lumivex
