/*
 * Forwards log messages from the analytics channel to the client channel as record events.
 * Dispatch is synchronous, so the client handler's result travels back through the lambda to the
 * sender of the log; logEvent discards it.
 */
#include "game/core/analytics_listener.h"

namespace dn7::game {

AnalyticsListener::AnalyticsListener(platform::EventDispatcher& dispatcher) : dispatcher_(dispatcher) {
  channels::listen<channels::AnalyticsListener>(
      dispatcher_, [this](const channels::Message<channels::AnalyticsListener>& message) -> std::any {
        const auto& log = std::get<channels::analytics::Log>(message);
        if (!log.eventName) return {};
        channels::countly::RecordEvent record;
        record.params.key = *log.eventName;
        record.params.count = 1;
        record.params.segmentation = log.eventParams.value_or(channels::Segmentation{});
        return channels::send(dispatcher_, std::move(record));
      });
}

// The handler captured `this`, so it must leave the dispatcher before the object dies; the
// dispatcher has to outlive the object.
AnalyticsListener::~AnalyticsListener() { channels::unlisten<channels::AnalyticsListener>(dispatcher_); }

void logEvent(platform::EventDispatcher& dispatcher, const std::string& eventName,
              std::optional<channels::Segmentation> eventParams) {
  channels::send(dispatcher, channels::analytics::Log{eventName, std::move(eventParams)});
}

}  // namespace dn7::game
