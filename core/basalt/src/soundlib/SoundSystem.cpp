/*
 * Gives the sound library its locks, events, threads, clock and string helpers on top of the
 * platform layer. The create calls fill a caller's handle and answer 1 or 0; the matching delete,
 * close or clear call frees the object and nulls the handle, so repeating it does nothing. Null
 * handles are tolerated throughout, which lets teardown run on half-built objects.
 */
#include "basalt/src/soundlib/SoundSystem.h"

#include "platform/Clock.h"

#include <chrono>
#include <thread>

int sysCreateLock(SysLockHandle* out)
{
    if (!out)
        return 0;
    *out = new platform::RecursiveLock;
    return 1;
}

void sysDeleteLock(SysLockHandle* lock)
{
    if (!lock)
        return;
    delete *lock;
    *lock = nullptr;
}

int sysLock(SysLockHandle lock)
{
    if (!lock)
        return 0;
    lock->lock();
    return 1;
}

void sysUnlock(SysLockHandle lock)
{
    if (lock)
        lock->unlock();
}

int sysCreateEvent(SysEventHandle* out)
{
    if (!out)
        return 0;
    *out = new platform::AutoEvent;
    return 1;
}

void sysCloseEvent(SysEventHandle* event)
{
    if (!event || !*event)
        return;
    delete *event;
    *event = nullptr;
}

void sysSetEvent(SysEventHandle event)
{
    if (event)
        event->set();
}

int sysWaitEvent(SysEventHandle event)
{
    if (!event)
        return 0;
    event->wait();
    return 1;
}

int sysCreateThread(SysThreadHandle* out, void (*fn)(void*), void* param)
{
    if (!out || !fn)
        return 0;
    *out = platform::Thread::start(fn, param);
    return *out ? 1 : 0;
}

void sysClearHandle(SysThreadHandle* thread)
{
    // The join comes before the reset, so the thread function has finished with its parameter when
    // this returns.
    if (thread && *thread) {
        (*thread)->join();
        thread->reset();
    }
}

int sysIsHandleValid(const SysThreadHandle& thread)
{
    return thread ? 1 : 0;
}

// The output threads pace themselves against the audio device, which runs
// in real time: they sleep for real even while a test's fake clock drives the
// game, or they would spin and move the game's time from another thread.
void sysSleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0));
}

uint32_t sysGetTicks()
{
    return static_cast<uint32_t>(platform::tickMillis());
}

size_t sysStrLen(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

int sysStrCmp(const char16_t* a, const char16_t* b)
{
    // Two nulls are equal; a single null answers 1 whichever side it is on, so the sign orders
    // only non-null strings.
    if (!a || !b)
        return a == b ? 0 : 1;
    while (*a && *a == *b)
        ++a, ++b;
    return static_cast<int>(*a) - static_cast<int>(*b);
}

void sysStrCpy(char16_t* dest, const char16_t* src)
{
    if (!dest)
        return;
    if (!src) {
        *dest = 0;
        return;
    }
    // The terminator is copied too and dest's size is not known here: it needs room for
    // sysStrLen(src) + 1 units.
    while ((*dest++ = *src++)) {}
}
