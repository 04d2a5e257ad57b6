-- wrk's load for the score benchmark: submissions as the game sends them.
-- Script arguments: the round; the rows scores_fill made, whose players
-- return at random; "close" for a connection per request, as the game asks,
-- or "keep" for connections kept; and the submissions in a hundred that are
-- a new player's instead (all of them when no rows were made), whose
-- installation is four random words, as the game draws it at its first start.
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
   filled = tonumber(args[2]) or 0
   newShare = filled > 0 and (tonumber(args[4]) or 0) or 100
   counter = 0
   math.randomseed(round * 131 + thread)
   headers = {
      ["Content-Type"] = "text/xml", ["User-Agent"] = "Mozilla/5.0", ["Accept-Language"] = "en",
      ["Accept-Charset"] = "utf-8; q=0.8", ["Accept"] = "*/*",
   }
   if args[3] ~= "keep" then
      headers["Connection"] = "close"
   end
end

-- A 32-bit word as the game sends it: hexadecimal, no leading zeros.
local function hex(value)
   local high, low = math.floor(value / 65536), value % 65536
   return high > 0 and string.format("%x%04x", high, low) or string.format("%x", low)
end

local function word()
   return hex(math.random(0, 0xffff) * 65536 + math.random(0, 0xffff))
end

-- scores_fill's row r: its installation's words ((r + 1) * m) mod 2^32 for
-- these multipliers (kWordMultipliers in fill.cpp), its name filler(r mod
-- 1000). The product is taken in halves of 16 bits, so that none passes the
-- 2^53 a double holds exactly.
local multipliers = {0x9E3779B1, 0x85EBCA77, 0xC2B2AE3D, 0x27D4EB2F}
local function rowWord(row, m)
   local high, low = math.floor((row + 1) / 65536), (row + 1) % 65536
   return hex(((high * m) % 65536 * 65536 + low * m) % 4294967296)
end

function request()
   counter = counter + 1
   local name, installation
   if counter % 100 >= newShare then
      local row = math.random(0, filled - 1)
      name = "filler" .. (row % 1000)
      installation = string.format("u0=%s&u1=%s&u2=%s&u3=%s", rowWord(row, multipliers[1]),
         rowWord(row, multipliers[2]), rowWord(row, multipliers[3]), rowWord(row, multipliers[4]))
   else
      name = "player" .. (counter % 997)
      installation = string.format("u0=%s&u1=%s&u2=%s&u3=%s", word(), word(), word(), word())
   end
   local path = "/servlet/submit_scores_pos?id=27&table=s_Varno_type1&n0=" .. encode(name)
      .. "&s0=" .. encode(tostring(math.random(0, 1000000))) .. "&" .. installation
      .. "&t=1&rn=1&res0=f0&res1=140&os=2&lg0=en&lg1=en"
   return wrk.format("POST", path, headers)
end
