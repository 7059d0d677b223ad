// shell/tray.cpp
#include "shell/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <utility>

#include "platform/fs.h"
#include "platform/glib_ptr.h"
#include "shell/callback_guard.h"
#include "shell/context.h"

namespace dravolint::shell {
namespace {

// Name of the PNG written into `icon_dir` and the icon name handed to
// `app_indicator_new_with_path` when no installed theme icon exists.
constexpr const char* kIconName = "dravolint-tray";

// Signal data for one menu entry: it points at `Impl::on_menu` rather than copying it, so it is
// valid only while `Impl` lives.
struct MenuItemData {
  std::function<void(std::string_view)>* on_menu;
  const char* id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<MenuItemData*>(data);
  guard_callback("the tray menu", [&] { (*item->on_menu)(item->id); });
}

}  // namespace

// The menu signals receive addresses of `show_data` and `quit_data` inside this heap object, so it
// must outlive the menu and indicator.
struct AyatanaTray::Impl {
  std::function<void(std::string_view)> on_menu;
  platform::GlibPtr<AppIndicator> indicator;
  platform::GlibPtr<GtkWidget> menu;  // held by its own reference, taken with ref_sink
  MenuItemData show_data{&on_menu, kTrayShowId.data()};
  MenuItemData quit_data{&on_menu, kTrayQuitId.data()};
  bool visible = false;
};

AyatanaTray::AyatanaTray(const IconRgba& icon, const std::string& icon_dir,
                         std::function<void(std::string_view)> on_menu)
    : impl_(std::make_unique<Impl>()) {
  impl_->on_menu = std::move(on_menu);
  // An installed program finds its own icon in the theme under the application id, the name
  // its desktop entry gives; run from the build folder, it draws one into the data folder.
  const std::string app_icon(kIdentifier);
  // Checked first: when the theme has the icon, nothing is written to disk.
  const bool installed = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), app_icon.c_str());
  bool have_icon = false;
  if (!installed && !icon_dir.empty() && platform::make_data_folder(icon_dir).ok()) {
    // Pixels are RGBA, 8 bits per channel, each row `kIconSize * 4` bytes; there is no destroy
    // function, so `icon` must stay alive while this local pixbuf does.
    platform::GlibPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB,
                                                                 TRUE, 8, kIconSize, kIconSize,
                                                                 kIconSize * 4, nullptr, nullptr));
    const std::string file = icon_dir + "/" + kIconName + ".png";
    // `have_icon` stays false if the save fails, which drops the indicator to the generic icon
    // below.
    have_icon = gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", nullptr, nullptr);
  }
  // Icon source in order: the installed theme icon, else the PNG just written into `icon_dir`,
  // else the stock `application-x-executable`.
  impl_->indicator.reset(
      installed ? app_indicator_new("dravolint", app_icon.c_str(),
                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
      : have_icon
          ? app_indicator_new_with_path("dravolint", kIconName,
                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir.c_str())
          : app_indicator_new("dravolint", "application-x-executable",
                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  app_indicator_set_title(impl_->indicator.get(), std::string(kTrayTooltip).c_str());

  // The sink turns the menu's floating reference into the one `GlibPtr` holds, so `reset` can
  // release it later.
  impl_->menu.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  GtkWidget* show = gtk_menu_item_new_with_label(std::string(kTrayShowText).c_str());
  GtkWidget* quit = gtk_menu_item_new_with_label(std::string(kTrayQuitText).c_str());
  g_signal_connect(show, "activate", G_CALLBACK(on_item_activate), &impl_->show_data);
  g_signal_connect(quit, "activate", G_CALLBACK(on_item_activate), &impl_->quit_data);
  gtk_menu_shell_append(GTK_MENU_SHELL(impl_->menu.get()), show);
  gtk_menu_shell_append(GTK_MENU_SHELL(impl_->menu.get()), quit);
  gtk_widget_show_all(impl_->menu.get());
  app_indicator_set_menu(impl_->indicator.get(), GTK_MENU(impl_->menu.get()));
  // A middle click activates "Show" directly, since a left click only opens the menu.
  app_indicator_set_secondary_activate_target(impl_->indicator.get(), show);
  // The tray starts hidden; `set_visible(true)` makes it active.
  app_indicator_set_status(impl_->indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
}

AyatanaTray::~AyatanaTray() {
  // Set passive before release so the host drops the icon, and release the indicator before the
  // menu it refers to.
  if (impl_->indicator != nullptr) {
    app_indicator_set_status(impl_->indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
    impl_->indicator.reset();  // the indicator goes first, as it holds the menu
  }
  if (impl_->menu != nullptr) {
    gtk_widget_destroy(impl_->menu.get());
    impl_->menu.reset();
  }
}

void AyatanaTray::set_visible(bool visible) {
  impl_->visible = visible;
  app_indicator_set_status(impl_->indicator.get(),
                           visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
}

// A shown tray needs both the requested visibility and a connected tray host; with no host,
// `is_shown` is false even after `set_visible(true)`.
bool AyatanaTray::is_shown() const {
  if (!impl_->visible) return false;
  gboolean connected = FALSE;
  g_object_get(impl_->indicator.get(), "connected", &connected, nullptr);
  return connected == TRUE;
}

}  // namespace dravolint::shell
