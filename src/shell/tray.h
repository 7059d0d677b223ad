// shell/tray.h: the tray icon through Ayatana AppIndicator.
//
// An AppIndicator opens its menu on a left click (there is no click event to show the
// window on), so "Show Dravolint" is the menu's first entry; a middle click also shows it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/behaviour.h"
#include "shell/context.h"

namespace dravolint::shell {

class AyatanaTray final : public TrayIcon {
 public:
  // `icon_dir`: a private folder where the icon image is written for the tray host to
  // read (the host loads icons by name from a folder); may be empty.
  AyatanaTray(const IconRgba& icon, const std::string& icon_dir,
              std::function<void(std::string_view)> on_menu);
  ~AyatanaTray() override;
  AyatanaTray(const AyatanaTray&) = delete;
  AyatanaTray& operator=(const AyatanaTray&) = delete;

  void set_visible(bool visible) override;
  bool is_shown() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dravolint::shell
