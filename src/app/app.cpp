// app/app.cpp
#include "app/app.h"

#include <memory>

#include "app/app_state.h"

namespace dravolint::app {

App::App(AppConfig config) : state_(std::make_unique<State>(config)) {}
App::~App() {
  // The flag is raised before the members are destroyed, so a crash upload can stop before its
  // next record.
  state_->stopping.store(true);
}

std::unique_ptr<App> make_app(AppConfig config) {
  return std::make_unique<App>(config);
}

}  // namespace dravolint::app
