-- Shared by the wrk scripts: Base64 and the game's upload body.
local chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

function base64(data)
  return ((data:gsub('.', function(x)
    local r, b = '', x:byte()
    for i = 8, 1, -1 do r = r .. (b % 2 ^ i - b % 2 ^ (i - 1) > 0 and '1' or '0') end
    return r
  end) .. '0000'):gsub('%d%d%d?%d?%d?%d?', function(x)
    if #x < 6 then return '' end
    local c = 0
    for i = 1, 6 do c = c + (x:sub(i, i) == '1' and 2 ^ (6 - i) or 0) end
    return chars:sub(c + 1, c + 1)
  end) .. ({ '', '==', '=' })[#data % 3 + 1])
end

users = tonumber(os.getenv("DN7_LOAD_USERS") or "1000000")
pace = tonumber(os.getenv("DN7_LOAD_DELAY_MS") or "0")

function delay()
  return pace
end

-- A game state record of about the size the game uploads, with the score field
-- separate (the record's Base64 is worked out once per name).
local records = {}
function uploadBody(credits, name)
  local key = name
  if not records[key] then records[key] = recordBody(credits, name) end
  return "&score=" .. base64(tostring(credits)) .. records[key]
end

function recordBody(credits, name)
  local data = string.format(
    '{"credits":%d,"bonusTime":1766600000,"videoTime":0,"timesPlayed":12,"bet":2,"spinNumber":345,' ..
    '"doubleTime":0,"rateUsSeen":false,"username":"%s","avatar":"17","agreedTOS":1,"PR":0,' ..
    '"adPopupsShown":3,"adsCompleted":2,"adClicks":0,"soundOn":true,"notifications":true,' ..
    '"scores":{"daily":{"357":120},"weekly":{"51":340},"monthly":{"12":990}}}', credits, name)
  return "&userData=" .. base64(data) ..
    "&dailyNum=357&dailyScore=" .. base64("120") .. "&weeklyNum=51&weeklyScore=" .. base64("340") ..
    "&monthlyNum=12&monthlyScore=" .. base64("990")
end
