#pragma once
// The sound library's thin system layer: locks, events, threads, sleep,
// ticks and the UTF-16 string helpers. Everything in the library that needs
// the system goes through here.
#include "platform/Threads.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using SysLockHandle = platform::RecursiveLock*;
using SysEventHandle = platform::AutoEvent*;
using SysThreadHandle = std::unique_ptr<platform::Thread>;

// A recursive lock; 1 on success. Delete clears the handle.
int sysCreateLock(SysLockHandle* out);
void sysDeleteLock(SysLockHandle* lock);
int sysLock(SysLockHandle lock);
void sysUnlock(SysLockHandle lock);

// Holds a lock for a scope.
class SysLockGuard {
public:
    explicit SysLockGuard(SysLockHandle lock) : lock_(lock) { sysLock(lock_); }
    ~SysLockGuard() { sysUnlock(lock_); }
    SysLockGuard(const SysLockGuard&) = delete;
    SysLockGuard& operator=(const SysLockGuard&) = delete;

private:
    SysLockHandle lock_;
};

// An auto-reset event, initially clear; 0 for a null out.
int sysCreateEvent(SysEventHandle* out);
void sysCloseEvent(SysEventHandle* event);
void sysSetEvent(SysEventHandle event);
// Waits without time-out; 1 when signalled, 0 for a null handle.
int sysWaitEvent(SysEventHandle event);

// A running thread with the platform's default stack; 1/0.
int sysCreateThread(SysThreadHandle* out, void (*fn)(void*), void* param);
// Joins a running thread and forgets it.
void sysClearHandle(SysThreadHandle* thread);
int sysIsHandleValid(const SysThreadHandle& thread);

void sysSleep(int ms);
// Millisecond tick count; wraps like a 32-bit counter.
uint32_t sysGetTicks();

size_t sysStrLen(const char16_t* text);
// 0 when equal.
int sysStrCmp(const char16_t* a, const char16_t* b);
void sysStrCpy(char16_t* dest, const char16_t* src);
