#include "JpegBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <jpeglib.h>  // after <cstdio>, which it needs

std::vector<std::uint8_t> EncodeJpeg(const JpegSettings& s, const JpegRowSource& rowSource) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(s.Width);
  cinfo.image_height = static_cast<JDIMENSION>(s.Height);
  cinfo.input_components = s.Components;
  cinfo.in_color_space = s.Components == 1 ? JCS_GRAYSCALE : s.Components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  if (s.Components == 4) {
    jpeg_set_colorspace(&cinfo, JCS_YCCK);  // with the Adobe marker
    cinfo.comp_info[3].h_samp_factor = s.KH;
    cinfo.comp_info[3].v_samp_factor = s.KV;
  }
  jpeg_set_quality(&cinfo, s.Quality, TRUE);
  cinfo.comp_info[0].h_samp_factor = s.H;
  cinfo.comp_info[0].v_samp_factor = s.V;
  cinfo.arith_code = s.Arithmetic ? TRUE : FALSE;
  cinfo.restart_in_rows = s.RestartRows;
  if (s.Progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(s.Width) * static_cast<std::size_t>(s.Components));
  for (int y = 0; y < s.Height; ++y) {
    rowSource(y, row);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// The probability estimation of the arithmetic coder as libjpeg keeps it:
// Qe in the high bits, then the next state after a more probable symbol,
// then the next after a less probable one with the switch of the more
// probable symbol in bit 7.
extern "C" const long jpeg_aritab[];  // libjpeg-turbo's JLONG: a long

namespace {

// The arithmetic encoder of the JPEG standard (Annex D), as libjpeg's: a
// carry goes into the bytes already written; at the end the shortest value
// in the interval, no trailing zero bytes (a decoder reads zeros past the
// data), and a zero byte stuffed after every 0xFF.
class ArithmeticEncoder {
public:
  void Encode(std::uint8_t& state, int bit) {
    const int sv = state;
    long qe = jpeg_aritab[sv & 0x7F];
    const int nextLps = static_cast<int>(qe & 0xFF);
    const int nextMps = static_cast<int>(qe >> 8 & 0xFF);
    qe >>= 16;
    A -= qe;
    if (bit != sv >> 7) {
      if (A >= qe) {
        C += A;
        A = qe;
      }
      state = static_cast<std::uint8_t>((sv & 0x80) ^ nextLps);
    } else {
      if (A >= 0x8000) return;
      if (A < qe) {
        C += A;
        A = qe;
      }
      state = static_cast<std::uint8_t>((sv & 0x80) ^ nextMps);
    }
    do {
      A <<= 1;
      C <<= 1;
      if (--Ct == 0) ByteOut();
    } while (A < 0x8000);
  }

  std::vector<std::uint8_t> Finish() {
    const long mostZeros = (A - 1 + C) & 0xFFFF0000L;
    C = mostZeros < C ? mostZeros + 0x8000 : mostZeros;
    C <<= Ct;
    if (C & 0xF8000000L) Carry();
    Bytes.push_back(static_cast<std::uint8_t>(C >> 19));
    Bytes.push_back(static_cast<std::uint8_t>(C >> 11));
    while (!Bytes.empty() && Bytes.back() == 0) Bytes.pop_back();
    std::vector<std::uint8_t> stuffed;
    for (std::uint8_t byte : Bytes) {
      stuffed.push_back(byte);
      if (byte == 0xFF) stuffed.push_back(0);
    }
    return stuffed;
  }

private:
  void ByteOut() {
    if (C >> 19 > 0xFF) Carry();
    Bytes.push_back(static_cast<std::uint8_t>(C >> 19));
    C &= 0x7FFFF;
    Ct += 8;
  }

  void Carry() {
    for (auto byte = Bytes.rbegin(); byte != Bytes.rend() && ++*byte == 0; ++byte) {
    }
  }

  long A = 0x10000, C = 0;
  int Ct = 11;
  std::vector<std::uint8_t> Bytes;
};

}  // namespace

std::vector<std::uint8_t> FlatArithmeticJpeg(int width, int height) {
  const auto hi = [](int v) { return static_cast<std::uint8_t>(v >> 8); };
  const auto lo = [](int v) { return static_cast<std::uint8_t>(v); };
  // Statistics bins of the default conditioning: a DC difference of 0 keeps
  // the first bin in use; every block ends at once (end of block at k = 1).
  std::uint8_t dc[64] = {}, ac[256] = {};
  ArithmeticEncoder encoder;
  const long long blocks = 1LL * ((width + 7) / 8) * ((height + 7) / 8);
  for (long long block = 1; block < blocks; ++block) {
    encoder.Encode(dc[0], 0);
    encoder.Encode(ac[0], 1);
  }
  encoder.Encode(dc[0], 1);  // a difference of +1: not zero, positive, magnitude category 0
  encoder.Encode(dc[1], 0);
  encoder.Encode(dc[2], 0);
  encoder.Encode(ac[0], 1);
  const std::vector<std::uint8_t> data = encoder.Finish();

  const std::uint8_t start[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};  // start, 8-bit table 0
  const std::uint8_t frameAndScan[] = {
      0xFF, 0xC9, 0x00, 0x0B, 8, hi(height), lo(height), hi(width), lo(width), 1, 1, 0x11, 0,  // one component
      0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, 63, 0};  // its DC and AC conditioning 0, the whole spectrum
  const std::uint8_t end[] = {0xFF, 0xD9};
  std::vector<std::uint8_t> file(std::size(start) + 64 + std::size(frameAndScan) + data.size() + std::size(end), 16);
  auto out = std::copy(std::begin(start), std::end(start), file.begin()) + 64;  // every step 16
  out = std::copy(std::begin(frameAndScan), std::end(frameAndScan), out);
  out = std::copy(data.begin(), data.end(), out);
  std::copy(std::begin(end), std::end(end), out);
  return file;
}
