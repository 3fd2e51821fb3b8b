#include "platform/dispatcher.h"

namespace dn7::platform {

void EventDispatcher::setHandler(const std::string& name, Handler handler) {
  if (handler) {
    handlers_[name] = std::move(handler);
  } else {
    handlers_.erase(name);
  }
}

void EventDispatcher::removeHandler(const std::string& name) { handlers_.erase(name); }

bool EventDispatcher::hasHandler(const std::string& name) const { return handlers_.count(name) > 0; }

std::any EventDispatcher::send(const std::string& name, const std::any& event) {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return {};
  // A copy: the handler may replace or remove itself while it runs.
  Handler handler = it->second;
  return handler(event);
}

}  // namespace dn7::platform
