/* Writes the JPEG variants Pillow cannot: restart markers, arithmetic
 * coding, YCCK and untransformed RGB. Run by make_codecs.py:
 *   make_jpegs KIND IN.ppm OUT.jpg
 * KIND: restart, arithmetic, arithmetic-progressive, ycck, rgb,
 * cmyk-without-adobe (inks as amounts, 0 none, and no Adobe marker), and
 * progressive-unrefined (a progression that never sends the coefficients'
 * last bits, as a decoder stopped early sees it: the decoder then smooths
 * the blocks). Run by make_parts.py too. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

static unsigned char* read_ppm(const char* name, int* width, int* height) {
  FILE* f = fopen(name, "rb");
  int max = 0;
  if (!f || fscanf(f, "P6 %d %d %d", width, height, &max) != 3 || max != 255) exit(2);
  fgetc(f);
  size_t n = (size_t)*width * *height * 3;
  unsigned char* rgb = malloc(n);
  if (!rgb || fread(rgb, 1, n, f) != n) exit(2);
  fclose(f);
  return rgb;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const char* kind = argv[1];
  int width, height;
  unsigned char* rgb = read_ppm(argv[2], &width, &height);
  int plain = strcmp(kind, "cmyk-without-adobe") == 0;
  int cmyk = strcmp(kind, "ycck") == 0 || plain;
  struct jpeg_compress_struct c;
  struct jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  FILE* out = fopen(argv[3], "wb");
  if (!out) return 2;
  jpeg_stdio_dest(&c, out);
  c.image_width = width;
  c.image_height = height;
  c.input_components = cmyk ? 4 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  if (strcmp(kind, "restart") == 0) c.restart_interval = 1;
  if (strncmp(kind, "arithmetic", 10) == 0) c.arith_code = TRUE;
  if (strcmp(kind, "arithmetic-progressive") == 0) jpeg_simple_progression(&c);
  static jpeg_scan_info unrefined[] = {
      {3, {0, 1, 2}, 0, 0, 0, 1}, {1, {0}, 1, 63, 0, 2}, {1, {1}, 1, 63, 0, 1}, {1, {2}, 1, 63, 0, 1}};
  if (strcmp(kind, "progressive-unrefined") == 0) {
    c.scan_info = unrefined;
    c.num_scans = 4;
  }
  if (cmyk) jpeg_set_colorspace(&c, JCS_YCCK);
  if (strcmp(kind, "rgb") == 0) jpeg_set_colorspace(&c, JCS_RGB);
  if (plain) {
    jpeg_set_colorspace(&c, JCS_CMYK);
    c.write_Adobe_marker = FALSE;
  }
  jpeg_start_compress(&c, TRUE);
  unsigned char* row = malloc((size_t)width * 4);
  while (c.next_scanline < c.image_height) {
    const unsigned char* in = rgb + (size_t)c.next_scanline * width * 3;
    if (cmyk) {
      /* Adobe's inverted inks, as Photoshop stores them: the darkest
       * channel goes to black. */
      for (int x = 0; x < width; ++x) {
        int r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
        int k = r > g ? (r > b ? r : b) : (g > b ? g : b);
        row[4 * x] = (unsigned char)(k ? r * 255 / k : 0);
        row[4 * x + 1] = (unsigned char)(k ? g * 255 / k : 0);
        row[4 * x + 2] = (unsigned char)(k ? b * 255 / k : 0);
        row[4 * x + 3] = (unsigned char)k;
        if (plain)
          for (int i = 0; i < 4; ++i) row[4 * x + i] = (unsigned char)(255 - row[4 * x + i]);
      }
    } else {
      memcpy(row, in, (size_t)width * 3);
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  fclose(out);
  free(row);
  free(rgb);
  return 0;
}
