// Large pixel buffers are written whole as soon as they are made.
#pragma once

#include <cstddef>

// Asks the kernel for every page of a fresh buffer at once, before the first
// write would fault them in one by one: about half the cost on the machines
// we measured, where a first touch of a megabyte took milliseconds. Only a
// hint: where the kernel cannot, the first writes fault as before.
void PrefaultForWriting(void* data, std::size_t bytes);
