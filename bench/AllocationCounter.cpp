/*
 * Replaces every global operator new and delete so that allocations made by threads marked with
 * MarkAllocationGroup are counted while counting is on. Every form goes to malloc or aligned_alloc
 * and back through free; Count is the only added step. A bench marks its threads, resets the
 * counts, switches counting on around the work it measures and then reads CountedAllocations per
 * group.
 */
#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_bCounting{false};
std::atomic<uint64_t> g_workerAllocations{0};
std::atomic<uint64_t> g_windowAllocations{0};
// Each thread starts as None, so a thread that is never marked is never counted.
thread_local EAllocationGroup t_group = EAllocationGroup::None;

void Count() {
    // Relaxed order is enough because each counter is a plain tally that orders no other memory.
    if (t_group == EAllocationGroup::None || !g_bCounting.load(std::memory_order_relaxed)) {
        return;
    }
    (t_group == EAllocationGroup::Worker ? g_workerAllocations : g_windowAllocations)
        .fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
    Count();
    // operator new must return a distinct non-null pointer even for size 0, so a zero request asks
    // malloc for one byte.
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    Count();
    // For example, size 40 at alignment 32 becomes (40 + 31) / 32 * 32 = 64 bytes.
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void* OrThrow(void* p) {
    // The throwing forms report failure as bad_alloc; the nothrow forms return Allocate's result
    // directly, null included.
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

void MarkAllocationGroup(EAllocationGroup group) {
    t_group = group;
}

void SetAllocationCounting(bool on) {
    g_bCounting.store(on);
}

void ResetAllocationCounts() {
    // While counting is on, an allocation can land in either tally between or after these two
    // stores.
    g_workerAllocations = 0;
    g_windowAllocations = 0;
}

uint64_t CountedAllocations(EAllocationGroup group) {
    switch (group) {
        case EAllocationGroup::Worker:
            return g_workerAllocations;
        case EAllocationGroup::Window:
            return g_windowAllocations;
        case EAllocationGroup::None:
            break;
    }
    // None, or any value outside the enum, has no tally and reads as 0.
    return 0;
}

void* operator new(std::size_t size) {
    return OrThrow(Allocate(size));
}
void* operator new[](std::size_t size) {
    return OrThrow(Allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return OrThrow(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return OrThrow(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}

// Every delete form, sized or aligned, ends in free, which also releases aligned_alloc memory; the
// size and alignment arguments are ignored.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
