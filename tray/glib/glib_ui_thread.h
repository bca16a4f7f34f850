// The hop onto GLib's main loop: each task becomes an idle source of the
// default main context, which wakes the loop from any thread.
#pragma once

#include "agent/service/ui_hop.h"

namespace corvane {

class GlibUiThread final : public UiThread {
public:
    void post(std::function<void()> task) override;
};

}  // namespace corvane
