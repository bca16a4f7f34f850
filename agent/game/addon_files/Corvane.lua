-- Corvane: turns combat logging (and Advanced Combat Logging) on whenever you
-- are in a dungeon or raid, so that Corvane has a combat log to send.
--
-- It never turns logging off, never reads combat events, shows nothing in
-- combat, keeps no settings and talks to nothing.

-- A check runs this long after the event that asked for it, so that the
-- several events of one loading screen make a single check.
local SETTLE = 3

-- LoggingCombat answers nil when the game's limit (5 calls in 10 seconds,
-- shared with every addon and /combatlog) is used up; one check spends 2.
-- Try again this much later, at most this many times.
local RETRY_AFTER = 10
local RETRIES = 3

local frame = CreateFrame("Frame")
frame:Hide()

local scheduled = false
local retries = 0

local check

local function schedule(delay)
    if scheduled then
        return
    end
    scheduled = true
    C_Timer.After(delay, check)
end

local function retry()
    if retries < RETRIES then
        retries = retries + 1
        schedule(RETRY_AFTER)
    end
end

local function inDungeonOrRaid()
    local _, instanceType = GetInstanceInfo()
    return instanceType == "party" or instanceType == "raid"
end

check = function()
    scheduled = false
    if not inDungeonOrRaid() then
        return
    end
    if InCombatLockdown() then
        -- Try again once the fight is over; nothing is touched in combat.
        frame:RegisterEvent("PLAYER_REGEN_ENABLED")
        return
    end

    local advancedTurnedOn = false
    if C_CVar.GetCVar("advancedCombatLogging") == "0" then
        advancedTurnedOn = C_CVar.SetCVar("advancedCombatLogging", "1") and true or false
    end

    local logging = LoggingCombat()
    if logging == nil then
        retry()
        return
    end
    if logging then
        retries = 0
        return
    end
    if LoggingCombat(true) then
        retries = 0
        if advancedTurnedOn then
            print("Corvane: combat logging on (with Advanced Combat Logging).")
        else
            print("Corvane: combat logging on.")
        end
    else
        retry()
    end
end

frame:SetScript("OnEvent", function(self, event)
    if event == "PLAYER_REGEN_ENABLED" then
        self:UnregisterEvent("PLAYER_REGEN_ENABLED")
    end
    retries = 0
    schedule(SETTLE)
end)

-- Loading screens (entering an instance, logging in, /reload).
frame:RegisterEvent("PLAYER_ENTERING_WORLD")
-- Zone changes that come without a loading screen.
frame:RegisterEvent("ZONE_CHANGED_NEW_AREA")
-- A keystone starting.
frame:RegisterEvent("CHALLENGE_MODE_START")
