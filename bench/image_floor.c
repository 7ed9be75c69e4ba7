// The floor for the image figures: the toolkit image library's own decode of
// a PNG, as a plain program does it (the file's bytes read first, untimed,
// then one loader fed them in one piece), timed in process.
//   quorvane-bench-image make FILE SIDE   writes a SIDE × SIDE RGBA PNG: smooth
//       gradients with one bit of noise, so the decoder has real work
//   quorvane-bench-image decode FILE RUNS   prints {"ms": [..], "width": .., "height": ..}
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int make(const char* path, int side) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guint32 seed = 14;
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      guchar* p = pixels + (size_t)y * stride + (size_t)x * 4;
      p[0] = (guchar)((x * 255 / side) ^ (seed & 1));
      p[1] = (guchar)(y * 255 / side);
      p[2] = (guchar)((x + y) * 127 / side);
      p[3] = 255;
    }
  }
  GError* error = NULL;
  const gboolean saved = gdk_pixbuf_save(pixbuf, path, "png", &error, NULL);
  g_object_unref(pixbuf);
  if (!saved) {
    fprintf(stderr, "make: %s\n", error->message);
    return 1;
  }
  return 0;
}

static int decode(const char* path, int runs) {
  gchar* data = NULL;
  gsize size = 0;
  GError* error = NULL;
  if (!g_file_get_contents(path, &data, &size, &error)) {
    fprintf(stderr, "decode: %s\n", error->message);
    return 1;
  }
  int width = 0, height = 0;
  printf("{\"ms\": [");
  for (int run = 0; run < runs; run++) {
    const double start = now_ms();
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (!gdk_pixbuf_loader_write(loader, (const guchar*)data, size, &error) ||
        !gdk_pixbuf_loader_close(loader, &error)) {
      fprintf(stderr, "decode: %s\n", error->message);
      return 1;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    width = gdk_pixbuf_get_width(pixbuf);
    height = gdk_pixbuf_get_height(pixbuf);
    g_object_unref(loader);
    printf("%s%.1f", run ? ", " : "", now_ms() - start);
  }
  printf("], \"width\": %d, \"height\": %d}\n", width, height);
  g_free(data);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "make") == 0) return make(argv[2], atoi(argv[3]));
  if (argc == 4 && strcmp(argv[1], "decode") == 0) return decode(argv[2], atoi(argv[3]));
  fprintf(stderr, "usage: %s make FILE SIDE | decode FILE RUNS\n", argv[0]);
  return 2;
}
