-- The character-data half of the addon against the fake game: what lands in
-- CorvaneDB and when, the bank and warband sections, nothing read in combat
-- or at logout, a newer addon's table left alone, and only plain values.
local here = arg[0]:match("^(.*)[/\\]") or "."
package.path = here .. "/?.lua;" .. package.path
local addonFolder = assert(arg[1], "usage: character_data_test.lua ADDON_FOLDER")

local h = require("harness")
local fake = require("fake_wow")
local test, eq, ok, copy = h.test, h.eq, h.ok, h.copy

local GUID = "Player-1305-0A1B2C3D"
local BANK_TAB_1, WARBAND_TAB_1 = 6, 12

local stocked = require("stocked")

local function started(saved)
    local game = fake.new()
    stocked(game)
    game.load(addonFolder, saved)
    return game
end

local function character(game)
    return game.env.CorvaneDB.characters[GUID]
end

local function readsInCombatOrAtLogout(game)
    for _, entry in ipairs(game.reads) do
        if entry.inCombat or entry.loggingOut then
            return entry.name
        end
    end
    return nil
end

test("a first start makes a fresh table with the addon's version", function()
    local game = started(nil)
    eq(game.env.CorvaneDB, { version = 1, addon = "1.2.1", characters = {}, warband = {} }, "CorvaneDB")
end)

test("an older or unreadable table is replaced; the current one is kept", function()
    for _, old in ipairs({ { version = 0, characters = { x = {} } }, { version = "1" }, { characters = {} }, 42 }) do
        local game = started(old)
        eq(game.env.CorvaneDB, { version = 1, addon = "1.2.1", characters = {}, warband = {} }, h.show(old))
    end
    local kept = { version = 1, addon = "1.1.0", characters = { [GUID] = { name = "Aldryr", seen = 5 } }, warband = "x" }
    local game = started(kept)
    eq(game.env.CorvaneDB, { version = 1, addon = "1.2.1", characters = { [GUID] = { name = "Aldryr", seen = 5 } },
                             warband = {} }, "kept")
end)

test("another addon's ADDON_LOADED loads nothing", function()
    local game = fake.new()
    game.env.CorvaneDB = nil
    game.loadFile(addonFolder, "CharacterData.lua")
    game.fire("ADDON_LOADED", "Details")
    eq(game.env.CorvaneDB, nil, "CorvaneDB")
    game.fire("ADDON_LOADED", "Corvane")
    eq(game.env.CorvaneDB.version, 1, "loaded for its own name")
end)

test("a newer addon's table is left exactly as it is, whatever happens", function()
    local newer = { version = 2, addon = "2.0.0", characters = { x = { future = true } }, shape = { "new" } }
    local before = copy(newer)
    local game = started(newer)
    game.fire("PLAYER_ENTERING_WORLD", true, false)
    game.fire("PLAYER_INTERACTION_MANAGER_FRAME_SHOW", 8)
    game.fire("BAG_UPDATE_DELAYED")
    game.advance(30)
    game.fire("PLAYER_INTERACTION_MANAGER_FRAME_HIDE", 8)
    game.fire("CHALLENGE_MODE_COMPLETED")
    game.advance(30)
    eq(game.env.CorvaneDB, before, "CorvaneDB")
end)

test("entering the world records every section after its delay", function()
    local game = started(nil)
    game.fire("PLAYER_ENTERING_WORLD", true, false)
    eq(game.mapInfoRequests, 1, "Mythic+ map data asked for")
    game.advance(1.9)
    eq(character(game), nil, "nothing before the first delay")
    game.advance(0.1)
    local entry = character(game)
    ok(entry, "the character's entry")
    eq(entry.name, "Aldryr", "name")
    eq(entry.realm, "Silvermoon", "realm")
    eq(entry.region, 3, "region")
    eq(entry.class, "PALADIN", "class")
    eq(entry.classID, 2, "classID")
    eq(entry.level, 80, "level")
    eq(entry.build, "12.0.1", "build")
    eq(entry.seen, 1800000002, "seen")
    eq(entry.bags, { at = 1800000002, slots = 52, items = {
        { bag = 0, slot = 1, id = 224580, link = "|Hitem:224580::::::::80|h[Potion]|h", count = 12, quality = 1, bound = false },
        { bag = 0, slot = 4, id = 180653, link = "|Hitem:180653::::::::80|h[Keystone]|h", count = 1, quality = 4, bound = true },
        { bag = 1, slot = 2, id = 212401, link = "|Hitem:212401::::::::80|h[Ring]|h", count = 1, quality = 4, bound = true,
          itemLevel = 639 },
    } }, "bags")
    eq(entry.equipped, { at = 1800000002, items = {
        { slot = 1, id = 212001, link = "|Hitem:212001|h[Helm]|h", quality = 4, itemLevel = 645,
          upgrade = { track = "Hero", trackID = 975, rank = 4, ranks = 6 } },
        { slot = 16, id = 222447, link = "|Hitem:222447|h[Sword]|h", quality = 3 },
    } }, "equipped")
    eq(entry.keystone, { at = 1800000002, mapID = 503, level = 12 }, "keystone")
    eq(entry.vault, { at = 1800000002, available = false, activities = {
        { id = 101, type = 1, index = 1, threshold = 1, progress = 3, level = 12,
          rewards = { { type = 1, id = 212401, quantity = 1, itemDBID = "0x1" } },
          example = "|Hitem:1|h[a]|h", exampleUpgrade = "|Hitem:2|h[b]|h" },
        { id = 102, type = 3, index = 1, threshold = 2, progress = 0, level = 0, rewards = {} },
    } }, "vault")
    eq(entry.runs, nil, "runs wait five seconds")
    game.advance(3)
    eq(entry.runs, { at = 1800000005, list = {
        { mapID = 503, level = 12, completed = true, score = 310, duration = 1802,
          date = { year = 2027, month = 1, day = 12, hour = 20, minute = 5 } },
        { mapID = 505, level = 13, completed = false, score = 0 },
    } }, "runs: this week's, finished in time or not")
    eq(entry.currencies, nil, "currencies wait ten seconds")
    game.advance(5)
    eq(entry.currencies, { at = 1800000010, scannedTo = 5000, list = {
        { id = 2815, quantity = 2400, totalEarned = 9000, maxQuantity = 0, earnedThisWeek = 0, maxWeekly = 0 },
        { id = 3008, quantity = 0, totalEarned = 120, maxQuantity = 2000, earnedThisWeek = 120, maxWeekly = 0 },
    } }, "currencies: found ones with something in them, without names")
    eq(game.readsNamed("GetCurrencyInfo"), 5000, "every currency ID asked once")
    eq(entry.bank, nil, "no bank without a banker")
    eq(game.env.CorvaneDB.warband, {}, "no warband bank without a banker")
    game.savedVariables()
end)

test("Mythic+ map data is asked for once per session", function()
    local game = started(nil)
    game.fire("PLAYER_ENTERING_WORLD", true, false)
    game.fire("PLAYER_ENTERING_WORLD", false, true)
    eq(game.mapInfoRequests, 1, "requests")
end)

test("a burst of bag events makes one read", function()
    local game = started(nil)
    for _ = 1, 20 do
        game.fire("BAG_UPDATE_DELAYED")
        game.advance(0.05)
    end
    -- Two seconds after the first event, not after the last.
    game.advance(1)
    ok(character(game) and character(game).bags, "read two seconds after the first event")
    game.advance(5)
    eq(game.readsNamed("GetContainerItemInfo"), 16 + 36, "every slot read once")
    ok(character(game).bags and character(game).keystone, "bags and keystone")
    eq(character(game).equipped, nil, "gear wasn't asked for")
end)

test("while the bags aren't loaded the previous bags and keystone stay", function()
    local game = started(nil)
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(20)
    local before = copy(character(game))
    game.bags = {}
    game.keystone = nil
    game.fire("BAG_UPDATE_DELAYED")
    game.advance(20)
    eq(character(game).bags, before.bags, "bags")
    eq(character(game).keystone, before.keystone, "keystone")
    -- With the bags back and the key used up, the keystone section says so.
    stocked(game)
    game.keystone = nil
    game.fire("BAG_UPDATE_DELAYED")
    game.advance(2)
    eq(character(game).keystone, { at = game.wall }, "no keystone")
end)

test("nothing is read in combat: a section asked for waits for the fight's end", function()
    local game = started(nil)
    game.combat = true
    game.fire("PLAYER_ENTERING_WORLD")
    game.fire("PLAYER_EQUIPMENT_CHANGED")
    game.advance(20)
    eq(readsInCombatOrAtLogout(game), nil, "a read in combat")
    eq(character(game), nil, "nothing recorded in combat")
    ok(game.registered("PLAYER_REGEN_ENABLED"), "waits for the end of combat")
    game.combat = false
    game.fire("PLAYER_REGEN_ENABLED")
    local entry = character(game)
    ok(entry.bags and entry.equipped and entry.keystone and entry.vault and entry.currencies and entry.runs,
       "every section read once combat ended: " .. h.show(entry))
    ok(not game.registered("PLAYER_REGEN_ENABLED"), "stops listening")
end)

test("nothing is read or written at logout", function()
    local game = started(nil)
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(20)
    local before = copy(game.env.CorvaneDB)
    ok(not game.registered("PLAYER_LOGOUT"), "listens for logout")
    -- What the game reports while logging out.
    game.loggingOut = true
    game.bags, game.equipment, game.keystone = {}, {}, nil
    game.fire("PLAYER_LOGOUT")
    game.fire("BAG_UPDATE_DELAYED")
    game.fire("PLAYER_EQUIPMENT_CHANGED")
    eq(readsInCombatOrAtLogout(game), nil, "a read at logout")
    eq(game.env.CorvaneDB, before, "CorvaneDB")
end)

test("the character bank and the warband bank are read while a banker is open", function()
    local game = started(nil)
    game.bags[BANK_TAB_1] = { slots = 98, items = { [3] = { itemID = 2589, hyperlink = "|Hitem:2589|h[Cloth]|h",
                                                             stackCount = 200, quality = 1, isBound = false } } }
    game.bags[WARBAND_TAB_1] = { slots = 98, items = { [1] = { itemID = 210796, hyperlink = "|Hitem:210796|h[Ore]|h",
                                                                stackCount = 50, quality = 1, isBound = false } } }
    game.fire("BAG_UPDATE_DELAYED")
    game.advance(5)
    eq(character(game).bank, nil, "the bank isn't read while closed")

    game.fire("PLAYER_INTERACTION_MANAGER_FRAME_SHOW", 8)
    game.advance(1)
    eq(character(game).bank, { at = game.wall, slots = 98, items = {
        { bag = BANK_TAB_1, slot = 3, id = 2589, link = "|Hitem:2589|h[Cloth]|h", count = 200, quality = 1, bound = false },
    } }, "bank")
    eq(game.env.CorvaneDB.warband, { bank = { at = game.wall, slots = 98, items = {
        { bag = WARBAND_TAB_1, slot = 1, id = 210796, link = "|Hitem:210796|h[Ore]|h", count = 50, quality = 1, bound = false },
    } } }, "the warband bank, account-wide")
    eq(character(game).warband, nil, "the warband bank is no character's")

    -- Moving things while the bank is open reads it again; closing it at
    -- once reads the scheduled sections while the bank may still be shown.
    game.bags[BANK_TAB_1].items[4] = { itemID = 2590, hyperlink = "|Hitem:2590|h[Wool]|h", stackCount = 1, quality = 1, isBound = false }
    game.fire("BAG_UPDATE_DELAYED")
    game.advance(0.5)
    game.fire("PLAYER_INTERACTION_MANAGER_FRAME_HIDE", 8)
    eq(#character(game).bank.items, 2, "read at the close")
    local atClose = copy(character(game).bank)
    game.advance(10)
    eq(character(game).bank, atClose, "the scheduled read doesn't run again")
    game.fire("BAG_UPDATE_DELAYED")
    game.advance(10)
    eq(character(game).bank, atClose, "closed: not read")
end)

test("the warband banker alone reads only the warband bank; other bankers are ignored", function()
    local game = started(nil)
    game.bags[BANK_TAB_1] = { slots = 98, items = {} }
    game.bags[WARBAND_TAB_1] = { slots = 98, items = {} }
    game.fire("PLAYER_INTERACTION_MANAGER_FRAME_SHOW", 10)
    game.advance(5)
    eq(game.readsNamed("GetContainerNumSlots"), 0, "a guild bank reads nothing")
    game.fire("PLAYER_INTERACTION_MANAGER_FRAME_SHOW", 68)
    game.advance(1)
    ok(game.env.CorvaneDB.warband.bank, "warband bank")
    eq(character(game) and character(game).bank, nil, "no character bank")
    game.fire("PLAYER_INTERACTION_MANAGER_FRAME_HIDE", 68)
    game.fire("PLAYER_INTERACTION_MANAGER_FRAME_SHOW", 8)
    game.fire("PLAYER_INTERACTION_MANAGER_FRAME_HIDE", 8)
    ok(character(game).bank, "closing at once still reads the character bank")
end)

test("during a key the heavy reads wait for its end", function()
    local game = started(nil)
    game.keyActive = true
    game.fire("CHALLENGE_MODE_START")
    game.fire("CURRENCY_DISPLAY_UPDATE")
    game.fire("CHALLENGE_MODE_MAPS_UPDATE")
    game.fire("PLAYER_EQUIPMENT_CHANGED")
    game.advance(30)
    eq(game.readsNamed("GetCurrencyInfo"), 0, "currencies during the key")
    eq(game.readsNamed("GetRunHistory"), 0, "runs during the key")
    ok(character(game).equipped, "light reads go on")
    -- The game still calls the key active after it is done.
    game.fire("CHALLENGE_MODE_COMPLETED")
    game.advance(10)
    ok(character(game).runs and character(game).currencies and character(game).keystone, "read at the key's end")
    game.fire("CHALLENGE_MODE_START")
    game.fire("CURRENCY_DISPLAY_UPDATE")
    game.advance(30)
    eq(game.readsNamed("GetCurrencyInfo"), 5000, "a new key waits again")
end)

test("a failing read leaves the previous snapshot", function()
    local game = started(nil)
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(20)
    local before = copy(character(game).vault)
    game.failing.GetActivities = "the game had a hiccup"
    game.vault.available = true
    game.fire("WEEKLY_REWARDS_UPDATE")
    game.advance(5)
    eq(character(game).vault, before, "vault")
    game.failing.GetActivities = nil
    game.vault.activities = {}
    game.fire("WEEKLY_REWARDS_UPDATE")
    game.advance(5)
    eq(character(game).vault, before, "no activities: nothing written")
end)

test("only plain values are written: a secret value keeps the section out", function()
    local game = started(nil)
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(20)
    local before = copy(character(game))
    -- A secret inside a section: the section stays as it was.
    game.bags[0].items[1].hyperlink = game.secret()
    game.currencies[2815].quantity = game.secret()
    game.player.name = game.secret()
    game.player.level = 81
    game.fire("BAG_UPDATE_DELAYED")
    game.fire("CURRENCY_DISPLAY_UPDATE")
    game.fire("PLAYER_EQUIPMENT_CHANGED")
    game.advance(20)
    local entry = character(game)
    eq(entry.bags, before.bags, "bags")
    eq(entry.currencies, before.currencies, "currencies")
    eq(entry.name, "Aldryr", "a secret name isn't written")
    eq(entry.level, 81, "other facts are")
    ok(entry.equipped.at > before.equipped.at, "plain sections still are")
    game.savedVariables()

    -- A client without issecretvalue still works.
    local plain = fake.new()
    stocked(plain)
    plain.env.issecretvalue = nil
    plain.load(addonFolder, nil)
    plain.fire("PLAYER_ENTERING_WORLD")
    plain.advance(20)
    ok(character(plain).bags, "bags without issecretvalue")
end)

test("a client without the maps event still loads the addon", function()
    local game = fake.new()
    stocked(game)
    game.unknownEvents.CHALLENGE_MODE_MAPS_UPDATE = true
    game.load(addonFolder, nil)
    game.fire("PLAYER_ENTERING_WORLD")
    game.advance(20)
    ok(character(game).runs, "runs")
end)

test("it calls no account function and stores no names of things", function()
    local game = started(nil)
    game.fire("PLAYER_ENTERING_WORLD")
    game.fire("PLAYER_INTERACTION_MANAGER_FRAME_SHOW", 8)
    game.advance(20)
    local function walk(value)
        if type(value) == "table" then
            for key, inner in pairs(value) do
                ok(key ~= "name" or value == character(game), "a name stored outside the character: " .. h.show(value))
                walk(inner)
            end
        end
    end
    walk(game.savedVariables())
    for _, source in ipairs({ "Corvane.lua", "CharacterData.lua" }) do
        local file = assert(io.open(addonFolder .. "/" .. source, "rb"))
        local text = file:read("*a")
        file:close()
        ok(not text:find("BNGet") and not text:find("C_BattleNet") and not text:find("GetAccount"),
           source .. " calls an account function")
    end
end)

h.run()
