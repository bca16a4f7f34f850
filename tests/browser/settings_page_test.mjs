// The settings page in Debian's chromium: fed the views the C++ builder
// made, it must draw every line and control of each, post back exactly the
// message of the control used, keep focus and scroll across redraws, read
// well in light and dark, and load nothing from outside the page.
// Usage: node settings_page_test.mjs FIXTURE_FOLDER ARTEFACT_FOLDER
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium } from './chromium.mjs';

const [fixtures, artefacts] = process.argv.slice(2);
if (!fixtures || !artefacts) throw new Error('usage: settings_page_test.mjs FIXTURE_FOLDER ARTEFACT_FOLDER');
fs.mkdirSync(artefacts, { recursive: true });

const origin = 'https://corvane.localhost';
const responses = JSON.parse(fs.readFileSync(path.join(fixtures, 'responses.json'), 'utf8'));
const viewNames = fs.readdirSync(path.join(fixtures, 'views')).map((f) => f.replace(/\.json$/, '')).sort();
const viewText = (name) => fs.readFileSync(path.join(fixtures, 'views', name + '.json'), 'utf8');
const view = (name) => JSON.parse(viewText(name));

let context;
let page;
const outside = [];
const problems = [];

// The host's side: window.ipc before the page's own script, as the web view host defines it.
const hostShim = () => {
  window.__posted = [];
  window.__violations = [];
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: (text) => window.__posted.push(text) }),
  });
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
};

before(async () => {
  context = await launchChromium('corvane-page-', { width: 520, height: 680 });
  await context.route('**/*', (route) => {
    const request = route.request();
    const url = new URL(request.url());
    if (url.origin !== origin) {
      outside.push(request.url());
      return route.abort();
    }
    const key = `${request.method()} ${url.pathname}`;
    const answer = responses[key] ?? (request.method() === 'GET' ? responses['GET /favicon.ico'] : responses['POST /']);
    return route.fulfill({ status: answer.status, headers: answer.headers, body: answer.body });
  });
  await context.addInitScript(hostShim);
  page = context.pages()[0] ?? (await context.newPage());
  page.on('console', (m) => { if (/Refused|violat/i.test(m.text())) problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.goto(origin + '/');
  await page.waitForFunction(() => window.__posted.length > 0);
});

after(async () => {
  if (context) await context.close();
});

// As the host sends a view: the JSON as a script expression.
async function render(name) {
  await page.evaluate(`window.corvaneRender && window.corvaneRender(${viewText(name)});`);
}
const posted = () => page.evaluate(() => window.__posted.splice(0));

async function noProblems() {
  const violations = await page.evaluate(() => window.__violations.splice(0));
  assert.deepEqual([...violations, ...problems.splice(0)], [], 'nothing breaks the page\'s policy');
  assert.deepEqual(outside.splice(0), [], 'nothing outside the page is asked for');
}

// What a view should look like, and what the page shows, in one comparable shape.
function expectedShape(v) {
  const lineShape = (l) => ({ text: l.text, cls: `line ${l.tone}${l.mono ? ' mono' : ''}` });
  const buttonShape = (b) => ({ label: b.label, primary: b.primary, enabled: b.enabled, key: JSON.stringify(b.message) });
  const blockShape = (b) => {
    switch (b.type) {
      case 'lines': case 'status': return { type: 'lines', lines: b.lines.map(lineShape) };
      case 'buttons': return { type: 'actions', buttons: b.buttons.map(buttonShape) };
      case 'checklist': return {
        type: 'checklist', empty: b.items.length === 0 && b.empty !== null ? b.empty : null,
        items: b.items.map((i) => ({ label: i.label, detail: i.detail, on: i.checked, enabled: i.enabled, key: JSON.stringify(i.message), kind: 'checkbox' })),
      };
      case 'choice': return {
        type: 'choice', legend: b.label,
        items: b.options.map((o) => ({ label: o.label, detail: '', on: o.selected, enabled: o.enabled, key: JSON.stringify(o.message), kind: 'radio', name: 'choice-' + b.label })),
      };
      case 'progress': return {
        type: 'progress',
        rows: b.rows.map((r) => ({ label: r.label, detail: r.detail, bar: r.permille, cls: `progress-row ${r.tone}` })),
      };
      default: return { type: 'unknown' };
    }
  };
  return {
    title: v.title,
    docTitle: v.title,
    intro: v.intro,
    notice: v.notice ? lineShape(v.notice) : null,
    sections: v.sections.map((s) => ({
      id: 'section-' + s.id, title: s.title, lines: s.lines.map(lineShape),
      blocks: (s.blocks ?? []).map(blockShape),
      buttons: s.buttons.length ? s.buttons.map(buttonShape) : null,
    })),
    footer: v.footer,
    done: buttonShape(v.done),
  };
}

function drawnShape() {
  const lineShape = (p) => ({ text: p.textContent, cls: p.className });
  const buttonShape = (b) => ({ label: b.textContent, primary: b.classList.contains('primary'), enabled: !b.disabled, key: b.dataset.key });
  const itemShape = (label) => {
    const input = label.querySelector('input');
    const detail = label.querySelector('.control-detail');
    const shape = {
      label: label.querySelector('.control-label').textContent, detail: detail ? detail.textContent : '',
      on: input.checked, enabled: !input.disabled, key: input.dataset.key, kind: input.type,
    };
    if (input.type === 'radio') shape.name = input.name;
    if (label.classList.contains('disabled') === shape.enabled) shape.labelClass = 'wrong';
    return shape;
  };
  const blockShape = (node) => {
    if (node.matches('div.lines')) return { type: 'lines', lines: [...node.children].map(lineShape) };
    if (node.matches('div.actions')) return { type: 'actions', buttons: [...node.children].map(buttonShape) };
    if (node.matches('div.checklist.progress')) return {
      type: 'progress',
      rows: [...node.children].map((r) => {
        const bar = r.querySelector('progress');
        return {
          label: r.querySelector('.control-label').textContent, detail: r.querySelector('.control-detail').textContent,
          bar: bar ? (bar.max === 1000 && bar.getAttribute('aria-label') === r.querySelector('.control-label').textContent ? bar.value : 'bad bar') : null,
          cls: r.className,
        };
      }),
    };
    if (node.matches('div.checklist')) {
      const empty = node.querySelector(':scope > p.line.muted');
      return { type: 'checklist', empty: empty ? empty.textContent : null, items: [...node.querySelectorAll('label.control')].map(itemShape) };
    }
    if (node.matches('fieldset.choice')) return {
      type: 'choice', legend: node.querySelector('legend').textContent, items: [...node.querySelectorAll('label.control')].map(itemShape),
    };
    return { type: 'unknown' };
  };
  const notice = document.getElementById('notice');
  return {
    title: document.getElementById('title').textContent,
    docTitle: document.title,
    intro: [...document.querySelectorAll('#intro > p.intro')].map((p) => p.textContent),
    notice: notice.hidden ? null : lineShape(notice),
    sections: [...document.querySelectorAll('#sections > section.panel')].map((s) => {
      const children = [...s.children];
      const h2 = children.shift();
      const lines = [];
      while (children.length && children[0].matches('p.line')) lines.push(lineShape(children.shift()));
      // A section's own row of buttons is drawn as a buttons block is: the view tells which is which.
      return { id: s.id, title: h2.textContent, lines, children: children.map(blockShape) };
    }),
    footer: document.getElementById('footer').textContent,
    done: buttonShape(document.querySelector('#done > button')),
  };
}

async function assertDrawn(name) {
  const expected = expectedShape(view(name));
  const drawn = await page.evaluate(drawnShape);
  for (const [i, s] of expected.sections.entries()) {
    const d = drawn.sections[i];
    assert.ok(d, `${name}: section ${s.id} is drawn`);
    drawn.sections[i] = { id: d.id, title: d.title, lines: d.lines, blocks: d.children.slice(0, s.blocks.length),
      buttons: s.buttons ? d.children[s.blocks.length]?.buttons ?? 'missing' : (d.children.length > s.blocks.length ? 'extra' : null) };
  }
  assert.deepEqual(drawn, expected, `${name} is drawn as the view says`);
}

// Every enabled control of the view, with how to use it.
function controlsOf(v) {
  const out = [];
  const add = (message, enabled, kind) => out.push({ key: JSON.stringify(message), enabled, kind });
  for (const s of v.sections) {
    for (const b of s.blocks ?? []) {
      if (b.type === 'buttons') b.buttons.forEach((x) => add(x.message, x.enabled, 'button'));
      if (b.type === 'checklist') b.items.forEach((x) => add(x.message, x.enabled, 'checkbox'));
      if (b.type === 'choice') b.options.forEach((x) => add(x.message, x.enabled && !x.selected, 'radio'));
    }
    s.buttons.forEach((x) => add(x.message, x.enabled, 'button'));
  }
  add(v.done.message, v.done.enabled, 'button');
  return out;
}

async function controlWithKey(key) {
  const handles = await page.$$('[data-key]');
  for (const h of handles) {
    if ((await h.evaluate((n) => n.dataset.key)) === key) return h;
  }
  throw new Error('no control carries ' + key);
}

test('the page asks for its first view once it has loaded', async () => {
  assert.deepEqual(await posted(), ['{"kind":"ready"}']);
  await noProblems();
});

test('the private scheme answers with the page and its policy headers', () => {
  for (const key of ['GET /', 'GET /index.html', 'GET /settings.css', 'GET /settings.js', 'GET /favicon.ico', 'POST /']) {
    const headers = responses[key].headers;
    assert.match(headers['Content-Security-Policy'], /^default-src 'none'; script-src 'self'/, key);
    assert.equal(headers['X-Content-Type-Options'], 'nosniff', key);
    assert.equal(headers['Cache-Control'], 'no-store', key);
  }
  assert.equal(responses['GET /favicon.ico'].status, 404);
  assert.equal(responses['GET /favicon.ico'].body, '');
  assert.equal(responses['POST /'].status, 405);
  assert.equal(responses['GET /settings.js'].headers['Content-Type'], 'text/javascript; charset=utf-8');
});

for (const name of viewNames) {
  test(`view ${name}: drawn whole, and each control posts exactly its message`, async () => {
    await render(name);
    await assertDrawn(name);
    await page.screenshot({ path: path.join(artefacts, `${name}.png`), fullPage: true });
    // The same view with a scroll request has the same controls.
    const controls = /_scroll_/.test(name) ? [] : controlsOf(view(name));
    for (const c of controls) {
      await render(name);
      await posted();
      const control = await controlWithKey(c.key);
      if (!c.enabled) {
        if (c.kind === 'button') {
          await control.click({ force: true });
          assert.deepEqual(await posted(), [], `${name}: disabled ${c.key} posts nothing`);
        }
        continue;
      }
      await control.scrollIntoViewIfNeeded();
      await control.click();
      assert.deepEqual(await posted(), [c.key], `${name}: ${c.key}`);
      assert.equal(await control.evaluate((n) => n.disabled), true, `${name}: ${c.key} waits for the next view`);
    }
    await noProblems();
  });
}

test('markup in a text is shown as text', async () => {
  await render('folder_not_found');
  const folder = await page.textContent('#section-folder');
  assert.match(folder, /<img src=x onerror=alert\(1\)>/);
  assert.equal(await page.locator('#section-folder img').count(), 0);
  await noProblems();
});

test('keyboard: Tab reaches the buttons and Enter or Space uses them; focus survives a redraw', async () => {
  await render('welcome');
  await posted();
  await page.locator('body').focus();
  let found = false;
  for (let i = 0; i < 40 && !found; i++) {
    await page.keyboard.press('Tab');
    found = await page.evaluate(() => document.activeElement.textContent === 'Sign in…');
  }
  assert.ok(found, 'Tab reaches "Sign in…"');
  const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
  assert.equal(outline, 'solid', 'keyboard focus is shown');
  await page.keyboard.press('Enter');
  assert.deepEqual(await posted(), ['{"kind":"signIn"}']);
  await render('welcome');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.key), '{"kind":"signIn"}',
    'the used control has the focus again after the next view');
  await page.keyboard.press('Tab');
  const next = await page.evaluate(() => document.activeElement.dataset.key);
  await page.keyboard.press('Space');
  assert.deepEqual(await posted(), [next]);
  await noProblems();
});

test('a redraw keeps the checklist scroll, the page scroll and the focused box', async () => {
  await render('picker');
  const box = page.locator('#section-upload .checklist').first();
  const key = await box.locator('input').nth(3).evaluate((n) => { n.focus({ preventScroll: true }); return n.dataset.key; });
  const boxScroll = await box.evaluate((n) => { n.scrollTop = 150; return n.scrollTop; });
  assert.ok(boxScroll > 100, 'the list is long enough to scroll');
  const pageScroll = await page.evaluate(() => { window.scrollTo(0, 400); return window.scrollY; });
  assert.ok(pageScroll > 300, 'the page is long enough to scroll');
  await render('picker');
  assert.equal(await page.locator('#section-upload .checklist').first().evaluate((n) => n.scrollTop), boxScroll);
  assert.equal(await page.evaluate(() => window.scrollY), pageScroll);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.key), key);
  await noProblems();
});

test('a scroll request scrolls once per request', async () => {
  const top = () => page.evaluate(() => Math.round(document.getElementById('section-upload').getBoundingClientRect().top));
  await render('picker');
  await page.evaluate(() => window.scrollTo(0, 0));
  await render('picker_scroll_1');
  assert.equal(await top(), 0, 'the first request brings the section to the top');
  await page.evaluate(() => window.scrollTo(0, 0));
  await render('picker_scroll_1');
  assert.notEqual(await top(), 0, 'the same request again does not scroll');
  await render('picker_scroll_2');
  assert.equal(await top(), 0, 'the next request does');
});

// The window opens at 520x680 and may be made as large as the screen: on a
// laptop's 1280x800 and an older 1024x768 nothing may stick out sideways.
const sizes = [{ width: 520, height: 680 }, { width: 1280, height: 800 }, { width: 1024, height: 768 }];

test('at every size nothing is cut off', async () => {
  for (const size of sizes) {
    await page.setViewportSize(size);
    for (const name of viewNames) {
      await render(name);
      const shown = await page.evaluate(() => {
        const width = document.documentElement.clientWidth;
        const out = [];
        for (const node of document.querySelectorAll('main *')) {
          const r = node.getBoundingClientRect();
          if (r.width <= 1 || r.height <= 1) continue;
          if (r.left < -0.5 || r.right > width + 0.5) out.push(`${node.tagName}.${node.className} ${Math.round(r.left)}..${Math.round(r.right)}`);
        }
        return { out, scrollWidth: document.documentElement.scrollWidth, width };
      });
      assert.deepEqual(shown.out, [], `${name} at ${size.width}x${size.height}: nothing sticks out`);
      assert.ok(shown.scrollWidth <= shown.width, `${name} at ${size.width}x${size.height}: no sideways scrolling`);
    }
    await render('everything_on');
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: path.join(artefacts, `everything_on-${size.width}x${size.height}.png`) });
  }
  await page.setViewportSize(sizes[0]);
  await noProblems();
});

test('after a button, its card stays where it was on screen, its start in view', async () => {
  for (const size of sizes) {
    await page.setViewportSize(size);
    await render('addon_offered');
    await posted();
    const top = () => page.evaluate(() => document.getElementById('section-addon').getBoundingClientRect().top);
    // The card halfway down the screen, as the player scrolled to it.
    await page.evaluate(() => {
      const card = document.getElementById('section-addon');
      window.scrollBy(0, card.getBoundingClientRect().top - window.innerHeight / 3);
    });
    await (await controlWithKey('{"kind":"installAddon"}')).click();
    assert.deepEqual(await posted(), ['{"kind":"installAddon"}']);
    // Measured once clicked: the click may have scrolled the button into view.
    const before = await top();
    await page.screenshot({ path: path.join(artefacts, `after-install-before-${size.width}x${size.height}.png`) });
    // The next view has a notice above every card.
    await render('addon_installed');
    // Where the click left the card's start off the top, the changed card shows its start.
    const expected = Math.max(before, 0);
    assert.ok(Math.abs((await top()) - expected) <= 1,
      `${size.width}x${size.height}: the card is at ${await top()}, not ${expected} (it was at ${before})`);
    await page.screenshot({ path: path.join(artefacts, `after-install-${size.width}x${size.height}.png`) });
  }
  await page.setViewportSize(sizes[0]);
  await noProblems();
});

test('status lines are read out, once per change', async () => {
  await render('uploading');
  const expected = view('uploading').sections.flatMap((s) => (s.blocks ?? []).filter((b) => b.type === 'status'))
    .flatMap((b) => b.lines.map((l) => l.text)).join(' ');
  assert.ok(expected.length > 0);
  assert.equal(await page.textContent('#live'), expected);
  await page.evaluate(() => {
    window.__liveChanges = 0;
    new MutationObserver(() => window.__liveChanges++).observe(document.getElementById('live'), { childList: true, characterData: true, subtree: true });
  });
  await render('uploading');
  assert.equal(await page.evaluate(() => window.__liveChanges), 0, 'an unchanged status is not read again');
  await render('picker');
  assert.equal(await page.textContent('#live'), '');
});

function contrast(a, b) {
  const lum = (rgb) => {
    const [r, g, bl] = rgb.match(/\d+/g).slice(0, 3).map((x) => {
      const c = Number(x) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

for (const scheme of ['light', 'dark']) {
  test(`text reads clearly in the ${scheme} scheme`, async () => {
    await page.emulateMedia({ colorScheme: scheme });
    await render('everything_on');
    const pairs = await page.evaluate(() => {
      const panel = getComputedStyle(document.querySelector('section.panel')).backgroundColor;
      const pick = (selector) => [...document.querySelectorAll(selector)].map((n) => [selector, getComputedStyle(n).color, n.closest('button.primary') ? getComputedStyle(n).backgroundColor : panel]);
      return [...pick('.line.plain'), ...pick('.line.muted'), ...pick('.line.good'), ...pick('.line.warn'), ...pick('.line.bad'),
        ...pick('button.primary'), ...pick('section.panel button:not(.primary)')];
    });
    assert.ok(pairs.length > 10);
    for (const [selector, fg, bg] of pairs) {
      assert.ok(contrast(fg, bg) >= 4.5, `${scheme} ${selector}: ${fg} on ${bg} is ${contrast(fg, bg).toFixed(2)}`);
    }
    await page.screenshot({ path: path.join(artefacts, `everything_on-${scheme}.png`), fullPage: true });
    await page.emulateMedia({ colorScheme: 'light' });
    await noProblems();
  });
}

test('the policy check itself catches what the page must never do', async () => {
  await page.evaluate(() => {
    const img = document.createElement('img');
    img.src = 'https://elsewhere.example/pixel.png';
    document.body.append(img);
    const s = document.createElement('script');
    s.textContent = 'window.__inline = 1;';
    document.body.append(s);
  });
  await page.waitForFunction(() => window.__violations.length >= 2);
  const violations = await page.evaluate(() => window.__violations.splice(0));
  assert.ok(violations.some((v) => v.startsWith('img-src')), violations.join('; '));
  assert.ok(violations.some((v) => v.startsWith('script-src')), violations.join('; '));
  assert.equal(await page.evaluate(() => window.__inline), undefined);
  problems.splice(0);
  outside.splice(0);
});
