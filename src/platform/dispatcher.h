// Named app-wide events: one handler per name, delivered synchronously; a send returns
// the handler's result, and a send with no handler does nothing and returns nothing.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>

namespace dn7::platform {

class EventDispatcher {
 public:
  using Handler = std::function<std::any(const std::any& event)>;
  // Replaces any earlier handler of the name.
  void setHandler(const std::string& name, Handler handler);
  void removeHandler(const std::string& name);
  bool hasHandler(const std::string& name) const;
  // Nested sends from inside a handler complete before the outer send returns.
  std::any send(const std::string& name, const std::any& event);

 private:
  std::map<std::string, Handler> handlers_;
};

}  // namespace dn7::platform
