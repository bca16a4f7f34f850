// Whether a panel takes StatusNotifierItems now: a StatusNotifierWatcher runs
// on the session bus and says a host (the part that draws items) is
// registered with it. False with no bus or no answer.
#pragma once

namespace corvane {

bool status_notifier_host_present();

}  // namespace corvane
