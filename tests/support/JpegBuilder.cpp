#include "JpegBuilder.h"

#include <cstdio>
#include <cstdlib>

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
