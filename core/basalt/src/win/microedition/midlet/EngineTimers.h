#pragma once
// Window timers: callbacks on the user-interface thread, armed on the
// engine's window and fired from its main loop.
#include <cstdint>

// Called back with the timer's id and the user value.
using TimerCallback = void (*)(int32_t id, void* user);
// A new timer's id (from 1), or 0 for a null callback or a timer that could
// not be started.
int32_t addTimer(TimerCallback callback, void* user, uint32_t intervalMs, bool startNow);
void removeTimer(int32_t id);
bool startTimer(int32_t id);
void stopTimer(int32_t id);

// The window's timer event for id: runs the callback of a running timer and
// disarms the window's timer of a stopped one.
void fireTimer(int32_t id);
// Removes every timer (the engine's end).
void freeAllTimers();
