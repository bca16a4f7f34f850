/*
 * Compares two status snapshots while ignoring their progress counters. It copies b and overwrites
 * each counter in the copy with a's value wherever both sides have that part. It then compares
 * with ==. When older_logs_equal_ignoring_progress finds the older logs alike, the copy takes a's
 * whole older-logs field.
 */
#include "agent/service/service_status.h"

namespace corvane {

bool equal_ignoring_progress(const ServiceStatus& a, const ServiceStatus& b) {
    ServiceStatus b_with_a_progress = b;
    auto* sending_a = std::get_if<live_upload_status::Sending>(&a.live_upload);
    auto* sending_b = std::get_if<live_upload_status::Sending>(&b_with_a_progress.live_upload);
    // Counters are copied only when both sides are Sending; if only one is, the variants differ
    // and the comparison fails.
    if (sending_a && sending_b) sending_b->acknowledged = sending_a->acknowledged;
    if (a.activity && b_with_a_progress.activity) b_with_a_progress.activity->sent_everything = a.activity->sent_everything;
    if (a.archive && a.archive->file && b_with_a_progress.archive && b_with_a_progress.archive->file) {
        b_with_a_progress.archive->file->done = a.archive->file->done;
    }
    if (older_logs_equal_ignoring_progress(a.older_logs, b_with_a_progress.older_logs)) {
        b_with_a_progress.older_logs = a.older_logs;
    }
    return a == b_with_a_progress;
}

}  // namespace corvane
