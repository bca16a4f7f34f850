-- A small test runner for the addon's Lua tests: named cases, checks that
-- say what differed, and an exit status CTest understands.
local harness = {}

local cases = {}
local failures = 0

function harness.test(name, body)
    cases[#cases + 1] = { name = name, body = body }
end

local function show(value, depth)
    depth = depth or 0
    if type(value) == "string" then
        return string.format("%q", value)
    end
    if type(value) ~= "table" or depth > 4 then
        return tostring(value)
    end
    local keys = {}
    for key in pairs(value) do
        keys[#keys + 1] = key
    end
    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
    local parts = {}
    for _, key in ipairs(keys) do
        parts[#parts + 1] = tostring(key) .. " = " .. show(value[key], depth + 1)
    end
    return "{ " .. table.concat(parts, ", ") .. " }"
end
harness.show = show

local function deepEqual(a, b)
    if type(a) ~= "table" or type(b) ~= "table" then
        return a == b
    end
    for key, value in pairs(a) do
        if not deepEqual(value, b[key]) then
            return false
        end
    end
    for key in pairs(b) do
        if a[key] == nil then
            return false
        end
    end
    return true
end
harness.deepEqual = deepEqual

function harness.eq(actual, expected, what)
    if not deepEqual(actual, expected) then
        error(string.format("%s: expected %s, got %s", what or "value", show(expected), show(actual)), 2)
    end
end

function harness.ok(condition, what)
    if not condition then
        error(what or "check failed", 2)
    end
end

function harness.copy(value)
    if type(value) ~= "table" then
        return value
    end
    local out = {}
    for key, inner in pairs(value) do
        out[harness.copy(key)] = harness.copy(inner)
    end
    return out
end

function harness.run()
    for _, case in ipairs(cases) do
        local ok, message = xpcall(case.body, debug.traceback)
        if ok then
            print("ok   " .. case.name)
        else
            failures = failures + 1
            print("FAIL " .. case.name .. "\n" .. tostring(message))
        end
    end
    print(string.format("%d cases, %d failed", #cases, failures))
    os.exit(failures == 0 and 0 or 1)
end

return harness
