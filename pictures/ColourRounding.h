// "round colors": every channel of every pixel to sixteen levels, two ways.
#pragma once

#include "CodeTables.h"
#include "PixelRows.h"

// Writes the simple and the smart rounding (by the given tables) of every
// pixel of the source into the two result pictures (which must be at least
// as large), channel by channel, by the per-value rules of ValueRounding.h;
// the top byte of a source word is ignored and that of a result word is 0.
// Takes the fastest path the processor has.
void RoundColors(const CodeTables& tables, const PixelRows& original, const PixelRows& simple,
                 const PixelRows& smart);

// The ways of doing RoundColors, all with the same results: a lookup table
// per channel, or 16 (SSSE3), 32 (AVX2) or 64 (AVX-512 VBMI) channel values
// at once with byte shuffles, on x86 processors that have them. Named so
// that the tests can hold each one against the per-value rules.
enum class RoundingPath { Tables, Ssse3, Avx2, Avx512Vbmi };
bool RoundingPathAvailable(RoundingPath path);
// RoundColors by the given path; Exception for one the processor lacks.
void RoundColors(RoundingPath path, const CodeTables& tables, const PixelRows& original, const PixelRows& simple,
                 const PixelRows& smart);

// Writes the uniform posterize (UniformLevel of each channel) of every pixel
// of the source into the result, under the same rules as RoundColors.
void RoundUniformly(const PixelRows& original, const PixelRows& uniform);
