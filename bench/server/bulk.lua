-- Analytics bulk uploads of 100 event requests each, percent-encoded as the game sends them.
package.path = package.path .. ";" .. (os.getenv("DN7_LOAD_DIR") or ".") .. "/?.lua"
require "common"
local key = "b17eaa5bddc12ceb6af1b2814ac4220ad7b04747"
local function escape(s)
  return (s:gsub("[^%w ]", function(c) return string.format("%%%02X", c:byte()) end):gsub(" ", "+"))
end
local seq = 0
function init(args) math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16)) end
function request()
  seq = seq + 1
  local dev = "load-" .. math.random(1, 100000)
  local parts = {}
  for i = 1, 100 do
    parts[i] = string.format('{"app_key":"%s","device_id":"%s","events":[{"key":"Button Pushed","count":1,' ..
      '"segmentation":{"name":"Gamble","n":%d}}]}', key, dev, seq * 100 + i)
  end
  return wrk.format("POST", "/i/bulk?app_key=" .. key, { ["Content-Type"] = "application/x-www-form-urlencoded" },
    "requests=" .. escape("[" .. table.concat(parts, ",") .. "]"))
end
