// Loading "gameData.json" and "deviceData.json" from any content: never crashes (a file
// nested deeply is refused before it is parsed), the stores come up with a valid record
// and write it, a file they cannot use as it stands is kept aside unchanged, a change
// saves, and what was written loads back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/core/device_state_manager.h"
#include "game/core/state_manager.h"
#include "platform/files/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const dn7::game::GameConfigs configs = dn7::game::makeGameConfigs({});
  dn7::platform::MemoryFiles files;
  files.files["gameData.json"] = content;
  files.files["deviceData.json"] = content;

  dn7::game::StoreContext context;
  context.files = &files;
  context.wallClock = [] { return 1710100800.0; };
  context.random = [](std::int64_t a, std::int64_t) { return a; };
  context.debugUserName = "debug";

  dn7::game::StateManager state(context, configs);
  // Whatever could not be used as it stood is kept, never lost.
  if (state.keptAside() && files.files.at(*state.keptAside()) != content) std::abort();
  state.addCredits(-3);
  state.setData("restoreCredits", state.getData("credits").value_or(0));
  const std::string written = files.files.at("gameData.json");
  dn7::game::StateManager again(context, configs);
  if (again.keptAside() || again.toJson().dump() != state.toJson().dump()) std::abort();
  if (files.files.at("gameData.json") != written) std::abort();

  dn7::game::DeviceStateManager device(context);
  device.setData("adGiftOwed", "freeSpins");
  dn7::game::DeviceStateManager deviceAgain(context);
  if (deviceAgain.adGiftOwed() != dn7::game::AdGiftOwed::freeSpins) std::abort();
  return 0;
}
