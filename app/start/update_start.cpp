#include "app/start/update_start.h"

#include <SDL3/SDL_timer.h>

#include <cstdio>

#include "app/files/settings.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/run_parts.h"
#include "app/run/switches.h"
#include "net/release_version.h"

namespace {

constexpr int64_t day_s = 86'400;

}  // namespace

UpdateStartPlan plan_update_check(const UpdateStartFacts& facts) {
    UpdateStartPlan plan;
    if (!facts.update_check) {
        plan.log_line = "updates: not checked (Game > Check for updates is Off)\n";
        return plan;
    }
    // A run nobody watches asks nothing, unless a test gave it an address to ask.
    if (facts.unattended && !facts.test_url) return plan;

    // A clock set back leaves update_checked in the future: that does not block the check.
    const int64_t since = facts.now - facts.update_checked;
    if (facts.update_checked > 0 && facts.update_checked <= facts.now && since < day_s) {
        plan.log_line = "updates: checked less than a day ago";
        if (!facts.update_tag.empty()) plan.log_line += " (" + facts.update_tag + " was out)";
        plan.log_line += "\n";
        return plan;
    }

    if (facts.test_url) {
        plan.address = *facts.test_url;
    } else {
        update_check::version parsed;
        if (!update_check::parse_version(facts.version_text, parsed)) {
            plan.log_line = "updates: not checked: this build (" + facts.version_text + ") isn't a release\n";
            return plan;
        }
        plan.address = update_check::query_url(update_check::repository, facts.version_text);
    }
    plan.ask = true;
    plan.agent = "RU3Zudizo/" + facts.version_text + " (update check)";
    plan.log_line = std::string("updates: asking ") + (facts.test_url ? "the test's address" : "GitHub") + "\n";
    return plan;
}

UpdateStartFacts update_start_facts(const Settings& settings, const UserSwitches& switches,
                                    const std::string& version_text, int64_t now) {
    UpdateStartFacts facts;
    facts.update_check = settings.update_check != 0;
    facts.update_checked = settings.update_checked;
    facts.update_tag = settings.update_tag;
    facts.unattended = switches.hidden || switches.quit_after_set;
    facts.test_url = switches.update_url;
    facts.version_text = version_text;
    facts.now = now;
    return facts;
}

bool start_update_check(Settings& settings, const UserSwitches& switches, const std::string& version_text, int64_t now,
                        update_check::checker& checker) {
    const UpdateStartPlan plan = plan_update_check(update_start_facts(settings, switches, version_text, now));
    if (plan.ask) {
        // The time is saved so that the next run within a day does not ask again.
        settings.update_checked = now;
        settings.changed = 1;
        checker.start(plan.address, plan.agent, version_text, update_check::repository);
    }
    if (!plan.log_line.empty()) std::fputs(plan.log_line.c_str(), stderr);
    return plan.ask;
}

void start_update_check(FrontEnd& run, RunParts& parts, MainLoop& loop, int64_t now) {
    loop.update_started_ms = SDL_GetTicks();
    if (start_update_check(run.settings, run.switches, update_check::build_version, now, parts.update)) {
        loop.settings_changed = true;
    }
}
