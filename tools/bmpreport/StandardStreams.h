// The three standard descriptors, made safe to use before anything else is opened.
#ifndef BMPREPORT_STANDARD_STREAMS_H
#define BMPREPORT_STANDARD_STREAMS_H

namespace bmpreport {

// Reopens each of standard input, output and error that was closed on the null device. A
// descriptor the process was started without would otherwise be the next one opened, and a
// report file, a path list or a bitmap would then receive the reports or the messages.
void ReopenClosedStandardStreams();

}  // namespace bmpreport

#endif
