-- The all-time leaderboard (100 rows and the requester's rank).
package.path = package.path .. ";" .. (os.getenv("DN7_LOAD_DIR") or ".") .. "/?.lua"
require "common"
function init(args) math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16)) end
function request()
  return wrk.format("GET", "/get/v2/?appName=diamondnudge7&event=leaderboard&timeframe=alltime&score=" ..
    math.random(0, 2000000) .. "&type=JSON&accountID=seed-" .. math.random(0, users - 1))
end
