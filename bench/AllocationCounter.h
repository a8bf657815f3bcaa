#pragma once

#include <cstdint>

// Counts the allocations made through operator new (every form) by marked threads while
// counting is on. The program that links AllocationCounter.cpp replaces the global operator
// new and delete; nothing else changes in how memory is handed out.
enum class EAllocationGroup { None, Worker, Window };

// Marks the calling thread as one whose allocations count towards `group`.
void MarkAllocationGroup(EAllocationGroup group);
void SetAllocationCounting(bool on);
void ResetAllocationCounts();
uint64_t CountedAllocations(EAllocationGroup group);
