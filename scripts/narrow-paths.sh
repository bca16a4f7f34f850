#!/usr/bin/env bash
# Lists every place the Windows build makes a std::filesystem::path from
# narrow text, or narrow text from a path, in agent/ (agent/app, the faces'
# shared layer, included), cli/, platform/, tray/ and tools/replay: MinGW's libstdc++ converts both through the C locale, so each
# must go through utf8_path, path_utf8 or path_text (agent/base/text.h) unless
# the text is ASCII by construction.
#   ./scripts/narrow-paths.sh
#
# It compiles those sources (syntax only) as the windows preset does, against
# a copy of libstdc++'s <bits/fs_path.h> in which the narrow overloads are
# marked deprecated, and prints each place the compiler names, once, with its
# line. String literals ("settings.json") aren't listed. Slow (every source
# again): run it after changing how paths are made, not in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/windows/compile_commands.json ] || ./scripts/build.sh windows >&2
work="$PWD/build/narrow-paths"
mkdir -p "$work/bits"
original="$(x86_64-w64-mingw32-g++-posix -print-file-name=include/c++/bits/fs_path.h)"

python3 - "$original" "$work/bits/fs_path.h" <<'EOF'
import sys
text = open(sys.argv[1]).read()
narrow = "is_same_v<__detail::__source_value_t<_Source>, char>"
# Checked in this order, so that a type that is no path source never reaches
# the value-type test; a literal is an array and isn't marked.
valid = "(requires { typename __detail::_Path<_Source>; })"
marked = f"{valid} && ({narrow}) && (!is_array_v<remove_cvref_t<_Source>>)"
unmarked = f"{valid} && (!({narrow} && !is_array_v<remove_cvref_t<_Source>>))"

def replace(old, new):
    global text
    if text.count(old) != 1:
        sys.exit("narrow-paths: this libstdc++'s <bits/fs_path.h> isn't laid out as expected; update the script")
    text = text.replace(old, new)

def split(old, head, name):
    """old's template, once for sources that aren't narrow text and once, deprecated, for those that are."""
    keep = old.replace(head, head + f"      requires {unmarked}\n", 1)
    mark = old.replace(head, head + f"      requires {marked}\n      [[deprecated(\"{name}\")]]\n", 1)
    replace(old, keep + mark)

split("""    template<typename _Source,
	     typename _Require = __detail::_Path<_Source>>
      path(_Source const& __source, format = auto_format)
      : _M_pathname(_S_convert(__detail::__effective_range(__source)))
      { _M_split_cmpts(); }
""", "	     typename _Require = __detail::_Path<_Source>>\n", "a path made from narrow text")
for method, body in (("operator=", "      { return *this = path(__source); }\n"),
                     ("assign", "      { return *this = path(__source); }\n")):
    split(f"""    template<typename _Source>
      __detail::_Path<_Source>&
      {method}(_Source const& __source)
{body}""", "    template<typename _Source>\n", "a path assigned narrow text")
for method in ("operator/=", "append"):
    split(f"""    template<typename _Source>
      __detail::_Path<_Source>&
      {method}(_Source const& __source)
      {{
	_M_append(_S_convert(__detail::__effective_range(__source)));
	return *this;
      }}
""", "    template<typename _Source>\n", "narrow text appended to a path")
split("""    template<typename _Source>
      __detail::_Path<_Source>&
      operator+=(_Source const& __x) { return concat(__x); }
""", "    template<typename _Source>\n", "narrow text added to a path")
split("""    template<typename _Source>
      __detail::_Path<_Source>&
      concat(_Source const& __x)
      {
	_M_concat(_S_convert(__detail::__effective_range(__x)));
	return *this;
      }
""", "    template<typename _Source>\n", "narrow text added to a path")
for method in ("string", "generic_string"):
    replace(f"    std::string    {method}() const;\n",
            f"    [[deprecated(\"a path turned into narrow text\")]] std::string    {method}() const;\n")
open(sys.argv[2], "w").write(text)
EOF

python3 - "$PWD" "$work" <<'EOF'
import json, os, re, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor
tree, work = sys.argv[1:3]
jobs = []
for entry in json.load(open(os.path.join(tree, "build/windows/compile_commands.json"))):
    source = os.path.relpath(entry["file"], tree)
    if not source.startswith(("agent/", "cli/", "platform/", "tray/", "tools/replay/")):
        continue
    arguments = shlex.split(entry["command"])
    if os.path.basename(arguments[0]) == "ccache":
        arguments = arguments[1:]
    at = arguments.index("-o")
    del arguments[at:at + 2]
    arguments = [a for a in arguments if a not in ("-c", "-Werror")]
    jobs.append((arguments[:1] + ["-I" + work] + arguments[1:] + ["-fsyntax-only"], entry["directory"]))

def compile_one(job):
    return subprocess.run(["nice", *job[0]], cwd=job[1], capture_output=True, text=True).stderr

found = set()
with ThreadPoolExecutor(os.cpu_count() or 1) as pool:
    for errors in pool.map(compile_one, jobs):
        for line in errors.splitlines():
            match = re.match(r"(.+?):(\d+):\d+: warning: .* is deprecated: (a path .*|narrow text .*) \[", line)
            if match:
                path = os.path.relpath(os.path.join(tree, "build/windows", match[1]), tree) \
                    if not os.path.isabs(match[1]) else os.path.relpath(match[1], tree)
                found.add((path, int(match[2]), match[3]))
            elif ": error: " in line:
                print(line, file=sys.stderr)
for path, number, what in sorted(found):
    code = open(os.path.join(tree, path)).read().splitlines()[number - 1].strip()
    print(f"{path}:{number}: {what}: {code}")
print(f"narrow-paths: {len(found)} place(s) in {len(jobs)} sources", file=sys.stderr)
EOF
