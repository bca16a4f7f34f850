'use strict';
// The page's way to the tray when it is shown in the player's own browser:
// views come down one event stream, messages go up as POSTs that carry the
// id the stream gave this page. One page holds the settings at a time; any
// other is told so and acts on nothing.
(function () {
  const elsewhere = 'Corvane\'s settings are open in another tab or window. Close this one.';
  const closed = 'Corvane\'s settings are closed. You can close this tab; Settings… in Corvane\'s menu opens them again.';
  let page = null;
  let over = false;
  const waiting = [];

  // Everything of the settings goes; one line says why.
  function end(text) {
    if (over) return;
    over = true;
    stream.close();
    document.title = 'Corvane';
    document.getElementById('title').textContent = 'Corvane';
    for (const id of ['intro', 'sections', 'done']) document.getElementById(id).replaceChildren();
    const notice = document.getElementById('notice');
    notice.className = 'line warn';
    notice.textContent = text;
    notice.hidden = false;
  }

  function send(text) {
    if (over) return;
    if (page === null) {
      waiting.push(text);
      return;
    }
    const closing = JSON.parse(text).kind === 'close';
    fetch('message', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Corvane-Page': page },
      body: text,
      cache: 'no-store',
    }).then(
      (answer) => {
        if (!answer.ok) end(elsewhere);
        else if (closing) end(closed);
      },
      () => end(closed),
    );
  }

  const stream = new EventSource('events');
  stream.addEventListener('page', (event) => {
    page = event.data;
    for (const text of waiting.splice(0)) send(text);
  });
  stream.addEventListener('view', (event) => {
    if (!over && window.corvaneRender) window.corvaneRender(JSON.parse(event.data));
  });
  stream.addEventListener('elsewhere', () => end(elsewhere));
  // The tray closed the settings, or ended: a new stream would find nothing.
  stream.addEventListener('error', () => end(closed));

  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: (text) => send(String(text)) }),
    writable: false,
    configurable: false,
  });
})();
