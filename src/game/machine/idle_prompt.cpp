/*
 * Builds one text in its own group; showing and hiding switch the group's visibility and leave the
 * text as it was created.
 */
#include "game/machine/idle_prompt.h"

#include "platform/runtime.h"

namespace dn7::game {

IdlePrompt::IdlePrompt(platform::Runtime& runtime) : runtime_(runtime) {}

std::shared_ptr<platform::Group> IdlePrompt::initialize() {
  group_ = runtime_.display().newGroup(nullptr);
  group_->name = "idlePrompt";
  platform::Display::TextOptions o;
  o.text = kText;
  o.font = "BebasNeue";
  o.fontSize = 26;
  text_ = runtime_.display().newText(group_.get(), o);
  if (text_) {
    text_->x = kX;
    text_->y = kY;
    // Gold, like the cabinet's lettering.
    text_->fill = platform::Paint::vertical({1.0f, 0.945f, 0.69f, 1}, {0.965f, 0.635f, 0.102f, 1});
  }
  return group_;
}

void IdlePrompt::show() {
  // Before initialize there is no group, so the call is dropped, not remembered for later.
  if (group_) group_->isVisible = true;
}

void IdlePrompt::hide() {
  if (group_) group_->isVisible = false;
}

bool IdlePrompt::isShown() const { return group_ && group_->isVisible; }

}  // namespace dn7::game
