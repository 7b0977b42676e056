// Large pixel buffers are written whole as soon as they are made.
#pragma once

#include <cstddef>

// Asks the kernel for every page of a fresh buffer at once, before the first
// write would fault them in one by one. Only a hint: where the kernel cannot,
// the first writes fault as before. Worth it for the buffers written at start
// (the work pictures and the window's paint surface): bench_start measured
// start to first paint at 0.86-0.92 of the time without, in processor time
// 0.91-0.92; the paint surface alone 0.95 of processor time.
void PrefaultForWriting(void* data, std::size_t bytes);
