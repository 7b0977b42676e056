// The four commands of curvequant-cli. Each prints its results on standard
// output and every failure as "curvequant-cli: SUBJECT: message" on
// standard error, and gives the exit code: 0 when all went well, 1 when a
// file or the points failed (the other files are still processed). The
// work on pictures runs on the given pool.
#pragma once

// Text for people is written in the given charset.
#include "Arguments.h"
#include "Utf8Text.h"
#include "WorkerPool.h"

int RunTables(const Arguments& arguments, Charset charset);
int RunRound(const Arguments& arguments, WorkerPool& pool);
int RunStats(const Arguments& arguments, Charset charset, WorkerPool& pool);
int RunBest(const Arguments& arguments, Charset charset, WorkerPool& pool);
