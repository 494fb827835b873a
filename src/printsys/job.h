// The common head of every driver job record, and job selection.
#pragma once

namespace lumivex {

struct Queue;

struct Job {
  int selected = 0;        // 1 while selected; a refresh carries it over by id
  Queue* queue = nullptr;  // the owning queue
  int id = 0;              // the print system's job id

  Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  virtual ~Job() = default;
};

// Selecting raises the owning queue's selected_jobs once; deselecting lowers it.
void SelectJob(Job* job);
void DeselectJob(Job* job);
int IsJobSelected(const Job* job);
int SelectedJobCount(const Queue* queue);

}  // namespace lumivex
