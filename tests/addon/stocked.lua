-- A character in the middle of a week: two bags, gear, a key, a vault, two
-- currencies (and one never found), two runs this week and one last week.
return function(game)
    game.bags[0] = { slots = 16, items = {
        [1] = { itemID = 224580, hyperlink = "|Hitem:224580::::::::80|h[Potion]|h", stackCount = 12, quality = 1, isBound = false },
        [4] = { itemID = 180653, hyperlink = "|Hitem:180653::::::::80|h[Keystone]|h", stackCount = 1, quality = 4, isBound = true },
    } }
    game.bags[1] = { slots = 36, items = {
        [2] = { itemID = 212401, hyperlink = "|Hitem:212401::::::::80|h[Ring]|h", stackCount = 1, quality = 4, isBound = true },
    } }
    game.itemLevels["|Hitem:212401::::::::80|h[Ring]|h"] = 639
    game.equipment[1] = { id = 212001, link = "|Hitem:212001|h[Helm]|h", quality = 4 }
    game.equipment[16] = { id = 222447, link = "|Hitem:222447|h[Sword]|h", quality = 3 }
    game.itemLevels["|Hitem:212001|h[Helm]|h"] = 645
    game.upgrades["|Hitem:212001|h[Helm]|h"] = { trackString = "Hero", trackStringID = 975, currentLevel = 4, maxLevel = 6 }
    game.keystone = { mapID = 503, level = 12 }
    game.vault.available = false
    game.vault.activities = {
        { id = 101, type = 1, index = 1, threshold = 1, progress = 3, level = 12,
          rewards = { { type = 1, id = 212401, quantity = 1, itemDBID = "0x1" } } },
        { id = 102, type = 3, index = 1, threshold = 2, progress = 0, level = 0, rewards = {} },
    }
    game.vault.examples[101] = { "|Hitem:1|h[a]|h", "|Hitem:2|h[b]|h" }
    game.currencies[2815] = { name = "Resonance Crystals", quantity = 2400, totalEarned = 9000, maxQuantity = 0,
                              quantityEarnedThisWeek = 0, maxWeeklyQuantity = 0, discovered = true }
    game.currencies[3008] = { name = "Valorstones", quantity = 0, totalEarned = 120, maxQuantity = 2000,
                              quantityEarnedThisWeek = 120, maxWeeklyQuantity = 0, discovered = true }
    game.currencies[3009] = { name = "Hidden", quantity = 50, totalEarned = 50, discovered = false }
    game.currencies[3010] = { name = "Spent", quantity = 0, totalEarned = 0, discovered = true }
    game.runs = {
        { mapChallengeModeID = 503, level = 12, thisWeek = true, completed = true, runScore = 310, durationSec = 1802,
          completionDate = { year = 2027, month = 1, day = 12, hour = 20, minute = 5 } },
        { mapChallengeModeID = 505, level = 13, thisWeek = true, completed = false, runScore = 0 },
        { mapChallengeModeID = 501, level = 10, thisWeek = false, completed = true, runScore = 280 },
    }
end
