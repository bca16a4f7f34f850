-- Corvane's record of your characters: bags, bank, warband bank, gear,
-- keystone, Great Vault, currencies and this week's Mythic+ runs, kept in the
-- account-wide CorvaneDB that the Corvane program sends to your account.
--
-- Everything is read out of combat, while you play. Nothing is read at
-- logout: by then the game reports empty bags and gear, so the last snapshot
-- taken during play is the one the game saves. No account name or BattleTag
-- is recorded, and no item names: only IDs and links.

local addonName = ...

-- The shape of CorvaneDB; the server reads each version it knows.
local SCHEMA = 1
-- The game's currency list skips collapsed headers, so every ID is asked.
local CURRENCY_SCAN_TO = 5000
-- Gear slots 1 (head) to 19 (tabard).
local EQUIPMENT_SLOTS = 19

-- Containers by their Enum.BagIndex names; a name this client doesn't have
-- is passed over.
local BAGS = { "Backpack", "Bag_1", "Bag_2", "Bag_3", "Bag_4", "ReagentBag" }
local CHARACTER_BANK = {
    "CharacterBankTab_1", "CharacterBankTab_2", "CharacterBankTab_3",
    "CharacterBankTab_4", "CharacterBankTab_5", "CharacterBankTab_6",
}
local WARBAND_BANK = {
    "AccountBankTab_1", "AccountBankTab_2", "AccountBankTab_3", "AccountBankTab_4", "AccountBankTab_5",
}

local frame = CreateFrame("Frame")
frame:Hide()

-- CorvaneDB once loaded; nil while it isn't, or while a newer addon's table is there.
local db
local characterBankOpen = false
local warbandBankOpen = false
local keyCompleted = false
local mapInfoRequested = false
local pending = {}      -- section name: the token of its scheduled read
local afterCombat = {}  -- sections asked for in combat

-- Plain values only: what the game can save and the server can read.
-- Secret values (where the game has them) are never plain.
local function isSecret(value)
    return issecretvalue ~= nil and issecretvalue(value) and true or false
end

local function isPlain(value, depth)
    depth = depth or 0
    if isSecret(value) then
        return false
    end
    local kind = type(value)
    if kind == "string" or kind == "number" or kind == "boolean" then
        return true
    end
    if kind ~= "table" or depth > 16 then
        return false
    end
    for key, inner in pairs(value) do
        if not isPlain(key, depth + 1) or not isPlain(inner, depth + 1) then
            return false
        end
    end
    return true
end

local function metadata(field)
    if C_AddOns and C_AddOns.GetAddOnMetadata then
        return C_AddOns.GetAddOnMetadata(addonName, field)
    end
    return GetAddOnMetadata(addonName, field)
end

local function itemLevelOf(link)
    if link and C_Item and C_Item.GetDetailedItemLevelInfo then
        return (C_Item.GetDetailedItemLevelInfo(link))
    end
    return nil
end

local function readContainers(names)
    local slots, items = 0, {}
    for _, name in ipairs(names) do
        local bag = Enum.BagIndex[name]
        if bag ~= nil then
            local count = C_Container.GetContainerNumSlots(bag) or 0
            slots = slots + count
            for slot = 1, count do
                local info = C_Container.GetContainerItemInfo(bag, slot)
                if info and info.itemID then
                    items[#items + 1] = {
                        bag = bag,
                        slot = slot,
                        id = info.itemID,
                        link = info.hyperlink,
                        count = info.stackCount,
                        quality = info.quality,
                        bound = info.isBound,
                        itemLevel = itemLevelOf(info.hyperlink),
                    }
                end
            end
        end
    end
    -- While loading the game shows no slots at all: that is no snapshot.
    if slots == 0 then
        return nil
    end
    return { slots = slots, items = items }
end

local function readEquipped()
    local items = {}
    for slot = 1, EQUIPMENT_SLOTS do
        local id = GetInventoryItemID("player", slot)
        if id then
            local link = GetInventoryItemLink("player", slot)
            local item = {
                slot = slot,
                id = id,
                link = link,
                quality = GetInventoryItemQuality("player", slot),
                itemLevel = itemLevelOf(link),
            }
            local upgrade = link and C_Item.GetItemUpgradeInfo and C_Item.GetItemUpgradeInfo(link)
            if type(upgrade) == "table" then
                item.upgrade = {
                    track = upgrade.trackString,
                    trackID = upgrade.trackStringID,
                    rank = upgrade.currentLevel,
                    ranks = upgrade.maxLevel,
                }
            end
            items[#items + 1] = item
        end
    end
    if #items == 0 then
        return nil
    end
    return { items = items }
end

local function readKeystone()
    -- An empty backpack means the bags aren't loaded, not that the key is gone.
    if (C_Container.GetContainerNumSlots(Enum.BagIndex.Backpack) or 0) == 0 then
        return nil
    end
    return {
        mapID = C_MythicPlus.GetOwnedKeystoneChallengeMapID(),
        level = C_MythicPlus.GetOwnedKeystoneLevel(),
    }
end

local function readVault()
    local activities = C_WeeklyRewards.GetActivities()
    if type(activities) ~= "table" or #activities == 0 then
        return nil
    end
    local list = {}
    for _, activity in ipairs(activities) do
        local rewards = {}
        for _, reward in ipairs(activity.rewards or {}) do
            rewards[#rewards + 1] = {
                type = reward.type,
                id = reward.id,
                quantity = reward.quantity,
                itemDBID = reward.itemDBID,
            }
        end
        local entry = {
            id = activity.id,
            type = activity.type,
            index = activity.index,
            threshold = activity.threshold,
            progress = activity.progress,
            level = activity.level,
            rewards = rewards,
        }
        local example, exampleUpgrade = C_WeeklyRewards.GetExampleRewardItemHyperlinks(activity.id)
        if example and example ~= "" then
            entry.example = example
        end
        if exampleUpgrade and exampleUpgrade ~= "" then
            entry.exampleUpgrade = exampleUpgrade
        end
        list[#list + 1] = entry
    end
    return { available = C_WeeklyRewards.HasAvailableRewards(), activities = list }
end

local function readCurrencies()
    local list = {}
    for id = 1, CURRENCY_SCAN_TO do
        local info = C_CurrencyInfo.GetCurrencyInfo(id)
        if info and info.discovered and ((info.quantity or 0) > 0 or (info.totalEarned or 0) > 0) then
            list[#list + 1] = {
                id = id,
                quantity = info.quantity,
                totalEarned = info.totalEarned,
                maxQuantity = info.maxQuantity,
                earnedThisWeek = info.quantityEarnedThisWeek,
                maxWeekly = info.maxWeeklyQuantity,
            }
        end
    end
    return { scannedTo = CURRENCY_SCAN_TO, list = list }
end

local function readRuns()
    -- This week's runs, finished in time or not.
    local runs = C_MythicPlus.GetRunHistory(false, true)
    if type(runs) ~= "table" then
        return nil
    end
    local list = {}
    for _, run in ipairs(runs) do
        local entry = {
            mapID = run.mapChallengeModeID,
            level = run.level,
            completed = run.completed,
            score = run.runScore,
            duration = run.durationSec,
        }
        local finished = run.completionDate
        if type(finished) == "table" then
            entry.date = {
                year = finished.year,
                month = finished.month,
                day = finished.day,
                hour = finished.hour,
                minute = finished.minute,
            }
        end
        list[#list + 1] = entry
    end
    return { list = list }
end

local sections = {
    bags = { delay = 2, read = function() return readContainers(BAGS) end },
    bank = {
        delay = 1,
        read = function() return readContainers(CHARACTER_BANK) end,
        shown = function() return characterBankOpen end,
    },
    warband = {
        delay = 1,
        read = function() return readContainers(WARBAND_BANK) end,
        shown = function() return characterBankOpen or warbandBankOpen end,
        accountWide = true,
    },
    equipped = { delay = 2, read = readEquipped },
    keystone = { delay = 2, read = readKeystone },
    vault = { delay = 2, read = readVault },
    currencies = { delay = 10, read = readCurrencies, heavy = true },
    runs = { delay = 5, read = readRuns, heavy = true },
}

-- From a keystone's start to its completion; after completion the game still
-- says a key is active until the player leaves.
local function duringKey()
    return not keyCompleted and C_ChallengeMode.IsChallengeModeActive() and true or false
end

-- This character's entry, with who it is brought up to date.
local function characterEntry()
    local guid = UnitGUID("player")
    if type(guid) ~= "string" or not isPlain(guid) then
        return nil
    end
    local entry = db.characters[guid]
    if type(entry) ~= "table" then
        entry = {}
        db.characters[guid] = entry
    end
    local class, classID = UnitClassBase("player")
    local facts = {
        name = UnitName("player"),
        realm = GetRealmName(),
        region = GetCurrentRegion(),
        class = class,
        classID = classID,
        level = UnitLevel("player"),
        build = (GetBuildInfo()),
        seen = time(),
    }
    for key, value in pairs(facts) do
        if isPlain(value) then
            entry[key] = value
        end
    end
    return entry
end

local function readNow(name)
    local section = sections[name]
    if not db then
        return
    end
    if section.shown and not section.shown() then
        return
    end
    -- The key's end and the next loading screen ask for these again.
    if section.heavy and duringKey() then
        return
    end
    if InCombatLockdown() then
        afterCombat[name] = true
        frame:RegisterEvent("PLAYER_REGEN_ENABLED")
        return
    end
    -- A failed read, or one that gives anything but plain values, leaves the
    -- previous snapshot as it was.
    local ok, value = pcall(section.read)
    if not ok or type(value) ~= "table" or not isPlain(value) then
        return
    end
    value.at = time()
    if section.accountWide then
        db.warband.bank = value
        return
    end
    local found, entry = pcall(characterEntry)
    if found and entry then
        entry[name] = value
    end
end

-- A burst of events makes one read, after the section's delay.
local function request(name)
    if pending[name] then
        return
    end
    local token = {}
    pending[name] = token
    C_Timer.After(sections[name].delay, function()
        if pending[name] ~= token then
            return
        end
        pending[name] = nil
        readNow(name)
    end)
end

-- Runs a scheduled read at once (the bank is closing and may still be shown).
local function readScheduledNow(name)
    if pending[name] then
        pending[name] = nil
        readNow(name)
    end
end

local function requestAll(names)
    for _, name in ipairs(names) do
        request(name)
    end
end

local function loadTable()
    local saved = CorvaneDB
    if type(saved) == "table" and type(saved.version) == "number" and saved.version > SCHEMA then
        -- Written by a newer Corvane addon: left exactly as it is, and nothing
        -- is recorded until the game starts again without it.
        return nil
    end
    if type(saved) ~= "table" or saved.version ~= SCHEMA then
        saved = { version = SCHEMA }
        CorvaneDB = saved
    end
    if type(saved.characters) ~= "table" then
        saved.characters = {}
    end
    if type(saved.warband) ~= "table" then
        saved.warband = {}
    end
    saved.addon = metadata("Version")
    return saved
end

local interaction = Enum.PlayerInteractionType or {}

local handlers = {}

function handlers.ADDON_LOADED(name)
    if name ~= addonName then
        return
    end
    frame:UnregisterEvent("ADDON_LOADED")
    db = loadTable()
end

function handlers.PLAYER_ENTERING_WORLD()
    if not mapInfoRequested then
        mapInfoRequested = true
        C_MythicPlus.RequestMapInfo()
    end
    keyCompleted = false
    requestAll({ "bags", "keystone", "equipped", "vault", "currencies", "runs" })
end

function handlers.BAG_UPDATE_DELAYED()
    requestAll({ "bags", "keystone" })
    if characterBankOpen then
        request("bank")
    end
    if characterBankOpen or warbandBankOpen then
        request("warband")
    end
end

function handlers.PLAYER_EQUIPMENT_CHANGED()
    request("equipped")
end

function handlers.CURRENCY_DISPLAY_UPDATE()
    request("currencies")
end

function handlers.WEEKLY_REWARDS_UPDATE()
    request("vault")
end

function handlers.CHALLENGE_MODE_START()
    keyCompleted = false
end

function handlers.CHALLENGE_MODE_COMPLETED()
    keyCompleted = true
    requestAll({ "runs", "keystone", "currencies" })
end

function handlers.CHALLENGE_MODE_MAPS_UPDATE()
    request("runs")
end

function handlers.PLAYER_INTERACTION_MANAGER_FRAME_SHOW(kind)
    if kind == interaction.Banker then
        characterBankOpen = true
        requestAll({ "bank", "warband" })
    elseif kind == interaction.AccountBanker then
        warbandBankOpen = true
        request("warband")
    end
end

function handlers.PLAYER_INTERACTION_MANAGER_FRAME_HIDE(kind)
    if kind == interaction.Banker then
        readScheduledNow("bank")
        readScheduledNow("warband")
        characterBankOpen = false
    elseif kind == interaction.AccountBanker then
        readScheduledNow("warband")
        warbandBankOpen = false
    end
end

function handlers.PLAYER_REGEN_ENABLED()
    frame:UnregisterEvent("PLAYER_REGEN_ENABLED")
    local names = {}
    for name in pairs(afterCombat) do
        names[#names + 1] = name
    end
    afterCombat = {}
    for _, name in ipairs(names) do
        readNow(name)
    end
end

frame:SetScript("OnEvent", function(_, event, ...)
    local handler = handlers[event]
    if handler then
        handler(...)
    end
end)

for _, event in ipairs({
    "ADDON_LOADED",
    "PLAYER_ENTERING_WORLD",
    "BAG_UPDATE_DELAYED",
    "PLAYER_EQUIPMENT_CHANGED",
    "CURRENCY_DISPLAY_UPDATE",
    "WEEKLY_REWARDS_UPDATE",
    "CHALLENGE_MODE_START",
    "CHALLENGE_MODE_COMPLETED",
    "PLAYER_INTERACTION_MANAGER_FRAME_SHOW",
    "PLAYER_INTERACTION_MANAGER_FRAME_HIDE",
}) do
    frame:RegisterEvent(event)
end
-- Not every client has this event.
pcall(frame.RegisterEvent, frame, "CHALLENGE_MODE_MAPS_UPDATE")
