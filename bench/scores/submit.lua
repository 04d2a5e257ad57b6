-- wrk's load for the score benchmark: every request a new submission, as the
-- game sends it, on a connection of its own ("Connection: close"). The
-- first script argument makes the installations of a round its own, so that
-- the tables grow from round to round.
local threads = 0

function setup(thread)
   thread:set("thread", threads)
   threads = threads + 1
end

local function encode(text)
   return (text:gsub(".", function(c) return string.format("%%%02X", c:byte()) end))
end

function init(args)
   round = tonumber(args[1]) or 0
   counter = 0
   math.randomseed(round * 131 + thread)
   headers = {
      ["Content-Type"] = "text/xml", ["User-Agent"] = "Mozilla/5.0", ["Accept-Language"] = "en",
      ["Accept-Charset"] = "utf-8; q=0.8", ["Accept"] = "*/*", ["Connection"] = "close",
   }
end

function request()
   counter = counter + 1
   local path = "/servlet/submit_scores_pos?id=27&table=s_Varno_type1&n0=" .. encode("player" .. (counter % 997))
      .. "&s0=" .. encode(tostring(math.random(0, 1000000)))
      .. string.format("&u0=%x&u1=%x&u2=%x&u3=0&t=1&rn=1&res0=f0&res1=140&os=2&lg0=en&lg1=en", round, thread, counter)
   return wrk.format("POST", path, headers)
end
