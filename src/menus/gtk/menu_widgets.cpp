#include "menus/gtk/menu_widgets.hpp"

#include "gtk/main_thread.hpp"
#include "menus/menu_mnemonic.hpp"

namespace quorvane::host {
namespace {

// What one item widget's "activate" needs; freed with the connection.
struct ActivateData {
  bool* updating;
  std::weak_ptr<MenuItemResource> node;
};

// Shows the accelerator next to the text; the key itself is matched by the
// window (window_menus.hpp), so nothing is registered with GTK here.
void show_accelerator(GtkWidget* label, const std::optional<Accelerator>& accelerator) {
  if (!label || !GTK_IS_ACCEL_LABEL(label)) return;
  if (!accelerator) return gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), 0, GdkModifierType{});
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), gdk_keyval_from_name(accelerator->key.c_str()),
                            gdk_modifiers(accelerator->modifiers));
}

// A 16-pixel menu icon from the page's straight RGBA pixels.
void show_icon(GtkWidget* image, const std::shared_ptr<const ImageResource>& icon) {
  if (!image) return;
  if (!icon || icon->width <= 0 || icon->height <= 0) {
    return gtk_image_clear(GTK_IMAGE(image));
  }
  const GPtr<GBytes> bytes(g_bytes_new(icon->rgba.data(), icon->rgba.size()));
  const auto full = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height, icon->width * 4));
  const int size = 16;
  const auto shown = icon->width == size && icon->height == size
                         ? full
                         : GRef<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(full.get(), size, size,
                                                                          GDK_INTERP_BILINEAR));
  gtk_image_set_from_pixbuf(GTK_IMAGE(image), shown.get());
}

// An open menu keeps the size it popped up with, and placing it again keeps
// that size too. Once GTK has measured the new contents (after its resize
// pass, hence the low priority), the menu's window takes the size they want
// (a longer text is not cut off), and then the menu is placed again for that
// size, as it would be if it had opened so.
void fit_soon(GtkWidget* menu) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        GtkWidget* held = GTK_WIDGET(data);
        GtkWidget* toplevel = gtk_widget_get_toplevel(held);
        GdkWindow* window = gtk_widget_get_window(toplevel);
        if (!gtk_widget_get_mapped(held) || !window) return G_SOURCE_REMOVE;
        GtkRequisition wanted{};
        gtk_widget_get_preferred_size(toplevel, nullptr, &wanted);
        gdk_window_resize(window, wanted.width, wanted.height);
        gtk_widget_queue_resize(toplevel);
        gtk_menu_reposition(GTK_MENU(held));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(menu), g_object_unref);
}

void show_text(GtkWidget* label, const std::string& text) {
  gtk_label_set_text_with_mnemonic(GTK_LABEL(label), underscore_mnemonic(text).c_str());
}

}  // namespace

GdkModifierType gdk_modifiers(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & Accelerator::ctrl) mask |= GDK_CONTROL_MASK;
  if (modifiers & Accelerator::shift) mask |= GDK_SHIFT_MASK;
  if (modifiers & Accelerator::alt) mask |= GDK_MOD1_MASK;
  if (modifiers & Accelerator::super) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

MenuWidgets::MenuWidgets(const std::shared_ptr<MenuItemResource>& top, Shape shape,
                         std::function<void()> gone)
    : top_(top),
      top_raw_(top.get()),
      shell_(GRef<GtkWidget>::adopt(GTK_WIDGET(
          g_object_ref_sink(shape == Shape::bar ? gtk_menu_bar_new() : gtk_menu_new())))),
      gone_(std::move(gone)) {
  subscription_ = top->subscribe([this](const MenuChange& change) { changed(change); });
  build(GTK_MENU_SHELL(shell_.get()), *top);
}

MenuWidgets::~MenuWidgets() {
  *alive_ = false;
  subscription_.reset();
  gtk_widget_destroy(shell_.get());
}

void MenuWidgets::changed(const MenuChange& change) {
  if (change.what == MenuChange::What::gone) {
    // Told from the top's destructor, maybe inside one of our own signal
    // handlers: the owner lets go on the next turn.
    auto alive = alive_;
    run_soon([this, alive] {
      if (*alive && gone_) gone_();
    });
    return;
  }
  if (change.what == MenuChange::What::items) return rebuild_soon();
  update(change.node, change.what);
}

void MenuWidgets::rebuild_soon() {
  if (rebuild_queued_) return;
  rebuild_queued_ = true;
  auto alive = alive_;
  // Not now: the change may come from an item's own "activate".
  run_soon([this, alive] {
    if (!*alive) return;
    rebuild_queued_ = false;
    rebuild();
  });
}

void MenuWidgets::rebuild() {
  auto top = top_.lock();
  if (!top) return;
  shown_.clear();
  const GPtr<GList> children(gtk_container_get_children(GTK_CONTAINER(shell_.get())));
  for (GList* child = children.get(); child; child = child->next) {
    gtk_widget_destroy(GTK_WIDGET(child->data));
  }
  build(GTK_MENU_SHELL(shell_.get()), *top);
  gtk_widget_show_all(shell_.get());
}

void MenuWidgets::build(GtkMenuShell* shell, const MenuItemResource& holder) {
  for (const auto& node : holder.items()) {
    gtk_menu_shell_append(shell, make_item(node));
  }
}

GtkWidget* MenuWidgets::make_item(const std::shared_ptr<MenuItemResource>& node) {
  if (node->is_separator()) {
    GtkWidget* separator = gtk_separator_menu_item_new();
    shown_.emplace(node.get(), Shown{separator, nullptr, nullptr});
    return separator;
  }
  GtkWidget* item = nullptr;
  GtkWidget* image = nullptr;
  GtkWidget* label = gtk_accel_label_new("");
  show_text(label, node->text());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  if (node->menu_kind() == MenuKind::check) {
    item = gtk_check_menu_item_new();
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked());
  } else {
    item = gtk_menu_item_new();
  }
  if (node->menu_kind() == MenuKind::icon) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    image = gtk_image_new();
    gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    show_icon(image, node->icon());
  } else {
    gtk_container_add(GTK_CONTAINER(item), label);
  }
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  // The access key activates the item, wherever its label sits in it.
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), item);
  show_accelerator(label, node->accelerator());
  gtk_widget_set_sensitive(item, node->enabled());
  if (node->menu_kind() == MenuKind::submenu) {
    GtkWidget* submenu = gtk_menu_new();
    build(GTK_MENU_SHELL(submenu), *node);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
  } else {
    g_signal_connect_data(
        item, "activate", G_CALLBACK(on_activate), new ActivateData{&updating_, node},
        [](gpointer data, GClosure*) { delete static_cast<ActivateData*>(data); }, GConnectFlags{});
  }
  shown_.emplace(node.get(), Shown{item, label, image});
  return item;
}

void MenuWidgets::update(const MenuItemResource& node, MenuChange::What what) {
  const auto [first, last] = shown_.equal_range(&node);
  for (auto it = first; it != last; ++it) {
    const Shown& shown = it->second;
    switch (what) {
      case MenuChange::What::text:
        if (shown.label) show_text(shown.label, node.text());
        break;
      case MenuChange::What::enabled:
        gtk_widget_set_sensitive(shown.item, node.enabled());
        break;
      case MenuChange::What::checked:
        if (GTK_IS_CHECK_MENU_ITEM(shown.item)) {
          // Setting the mark emits "activate": that one is ours, not a click.
          updating_ = true;
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(shown.item), node.checked());
          updating_ = false;
        }
        break;
      case MenuChange::What::accelerator:
        show_accelerator(shown.label, node.accelerator());
        break;
      case MenuChange::What::icon:
        show_icon(shown.image, node.icon());
        break;
      case MenuChange::What::items:
      case MenuChange::What::gone:
        break;
    }
    GtkWidget* holder = gtk_widget_get_parent(shown.item);
    if (holder && GTK_IS_MENU(holder) && gtk_widget_get_mapped(holder)) fit_soon(holder);
  }
}

void MenuWidgets::on_activate(GtkMenuItem*, gpointer data) noexcept {
  auto* activate = static_cast<ActivateData*>(data);
  if (*activate->updating) return;
  auto node = activate->node.lock();
  if (!node) return;
  try {
    // GTK has toggled its own check mark already; the tree toggles the item
    // and sets the mark to match. Nothing of ours is touched after this:
    // the page may close the menu from here.
    node->activate();
  } catch (...) {
  }
}

}  // namespace quorvane::host
