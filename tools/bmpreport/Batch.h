// A run over many bitmaps: reports made on several threads, written in the order of the inputs.
#ifndef BMPREPORT_BATCH_H
#define BMPREPORT_BATCH_H

#include "Arguments.h"

namespace bmpreport {

// Returns the exit status.
int RunBatch(const Arguments& arguments);

// The number of online processors, the default number of jobs.
unsigned OnlineProcessors();

}  // namespace bmpreport

#endif
