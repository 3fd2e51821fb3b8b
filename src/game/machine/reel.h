// One reel strip of the machine: three icons on display in a column, a hidden pool of
// the other icons and a lit picture for every icon. It has no clock of its own: the
// reels manager drives it every frame with the elapsed seconds (updatePosition while it
// spins, nudge while it nudges, updateBlink while a payout blinks).
//
// Screen y grows downwards. Y0 is the centre of the top row, H the step between rows,
// so the rows are centred at Y0, Y0 + H (the payline) and Y0 + 2H.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/runtime.h"
#include "slot/machine_data.h"
#include "slot/random_source.h"
#include "slot/spin_result.h"

namespace dn7::game {

// Where the icons come from: the items image sheet and its frame look-up by name
// ("item7", "item7lit"). A name without a frame leaves that picture out.
struct ReelPictures {
  std::shared_ptr<const platform::ImageSheet> sheet;
  std::function<std::optional<int>(const std::string& name)> frameIndex;
};

// The column a reel lands on: symbol ids of rows 1 (bottom), 2 (payline) and 3 (top).
using ReelColumn = slot::Column;

class Reel {
 public:
  // Half the height of the 75-unit icon pictures; the same for every icon.
  static constexpr double kIconHalfHeight = 37.5;

  // One strip for one entry of the reel definition; `random` draws the first display
  // and the icons fed in while spinning.
  Reel(platform::Runtime& runtime, const slot::ReelData& reelData, const slot::SpinAnimation& spinAnimation,
       ReelPictures pictures, slot::RandomSource& random);

  // Builds every picture this reel will ever show and the first display; returns the
  // reel's group (insert it where the reels belong).
  std::shared_ptr<platform::Group> initialize();

  // Called with the reel number when the reel lands (before its bounce has run).
  void setStopEventListener(std::function<void(int index)> eventHandler);

  // Starts a spin that lands on `column`, half a row short when `undisplaced` is set.
  // The column is read, not copied: it must outlive the spin and its later blinking,
  // and a change the caller makes to it (an up nudge puts row 1 on row 2) is seen here.
  void startColumnSpin(const ReelColumn& column, bool undisplaced);
  // One frame of spinning: `deltaTime` in seconds, `speed` in units per second.
  void updatePosition(double deltaTime, double speed);
  // Requests the landing; `index` is the reel number passed to the stop listener.
  // Only the first request of a spin counts.
  void stopSpin(int index);

  // Half-row nudges after a half-row-short landing; `f` is called once the icons sit
  // on the rows. Without a callback no nudge starts.
  void nudgeUp(std::function<void()> f);
  void nudgeDown(std::function<void()> f);
  // One frame of a running nudge; the manager passes 7500, which moves the strip at
  // 250 units per second down and 187.5 up.
  void nudge(double deltaTime, double speed);

  // Shows the lit picture of the payline symbol on the payline (true) or the plain
  // middle icon (false).
  void flashIcon(bool shouldHighlight);
  void blink(bool shouldBlink);
  // One frame of blinking; `totalTime` is the payout's length in milliseconds.
  void updateBlink(double deltaTime, double totalTime);

  bool spinning() const { return spinning_; }
  bool calledStop() const { return calledStop_; }
  bool isNudge() const { return isNudge_; }
  bool blinking() const { return blinking_; }
  void setBlinking(bool value) { blinking_ = value; }

  // Read access for the manager, the preview and tests.
  const std::shared_ptr<platform::Group>& groupView() const { return groupView_; }
  // The three icons on display, top slot first (an entry is null when its picture
  // could not be created).
  const std::array<std::shared_ptr<platform::Image>, 3>& currentItems() const { return currentItems_; }
  std::shared_ptr<platform::Image> item(int id) const;
  std::shared_ptr<platform::Image> litItem(int id) const;
  std::size_t hiddenCount() const { return hiddenItems_.size(); }
  double centreX() const { return x_; }
  double rowStep() const { return h_; }
  double topRowY() const { return y0_; }

 private:
  using ImageRef = std::shared_ptr<platform::Image>;
  ImageRef newPicture(const std::string& name, bool visible);
  ImageRef newIcon(int id, bool visible);
  ImageRef resultPicture(int id);
  // Every icon picture of `id` this reel made: its `items` picture, a spare and one
  // more for each repeat of the id in the first display.
  const std::vector<ImageRef>& picturesOf(int id) const;
  void placeSlots(double topY);
  void land();
  void endNudge();
  ImageRef paylineLit() const;
  static double flipScale(double f);

  platform::Runtime& runtime_;
  slot::ReelData reelData_;
  slot::SpinAnimation spinAnimation_;
  ReelPictures pictures_;
  slot::RandomSource& random_;
  std::function<void(int)> stopListener_;

  double x_ = 0;   // centre line of the column
  double y0_ = 0;  // centre of the top row
  double h_ = 0;   // step between rows

  std::shared_ptr<platform::Group> groupView_;
  std::array<ImageRef, 3> currentItems_{};
  std::vector<ImageRef> hiddenItems_;
  std::map<int, ImageRef> items_;
  std::map<int, std::vector<ImageRef>> icons_;  // every icon picture of each id
  std::map<int, ImageRef> litItems_;

  const ReelColumn* result_ = nullptr;
  bool undisplaced_ = false;
  bool spinning_ = false;
  bool calledStop_ = false;
  int lastCount_ = 1;
  int index_ = 0;
  bool isNudge_ = false;
  bool isNudgeUp_ = false;
  bool isNudgeDown_ = false;
  std::function<void()> f_;
  bool blinking_ = false;
  double cumulBlinkTime_ = 0;
  double cumulSTime_ = 0;
};

}  // namespace dn7::game
