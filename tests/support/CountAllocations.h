#pragma once

// Counts what the current thread allocates inside a CountAllocations scope,
// for tests that the audio thread does not allocate. This header interposes
// the C allocator (glibc lets a program replace malloc and friends;
// operator new and juce::HeapBlock both end up there), so exactly one
// source file of a test executable includes it. In a sanitizer build the
// sanitizer owns the allocator, and its malloc hook counts instead.

#include <cstddef>
#include <cstdlib>

namespace
{
    thread_local bool counting = false;
    thread_local int allocations = 0;

    struct CountAllocations
    {
        CountAllocations() { allocations = 0; counting = true; }
        ~CountAllocations() { counting = false; }
        int count() const { return allocations; }
    };
}

#if LUMIVANE_SANITIZED

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
    void countMalloc (const volatile void*, size_t)
    {
        if (counting)
            ++allocations;
    }

    void ignoreFree (const volatile void*) {}

    const int mallocHooksInstalled = __sanitizer_install_malloc_and_free_hooks (countMalloc, ignoreFree);
}

#else

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        if (counting)
            ++allocations;
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        if (counting)
            ++allocations;
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        if (counting)
            ++allocations;
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        __libc_free (p);
    }
}

#endif
