// Lock annotations that Clang's thread-safety analysis checks at compile
// time (-Wthread-safety, the `make tsa` build); they expand to nothing for
// other compilers.
//
// A class whose fields a mutex guards says so with TABULO_GUARDED_BY(mutex_);
// a function that expects its caller to hold the mutex says
// TABULO_REQUIRES(mutex_). The analysis then rejects every access that can
// happen without the lock.
#ifndef TABULO_PLATFORM_THREAD_ANNOTATIONS_H_
#define TABULO_PLATFORM_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define TABULO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TABULO_THREAD_ANNOTATION(x)
#endif

#define TABULO_CAPABILITY(kind) TABULO_THREAD_ANNOTATION(capability(kind))
#define TABULO_SCOPED_CAPABILITY TABULO_THREAD_ANNOTATION(scoped_lockable)
#define TABULO_GUARDED_BY(mutex) TABULO_THREAD_ANNOTATION(guarded_by(mutex))
#define TABULO_PT_GUARDED_BY(mutex) TABULO_THREAD_ANNOTATION(pt_guarded_by(mutex))
#define TABULO_ACQUIRE(...) TABULO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TABULO_RELEASE(...) TABULO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TABULO_REQUIRES(...) TABULO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TABULO_EXCLUDES(...) TABULO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define TABULO_RETURN_CAPABILITY(mutex) TABULO_THREAD_ANNOTATION(lock_returned(mutex))
#define TABULO_NO_THREAD_SAFETY_ANALYSIS TABULO_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // TABULO_PLATFORM_THREAD_ANNOTATIONS_H_
