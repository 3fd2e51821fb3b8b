-- Uploads of random seeded players with random credits.
package.path = package.path .. ";" .. (os.getenv("DN7_LOAD_DIR") or ".") .. "/?.lua"
require "common"
local bodies = {}
function init(args)
  math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16))
  for i = 1, 200 do bodies[i] = uploadBody(math.random(0, 2000000), "Load" .. i) end
end
function request()
  local id = math.random(0, users - 1)
  return wrk.format("POST", "/post/v2/?event=userdata&appName=diamondnudge7&accountID=seed-" .. id,
    { ["Content-Type"] = "application/x-www-form-urlencoded" }, bodies[math.random(1, #bodies)])
end
