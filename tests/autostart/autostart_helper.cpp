// The start-at-login entry worked from outside a test binary, so a test can
// read the registry with the system's own tool between two runs:
//   autostart_helper state PROGRAM   "on" or "off", then "program P" or "program none"
//   autostart_helper on PROGRAM      turns it on for PROGRAM: "done"
//   autostart_helper off PROGRAM     turns it off: "done"
// A failure prints "error: …" and ends with status 1.
#include <iostream>
#include <string>

#include "agent/autostart/autostart_registry.h"
#include "agent/base/text.h"

namespace {

using namespace corvane;

int failed(const Error& error) {
    std::cout << "error: " << error.text << std::endl;
    return 1;
}

int run(const std::string& request, const std::string& program) {
    auto store = autostart_registry(utf8_path(program));
    if (!store) return failed(store.error());
    LoginEntryStore& entry = **store;
    if (request == "state") {
        auto on = entry.is_on();
        if (!on) return failed(on.error());
        auto registered = entry.registered_program();
        if (!registered) return failed(registered.error());
        std::cout << (*on ? "on" : "off") << "\nprogram " << registered->value_or("none") << std::endl;
        return 0;
    }
    const Status done = request == "on" ? entry.turn_on() : entry.turn_off();
    if (!done) return failed(done.error());
    std::cout << "done" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string request = argc == 3 ? argv[1] : "";
    if (request != "state" && request != "on" && request != "off") {
        std::cerr << "usage: autostart_helper state|on|off PROGRAM\n";
        return 2;
    }
    return run(request, argv[2]);
}
