'use strict';
// Draws the views the tray sends and posts back the message of the control
// the player used. It decides nothing: every text and every message comes
// from the view, and every text is set as text.
(function () {
  let pendingKey = null;
  let lastScroll = null;

  function post(message) {
    const ipc = window.ipc;
    if (ipc && typeof ipc.postMessage === 'function') ipc.postMessage(JSON.stringify(message));
  }

  function make(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // The control stays disabled until the next view replaces it.
  function use(control, message) {
    pendingKey = control.dataset.key;
    control.disabled = true;
    post(message);
  }

  function button(spec) {
    const node = make('button', spec.primary ? 'primary' : '', spec.label);
    node.type = 'button';
    node.disabled = !spec.enabled;
    node.dataset.key = JSON.stringify(spec.message);
    node.addEventListener('click', () => use(node, spec.message));
    return node;
  }

  function actions(buttons) {
    const row = make('div', 'actions');
    for (const spec of buttons) row.append(button(spec));
    return row;
  }

  function line(spec, statusTexts) {
    if (statusTexts) statusTexts.push(spec.text);
    return make('p', 'line ' + spec.tone + (spec.mono ? ' mono' : ''), spec.text);
  }

  function control(type, name, spec, on, detail) {
    const label = make('label', 'control' + (spec.enabled ? '' : ' disabled'));
    const input = make('input');
    input.type = type;
    if (name) input.name = name;
    input.checked = on;
    input.disabled = !spec.enabled;
    input.dataset.key = JSON.stringify(spec.message);
    input.addEventListener('change', () => use(input, spec.message));
    const text = make('span', 'control-text');
    text.append(make('span', 'control-label', spec.label));
    if (detail) text.append(make('span', 'control-detail muted', detail));
    label.append(input, text);
    return label;
  }

  function progressRow(row) {
    const node = make('div', 'progress-row ' + row.tone);
    node.append(make('span', 'control-label', row.label));
    if (row.permille !== null && row.permille !== undefined) {
      const bar = make('progress');
      bar.max = 1000;
      bar.value = row.permille;
      bar.setAttribute('aria-label', row.label);
      node.append(bar);
    }
    node.append(make('span', 'control-detail', row.detail));
    return node;
  }

  function block(spec, statusTexts) {
    switch (spec.type) {
      case 'lines':
      case 'status': {
        const node = make('div', 'lines');
        for (const l of spec.lines) node.append(line(l, spec.type === 'status' ? statusTexts : null));
        return node;
      }
      case 'buttons':
        return actions(spec.buttons);
      case 'checklist': {
        const node = make('div', 'checklist');
        if (spec.items.length === 0 && spec.empty !== null) node.append(make('p', 'line muted', spec.empty));
        for (const item of spec.items) node.append(control('checkbox', '', item, item.checked, item.detail));
        return node;
      }
      case 'choice': {
        const node = make('fieldset', 'choice');
        node.append(make('legend', '', spec.label));
        for (const option of spec.options) {
          node.append(control('radio', 'choice-' + spec.label, option, option.selected, ''));
        }
        return node;
      }
      case 'progress': {
        const node = make('div', 'checklist progress');
        for (const row of spec.rows) node.append(progressRow(row));
        return node;
      }
      default:
        return make('div');
    }
  }

  function section(spec, statusTexts) {
    const node = make('section', 'panel');
    node.id = 'section-' + spec.id;
    node.append(make('h2', '', spec.title));
    for (const l of spec.lines) node.append(line(l));
    for (const b of spec.blocks || []) node.append(block(b, statusTexts));
    if (spec.buttons.length > 0) node.append(actions(spec.buttons));
    return node;
  }

  // The card that holds the control with this key, and where it is on screen.
  function cardOf(key) {
    for (const node of document.querySelectorAll('[data-key]')) {
      if (node.dataset.key !== key) continue;
      const card = node.closest('section.panel');
      if (!card) return null;
      const box = card.getBoundingClientRect();
      return { id: card.id, top: box.top, height: box.height };
    }
    return null;
  }

  function render(view) {
    const boxes = Array.from(document.querySelectorAll('.checklist'), (box) => box.scrollTop);
    const focused = document.activeElement;
    const focusKey = focused && focused.dataset && focused.dataset.key ? focused.dataset.key : pendingKey;
    // The card of the control just used stays put on screen, whatever changed
    // above it: what the player is reading, and what is under the pointer,
    // stay where they were.
    const anchor = pendingKey ? cardOf(pendingKey) : null;
    pendingKey = null;
    const pageScroll = window.scrollY;

    document.title = view.title;
    document.getElementById('title').textContent = view.title;
    document.getElementById('intro').replaceChildren(...view.intro.map((text) => make('p', 'intro', text)));
    const notice = document.getElementById('notice');
    if (view.notice) {
      notice.className = 'line ' + view.notice.tone + (view.notice.mono ? ' mono' : '');
      notice.textContent = view.notice.text;
      notice.hidden = false;
    } else {
      notice.hidden = true;
    }
    const statusTexts = [];
    document.getElementById('sections').replaceChildren(...view.sections.map((s) => section(s, statusTexts)));
    document.getElementById('footer').textContent = view.footer;
    document.getElementById('done').replaceChildren(button(view.done));

    // Focus first: a focus outline can widen what a box may scroll.
    if (focusKey) {
      for (const node of document.querySelectorAll('[data-key]')) {
        if (node.dataset.key === focusKey) {
          node.focus({ preventScroll: true });
          break;
        }
      }
    }
    document.querySelectorAll('.checklist').forEach((box, i) => {
      if (i < boxes.length) box.scrollTop = boxes[i];
    });
    window.scrollTo(0, pageScroll);
    const card = anchor && document.getElementById(anchor.id);
    if (card) {
      // A card whose start was scrolled off and that changed shows its start:
      // that is where it says what just happened.
      const box = card.getBoundingClientRect();
      const top = anchor.top < 0 && box.height !== anchor.height ? 0 : anchor.top;
      window.scrollBy(0, box.top - top);
    }
    const live = document.getElementById('live');
    const spoken = statusTexts.join(' ');
    if (live.textContent !== spoken) live.textContent = spoken;
    if (view.scrollTo && view.scrollTo.n !== lastScroll) {
      lastScroll = view.scrollTo.n;
      const target = document.getElementById('section-' + view.scrollTo.section);
      if (target) target.scrollIntoView({ block: 'start' });
    }
  }

  window.corvaneRender = render;
  document.addEventListener('contextmenu', (event) => event.preventDefault());
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', () => post({ kind: 'ready' }), { once: true });
  } else {
    post({ kind: 'ready' });
  }
})();
