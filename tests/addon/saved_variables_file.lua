-- Two characters of one account played in the fake game, one after the
-- other, and the SavedVariables file the game writes for them: written to
-- the path given, for the tests of the server's reader and the end-to-end
-- test of the character data upload. The file must load back in Lua as the
-- very table the addon kept.
local here = arg[0]:match("^(.*)[/\\]") or "."
package.path = here .. "/?.lua;" .. package.path
local addonFolder = assert(arg[1], "usage: saved_variables_file.lua ADDON_FOLDER OUT_FILE")
local outFile = assert(arg[2], "usage: saved_variables_file.lua ADDON_FOLDER OUT_FILE")

local h = require("harness")
local fake = require("fake_wow")
local stocked = require("stocked")

local function play(saved, player, change)
    local game = fake.new()
    stocked(game)
    for key, value in pairs(player or {}) do
        game.player[key] = value
    end
    if change then
        change(game)
    end
    game.load(addonFolder, saved)
    game.fire("PLAYER_ENTERING_WORLD", true, false)
    game.advance(20)
    return game
end

h.test("the game's file of two characters loads back as the table the addon kept", function()
    local first = play(nil)
    -- The second character: another realm with an apostrophe, a name beyond
    -- ASCII, no key, both vault slots unlocked and no gear.
    local second = play(h.copy(first.env.CorvaneDB), {
        guid = "Player-3391-0B2C3D4E", name = "Æthelwyn", realm = "Kel'Thuzad", class = "PRIEST", classID = 5,
        level = 78,
    }, function(game)
        game.keystone = nil
        game.equipment = {}
        game.vault.activities[2].progress = 2
    end)
    local text = second.savedVariablesText()
    local loaded = {}
    local chunk = assert(loadstring(text))
    setfenv(chunk, loaded)
    chunk()
    h.eq(loaded.CorvaneDB, second.savedVariables(), "CorvaneDB read back")
    local count = 0
    for _ in pairs(loaded.CorvaneDB.characters) do
        count = count + 1
    end
    h.eq(count, 2, "characters")
    local file = assert(io.open(outFile, "wb"))
    file:write(text)
    file:close()
end)

h.run()
