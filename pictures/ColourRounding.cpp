#include "ColourRounding.h"

#include <array>
#include <cstring>

#include "Exceptions.h"
#include "ValueRounding.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CURVEQUANT_SIMD_ROUNDING 1
#include <immintrin.h>
#endif

namespace {

// The one row loop of every path: whole blocks straight from the rows, the
// last pixels of a row through block-sized copies, so that nothing past the
// row is read or written. A kernel rounds a run of blocks in one call, so
// that its processor-specific code stays inside its own functions.
template <class Kernel>
void RoundRows(const Kernel& kernel, const PixelRows& original,
               const PixelRows& simple, const PixelRows& smart) {
  constexpr unsigned Block = Kernel::Block;
  const auto width = static_cast<unsigned>(original.Width);
  const unsigned whole = width / Block * Block, rest = width - whole;
  for (int y = 0; y < original.Height; ++y) {
    const std::uint32_t* source = original.Row(y);
    std::uint32_t *simpleRow = simple.Row(y), *smartRow = smart.Row(y);
    kernel.Round(source, simpleRow, smartRow, whole / Block);
    if (rest) {
      std::uint32_t in[Block] = {}, outSimple[Block], outSmart[Block];
      std::memcpy(in, source + whole, rest * 4);
      kernel.Round(in, outSimple, outSmart, 1);
      std::memcpy(simpleRow + whole, outSimple, rest * 4);
      std::memcpy(smartRow + whole, outSmart, rest * 4);
    }
  }
}

// A level for each of the 256 channel values, already in the place of its
// channel in the word. Built once per run from the per-value rules, so the
// pixel loop is three lookups per result and nothing else.
struct LevelWords {
  std::array<std::uint32_t, 256> Red, Green, Blue;

  explicit LevelWords(const LevelTable& levels) {
    for (unsigned v = 0; v < 256; ++v) {
      const std::uint32_t l = levels[v];
      Red[v] = l << 16;
      Green[v] = l << 8;
      Blue[v] = l;
    }
  }

  std::uint32_t operator()(std::uint32_t source) const {
    return Red[(source >> 16) & 255u] | Green[(source >> 8) & 255u] | Blue[source & 255u];
  }
};

struct TableRounding {
  static constexpr unsigned Block = 1;
  LevelWords SimpleWords, SmartWords;

  explicit TableRounding(const CodeTables& tables) : SimpleWords(SimpleLevels()), SmartWords(SmartLevels(tables)) {}

  void Round(const std::uint32_t* source, std::uint32_t* simple, std::uint32_t* smart, unsigned count) const {
    for (unsigned x = 0; x < count; ++x) {
      const std::uint32_t word = source[x];
      simple[x] = SimpleWords(word);
      smart[x] = SmartWords(word);
    }
  }
};

#ifdef CURVEQUANT_SIMD_ROUNDING

// Sixteen channel values at once (32 with AVX2). The simple level is plain
// byte arithmetic. For the smart level pshufb looks up sixteen bytes in a
// sixteen-entry table in one step: each of CodeOf's four probes of
// SwitchPoints is one such lookup, and so is CodeValues at the end. SSE
// compares signed bytes, so values and switching points are compared with
// their top bits flipped. The two paths are the same steps in registers of
// two widths; AVX2 looks up within each 128-bit lane, so its tables are
// there twice.

struct Ssse3Rounding {
  static constexpr unsigned Block = 4;  // pixels
  __m128i Points, FirstPoint, Levels;   // FirstPoint: SwitchPoints[8], the same probe for every value
  __m128i Floor;                        // the smart lookup's floor in every byte

  __attribute__((target("ssse3"))) explicit Ssse3Rounding(const CodeTables& tables)
      : Points(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.SwitchPoints.data())),
                             _mm_set1_epi8(-128))),
        FirstPoint(_mm_set1_epi8(static_cast<char>(tables.SwitchPoints[8] ^ 0x80))),
        Levels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.CodeValues.data()))),
        Floor(_mm_set1_epi8(static_cast<char>(tables.Floor))) {}

  __attribute__((target("ssse3"))) void RoundBlock(const std::uint32_t* source, std::uint32_t* simple,
                                              std::uint32_t* smart) const {
    const __m128i source16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m128i raised = _mm_max_epu8(source16, _mm_set1_epi8(8));
    const __m128i simpleLevels = _mm_or_si128(_mm_sub_epi8(raised, _mm_set1_epi8(7)), _mm_set1_epi8(15));
    // Each probe: below its switching point, step back by the probe's step.
    // The probe of a top byte carries bit 7 throughout, which makes pshufb
    // give 0 there, as a result's top byte must be.
    const __m128i value = _mm_xor_si128(_mm_max_epu8(source16, Floor), _mm_set1_epi8(-128));
    __m128i probe = _mm_sub_epi8(_mm_set1_epi32(static_cast<int>(0x8C0C0C0Cu)),
                                 _mm_and_si128(_mm_cmpgt_epi8(FirstPoint, value), _mm_set1_epi8(8)));
    for (char step : {4, 2}) {
      const __m128i below = _mm_cmpgt_epi8(_mm_shuffle_epi8(Points, probe), value);
      probe = _mm_add_epi8(_mm_sub_epi8(probe, _mm_and_si128(below, _mm_set1_epi8(step))), _mm_set1_epi8(step / 2));
    }
    const __m128i code = _mm_add_epi8(probe, _mm_cmpgt_epi8(_mm_shuffle_epi8(Points, probe), value));  // mask: 0 or -1
    _mm_storeu_si128(reinterpret_cast<__m128i*>(simple), _mm_and_si128(simpleLevels, _mm_set1_epi32(0x00FFFFFF)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(smart), _mm_shuffle_epi8(Levels, code));
  }

  __attribute__((target("ssse3"))) void Round(const std::uint32_t* source, std::uint32_t* simple,
                                        std::uint32_t* smart, unsigned blocks) const {
    for (unsigned b = 0; b < blocks; ++b, source += Block, simple += Block, smart += Block)
      RoundBlock(source, simple, smart);
  }
};

struct Avx2Rounding {
  static constexpr unsigned Block = 8;
  __m256i Points, FirstPoint, Levels, Floor;

  __attribute__((target("avx2"))) explicit Avx2Rounding(const CodeTables& tables)
      : Points(_mm256_xor_si256(_mm256_broadcastsi128_si256(
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.SwitchPoints.data()))),
                                _mm256_set1_epi8(-128))),
        FirstPoint(_mm256_set1_epi8(static_cast<char>(tables.SwitchPoints[8] ^ 0x80))),
        Levels(_mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.CodeValues.data())))),
        Floor(_mm256_set1_epi8(static_cast<char>(tables.Floor))) {}

  __attribute__((target("avx2"))) void RoundBlock(const std::uint32_t* source, std::uint32_t* simple,
                                             std::uint32_t* smart) const {
    const __m256i source32 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
    const __m256i raised = _mm256_max_epu8(source32, _mm256_set1_epi8(8));
    const __m256i simpleLevels = _mm256_or_si256(_mm256_sub_epi8(raised, _mm256_set1_epi8(7)), _mm256_set1_epi8(15));
    const __m256i value = _mm256_xor_si256(_mm256_max_epu8(source32, Floor), _mm256_set1_epi8(-128));
    __m256i probe = _mm256_sub_epi8(_mm256_set1_epi32(static_cast<int>(0x8C0C0C0Cu)),
                                    _mm256_and_si256(_mm256_cmpgt_epi8(FirstPoint, value), _mm256_set1_epi8(8)));
    for (char step : {4, 2}) {
      const __m256i below = _mm256_cmpgt_epi8(_mm256_shuffle_epi8(Points, probe), value);
      probe = _mm256_add_epi8(_mm256_sub_epi8(probe, _mm256_and_si256(below, _mm256_set1_epi8(step))),
                              _mm256_set1_epi8(step / 2));
    }
    const __m256i code = _mm256_add_epi8(probe, _mm256_cmpgt_epi8(_mm256_shuffle_epi8(Points, probe), value));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(simple),
                        _mm256_and_si256(simpleLevels, _mm256_set1_epi32(0x00FFFFFF)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(smart), _mm256_shuffle_epi8(Levels, code));
  }

  __attribute__((target("avx2"))) void Round(const std::uint32_t* source, std::uint32_t* simple,
                                        std::uint32_t* smart, unsigned blocks) const {
    for (unsigned b = 0; b < blocks; ++b, source += Block, simple += Block, smart += Block)
      RoundBlock(source, simple, smart);
  }
};

// Sixteen pixels at once where the processor has AVX-512 VBMI: vpermi2b
// looks up 64 bytes in a 128-entry table in one step, so two of them give
// every channel value its smart level from the 256-entry table of the
// per-value rule (CodeOf's four probes and all). It earns its place: on
// an EPYC with AVX-512 the rounding bench gave 0.8-1.1 of the memory floor
// against AVX2's 1.4-2.1, which at times misses the goal of 2.
struct Avx512VbmiRounding {
  static constexpr unsigned Block = 16;
  static constexpr __mmask64 Channels = 0x7777777777777777;  // all bytes but the top one of each word
  __m512i Levels[4];                                         // SmartLevel of 0-63, 64-127, 128-191, 192-255

  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) explicit Avx512VbmiRounding(const CodeTables& tables) {
    const LevelTable levels = SmartLevels(tables);
    for (int i = 0; i < 4; ++i) Levels[i] = _mm512_loadu_si512(levels.data() + 64 * i);
  }

  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) void RoundBlock(const std::uint32_t* source, std::uint32_t* simple,
                                                                     std::uint32_t* smart) const {
    const __m512i value = _mm512_loadu_si512(source);
    const __m512i raised = _mm512_max_epu8(value, _mm512_set1_epi8(8));
    // (raised - 7 | 15) & channels in one three-way logic step.
    const __m512i simpleLevels = _mm512_ternarylogic_epi32(_mm512_sub_epi8(raised, _mm512_set1_epi8(7)),
                                                           _mm512_set1_epi8(15), _mm512_set1_epi32(0x00FFFFFF), 0xA8);
    const __m512i low = _mm512_permutex2var_epi8(Levels[0], value, Levels[1]);   // by the low 7 bits
    const __m512i high = _mm512_permutex2var_epi8(Levels[2], value, Levels[3]);
    const __m512i smartLevels = _mm512_mask_blend_epi8(_mm512_movepi8_mask(value), low, high);
    _mm512_storeu_si512(simple, simpleLevels);
    _mm512_storeu_si512(smart, _mm512_maskz_mov_epi8(Channels, smartLevels));
  }

  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Round(const std::uint32_t* source, std::uint32_t* simple,
                                        std::uint32_t* smart, unsigned blocks) const {
    for (unsigned b = 0; b < blocks; ++b, source += Block, simple += Block, smart += Block)
      RoundBlock(source, simple, smart);
  }
};

#endif

}  // namespace

bool RoundingPathAvailable(RoundingPath path) {
  switch (path) {
    case RoundingPath::Tables: return true;
#ifdef CURVEQUANT_SIMD_ROUNDING
    case RoundingPath::Ssse3: return __builtin_cpu_supports("ssse3");
    case RoundingPath::Avx2: return __builtin_cpu_supports("avx2");
    case RoundingPath::Avx512Vbmi:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
#else
    case RoundingPath::Ssse3:
    case RoundingPath::Avx2:
    case RoundingPath::Avx512Vbmi: return false;
#endif
  }
  return false;
}

void RoundColors(RoundingPath path, const CodeTables& tables, const PixelRows& original, const PixelRows& simple,
                 const PixelRows& smart) {
  if (!RoundingPathAvailable(path)) throw Exception("This processor cannot round colours that way");
  CheckResultRows(original, {simple, smart});
  switch (path) {
#ifdef CURVEQUANT_SIMD_ROUNDING
    case RoundingPath::Ssse3:
      return RoundRows(Ssse3Rounding(tables), original, simple, smart);
    case RoundingPath::Avx2:
      return RoundRows(Avx2Rounding(tables), original, simple, smart);
    case RoundingPath::Avx512Vbmi:
      return RoundRows(Avx512VbmiRounding(tables), original, simple, smart);
#endif
    default:
      return RoundRows(TableRounding(tables), original, simple, smart);
  }
}

void RoundColors(const CodeTables& tables, const PixelRows& original, const PixelRows& simple,
                 const PixelRows& smart) {
  static const RoundingPath fastest = [] {
    for (RoundingPath path : {RoundingPath::Avx512Vbmi, RoundingPath::Avx2, RoundingPath::Ssse3})
      if (RoundingPathAvailable(path)) return path;
    return RoundingPath::Tables;
  }();
  RoundColors(fastest, tables, original, simple, smart);
}

void RoundUniformly(const PixelRows& original, const PixelRows& uniform) {
  CheckResultRows(original, {uniform});
  const LevelWords levels(UniformLevels());
  for (int y = 0; y < original.Height; ++y) {
    const std::uint32_t* source = original.Row(y);
    std::uint32_t* target = uniform.Row(y);
    for (int x = 0; x < original.Width; ++x) target[x] = levels(source[x]);
  }
}
