#pragma once
// The one line a run that ends on a failure writes: what went wrong and the
// file or setting involved. The first report of a run is the one written, so
// a failure that sets off others is told once, by its cause.
#include "basalt/src/common/lang/DExceptionBase.h"

#include <string>
#include <string_view>

// Writes the line as an error message box (stderr, and a window where one is
// asked for) unless this run has written one already. Control characters
// become '?', so the report stays one line whatever a name holds.
void reportRunFailure(std::u16string_view line);
// Whether this run has written its line.
bool runFailureReported();
// Starts a run with nothing reported (the program entry, at every run).
void resetRunFailure();

// The line for an exception that ended the run: its message, else its class
// and where to look further.
std::u16string describeFailure(const DExceptionBase& e);
