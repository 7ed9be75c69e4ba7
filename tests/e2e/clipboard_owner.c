/* Puts an image (and, if given, a text) on the clipboard, as a screenshot
 * tool or an image viewer's Copy does, and keeps it there until killed.
 *
 *   clipboard-owner PNG [TEXT]
 *
 * The image is offered in every image format GTK writes (image/png first),
 * the text as UTF-8 text, and nothing as a file list. Prints "ready" once
 * the clipboard is ours. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

enum { IMAGE, TEXT };

static GdkPixbuf* image;
static const char* text;

static void on_get(GtkClipboard* clipboard, GtkSelectionData* data, guint info, gpointer unused) {
  (void)clipboard, (void)unused;
  if (info == IMAGE) {
    gtk_selection_data_set_pixbuf(data, image);
  } else {
    gtk_selection_data_set_text(data, text, -1);
  }
}

static void on_clear(GtkClipboard* clipboard, gpointer unused) { (void)clipboard, (void)unused; }

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: %s PNG [TEXT]\n", argv[0]);
    return 2;
  }
  GError* error = NULL;
  image = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!image) {
    fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  text = argc == 3 ? argv[2] : NULL;
  GtkTargetList* list = gtk_target_list_new(NULL, 0);
  gtk_target_list_add_image_targets(list, IMAGE, TRUE);
  if (text) gtk_target_list_add_text_targets(list, TEXT);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets, (guint)count, on_get, on_clear, NULL)) {
    fprintf(stderr, "the clipboard could not be taken\n");
    return 1;
  }
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
  printf("ready\n");
  fflush(stdout);
  gtk_main();
  return 0;
}
