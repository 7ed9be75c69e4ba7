/* A window to drag a link from, as a browser's address bar or a file manager
 * offers one: a URI list, a Netscape URL and plain text. The tests drag from
 * it with xdotool (a real XDND drag).
 *
 *   drag-source TITLE LINK X Y
 *
 * The window, 200 x 100 with its top left corner at (X, Y), is titled TITLE; each
 * drag from it carries LINK. LINK may be several addresses, one a line: the
 * URI list then names each (as a file manager names the files it drags), and
 * the text is LINK as it is. It prints "ready" once mapped, and each finished
 * drag as "drag-end". */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { URI_LIST, NETSCAPE_URL, TEXT };

static const char* link_text;

static void on_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data,
                        guint info, guint time, gpointer unused) {
  (void)widget, (void)context, (void)time, (void)unused;
  if (info == URI_LIST) {
    gchar** uris = g_strsplit(link_text, "\n", -1);
    gtk_selection_data_set_uris(data, uris);
    g_strfreev(uris);
  } else if (info == NETSCAPE_URL) {
    gchar* text = g_strconcat(link_text, "\n", "a link", NULL);
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar*)text,
                           (gint)strlen(text));
    g_free(text);
  } else {
    gtk_selection_data_set_text(data, link_text, -1);
  }
}

static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer unused) {
  (void)widget, (void)context, (void)unused;
  printf("drag-end\n");
  fflush(stdout);
}

static gboolean on_mapped(GtkWidget* widget, GdkEvent* event, gpointer unused) {
  (void)widget, (void)event, (void)unused;
  printf("ready\n");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 5) {
    fprintf(stderr, "usage: %s TITLE LINK X Y\n", argv[0]);
    return 2;
  }
  link_text = argv[2];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[1]);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[3]), atoi(argv[4]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry targets[] = {{(gchar*)"text/uri-list", 0, URI_LIST},
                              {(gchar*)"_NETSCAPE_URL", 0, NETSCAPE_URL},
                              {(gchar*)"text/plain;charset=utf-8", 0, TEXT},
                              {(gchar*)"UTF8_STRING", 0, TEXT},
                              {(gchar*)"text/plain", 0, TEXT}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, G_N_ELEMENTS(targets),
                      GDK_ACTION_COPY | GDK_ACTION_LINK);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
