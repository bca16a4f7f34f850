-- A small stand-in for the game's addon interface, enough to run Corvane's
-- addon files in a plain Lua 5.1: frames and events the test fires, timers
-- the test moves by hand, the combat-logging switch with the game's rate
-- limit, and the character data the addon reads. Every read of character
-- data is logged with whether the player was in combat or logging out.
--
-- The addon runs in an environment of its own that knows only the names
-- given here: a name the game lacks fails loudly instead of reading nil.
local fake = {}

-- Events a frame may register; the game refuses others.
local KNOWN_EVENTS = {
    ADDON_LOADED = true, PLAYER_ENTERING_WORLD = true, ZONE_CHANGED_NEW_AREA = true,
    CHALLENGE_MODE_START = true, CHALLENGE_MODE_COMPLETED = true, CHALLENGE_MODE_MAPS_UPDATE = true,
    PLAYER_REGEN_ENABLED = true, PLAYER_REGEN_DISABLED = true, PLAYER_LOGOUT = true,
    BAG_UPDATE_DELAYED = true, PLAYER_EQUIPMENT_CHANGED = true, CURRENCY_DISPLAY_UPDATE = true,
    WEEKLY_REWARDS_UPDATE = true, PLAYER_INTERACTION_MANAGER_FRAME_SHOW = true,
    PLAYER_INTERACTION_MANAGER_FRAME_HIDE = true, COMBAT_LOG_EVENT_UNFILTERED = true,
}

-- Names the addon may look up that some clients don't have.
-- The saved table is nil until the game has saved one.
local OPTIONAL_GLOBALS = { issecretvalue = true, GetAddOnMetadata = true, CorvaneDB = true }

local LOGGING_LIMIT, LOGGING_WINDOW = 5, 10

local BAG_INDEX = {
    Backpack = 0, Bag_1 = 1, Bag_2 = 2, Bag_3 = 3, Bag_4 = 4, ReagentBag = 5,
    CharacterBankTab_1 = 6, CharacterBankTab_2 = 7, CharacterBankTab_3 = 8,
    CharacterBankTab_4 = 9, CharacterBankTab_5 = 10, CharacterBankTab_6 = 11,
    AccountBankTab_1 = 12, AccountBankTab_2 = 13, AccountBankTab_3 = 14,
    AccountBankTab_4 = 15, AccountBankTab_5 = 16,
}

function fake.new()
    local game = {
        time = 0,               -- seconds since the fake started; timers run on it
        wall = 1800000000,      -- what time() answers
        timers = {},
        frames = {},
        printed = {},
        reads = {},             -- { name = ..., inCombat = ..., loggingOut = ... }
        loggingCalls = {},      -- { at = ..., arg = ..., answer = ... }
        loggingSpent = {},      -- times of calls that counted against the limit
        rateLimited = false,    -- every call answers nil
        logging = false,
        combat = false,
        loggingOut = false,
        instanceType = "none",
        cvars = { advancedCombatLogging = "0" },
        cvarRefused = false,
        unknownEvents = {},
        secrets = setmetatable({}, { __mode = "k" }),
        bags = {},              -- bag index: { slots = n, items = { [slot] = info } }
        equipment = {},         -- slot: { id, link, quality }
        itemLevels = {},        -- link: item level
        upgrades = {},          -- link: upgrade info
        keystone = nil,         -- { mapID, level }
        vault = { available = false, activities = {}, examples = {} },
        currencies = {},        -- id: info
        runs = {},
        keyActive = false,
        player = {
            guid = "Player-1305-0A1B2C3D", name = "Aldryr", realm = "Silvermoon", region = 3,
            class = "PALADIN", classID = 2, level = 80, build = "12.0.1",
        },
        metadata = { Version = "1.2.1" },
        mapInfoRequests = 0,
        failing = {},           -- function name: error message
    }

    local function read(name)
        game.reads[#game.reads + 1] = { name = name, inCombat = game.combat, loggingOut = game.loggingOut }
        if game.failing[name] then
            error(game.failing[name])
        end
    end

    local env = {}

    -- The Lua the game offers.
    for _, name in ipairs({ "pairs", "ipairs", "type", "pcall", "select", "tostring", "tonumber", "next",
                            "error", "unpack", "setmetatable", "getmetatable", "rawget", "rawset" }) do
        env[name] = _G[name]
    end
    env.string, env.table, env.math = string, table, math
    env.print = function(...)
        local parts = {}
        for i = 1, select("#", ...) do
            parts[#parts + 1] = tostring((select(i, ...)))
        end
        game.printed[#game.printed + 1] = table.concat(parts, " ")
    end
    env.time = function() return game.wall end

    -- Frames and events.
    env.CreateFrame = function(kind)
        assert(kind == "Frame", "only plain frames are faked")
        local frame = { events = {}, shown = true }
        function frame:RegisterEvent(event)
            if not KNOWN_EVENTS[event] or game.unknownEvents[event] then
                error("Attempt to register unknown event \"" .. event .. "\"")
            end
            self.events[event] = true
        end
        function frame:UnregisterEvent(event) self.events[event] = nil end
        function frame:IsEventRegistered(event) return self.events[event] == true end
        function frame:SetScript(handler, body)
            assert(handler == "OnEvent", "only OnEvent is faked")
            self.onEvent = body
        end
        function frame:Hide() self.shown = false end
        function frame:Show() self.shown = true end
        function frame:IsShown() return self.shown end
        game.frames[#game.frames + 1] = frame
        return frame
    end

    env.C_Timer = {
        After = function(delay, callback)
            assert(type(delay) == "number" and type(callback) == "function", "C_Timer.After(seconds, function)")
            game.timers[#game.timers + 1] = { at = game.time + delay, callback = callback }
        end,
    }

    -- Combat logging, with the limit every addon and /combatlog share.
    env.LoggingCombat = function(on)
        local answer
        local recent = {}
        for _, at in ipairs(game.loggingSpent) do
            if game.time - at < LOGGING_WINDOW then
                recent[#recent + 1] = at
            end
        end
        game.loggingSpent = recent
        if game.rateLimited or #recent >= LOGGING_LIMIT then
            answer = nil
        else
            game.loggingSpent[#game.loggingSpent + 1] = game.time
            if on ~= nil then
                game.logging = on and true or false
            end
            answer = game.logging
        end
        game.loggingCalls[#game.loggingCalls + 1] = { at = game.time, arg = on, answer = answer }
        return answer
    end
    env.InCombatLockdown = function() return game.combat end
    env.GetInstanceInfo = function()
        return "Somewhere", game.instanceType, 0, "", 5, 0, false, 0, 0
    end
    env.C_CVar = {
        GetCVar = function(name) return game.cvars[name] end,
        SetCVar = function(name, value)
            if game.cvarRefused then
                return false
            end
            game.cvars[name] = tostring(value)
            return true
        end,
    }

    -- Character data.
    env.Enum = { BagIndex = BAG_INDEX, PlayerInteractionType = { Banker = 8, GuildBanker = 10, AccountBanker = 68 } }
    env.C_Container = {
        GetContainerNumSlots = function(bag)
            read("GetContainerNumSlots")
            return game.bags[bag] and game.bags[bag].slots or 0
        end,
        GetContainerItemInfo = function(bag, slot)
            read("GetContainerItemInfo")
            local container = game.bags[bag]
            return container and container.items[slot] or nil
        end,
    }
    env.C_Item = {
        GetDetailedItemLevelInfo = function(link)
            read("GetDetailedItemLevelInfo")
            return game.itemLevels[link]
        end,
        GetItemUpgradeInfo = function(link)
            read("GetItemUpgradeInfo")
            return game.upgrades[link]
        end,
    }
    env.GetInventoryItemID = function(unit, slot)
        read("GetInventoryItemID")
        return unit == "player" and game.equipment[slot] and game.equipment[slot].id or nil
    end
    env.GetInventoryItemLink = function(unit, slot)
        read("GetInventoryItemLink")
        return unit == "player" and game.equipment[slot] and game.equipment[slot].link or nil
    end
    env.GetInventoryItemQuality = function(unit, slot)
        read("GetInventoryItemQuality")
        return unit == "player" and game.equipment[slot] and game.equipment[slot].quality or nil
    end
    env.C_MythicPlus = {
        RequestMapInfo = function() game.mapInfoRequests = game.mapInfoRequests + 1 end,
        GetOwnedKeystoneChallengeMapID = function()
            read("GetOwnedKeystoneChallengeMapID")
            return game.keystone and game.keystone.mapID or nil
        end,
        GetOwnedKeystoneLevel = function()
            read("GetOwnedKeystoneLevel")
            return game.keystone and game.keystone.level or nil
        end,
        GetRunHistory = function(includePreviousWeeks, includeIncompleteRuns)
            read("GetRunHistory")
            local runs = {}
            for _, run in ipairs(game.runs) do
                if (includePreviousWeeks or run.thisWeek) and (includeIncompleteRuns or run.completed) then
                    runs[#runs + 1] = run
                end
            end
            return runs
        end,
    }
    env.C_WeeklyRewards = {
        HasAvailableRewards = function()
            read("HasAvailableRewards")
            return game.vault.available
        end,
        GetActivities = function()
            read("GetActivities")
            return game.vault.activities
        end,
        GetExampleRewardItemHyperlinks = function(id)
            read("GetExampleRewardItemHyperlinks")
            local example = game.vault.examples[id]
            if example then
                return example[1], example[2]
            end
            return "", ""
        end,
    }
    env.C_CurrencyInfo = {
        GetCurrencyInfo = function(id)
            read("GetCurrencyInfo")
            return game.currencies[id]
        end,
    }
    env.C_ChallengeMode = { IsChallengeModeActive = function() return game.keyActive end }
    env.UnitGUID = function(unit)
        read("UnitGUID")
        return unit == "player" and game.player.guid or nil
    end
    env.UnitName = function(unit)
        read("UnitName")
        return game.player.name
    end
    env.UnitClassBase = function()
        read("UnitClassBase")
        return game.player.class, game.player.classID
    end
    env.UnitLevel = function()
        read("UnitLevel")
        return game.player.level
    end
    env.GetRealmName = function()
        read("GetRealmName")
        return game.player.realm
    end
    env.GetCurrentRegion = function()
        read("GetCurrentRegion")
        return game.player.region
    end
    env.GetBuildInfo = function()
        read("GetBuildInfo")
        return game.player.build, "65000", "Jan 1 2027", 120001
    end
    env.C_AddOns = {
        GetAddOnMetadata = function(addon, field)
            return addon == "Corvane" and game.metadata[field] or nil
        end,
    }
    env.issecretvalue = function(value) return game.secrets[value] ~= nil end

    setmetatable(env, {
        __index = function(_, name)
            if OPTIONAL_GLOBALS[name] then
                return nil
            end
            error("the game has no global named " .. tostring(name), 2)
        end,
    })
    game.env = env

    -- A value the game hides from addons: opaque, and marked secret.
    function game.secret()
        local value = setmetatable({}, { __tostring = function() return "<secret>" end })
        game.secrets[value] = true
        return value
    end

    -- Loads the addon's files in the order its .toc gives, then announces
    -- it the way the game does once its saved variables are set.
    function game.load(folder, savedTable)
        env.CorvaneDB = savedTable
        for _, file in ipairs({ "Corvane.lua", "CharacterData.lua" }) do
            local chunk = assert(loadfile(folder .. "/" .. file))
            setfenv(chunk, env)
            chunk("Corvane", {})
        end
        game.fire("ADDON_LOADED", "Corvane")
    end

    -- Loads one file alone.
    function game.loadFile(folder, file)
        local chunk = assert(loadfile(folder .. "/" .. file))
        setfenv(chunk, env)
        chunk("Corvane", {})
    end

    function game.fire(event, ...)
        for _, frame in ipairs(game.frames) do
            if frame.events[event] and frame.onEvent then
                frame.onEvent(frame, event, ...)
            end
        end
    end

    -- Moves time on, running each timer when its time comes (timers set by
    -- those run too, when they fall within the time moved).
    function game.advance(seconds)
        local target = game.time + seconds
        while true do
            local nextIndex
            for index, timer in ipairs(game.timers) do
                if timer.at <= target and (not nextIndex or timer.at < game.timers[nextIndex].at) then
                    nextIndex = index
                end
            end
            if not nextIndex then
                break
            end
            local timer = table.remove(game.timers, nextIndex)
            game.wall = game.wall + (timer.at - game.time)
            game.time = timer.at
            timer.callback()
        end
        game.wall = game.wall + (target - game.time)
        game.time = target
    end

    function game.registered(event)
        for _, frame in ipairs(game.frames) do
            if frame.events[event] then
                return true
            end
        end
        return false
    end

    function game.readsNamed(name)
        local count = 0
        for _, entry in ipairs(game.reads) do
            if entry.name == name then
                count = count + 1
            end
        end
        return count
    end

    -- What the game would write to the SavedVariables file: fails on anything
    -- that is not a string, number, boolean or table of those.
    function game.savedVariables()
        local function check(value, path)
            if game.secrets[value] then
                error("secret value at " .. path)
            end
            local kind = type(value)
            if kind == "table" then
                for key, inner in pairs(value) do
                    check(key, path .. "[key]")
                    check(inner, path .. "." .. tostring(key))
                end
            elseif kind ~= "string" and kind ~= "number" and kind ~= "boolean" then
                error(kind .. " at " .. path)
            end
        end
        check(env.CorvaneDB, "CorvaneDB")
        return env.CorvaneDB
    end

    -- The SavedVariables file as the game writes it at logout: one
    -- assignment, tab-indented, ["key"] = value lines each ending in a comma,
    -- the list part as values with a "-- [n]" comment, strings with Lua's
    -- escapes and bytes beyond ASCII as they are, CRLF line ends.
    function game.savedVariablesText()
        local out = {}
        local function quoted(text)
            return '"' .. text:gsub('[%c"\\]', function(c)
                if c == "\n" then return "\\n" end
                if c == "\r" then return "\\r" end
                if c == '"' or c == "\\" then return "\\" .. c end
                return string.format("\\%03d", c:byte())
            end) .. '"'
        end
        local function scalar(value)
            if type(value) == "string" then return quoted(value) end
            if type(value) == "number" and value == math.floor(value) and math.abs(value) < 2 ^ 53 then
                return string.format("%d", value)
            end
            if type(value) == "number" then return string.format("%.14g", value) end
            return tostring(value)
        end
        local function write(value, indent)
            if type(value) ~= "table" then
                return scalar(value)
            end
            local lines = { "{" }
            local inner = indent .. "\t"
            local keys = {}
            for key in pairs(value) do
                if type(key) ~= "number" or key < 1 or key > #value or key ~= math.floor(key) then
                    keys[#keys + 1] = key
                end
            end
            table.sort(keys, function(a, b)
                if type(a) ~= type(b) then return type(a) == "number" end
                return a < b
            end)
            for _, key in ipairs(keys) do
                lines[#lines + 1] = inner .. "[" .. scalar(key) .. "] = " .. write(value[key], inner) .. ","
            end
            for index = 1, #value do
                lines[#lines + 1] = inner .. write(value[index], inner) .. ", -- [" .. index .. "]"
            end
            lines[#lines + 1] = indent .. "}"
            return table.concat(lines, "\r\n")
        end
        out[#out + 1] = ""
        out[#out + 1] = "CorvaneDB = " .. write(game.savedVariables(), "")
        return table.concat(out, "\r\n") .. "\r\n"
    end

    return game
end

return fake
