-- The rank request after a spin, for random players and scores.
package.path = package.path .. ";" .. (os.getenv("DN7_LOAD_DIR") or ".") .. "/?.lua"
require "common"
function init(args) math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16)) end
function request()
  return wrk.format("GET", "/get/v2/?event=currentrank&appName=diamondnudge7&score=" .. math.random(0, 2000000) ..
    "&accountID=seed-" .. math.random(0, users - 1))
end
