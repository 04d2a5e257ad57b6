#pragma once
// The run's standard print streams (DSystem::out and DSystem::err): the log
// files when the marker file "uselog.txt" stands beside the program, else
// streams that discard their text.

// Opens the two streams; false when the marker asks for the log files and
// they cannot be written.
bool openLogStreams();
// Releases both streams, closing the log files, and turns debug logging off.
void closeLogStreams();
