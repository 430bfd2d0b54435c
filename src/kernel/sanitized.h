/* Which sanitizer instruments this build, for code that must step aside for it. GCC says so
   with __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__; clang only answers __has_feature. */
#ifndef ZOV_KERNEL_SANITIZED_H
#define ZOV_KERNEL_SANITIZED_H

#if defined(__SANITIZE_ADDRESS__)
#define ZOV_SANITIZED_ADDRESS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOV_SANITIZED_ADDRESS 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define ZOV_SANITIZED_THREAD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOV_SANITIZED_THREAD 1
#endif
#endif

#endif
