// The `analyticsListener` channel's handler: every "log" with an `eventName` goes on
// to the analytics client as "recordEvent" on `countlyListener`, with `key` = the
// event name, `count` = 1 and `segmentation` = the event's parameters (an empty record
// when there are none). A "log" without `eventName` records nothing.
#pragma once

#include "game/core/channels.h"

namespace dn7::game {

class AnalyticsListener {
 public:
  // Installs the handler; it stays until this object goes.
  explicit AnalyticsListener(platform::EventDispatcher& dispatcher);
  ~AnalyticsListener();
  AnalyticsListener(const AnalyticsListener&) = delete;
  AnalyticsListener& operator=(const AnalyticsListener&) = delete;

 private:
  platform::EventDispatcher& dispatcher_;
};

// Sends "log" on analyticsListener.
void logEvent(platform::EventDispatcher& dispatcher, const std::string& eventName,
              std::optional<channels::Segmentation> eventParams = std::nullopt);

}  // namespace dn7::game
