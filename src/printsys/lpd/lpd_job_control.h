// Job and queue commands of the LPD drivers.
#pragma once

#include "printsys/lpd/lpd_queue.h"

namespace lumivex {

int LPD_CancelJob(LpdJob* job);
int LPD_HoldJob(LpdJob* job);
int LPD_ReleaseJob(LpdJob* job);
int LPD_StartQueue(LpdQueue* queue);
int LPD_StopQueue(LpdQueue* queue);
int LPD_RejectJobs(LpdQueue* queue);
int LPD_AcceptJobs(LpdQueue* queue);
int LPD_IsRejectingJobs(LpdQueue* queue);
int LPD_MoveJob(LpdQueue* destination, LpdJob* job);

}  // namespace lumivex
