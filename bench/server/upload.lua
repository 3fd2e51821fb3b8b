-- Uploads of random seeded players with random credits.
package.path = package.path .. ";" .. (os.getenv("DN7_LOAD_DIR") or ".") .. "/?.lua"
require "common"
-- A player's credits move a little between two uploads (a few spins), so each upload
-- carries credits near the player's seeded credits; DN7_LOAD_JUMP=1 sends any credits.
local jump = os.getenv("DN7_LOAD_JUMP") == "1"
function init(args)
  math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16))
end
function request()
  local id = math.random(0, users - 1)
  local credits = (id * 7919) % 2000001 + math.random(-50, 50)
  if jump then credits = math.random(0, 2000000) end
  return wrk.format("POST", "/post/v2/?event=userdata&appName=diamondnudge7&accountID=seed-" .. id,
    { ["Content-Type"] = "application/x-www-form-urlencoded" }, uploadBody(credits, "Load" .. (id % 64)))
end
