// Hand-overs between threads that ThreadSanitizer cannot see: an object passed
// through a library that is not built with it (Qt's posted-event queue, whose
// locks live in Qt). The handing thread declares the hand-over after its last
// write, the taking thread the take-over before its first read; without them
// the object's fields are reported as a race. Nothing in other builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QUENDRA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUENDRA_THREAD_SANITIZER 1
#endif
#endif

#if defined(QUENDRA_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void DeclareHandOver(void* object)
{
    __tsan_release(object);
}
inline void DeclareTakeOver(void* object)
{
    __tsan_acquire(object);
}
#else
inline void DeclareHandOver(void*) {}
inline void DeclareTakeOver(void*) {}
#endif
