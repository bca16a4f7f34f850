/*
 * Gives the page script as a raw string literal, so the view stays valid for the whole program.
 * The script falls back to five seconds when data-refresh-seconds is missing, zero or not a
 * number. It skips a turn while a fetch is still under way, and it replaces <main> and the title
 * only when the fetched <main> differs.
 */
#include "devserver/live_script.h"

namespace corvane::devserver {

std::string_view live_script() {
    return R"js('use strict';
(() => {
  const seconds = Number(document.body.dataset.refreshSeconds) || 5;
  let busy = false;
  const refresh = async () => {
    if (busy) return;
    busy = true;
    try {
      const answer = await fetch(location.href, { cache: 'no-store', credentials: 'same-origin' });
      if (!answer.ok) return;
      const fresh = new DOMParser().parseFromString(await answer.text(), 'text/html');
      const now = fresh.querySelector('main');
      const shown = document.querySelector('main');
      if (now && shown && now.innerHTML !== shown.innerHTML) {
        shown.innerHTML = now.innerHTML;
        document.title = fresh.title;
      }
    } catch (error) {
      // The server may be restarting: the next turn tries again.
    } finally {
      busy = false;
    }
  };
  setInterval(refresh, seconds * 1000);
})();
)js";
}

}  // namespace corvane::devserver
