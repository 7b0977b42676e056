// How long work (a picture's decode, the best-curve search) tells its caller
// how far it has got, and hears whether to go on.
#pragma once

#include <functional>

// Called now and then while the work runs, with the share done so far as
// done of total. Returning false cancels the work: it then raises EAbort. An
// empty function is never called.
using ProgressCallback = std::function<bool(long long done, long long total)>;
