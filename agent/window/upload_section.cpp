// The older logs section of the settings window: a run under way, the
// outcome of the last one, the carry-on offer, or the list to pick from.
#include <fmt/format.h>

#include "agent/base/overloaded.h"
#include "agent/base/text.h"
#include "agent/window/view_builder.h"
#include "agent/window/window_text.h"

namespace corvane {

namespace {

// At most this many passed-over logs get a line each under an outcome; any beyond that are summed
// up in one "and N more" line.
constexpr std::size_t passed_over_lines = 8;

// A missing word, or one that visibility_from_word turns into no visibility, gives an empty
// string, which callers read as "say nothing about who can see the keys".
std::string visibility_of(const std::optional<std::string>& word) {
    const auto visibility = word ? visibility_from_word(*word) : std::nullopt;
    return visibility ? visibility_in_sentence(*visibility) : std::string();
}

// Only the last path component is shown, so long folder paths don't crowd the passed-over list.
std::string file_name_of(const std::filesystem::path& path) { return path_text(path.filename()); }

// Builds a tail that starts with a space so it can be appended straight into a sentence. It is
// empty when nothing went up, so the text reads "Upload cancelled." rather than giving a count of
// zero.
std::string after_text(const BackfillProgress& run) {
    const std::size_t count = run.uploaded_count();
    if (count == 0) return "";
    return fmt::format(" after {} ({})", log_count_text(count), window_size_text(run.uploaded_bytes()));
}

// The log's name is the label, and the state variant picks the detail, bar and tone. Rows left
// without a permille draw no bar: Waiting, PassedOver, and the Uploading rows of gzip logs.
ProgressRow progress_row(const PlannedLog& log) {
    ProgressRow row{log.name};
    std::visit(Overloaded{
                   [&](const planned_log_state::Waiting&) {
                       row.detail = fmt::format("Waiting ({})", window_size_text(log.size));
                       row.tone = Tone::Muted;
                   },
                   [&](const planned_log_state::Uploading& s) {
                       // A gzip log's size on disk says nothing of how much of it there is to send.
                       if (!log.gzip) {
                           row.detail = fmt::format("{} of {}", window_size_text(s.sent), window_size_text(log.size));
                           // The per-mille is clamped at both ends. A zero-size log gives 0
                           // instead of dividing by zero, and a sent count at or past the size
                           // gives 1000. For example, 300 bytes sent of 1200 gives 300 * 1000 /
                           // 1200 = 250.
                           row.permille = log.size == 0       ? 0u
                                          : s.sent >= log.size ? 1000u
                                                               : static_cast<std::uint32_t>(s.sent * 1000 / log.size);
                       } else {
                           // No permille is set here, so the row shows only a running byte count
                           // and no bar.
                           row.detail = fmt::format("{} so far", window_size_text(s.sent));
                       }
                   },
                   [&](const planned_log_state::Uploaded&) {
                       row.detail = fmt::format("Uploaded ({})", window_size_text(log.size));
                       row.permille = 1000u;
                       row.tone = Tone::Good;
                   },
                   [&](const planned_log_state::PassedOver& s) {
                       row.detail = fmt::format("Passed over: {}", s.reason.window_text());
                       row.tone = Tone::Muted;
                   },
               },
               log.state);
    return row;
}

// Shows a run under way as three blocks: a Status block for the run as a whole, one progress row
// per planned log, and a Cancel button. The button turns disabled once cancelling is set.
void add_running(Section& section, const BackfillProgress& run) {
    std::vector<Line> status;
    std::visit(Overloaded{
                   [&](const backfill_status::Planning&) { status.push_back({"Checking the logs picked…"}); },
                   [&](const backfill_status::Starting&) { status.push_back({"Starting the upload…"}); },
                   [&](const auto&) {
                       // The position starts at the plan's size, so when no log is waiting or
                       // uploading the line reads "log N of N". For example, in a plan of 5 where
                       // logs 1 and 2 are uploaded and log 3 is uploading, the loop stops at i =
                       // 2, giving "Uploading log 3 of 5…".
                       std::size_t position = run.plan.size();
                       for (std::size_t i = 0; i < run.plan.size(); ++i) {
                           const auto& state = run.plan[i].state;
                           if (std::holds_alternative<planned_log_state::Waiting>(state) ||
                               std::holds_alternative<planned_log_state::Uploading>(state)) {
                               position = i + 1;
                               break;
                           }
                       }
                       status.push_back({run.carrying_on
                                             ? fmt::format("Carrying on: log {} of {}…", position, run.plan.size())
                                             : fmt::format("Uploading log {} of {}…", position, run.plan.size())});
                   },
               },
               run.status);
    // These lines follow the main status line and don't replace it, so retrying and stopping can
    // show together.
    if (run.retrying) status.push_back({"Can't reach Corvane right now. Retrying…", Tone::Warn});
    if (run.cancelling) status.push_back({"Stopping shortly…", Tone::Muted});
    section.blocks.push_back(block::Status{std::move(status)});
    block::Progress progress;
    for (const auto& log : run.plan) progress.rows.push_back(progress_row(log));
    section.blocks.push_back(std::move(progress));
    section.blocks.push_back(block::Buttons{{{"Cancel", message::CancelUpload{}, false, !run.cancelling}}});
}

// The card the player signs in on, as its title reads: the welcome numbers it "1. Sign in".
const char* sign_in_card(bool welcome) { return welcome ? "Sign in" : "Account"; }

// Describes how the last run ended. First come the lines chosen by its status, then up to
// passed_over_lines passed-over logs. Last comes a button to open the upload's page, shown only
// when at least one log went up and a page address is known. The welcome flag only changes which
// card the sign-in hints point to.
void add_outcome(Section& section, const BackfillProgress& run, bool welcome) {
    std::vector<Line> lines;
    const std::size_t uploaded = run.uploaded_count();
    std::visit(
        Overloaded{
            [&](const backfill_status::RateLimited&) {
                lines.push_back(
                    {"You've started a lot of uploads this hour. Wait a while, then try again.", Tone::Bad});
            },
            [&](const backfill_status::SessionRefused& s) {
                lines.push_back({fmt::format("Corvane refused the upload: {}", s.text), Tone::Bad});
            },
            [&](const backfill_status::AnotherRunning&) {
                lines.push_back({"Another upload of older logs is running on this computer (corvane-agent backfill). "
                                 "Try again once it ends.",
                                 Tone::Bad});
            },
            [&](const backfill_status::Failed& s) {
                lines.push_back({fmt::format("The upload stopped: {}", s.text), Tone::Bad});
            },
            [&](const backfill_status::ServerSignedOut&) {
                lines.push_back({fmt::format("Corvane signed you out, so the upload stopped. Sign in again (in {}, "
                                             "above), then carry on.",
                                             sign_in_card(welcome)),
                                 Tone::Bad});
            },
            [&](const backfill_status::Finished& s) {
                // When a finished run uploaded nothing, the visibility and keys lines are left out
                // and the "had those logs already" line shows instead.
                if (uploaded > 0) {
                    const std::string visibility = visibility_of(run.visibility);
                    lines.push_back({fmt::format("{} uploaded ({}).{}", log_count_text(uploaded),
                                                 window_size_text(run.uploaded_bytes()),
                                                 visibility.empty()
                                                     ? std::string()
                                                     : fmt::format(" Who can see their keys: {}.", visibility)),
                                     Tone::Good});
                    lines.push_back({"Their keys show on the upload's page as Corvane analyzes them, and in your "
                                     "history.",
                                     Tone::Muted});
                } else {
                    lines.push_back({"Nothing new went up: Corvane had those logs already.", Tone::Plain});
                }
                // Each unreadable log gets its own warning, whether or not anything else went up.
                for (const auto& [name, error] : s.unreadable) {
                    lines.push_back({fmt::format("Corvane couldn't read {}: {}", name, error), Tone::Warn});
                }
            },
            [&](const backfill_status::NothingToUpload&) {
                lines.push_back({"None of the logs picked could go up.", Tone::Warn});
            },
            [&](const backfill_status::NothingToCarryOn&) {
                lines.push_back({"Nothing to carry on: that upload had already finished.", Tone::Plain});
            },
            [&](const backfill_status::Stopped& s) {
                if (s.signed_out) {
                    lines.push_back({fmt::format("You signed out, so the upload stopped{}. Sign in again (in {}, "
                                                 "above), then carry on.",
                                                 after_text(run), sign_in_card(welcome)),
                                     Tone::Warn});
                } else {
                    lines.push_back({fmt::format("Upload cancelled{}.", after_text(run)), Tone::Plain});
                }
            },
            [](const auto&) {},
        },
        run.status);
    if (!run.passed_over.empty()) {
        lines.push_back({fmt::format("Passed over ({}):", run.passed_over.size()), Tone::Muted});
        for (std::size_t i = 0; i < run.passed_over.size() && i < passed_over_lines; ++i) {
            const auto& passed = run.passed_over[i];
            lines.push_back(
                {fmt::format("{}: {}", file_name_of(passed.path), passed.reason.window_text()), Tone::Muted});
        }
        if (run.passed_over.size() > passed_over_lines) {
            lines.push_back({fmt::format("and {} more (the log file has them all).",
                                         run.passed_over.size() - passed_over_lines),
                             Tone::Muted});
        }
    }
    // An empty Lines block is never pushed, so a status with no text and no passed-over logs adds
    // nothing here.
    if (!lines.empty()) section.blocks.push_back(block::Lines{std::move(lines)});
    if (uploaded > 0 && run.page_address) {
        section.blocks.push_back(block::Buttons{{{"Open the upload's page", message::OpenUploadSession{}}}});
    }
}

// Logs from the Logs folder give an empty string, which log_detail leaves out. The return after
// the switch covers a source value outside the listed enumerators.
std::string where_found(const OlderLog& log) {
    switch (log.source) {
        case LogSource::LogsFolder: return "";
        case LogSource::RaiderIoArchive: return "Raider.IO's archive";
        case LogSource::WarcraftLogsArchive: return "Warcraft Logs' archive";
        case LogSource::OwnArchive: return "Corvane's archive";
        case LogSource::Chosen: return "chosen";
    }
    return "";
}

// Date and size always show. Source and state follow, each joined with " · " only when not empty;
// a chosen log with no state label, for example, ends in " · chosen".
std::string log_detail(const OlderLog& log) {
    std::string detail = fmt::format("{} · {}", window_date_text(log.date), window_size_text(log.size));
    for (const std::string& part : {where_found(log), state_label(log.state)}) {
        if (!part.empty()) detail += " · " + part;
    }
    return detail;
}

// Builds the picker: the list of older logs with tick boxes, a visibility choice and the Upload
// button. Ticked logs are counted, with their bytes summed, while the items are built, so the
// Upload label and its enabled state always match the ticks. Whether a log is ticked is decided by
// the selection together with the season start.
void add_picker(Section& section, const OlderLogsStatus& older, const OlderLogsSelection& selection) {
    section.lines.push_back(
        {"Corvane lists the combat logs in your Logs folder, in Raider.IO's and Warcraft Logs' archive folders there, "
         "and in its own archive (their names, dates, and sizes, without reading them), and reads only the logs you "
         "upload.",
         Tone::Muted});
    section.blocks.push_back(block::Buttons{{{"Choose logs…", message::ChooseLogs{}}}});
    // The second field is the text the checklist shows when the listing has no items.
    block::Checklist list{{}, "No older combat logs found here. Choose logs… to pick some from anywhere."};
    bool any_can_go = false;
    std::size_t ticked = 0;
    std::uint64_t ticked_bytes = 0;
    for (const auto& log : older.listing) {
        const bool checked = selection.ticked(log, older.season_start);
        // This stays false unless at least one listed log can go up. Without such a log, the
        // season hint and the Tick all and Untick all buttons are left out.
        any_can_go = any_can_go || log.can_go();
        if (checked) {
            ++ticked;
            ticked_bytes += log.size;
        }
        // A log that can't go is still listed, but disabled. Its toggle message carries an id made
        // from the log's path.
        list.items.push_back({log.name, log_detail(log), checked, log.can_go(), message::ToggleLog{older_log_id(log.path)}});
    }
    section.blocks.push_back(std::move(list));
    if (any_can_go) {
        section.blocks.push_back(block::Lines{{older.season_start
                                                   ? Line{fmt::format("Logs from this season (since {}) start ticked.",
                                                                      window_date_text(*older.season_start)),
                                                          Tone::Muted}
                                                   : Line{"Corvane couldn't tell when the season started: tick the "
                                                          "logs to upload.",
                                                          Tone::Muted}}});
        section.blocks.push_back(
            block::Buttons{{{"Tick all", message::TickAll{}}, {"Untick all", message::TickNone{}}}});
    } else if (!older.listing.empty()) {
        section.blocks.push_back(
            block::Lines{{{"Nothing here to upload: every log listed went up already, or can't.", Tone::Muted}}});
    }
    block::Choice choice{"Who can see their keys", {}};
    // The options always come in this order, Party, Private, Public, and only the one equal to the
    // selection's visibility is marked selected.
    for (Visibility v : {Visibility::Party, Visibility::Private, Visibility::Public}) {
        choice.options.push_back({visibility_label(v), v == selection.visibility, true, message::SetVisibility{v}});
    }
    section.blocks.push_back(std::move(choice));
    // With nothing ticked the label is plain "Upload" and the button below is disabled. Otherwise
    // the label names the ticked count and their total size.
    const std::string label =
        ticked == 0 ? std::string("Upload")
                    : fmt::format("Upload {} ({})", log_count_text(ticked), window_size_text(ticked_bytes));
    section.blocks.push_back(block::Buttons{{{label, message::UploadLogs{}, true, ticked > 0}}});
}

}  // namespace

// Picks what the section shows, in order of precedence. A run under way comes first, then a
// sign-in check in progress, then a request to sign in. Otherwise the section shows the last run's
// outcome, if any, followed by exactly one of: the search for logs, a note about a command-line
// run, the carry-on offer, or the picker.
Section upload_section(const ServiceStatus& status, const OlderLogsSelection& selection, bool welcome) {
    Section section{"upload", "Upload older logs"};
    section.lines.push_back({"Upload the logs you played before Corvane, so your history starts full. They go up "
                             "into an upload of their own, never your live session, and a key Corvane has already "
                             "counts once.",
                             Tone::Plain});
    const OlderLogsStatus& older = status.older_logs;
    // A run under way is checked before sign-in, so its progress stays on screen even while
    // sign-in is being checked or is gone.
    if (older.run && is_running(older.run->status)) {
        add_running(section, *older.run);
        return section;
    }
    if (std::holds_alternative<sign_in_status::Checking>(status.sign_in)) {
        section.lines.push_back({"Checking your sign-in…", Tone::Muted});
        return section;
    }
    if (!std::holds_alternative<sign_in_status::SignedInAs>(status.sign_in)) {
        section.lines.push_back(
            {fmt::format("Sign in first (in {}, above): your older logs go to your account.", sign_in_card(welcome)),
             Tone::Warn});
        return section;
    }
    // The last outcome is shown above whatever follows, including the picker, so the result stays
    // in view while a new upload is picked.
    if (older.run) add_outcome(section, *older.run, welcome);
    if (!older.listed) {
        section.blocks.push_back(block::Lines{{{"Looking for older logs…", Tone::Muted}}});
    } else if (older.another_running) {
        section.blocks.push_back(block::Lines{{{"An upload of older logs is running from the command line "
                                                "(corvane-agent backfill). Once it ends, you can upload or carry on "
                                                "here.",
                                                Tone::Warn}}});
    } else if (older.carry_on && !selection.start_afresh) {
        std::vector<Line> lines{{fmt::format("An upload stopped part way: {} went up, {} still to go.",
                                             log_count_text(older.carry_on->done), log_count_text(older.carry_on->to_go)),
                                 Tone::Warn}};
        const std::string visibility = visibility_of(older.carry_on->visibility);
        if (!visibility.empty()) lines.push_back({fmt::format("Who can see its keys: {}.", visibility), Tone::Muted});
        section.blocks.push_back(block::Lines{std::move(lines)});
        section.blocks.push_back(block::Buttons{
            {{"Carry on", message::CarryOn{}, true}, {"Start a new upload instead", message::StartAfresh{}}}});
    } else {
        add_picker(section, older, selection);
    }
    return section;
}

}  // namespace corvane
