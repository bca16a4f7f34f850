-- The logging half of the addon against the fake game: it waits for loading
-- screens to settle, turns logging and Advanced Combat Logging on only in
-- dungeons and raids, retries when the game's limit refuses, and never
-- touches anything in combat or turns logging off.
local here = arg[0]:match("^(.*)[/\\]") or "."
package.path = here .. "/?.lua;" .. package.path
local addonFolder = assert(arg[1], "usage: logging_test.lua ADDON_FOLDER")

local h = require("harness")
local fake = require("fake_wow")
local test, eq, ok = h.test, h.eq, h.ok

local function started(instanceType)
    local game = fake.new()
    game.loadFile(addonFolder, "Corvane.lua")
    game.instanceType = instanceType or "party"
    return game
end

local function turnedOff(game)
    for _, call in ipairs(game.loggingCalls) do
        if call.arg == false then
            return true
        end
    end
    return false
end

test("a loading screen's burst of events makes one check, three seconds after the first", function()
    local game = started("party")
    game.fire("PLAYER_ENTERING_WORLD", false, true)
    game.advance(1)
    game.fire("ZONE_CHANGED_NEW_AREA")
    game.fire("PLAYER_ENTERING_WORLD", false, false)
    game.advance(1.9)
    eq(#game.loggingCalls, 0, "calls before the settle time")
    game.advance(0.2)
    eq(#game.loggingCalls, 2, "one check spends two calls")
    eq(game.loggingCalls[1].arg, nil, "the first call asks")
    eq(game.loggingCalls[2].arg, true, "the second turns logging on")
    ok(game.logging, "logging is on")
    eq(game.cvars.advancedCombatLogging, "1", "Advanced Combat Logging")
    eq(game.printed, { "Corvane: combat logging on (with Advanced Combat Logging)." }, "chat")
    game.advance(60)
    eq(#game.loggingCalls, 2, "no further checks")
end)

test("with Advanced Combat Logging already on, the message says only that logging is on", function()
    local game = started("raid")
    game.cvars.advancedCombatLogging = "1"
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(3)
    ok(game.logging, "logging is on in a raid")
    eq(game.printed, { "Corvane: combat logging on." }, "chat")
end)

test("a setting the game refuses to change still lets logging go on, without claiming it", function()
    local game = started("party")
    game.cvarRefused = true
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(3)
    ok(game.logging, "logging is on")
    eq(game.printed, { "Corvane: combat logging on." }, "chat")
end)

test("logging already on: one call, nothing said", function()
    local game = started("party")
    game.logging = true
    game.cvars.advancedCombatLogging = "1"
    game.fire("CHALLENGE_MODE_START")
    game.advance(3)
    eq(#game.loggingCalls, 1, "calls")
    eq(game.printed, {}, "chat")
end)

test("outside dungeons and raids nothing is asked", function()
    for _, kind in ipairs({ "none", "pvp", "arena", "scenario" }) do
        local game = started(kind)
        game.fire("PLAYER_ENTERING_WORLD")
        game.fire("ZONE_CHANGED_NEW_AREA")
        game.advance(30)
        eq(#game.loggingCalls, 0, kind .. " calls")
        eq(game.cvars.advancedCombatLogging, "0", kind .. " setting")
    end
end)

test("when the game's limit is used up by others, the check comes back ten seconds later", function()
    local game = started("party")
    -- Another addon spent the whole limit a moment ago.
    game.advance(1)
    for _ = 1, 5 do
        game.env.LoggingCombat()
    end
    local spentByOthers = #game.loggingCalls
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(3)
    eq(#game.loggingCalls, spentByOthers + 1, "refused once")
    eq(game.loggingCalls[#game.loggingCalls].answer, nil, "the refusal")
    ok(not game.logging, "not yet on")
    game.advance(9.9)
    eq(#game.loggingCalls, spentByOthers + 1, "no call before the retry")
    game.advance(0.1)
    ok(game.logging, "on at the retry")
    eq(#game.printed, 1, "said once")
end)

test("at most three retries while the game keeps refusing, then it waits for the next event", function()
    local game = started("party")
    game.rateLimited = true
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(300)
    eq(#game.loggingCalls, 4, "the check and three retries")
    local times = {}
    for _, call in ipairs(game.loggingCalls) do
        times[#times + 1] = call.at
    end
    eq(times, { 3, 13, 23, 33 }, "when")
    -- A new event starts afresh, with its own retries.
    game.rateLimited = false
    game.fire("ZONE_CHANGED_NEW_AREA")
    game.advance(3)
    ok(game.logging, "on after the next event")
end)

test("a refused switch-on is retried too", function()
    local game = started("party")
    local real = game.env.LoggingCombat
    local refusals = 1
    game.env.LoggingCombat = function(on)
        if on and refusals > 0 then
            refusals = refusals - 1
            return nil
        end
        return real(on)
    end
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(3)
    ok(not game.logging, "refused")
    game.advance(10)
    ok(game.logging, "on at the retry")
end)

test("in combat it waits for the fight to end and touches nothing meanwhile", function()
    local game = started("party")
    game.combat = true
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(3)
    eq(#game.loggingCalls, 0, "calls in combat")
    eq(game.cvars.advancedCombatLogging, "0", "setting in combat")
    ok(game.registered("PLAYER_REGEN_ENABLED"), "waits for the end of combat")
    game.advance(60)
    eq(#game.loggingCalls, 0, "still nothing in combat")

    game.combat = false
    game.fire("PLAYER_REGEN_ENABLED")
    ok(not game.registered("PLAYER_REGEN_ENABLED"), "stops listening once out of combat")
    game.advance(3)
    ok(game.logging, "on after combat")
    eq(game.cvars.advancedCombatLogging, "1", "setting after combat")
end)

test("leaving the instance, or anything else, never turns logging off", function()
    local game = started("party")
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(3)
    ok(game.logging, "on")
    game.instanceType = "none"
    game.fire("PLAYER_ENTERING_WORLD")
    game.fire("ZONE_CHANGED_NEW_AREA")
    game.advance(30)
    game.fire("PLAYER_LOGOUT")
    ok(game.logging, "still on")
    ok(not turnedOff(game), "never asked to turn it off")
    ok(not game.registered("COMBAT_LOG_EVENT_UNFILTERED"), "reads no combat events")
    for _, frame in ipairs(game.frames) do
        ok(not frame.shown, "its frame is hidden")
    end
end)

h.run()
